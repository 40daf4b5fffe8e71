// A junction's stored charge as SPICE has it: the depletion charge of CJO, VJ and M, continued
// beyond FC·VJ of forward bias by the parabola that keeps its capacitance's value and slope there
// (where the power law would go to infinity at VJ), and the diffusion charge TT·Id of the carriers
// in transit. Both with their capacitance dq/dv.
#pragma once
#include <cmath>

namespace ryxhost {

struct Charge {
    double q;  // C
    double c;  // dq/dv, F
};

struct JunctionCharge {
    double cjo, vj, m, fc, tt;

    bool any() const { return cjo > 0 || tt > 0; }

    Charge depletion(double v) const {
        if (cjo <= 0) return {0, 0};
        const double knee = fc * vj;
        if (v < knee) {
            const double base = 1 - v / vj;
            return {cjo * vj / (1 - m) * (1 - std::pow(base, 1 - m)), cjo * std::pow(base, -m)};
        }
        const double f1 = vj / (1 - m) * (1 - std::pow(1 - fc, 1 - m));
        const double f2 = std::pow(1 - fc, 1 + m), f3 = 1 - fc * (1 + m);
        return {cjo * f1 + cjo / f2 * (f3 * (v - knee) + m / (2 * vj) * (v * v - knee * knee)),
                cjo / f2 * (f3 + m * v / vj)};
    }

    // With the junction's current `id` and conductance `gd` at v.
    Charge at(double v, double id, double gd) const {
        const Charge d = depletion(v);
        return {d.q + tt * id, d.c + tt * gd};
    }
};

}  // namespace ryxhost
