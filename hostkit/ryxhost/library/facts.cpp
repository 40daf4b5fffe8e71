/*
 * Turns an op-amp's parameter zone into figures a person can read. model_figures derives them from
 * the zone's slots alone; group_figures starts from that result and replaces the values that
 * depend on the output element and capacitor in the solver records.
 */
#include "library/facts.h"

#include "model/open_loop.h"

namespace ryxhost {

const std::vector<ZoneField>& zone_fields() {
    // Built from the library's zone table on the first call; later calls return the same vector,
    // so references to it stay valid.
    static const std::vector<ZoneField> kFields = [] {
        std::vector<ZoneField> fields;
        for (const ryx::ZoneSlotInfo& row : ryx::kZoneTable) fields.push_back({row.slot, row.description, row.unit});
        return fields;
    }();
    return kFields;
}

ModelFigures model_figures(const ryx::TZonePar& z) {
    // Kept in the zone's own units, since corner_frequency_Hz and pole_capacitance_F take them
    // unscaled; to_SI is applied only to the stored figures.
    const long double gbw = z.Dpt[ryx::kGBW_MHz], avol = z.Dpt[ryx::kAvol_V_per_mV], rout = z.Dpt[ryx::kRout_Ohm];
    ModelFigures f{};
    f.gain = static_cast<double>(avol * ryx::to_SI(ryx::kAvol_V_per_mV));
    f.gbw = static_cast<double>(gbw * ryx::to_SI(ryx::kGBW_MHz));
    f.corner = static_cast<double>(ryx::corner_frequency_Hz(gbw, avol));
    f.rout = z.Dpt[ryx::kRout_Ohm];
    f.pole_farads = static_cast<double>(ryx::pole_capacitance_F(gbw, avol, rout));
    f.vsat = z.Dpt[ryx::kVsat_V];
    f.swing_rate = static_cast<double>(ryx::kTwoPi * f.corner * f.vsat);
    f.slew_rate = static_cast<double>(z.Dpt[ryx::kSR_V_per_us] * ryx::to_SI(ryx::kSR_V_per_us));
    f.offset = z.Dpt[ryx::kVos_V];
    f.drift = static_cast<double>(z.Dpt[ryx::kDriftVos_uV_per_C] * ryx::to_SI(ryx::kDriftVos_uV_per_C));
    f.bias = z.Dpt[ryx::kIb_A];
    f.offset_current = z.Dpt[ryx::kIos_A];
    f.null_reference = z.Dpt[ryx::kVnull_V];
    return f;
}

ModelFigures group_figures(const ryx::TZonePar& zone, const ryx::RComposant* group) {
    ModelFigures f = model_figures(zone);
    f.rout = group[kOutputElement].RDonne[0];
    f.pole_farads = group[kPoleCapacitor].RDonne[0];
    // With an output element of 0.001 ohm the sum is 0.011 ohm, so the pole lies eleven times
    // lower than that element alone would put it. The next two figures use this corner, so it must
    // be set first.
    f.corner = 1 / (static_cast<double>(ryx::kTwoPi) * f.pole_farads * (f.rout + kOwnSeriesOhms));
    f.gbw = f.gain * f.corner;
    f.swing_rate = static_cast<double>(ryx::kTwoPi) * f.corner * f.vsat;
    return f;
}

}  // namespace ryxhost
