// The model's open-loop response, from the zone's gain, gain-bandwidth product and output
// resistance: one pole at Fc = GBW / Avol, placed by a capacitor behind Rout. The arguments are
// the zone's values in its own units; the arithmetic is in extended precision and unguarded, so a
// gain or resistance of 0 gives an infinity under the masked x87.
#pragma once
#include "model/zone_slots.h"

namespace ryx {

constexpr long double kTwoPi = 6.283185307179586477L;

// GBW x 1e6 / (Avol x 1000), in Hz.
inline long double corner_frequency_Hz(long double GBW_MHz, long double Avol_V_per_mV) {
    return GBW_MHz * to_SI(kGBW_MHz) / (Avol_V_per_mV * to_SI(kAvol_V_per_mV));
}

// C = 1 / ((2 pi Fc) Rout), in F.
inline long double pole_capacitance_F(long double GBW_MHz, long double Avol_V_per_mV, long double Rout_Ohm) {
    return 1.0L / ((kTwoPi * corner_frequency_Hz(GBW_MHz, Avol_V_per_mV)) * Rout_Ohm);
}

}  // namespace ryx
