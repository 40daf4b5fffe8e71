#include "library_facts.h"

namespace ryxhost {

const std::vector<ZoneField>& zone_fields() {
    static const std::vector<ZoneField> kFields = {
        {0, "bitmap number", ""},
        {1, "maximum power dissipation", "W"},
        {2, "maximum differential input voltage", "V"},
        {3, "maximum input voltage", "V"},
        {4, "input offset voltage (at the ambient temperature)", "V"},
        {5, "input offset current", "A"},
        {6, "offset-null reference voltage", "V"},
        {7, "input capacitance", "F"},
        {8, "output resistance", "ohm"},
        {9, "offset voltage drift", "uV/degC"},
        {10, "common-mode rejection ratio", "dB"},
        {11, "open-loop differential gain", "V/mV"},
        {12, "output saturation voltage", "V"},
        {13, "maximum output current", "A"},
        {14, "input bias current", "A"},
        {15, "slew rate", "V/us"},
        {16, "differential input resistance", "ohm"},
        {17, "thermal resistance", "degC/W"},
        {18, "maximum temperature", "degC"},
        {19, "rated supply voltage of one rail", "V"},
        {20, "gain-bandwidth product", "MHz"},
        {50, "common-mode gain (plain factor)", ""},
    };
    return kFields;
}

ModelFigures model_figures(const ryx::TZonePar& z) {
    constexpr double kTwoPi = 6.283185307179586;
    ModelFigures f{};
    f.gain = z.Dpt[11] * 1000;
    f.gbw = z.Dpt[20] * 1e6;
    f.corner = f.gbw / f.gain;
    f.rout = z.Dpt[8];
    f.pole_farads = 1 / (kTwoPi * f.corner * f.rout);
    f.vsat = z.Dpt[12];
    f.swing_rate = kTwoPi * f.corner * f.vsat;
    f.offset = z.Dpt[4];
    f.bias = z.Dpt[14];
    f.offset_current = z.Dpt[5];
    f.null_reference = z.Dpt[6];
    return f;
}

}  // namespace ryxhost
