#include "netlist/element_kinds.h"

#include <algorithm>
#include <cctype>
#include <complex>
#include <iterator>

#include "devices/factories.h"
#include "library/group_wiring.h"

namespace ryxhost {

namespace {

constexpr double kPi = 3.14159265358979323846;

std::complex<double> ac_of(const TwoTerminal& p) { return std::polar(p.ac_magnitude, p.ac_phase * kPi / 180); }

const DiodeModel& diode_model(const TwoTerminal& p, const Netlist& n) {
    const auto m = std::find_if(n.diode_models.begin(), n.diode_models.end(), [&](const DiodeModel& x) { return x.name == p.model; });
    if (m == n.diode_models.end()) throw WiringError(p.name + ": no model " + p.model);
    return *m;
}

using P = const TwoTerminal&;
using C = const PartContext&;

constexpr ElementKind kKinds[] = {
    {'r', TwoTerminal::kResistor, ElementKind::kValue, "resistance", ElementKind::kConductsAtDc,
     [](P p, C c) { return make_resistor(p.name, c.a, c.b, p.value); }},
    {'c', TwoTerminal::kCapacitor, ElementKind::kValue, "capacitance", ElementKind::kOpenAtDc,
     [](P p, C c) { return make_capacitor(p.name, c.a, c.b, p.value); }},
    {'l', TwoTerminal::kInductor, ElementKind::kValue, "inductance", ElementKind::kFixesVoltageAtDc,
     [](P p, C c) { return make_inductor(p.name, c.a, c.b, p.value); }},
    {'v', TwoTerminal::kVoltageSource, ElementKind::kSource, "voltage", ElementKind::kFixesVoltageAtDc,
     [](P p, C c) -> std::unique_ptr<Device> {
         return make_voltage_source(p.name, c.a, c.b, p.wave, p.value, ac_of(p));
     }},
    {'i', TwoTerminal::kCurrentSource, ElementKind::kSource, "current", ElementKind::kOpenAtDc,
     [](P p, C c) -> std::unique_ptr<Device> {
         return make_current_source(p.name, c.a, c.b, p.wave, p.value, ac_of(p));
     }},
    {'e', TwoTerminal::kVcvs, ElementKind::kControlled, "gain", ElementKind::kFixesVoltageAtDc,
     [](P p, C c) { return make_vcvs(p.name, c.a, c.b, c.c, c.d, p.value); }},
    {'g', TwoTerminal::kVccs, ElementKind::kControlled, "transconductance", ElementKind::kOpenAtDc,
     [](P p, C c) { return make_vccs(p.name, c.a, c.b, c.c, c.d, p.value); }},
    {'d', TwoTerminal::kDiode, ElementKind::kModel, "", ElementKind::kConductsAtDc,
     [](P p, C c) {
         return make_diode(p.name, c.a, c.b, diode_model(p, c.netlist), c.netlist.temperature);
     }},
};

}  // namespace

const ElementKind* find_element_kind(char letter) {
    const char l = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
    for (const ElementKind& k : kKinds)
        if (k.letter == l) return &k;
    return nullptr;
}

const ElementKind& element_kind(TwoTerminal::Kind kind) {
    return *std::find_if(std::begin(kKinds), std::end(kKinds), [&](const ElementKind& k) { return k.kind == kind; });
}

}  // namespace ryxhost
