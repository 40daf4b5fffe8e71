// The operational-amplifier equation: the value of the output source from the solution values at
// the inputs, with open-loop gain, offset, offset null, common-mode gain, output saturation and
// slew-rate limit. Used by the step computation and by the operation description alike, inline in
// both: it runs at every iteration of the host's solver.
#pragma once
#include <cmath>

#include "host/fpu_guard.h"
#include "model/zone_slots.h"
#include "sim/op_amp.h"

namespace ryx {

// The equation's operands, found and range-tested in one go before any arithmetic: the 80-bit
// values in the host's arrays where they lie, and the parameter zone.
struct EquationInputs {
    const void* Vd;     // differential input
    const void* Va;     // first common-mode element
    const void* Vb;     // second common-mode element
    const void* Xnull;  // offset-null element, in TabXMem; null when it has no value
    const void* prev;   // previous output
    const TZonePar& zone;

    // `TabX` holds the input values, `TabXMem` the offset-null element's; `prev` was found by the
    // caller (and range-tested first, before the members).
    EquationInputs(const OpAmp& amp, const SolutionValues& TabX, const SolutionValues& TabXMem, const void* prev_at)
        : Vd(amp.value_at(kDiffInputElement, TabX)),
          Va(amp.value_at(kFirstCommonMode, TabX)),
          Vb(amp.value_at(kSecondCommonMode, TabX)),
          Xnull(nullptr),
          prev(prev_at),
          zone(amp.zone()) {
        const int16_t k = amp.indice(kOffsetNullElement);
        if (k >= 0) Xnull = TabXMem.at(k);
    }

    // Every operand tame (sim/op_amp.h), `DeltaT_s` included.
    bool tame(const void* DeltaT_s) const {
        const double* d = zone.Dpt;
        return tame_extended(Vd) & tame_extended(Va) & tame_extended(Vb) & (!Xnull || tame_extended(Xnull)) &
               tame_extended(prev) & tame_extended(DeltaT_s) & tame_double(d[kVnull_V]) &
               tame_double(d[kAvol_V_per_mV]) & tame_double(d[kVos_V]) & tame_double(d[kAcm]) &
               tame_double(d[kVsat_V]) & tame_double(d[kSR_V_per_us]);
    }
};

// `DeltaT_s` is read where the slew step needs it: passed by value it would be loaded on entry.
inline long double EquAOp(const EquationInputs& in, const long double& DeltaT_s) {
    constexpr long double kVPerMV = to_SI(kAvol_V_per_mV);
    constexpr long double kSecondsPerUs = 1.0L / to_SI(kSR_V_per_us);
    const double* d = in.zone.Dpt;
    const long double Vd = load_extended(in.Vd);
    const long double Va = load_extended(in.Va);
    const long double Vb = load_extended(in.Vb);
    // The offset-null element's voltage beyond the null reference, or 0 when it has no value.
    const long double Vn = in.Xnull ? std::fabs(load_extended(in.Xnull)) - static_cast<long double>(d[kVnull_V]) : 0.0L;
    const long double Avol_V_per_mV = d[kAvol_V_per_mV];
    const long double Vos_V = d[kVos_V];
    const long double Acm = d[kAcm];
    long double out = ((kVPerMV * Avol_V_per_mV * Vd + Vos_V) + Vn) + Acm * (Va + Vb) / 2;
    // Clamped to +-Vsat when its magnitude is beyond it; Vsat = 0 means no saturation.
    if (nonzero_slot(d[kVsat_V])) {
        const long double Vsat_V = d[kVsat_V];
        if (std::fabs(out) > Vsat_V) out = out >= 0 ? Vsat_V : -Vsat_V;
    }
    // Moved from `prev` by at most SR x DeltaT; SR = 0 means no limit. The step is computed only on
    // the side of `prev` where `out` lies.
    if (!nonzero_slot(d[kSR_V_per_us])) return out;
    const long double prev = load_extended(in.prev);
    if (out < prev) {
        const long double D = DeltaT_s * static_cast<long double>(d[kSR_V_per_us]) / kSecondsPerUs;
        return out < prev - D ? prev - D : out;
    }
    if (out > prev) {
        const long double D = DeltaT_s * static_cast<long double>(d[kSR_V_per_us]) / kSecondsPerUs;
        return out > prev + D ? prev + D : out;
    }
    return out;
}

}  // namespace ryx
