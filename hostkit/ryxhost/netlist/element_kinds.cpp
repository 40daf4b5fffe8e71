#include "netlist/element_kinds.h"

#include <algorithm>
#include <cctype>
#include <complex>

#include "devices/factories.h"
#include "library/group_wiring.h"

namespace ryxhost {

namespace {

constexpr double kPi = 3.14159265358979323846;

std::complex<double> ac_of(const Element& p) { return std::polar(p.ac_magnitude.get(), p.ac_phase * kPi / 180); }

const DiodeModel& diode_model(const Element& p, const Netlist& n) {
    const auto m = std::find_if(n.diode_models.begin(), n.diode_models.end(), [&](const DiodeModel& x) { return x.name == p.details->model; });
    if (m == n.diode_models.end()) throw WiringError(p.name + ": no model " + p.details->model);
    return *m;
}

const SwitchModel& switch_model(const Element& p, const Netlist& n) {
    const auto m = std::find_if(n.switch_models.begin(), n.switch_models.end(), [&](const SwitchModel& x) { return x.name == p.details->model; });
    if (m == n.switch_models.end()) throw WiringError(p.name + ": no model " + p.details->model);
    return *m;
}

using P = const Element&;
using C = const PartContext&;
using F = LineForm;
using K = ElementKind;

constexpr F kValueForm{2, 0, F::kPositiveValue, false, "", "node node value"};
constexpr F kSourceForm{2, 0, F::kSourceWords, false, "", "node+ node- waveform"};

constexpr ElementKind kKinds[] = {
    {'r', "resistor", kValueForm, "resistance", K::kConductsAtDc,
     [](P p, C c) { return make_resistor(p.name, c.a, c.b, p.value); }},
    {'c', "capacitor", kValueForm, "capacitance", K::kOpenAtDc,
     [](P p, C c) { return make_capacitor(p.name, c.a, c.b, p.value); }},
    {'l', "inductor", kValueForm, "inductance", K::kFixesVoltageAtDc,
     [](P p, C c) { return make_inductor(p.name, c.a, c.b, p.value); }},
    {'v', "voltage source", kSourceForm, "voltage", K::kFixesVoltageAtDc,
     [](P p, C c) -> std::unique_ptr<Device> { return make_voltage_source(p.name, c.a, c.b, p.wave, p.value, ac_of(p)); }},
    {'i', "current source", kSourceForm, "current", K::kOpenAtDc,
     [](P p, C c) -> std::unique_ptr<Device> { return make_current_source(p.name, c.a, c.b, p.wave, p.value, ac_of(p)); }},
    {'e', "voltage-controlled voltage source", {4, 0, F::kAnyValue, false, "", "node+ node- control+ control- gain"}, "gain",
     K::kFixesVoltageAtDc, [](P p, C c) { return make_vcvs(p.name, c.a, c.b, c.c, c.d, p.value); }},
    {'g', "voltage-controlled current source", {4, 0, F::kAnyValue, false, "", "node+ node- control+ control- transconductance"},
     "transconductance", K::kOpenAtDc, [](P p, C c) { return make_vccs(p.name, c.a, c.b, c.c, c.d, p.value); }},
    {'f', "current-controlled current source", {2, 'v', F::kAnyValue, false, "", "node+ node- VNAME gain"}, "gain",
     K::kOpenAtDc, [](P p, C c) { return make_cccs(p.name, c.a, c.b, p.details->control, p.value); }},
    {'h', "current-controlled voltage source", {2, 'v', F::kAnyValue, false, "", "node+ node- VNAME transresistance"},
     "transresistance", K::kFixesVoltageAtDc, [](P p, C c) { return make_ccvs(p.name, c.a, c.b, p.details->control, p.value); }},
    {'s', "voltage-controlled switch", {4, 0, F::kNoValue, true, "on off", "node+ node- control+ control- MODEL [ON|OFF]"}, "",
     K::kConductsAtDc, [](P p, C c) {
         const bool on = std::find(p.details->keywords.begin(), p.details->keywords.end(), "on") != p.details->keywords.end();
         return make_switch(p.name, c.a, c.b, c.c, c.d, switch_model(p, c.netlist), on);
     }},
    {'b', "behavioural source", {2, 0, F::kNoValue, false, "", "node+ node- V=expression|I=expression"}, "", K::kConductsAtDc,
     [](P p, C c) -> std::unique_ptr<Device> {
         return make_behavioural_source(p.name, c.a, c.b, p.details->keywords.front() == "v", p.details->expression, c.node, c.netlist.parameters);
     }},
    {'d', "diode", {2, 0, F::kNoValue, true, "", "node node MODEL"}, "", K::kConductsAtDc,
     [](P p, C c) { return make_diode(p.name, c.a, c.b, diode_model(p, c.netlist), c.netlist.temperature); }},
};

}  // namespace

const ElementKind* find_element_kind(char letter) {
    const char l = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
    for (const ElementKind& k : kKinds)
        if (k.letter == l) return &k;
    return nullptr;
}

std::string element_letters() {
    std::string out;
    for (const ElementKind& k : kKinds) {
        if (!out.empty()) out += ", ";
        out += static_cast<char>(std::toupper(static_cast<unsigned char>(k.letter)));
    }
    return out;
}

}  // namespace ryxhost
