// The slots of a component's parameter zone, named as on a datasheet with their units. Numeric
// field k of a model's database record fills slot k (slot 4 corrected, slot 50 computed).
#pragma once

namespace ryx {

enum ZoneSlot : int {
    kBitmapNumber = 0,     // 1: "AOP1", 14: "AOP14"
    kPdMax_W = 1,          // maximum power dissipation; 0: no test
    kVidMax_V = 2,         // maximum differential input voltage; 0: no test
    kViMax_V = 3,          // maximum input voltage; 0: no test
    kVos_V = 4,            // input offset voltage, corrected for the ambient temperature
    kIos_A = 5,            // input offset current
    kVnull_V = 6,          // offset-null reference voltage
    kCin_F = 7,            // input capacitance of each input to the reference
    kRout_Ohm = 8,         // output resistance
    kDriftVos_uV_per_C = 9,  // temperature drift of the input offset voltage
    kCMRR_dB = 10,         // common-mode rejection ratio
    kAvol_V_per_mV = 11,   // open-loop differential gain
    kVsat_V = 12,          // output saturation voltage; 0: no clamp
    kIoMax_A = 13,         // maximum output current; 0: no test
    kIb_A = 14,            // input bias current
    kSR_V_per_us = 15,     // slew rate; 0: no limit
    kRin_Ohm = 16,         // differential input resistance
    kRth_C_per_W = 17,     // thermal resistance
    kTMax_C = 18,          // maximum temperature; 0: no test
    kVsupply_V = 19,       // rated supply voltage of one rail; 0: no test
    kGBW_MHz = 20,         // gain-bandwidth product
    kAcm = 50,             // common-mode gain, a plain factor
};

}  // namespace ryx
