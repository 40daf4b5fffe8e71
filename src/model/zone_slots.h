// The slots of a component's parameter zone, named as on a datasheet with their units, and the
// table that describes each of them once: name, unit, the factor that takes the stored value to
// SI units, whether 0 switches its test or limit off, and what it is. Numeric field k of a
// model's database record fills slot k (slot 4 corrected, slot 50 computed).
#pragma once

namespace ryx {

enum ZoneSlot : int {
    kBitmapNumber = 0,
    kPdMax_W = 1,
    kVidMax_V = 2,
    kViMax_V = 3,
    kVos_V = 4,
    kIos_A = 5,
    kVnull_V = 6,
    kCin_F = 7,
    kRout_Ohm = 8,
    kDriftVos_uV_per_C = 9,
    kCMRR_dB = 10,
    kAvol_V_per_mV = 11,
    kVsat_V = 12,
    kIoMax_A = 13,
    kIb_A = 14,
    kSR_V_per_us = 15,
    kRin_Ohm = 16,
    kRth_C_per_W = 17,
    kTMax_C = 18,
    kVsupply_V = 19,
    kGBW_MHz = 20,
    kAcm = 50,
};

struct ZoneSlotInfo {
    ZoneSlot slot;
    const char* name;         // the short name of a datasheet
    const char* unit;         // of the stored value; empty for a plain number
    long double to_SI;        // stored value x to_SI = the value in SI units (V/mV -> V/V, MHz -> Hz)
    bool zero_switches_off;   // a value of 0 switches its rating test or limit off
    const char* description;
};

// Every slot that the library fills, in slot order.
constexpr ZoneSlotInfo kZoneTable[] = {
    {kBitmapNumber, "bitmap", "", 1.0L, false, "bitmap number: 1 AOP1, 14 AOP14"},
    {kPdMax_W, "Pd max", "W", 1.0L, true, "maximum power dissipation"},
    {kVidMax_V, "Vid max", "V", 1.0L, true, "maximum differential input voltage"},
    {kViMax_V, "Vi max", "V", 1.0L, true, "maximum input voltage"},
    {kVos_V, "Vos", "V", 1.0L, false, "input offset voltage (at the ambient temperature)"},
    {kIos_A, "Ios", "A", 1.0L, false, "input offset current"},
    {kVnull_V, "Vnull", "V", 1.0L, false, "offset-null reference voltage"},
    {kCin_F, "Cin", "F", 1.0L, false, "input capacitance of each input to the reference"},
    {kRout_Ohm, "Rout", "ohm", 1.0L, false, "output resistance"},
    {kDriftVos_uV_per_C, "dVos/dT", "uV/degC", 0.000001L, false, "offset voltage drift"},
    {kCMRR_dB, "CMRR", "dB", 1.0L, false, "common-mode rejection ratio"},
    {kAvol_V_per_mV, "Avol", "V/mV", 1000.0L, false, "open-loop differential gain"},
    {kVsat_V, "Vsat", "V", 1.0L, true, "output saturation voltage"},
    {kIoMax_A, "Io max", "A", 1.0L, true, "maximum output current"},
    {kIb_A, "Ib", "A", 1.0L, false, "input bias current"},
    {kSR_V_per_us, "SR", "V/us", 1000000.0L, true, "slew rate"},
    {kRin_Ohm, "Rin", "ohm", 1.0L, false, "differential input resistance"},
    {kRth_C_per_W, "Rth", "degC/W", 1.0L, false, "thermal resistance"},
    {kTMax_C, "T max", "degC", 1.0L, true, "maximum temperature"},
    {kVsupply_V, "Vsupply", "V", 1.0L, true, "rated supply voltage of one rail"},
    {kGBW_MHz, "GBW", "MHz", 1000000.0L, false, "gain-bandwidth product"},
    {kAcm, "Acm", "", 1.0L, false, "common-mode gain (plain factor)"},
};

constexpr const ZoneSlotInfo& zone_slot(ZoneSlot s) {
    for (const ZoneSlotInfo& info : kZoneTable)
        if (info.slot == s) return info;
    return kZoneTable[0];
}

// The factor that takes slot s's stored value to SI units.
constexpr long double to_SI(ZoneSlot s) { return zone_slot(s).to_SI; }

namespace detail {
constexpr bool zone_table_in_slot_order() {
    for (unsigned k = 1; k < sizeof kZoneTable / sizeof kZoneTable[0]; ++k)
        if (!(kZoneTable[k - 1].slot < kZoneTable[k].slot)) return false;
    return true;
}
}  // namespace detail
static_assert(detail::zone_table_in_slot_order() && zone_slot(kAcm).slot == kAcm &&
                  sizeof kZoneTable / sizeof kZoneTable[0] == kGBW_MHz + 2,
              "one row for each of slots 0 to 20 and 50, in slot order");

}  // namespace ryx
