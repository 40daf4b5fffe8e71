// The parameter zone of an op-amp as a person reads it, and the figures of the model that
// follow from it when the group is solved as a circuit.
#pragma once
#include <vector>

#include "model/records.h"

namespace ryxhost {

struct ZoneField {
    int slot;
    const char* name;
    const char* unit;
};

// Slots 0 to 20 and 50, in slot order.
const std::vector<ZoneField>& zone_fields();

struct ModelFigures {
    double gain;         // open-loop DC gain A0, a plain ratio
    double gbw;          // Hz
    double corner;       // Fc = GBW / A0, Hz
    double rout;         // ohm
    double pole_farads;  // the group's output capacitor, 1 / (2 pi Fc Rout)
    double vsat;         // clamp of the internal source, V
    double swing_rate;   // fastest large-signal output swing near 0 V, 2 pi Fc Vsat, V/s
};

ModelFigures model_figures(const ryx::TZonePar& zone);

}  // namespace ryxhost
