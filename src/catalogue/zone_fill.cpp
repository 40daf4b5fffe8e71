#include "catalogue/zone_fill.h"

#include <cmath>

#include "catalogue/model_record.h"
#include "catalogue/symbol.h"

namespace ryx {

namespace {

// Numeric fields of a model record, and the parameter-zone slots that share their numbers.
enum ModelField : size_t {
    kOffsetVoltage = 4,   // V at 25 degC
    kOffsetDrift = 9,     // uV per degC
    kCmrr = 10,           // dB
    kOpenLoopGain = 11,   // V per mV
    kLastCopied = 20,     // gain-bandwidth product, the last field copied
};
constexpr int kCommonModeGainSlot = 50;

constexpr long double kMicro = 0.000001L;
constexpr long double kReferenceTemperature = 25.0L;  // degC, the temperature of the offset field
constexpr long double kTen = 10.0L;
constexpr long double kDecibelsPerDecade = 20.0L;

// Vos + drift x 1e-6 x (Tamb - 25), or 0 when the offset is nulled by both terminals.
long double corrected_offset(const std::vector<double>& fields, const AComposant& compo, long double Tamb_C) {
    const long double Vos_V = field(fields, kOffsetVoltage);
    const long double drift_uV_per_C = field(fields, kOffsetDrift);
    const long double V = Vos_V + drift_uV_per_C * kMicro * (Tamb_C - kReferenceTemperature);
    const bool nulled = compo.RBorne[kOffsetNullA].Bi != 0 && compo.RBorne[kOffsetNullB].Bi != 0;
    return nulled ? 0.0L : V;
}

// Avd / 10^(CMRR / 20), in the unit of Avd.
long double common_mode_gain(const std::vector<double>& fields) {
    const long double cmrr_dB = field(fields, kCmrr);
    const long double Avd_V_per_mV = field(fields, kOpenLoopGain);
    return Avd_V_per_mV / std::pow(kTen, cmrr_dB / kDecibelsPerDecade);
}

}  // namespace

void fill_zone(TZonePar& zone, const std::vector<double>& fields, const AComposant& compo,
               const HostArray<double>& TabSimul) {
    const long double V = corrected_offset(fields, compo, TabSimul[0]);
    const long double G = common_mode_gain(fields);
    for (size_t k = 0; k <= kLastCopied; ++k) zone.Dpt[k] = field(fields, k);
    zone.Dpt[kOffsetVoltage] = static_cast<double>(V);
    zone.Dpt[kCommonModeGainSlot] = static_cast<double>(G);
}

}  // namespace ryx
