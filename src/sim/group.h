// The fifteen solver records that stand for one operational amplifier, as a table: each record's
// element, where its value comes from, the terminals its ends are attached to, and the end of
// another record that each of its ends is joined to.
#pragma once
#include <cstdint>

#include "model/records.h"
#include "ryxaop/interface.h"

namespace ryx {

// Places in the group, in the order the records are written; the host finds the own record and
// the members that the computation reads at the places of the interface.
enum GroupMember : int8_t {
    kOffsetCurrentSource = 0,
    kDiffInputElement = kOwnPlace + kToDiffInput,
    kFirstCommonMode = kOwnPlace + kToFirstCommonMode,
    kReferenceElement = 3,
    kFirstInputCapacitance = 4,
    kSecondCommonMode = kOwnPlace + kToSecondCommonMode,
    kSecondInputCapacitance = 6,
    kOwnRecord = kOwnPlace,  // the output source that only this library computes
    kOutputElement = 8,
    kFirstBiasSource = 9,
    kSecondBiasSource = 10,
    kSupplyElement = kOwnPlace + kToSupply,
    kOffsetNullElement = kOwnPlace + kToOffsetNull,
    kSecondOffsetNullElement = 13,
    kPoleCapacitor = 14,
};
static_assert(kPoleCapacitor == kGroupSize - 1, "one place for each record of the group");

// How far a member lies from the own record, where the computation looks for it.
constexpr int distance_from_own(GroupMember m) { return m - kOwnRecord; }

enum class ValueSource : uint8_t { Fixed, Slot, NegatedSlot, PoleCapacitance };

struct ElementValue {
    ValueSource source;
    int slot;         // zone slot, for Slot and NegatedSlot
    double constant;  // for Fixed
};

// End `end` of group member `member`.
struct EndLink {
    GroupMember member;
    uint8_t end;
};

constexpr int16_t kInternal = -1;  // an end that no component terminal carries

struct GroupRow {
    bool own;          // the own record: the component's code and model number, no plain element
    ElementKind kind;  // of a plain element
    ElementValue value;
    uint16_t ends;         // 2, or 1 for the reference element: then only end 0 is written
    int16_t terminal[2];   // RABorn: component terminal of each end
    EndLink link[2];       // the end that each end is joined to
};

extern const GroupRow kGroup[kGroupSize];

// RDonne[0] of a member, from the component's parameter zone.
long double element_value(const ElementValue& value, const TZonePar& zone);

}  // namespace ryx
