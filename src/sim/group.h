// The fifteen solver records that stand for one operational amplifier, as a table: each record's
// element, where its value comes from, the terminals its ends are attached to, and the end of
// another record that each of its ends is joined to.
#pragma once
#include <cstdint>

#include "model/records.h"

namespace ryx {

constexpr int kGroupSize = 15;

// Places in the group, in the order the records are written.
enum GroupMember : int8_t {
    kOffsetCurrentSource = 0,
    kDiffInputElement = 1,
    kFirstCommonMode = 2,
    kReferenceElement = 3,
    kFirstInputCapacitance = 4,
    kSecondCommonMode = 5,
    kSecondInputCapacitance = 6,
    kOwnRecord = 7,  // the output source that only this library computes
    kOutputElement = 8,
    kFirstBiasSource = 9,
    kSecondBiasSource = 10,
    kSupplyElement = 11,
    kOffsetNullElement = 12,
    kSecondOffsetNullElement = 13,
    kPoleCapacitor = 14,
};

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

// The capacitance that puts the open-loop pole at Fc = GBW / Avol behind Rout:
// C = 1 / ((2 pi Fc) Rout), all in extended precision.
long double pole_capacitance_F(long double GBW_MHz, long double Avol_V_per_mV, long double Rout_Ohm);

}  // namespace ryx
