#include "sim/group.h"

#include "model/open_loop.h"
#include "model/zone_slots.h"

namespace ryx {

namespace {

constexpr ElementValue fixed(double v) { return {ValueSource::Fixed, 0, v}; }
constexpr ElementValue slot(ZoneSlot s) { return {ValueSource::Slot, s, 0}; }
constexpr ElementValue negated(ZoneSlot s) { return {ValueSource::NegatedSlot, s, 0}; }
constexpr ElementValue kPole = {ValueSource::PoleCapacitance, 0, 0};

constexpr double kCommonModeResistance_Ohm = 100000000;
constexpr double kSupplyResistance_Ohm = 4500;
constexpr double kOffsetNullResistance_Ohm = 500;

}  // namespace

// One row per member, in the order of GroupMember. Columns: own record?, kind, value, ends,
// terminals of ends 0 and 1 (RABorn), the ends that ends 0 and 1 are joined to.
const GroupRow kGroup[kGroupSize] = {
    {false, kCurrentSource, negated(kIos_A), 2, {kInternal, kInternal},  // offset-current source
     {{kDiffInputElement, 0}, {kDiffInputElement, 1}}},
    {false, kResistor, slot(kRin_Ohm), 2, {kNonInverting, kInverting},  // differential input
     {{kFirstCommonMode, 1}, {kSecondCommonMode, 0}}},
    {false, kResistor, fixed(kCommonModeResistance_Ohm), 2, {kInternal, kInternal},  // first common mode
     {{kDiffInputElement, 0}, {kReferenceElement, 0}}},
    {false, kReference, fixed(0), 1, {kInternal, kInternal},  // reference: end 0 only
     {{kFirstCommonMode, 1}, {kReferenceElement, 0}}},
    {false, kCapacitor, slot(kCin_F), 2, {kInternal, kInternal},  // first input capacitance
     {{kFirstCommonMode, 0}, {kFirstCommonMode, 1}}},
    {false, kResistor, fixed(kCommonModeResistance_Ohm), 2, {kInternal, kInternal},  // second common mode
     {{kDiffInputElement, 1}, {kReferenceElement, 0}}},
    {false, kCapacitor, slot(kCin_F), 2, {kInternal, kInternal},  // second input capacitance
     {{kSecondCommonMode, 0}, {kSecondCommonMode, 1}}},
    {true, kReference, fixed(0), 2, {kInternal, kInternal},  // own record: the output source
     {{kOutputElement, 0}, {kReferenceElement, 0}}},
    {false, kResistor, slot(kRout_Ohm), 2, {kInternal, kOutput},  // output
     {{kOwnRecord, 0}, {kReferenceElement, 0}}},
    {false, kCurrentSource, negated(kIb_A), 2, {kInternal, kInternal},  // first bias current
     {{kFirstCommonMode, 0}, {kReferenceElement, 0}}},
    {false, kCurrentSource, negated(kIb_A), 2, {kInternal, kInternal},  // second bias current
     {{kSecondCommonMode, 0}, {kReferenceElement, 0}}},
    {false, kResistor, fixed(kSupplyResistance_Ohm), 2, {kPositiveSupply, kNegativeSupply},  // supply
     {{kSupplyElement, 1}, {kSupplyElement, 0}}},
    {false, kResistor, fixed(kOffsetNullResistance_Ohm), 2, {kInternal, kOffsetNullA},  // offset null
     {{kSupplyElement, 0}, {kSupplyElement, 0}}},
    {false, kResistor, fixed(kOffsetNullResistance_Ohm), 2, {kOffsetNullB, kInternal},  // second offset null
     {{kSupplyElement, 1}, {kSupplyElement, 1}}},
    {false, kCapacitor, kPole, 2, {kInternal, kInternal},  // pole capacitor
     {{kOutputElement, 1}, {kReferenceElement, 0}}},
};

long double element_value(const ElementValue& value, const TZonePar& zone) {
    switch (value.source) {
        case ValueSource::Fixed: return value.constant;
        case ValueSource::Slot: return zone.Dpt[value.slot];
        case ValueSource::NegatedSlot: return -static_cast<long double>(zone.Dpt[value.slot]);
        case ValueSource::PoleCapacitance:
            return pole_capacitance_F(zone.Dpt[kGBW_MHz], zone.Dpt[kAvol_V_per_mV], zone.Dpt[kRout_Ohm]);
    }
    return 0;
}

}  // namespace ryx
