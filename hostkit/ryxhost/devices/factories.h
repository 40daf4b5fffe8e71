// The element kinds of a netlist, each made by one function (and defined in its own file).
#pragma once
#include <complex>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "devices/device.h"
#include "netlist/netlist.h"
#include "devices/waveform.h"

namespace ryxhost {

std::unique_ptr<Device> make_resistor(const std::string& name, int a, int b, double ohms);
// `rule`: how its charge is integrated, as it holds at each accepted point (an op-amp group's
// capacitors, after the state of their source); none: by the method in force.
std::unique_ptr<Device> make_capacitor(const std::string& name, int a, int b, double farads,
                                       std::shared_ptr<const Integrator::Rule> rule = nullptr);
std::unique_ptr<Device> make_inductor(const std::string& name, int a, int b, double henries);

// Its branch current is the current it delivers into its plus node.
std::unique_ptr<IndependentSource> make_voltage_source(const std::string& name, int plus, int minus, const Waveform& wave,
                                                       double dc, std::complex<double> ac);
// Its current flows from node `from` through the source into node `to`.
std::unique_ptr<IndependentSource> make_current_source(const std::string& name, int from, int to, const Waveform& wave,
                                                       double dc, std::complex<double> ac);

// v(plus) - v(minus) = gain (v(cp) - v(cm)).
std::unique_ptr<Device> make_vcvs(const std::string& name, int plus, int minus, int cp, int cm, double gain);
// A current gm (v(cp) - v(cm)) flows from node `plus` through the source into node `minus`.
std::unique_ptr<Device> make_vccs(const std::string& name, int plus, int minus, int cp, int cm, double gm);
// A current gain I(control) flows from node `plus` through the source into node `minus`, where
// I(control) flows through voltage source `control` from its plus terminal to its minus terminal.
std::unique_ptr<Device> make_cccs(const std::string& name, int plus, int minus, const std::string& control, double gain);
// v(plus) - v(minus) = r I(control), I(control) as for make_cccs.
std::unique_ptr<Device> make_ccvs(const std::string& name, int plus, int minus, const std::string& control, double r);

// A voltage-controlled switch between `a` and `b`, controlled by v(cp) - v(cm); `on`: its first state.
std::unique_ptr<Device> make_switch(const std::string& name, int a, int b, int cp, int cm, const SwitchModel& model, bool on);

// A behavioural source: a voltage (else a current from `a` through it into `b`) given by
// `expression`; `node` finds the nodes it names.
std::unique_ptr<Device> make_behavioural_source(const std::string& name, int a, int b, bool voltage, const std::string& expression,
                                                const std::function<int(const std::string&)>& node,
                                                const std::map<std::string, double>& parameters);

// A junction diode at `celsius`.
std::unique_ptr<Device> make_diode(const std::string& name, int anode, int cathode, const DiodeModel& model, double celsius);

// Holds a node at its .ic voltage while a transient's operating point is solved, or (`nodeset`)
// at its .nodeset guess for an operating point's first solve.
std::unique_ptr<Device> make_initial_hold(const std::string& name, int node, double volts, bool nodeset);

}  // namespace ryxhost
