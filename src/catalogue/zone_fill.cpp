#include "catalogue/zone_fill.h"

#include <cmath>

#include "catalogue/model_record.h"
#include "catalogue/symbol.h"
#include "model/zone_slots.h"

namespace ryx {

namespace {

constexpr int kLastCopied = kGBW_MHz;  // the last numeric field copied into the zone

constexpr long double kReferenceTemperature = 25.0L;  // degC, the temperature of the offset field
constexpr long double kTen = 10.0L;
constexpr long double kDecibelsPerDecade = 20.0L;

// Vos + drift (in V/degC) x (Tamb - 25), or 0 when the offset is nulled by both terminals.
long double corrected_offset(const std::vector<double>& fields, const AComposant& compo, long double Tamb_C) {
    const long double Vos_V = field(fields, kVos_V);
    const long double drift_uV_per_C = field(fields, kDriftVos_uV_per_C);
    const long double V = Vos_V + drift_uV_per_C * to_SI(kDriftVos_uV_per_C) * (Tamb_C - kReferenceTemperature);
    const bool nulled = compo.RBorne[kOffsetNullA].Bi != 0 && compo.RBorne[kOffsetNullB].Bi != 0;
    return nulled ? 0.0L : V;
}

// Avd / 10^(CMRR / 20), in the unit of Avd.
long double common_mode_gain(const std::vector<double>& fields) {
    const long double cmrr_dB = field(fields, kCMRR_dB);
    const long double Avd_V_per_mV = field(fields, kAvol_V_per_mV);
    return Avd_V_per_mV / std::pow(kTen, cmrr_dB / kDecibelsPerDecade);
}

}  // namespace

void fill_zone(TZonePar& zone, const std::vector<double>& fields, const AComposant& compo,
               const HostArray<double>& TabSimul) {
    const long double V = corrected_offset(fields, compo, TabSimul[0]);
    const long double G = common_mode_gain(fields);
    for (int k = 0; k <= kLastCopied; ++k) zone.Dpt[k] = field(fields, k);
    zone.Dpt[kVos_V] = static_cast<double>(V);
    zone.Dpt[kAcm] = static_cast<double>(G);
}

}  // namespace ryx
