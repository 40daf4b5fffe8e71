#include "sim/equation.h"

#include <cmath>

#include "model/zone_slots.h"

namespace ryx {

namespace {

constexpr long double kVPerMV = 1000.0L;
constexpr long double kSecondsPerUs = 0.000001L;

// The offset-null element's voltage beyond the null reference, or 0 when it has no value.
long double offset_null_term(const OpAmp& amp, const ExtendedArray& TabXMem) {
    const int16_t k = amp.indice(kOffsetNullElement);
    if (k < 0) return 0.0L;
    return std::fabs(TabXMem.get(k)) - amp.slot(kVnull_V);
}

// The output clamped to +-Vsat when its magnitude is beyond it; Vsat = 0 means no saturation.
long double saturate(long double out, long double Vsat_V) {
    if (Vsat_V == 0 || !(std::fabs(out) > Vsat_V)) return out;
    return out >= 0 ? Vsat_V : -Vsat_V;
}

// The output moved from `prev` by at most SR x DeltaT; SR = 0 means no limit.
long double slew_limit(long double out, long double prev, long double SR_V_per_us, long double DeltaT_s) {
    if (SR_V_per_us == 0) return out;
    const long double D = DeltaT_s * SR_V_per_us / kSecondsPerUs;
    if (out < prev && out < prev - D) return prev - D;
    if (out > prev && out > prev + D) return prev + D;
    return out;
}

}  // namespace

long double EquAOp(const OpAmp& amp, const ExtendedArray& TabX, const ExtendedArray& TabXMem, long double prev,
                   long double DeltaT_s) {
    const long double Vd = amp.value(kDiffInputElement, TabX);
    const long double Va = amp.value(kFirstCommonMode, TabX);
    const long double Vb = amp.value(kSecondCommonMode, TabX);
    const long double Vn = offset_null_term(amp, TabXMem);
    const long double Avol_V_per_mV = amp.slot(kAvol_V_per_mV);
    const long double Vos_V = amp.slot(kVos_V);
    const long double Acm = amp.slot(kAcm);
    const long double out = ((kVPerMV * Avol_V_per_mV * Vd + Vos_V) + Vn) + Acm * (Va + Vb) / 2;
    return slew_limit(saturate(out, amp.slot(kVsat_V)), prev, amp.slot(kSR_V_per_us), DeltaT_s);
}

}  // namespace ryx
