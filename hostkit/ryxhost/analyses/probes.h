// What a netlist probes, as the analyses compute it from a solution: a node's voltage (the probe
// is the node's name), a difference `V(a,b)`, or an element's branch current `I(V1)`, positive
// into the element's first node as SPICE has it.
#pragma once
#include <complex>
#include <string>
#include <vector>

#include "circuit/circuit.h"

namespace ryxhost {

struct ProbeColumn {
    std::string label;  // as the probe reads: "out", "V(a,b)", "I(V1)"
    int plus = -1, minus = -1;  // unknowns; -1: ground (or none)
    double sign = 1;
    bool node = true;  // a node of the netlist, whose column every analysis writes anyway

    double of(const std::vector<double>& x) const { return sign * (at(x, plus) - at(x, minus)); }
    std::complex<double> of(const std::vector<std::complex<double>>& x) const { return sign * (at(x, plus) - at(x, minus)); }

private:
    template <class T>
    static T at(const std::vector<T>& x, int k) { return k < 0 ? T(0) : x[static_cast<size_t>(k)]; }
};

// The probes resolved against the circuit; a name it lacks reads 0.
std::vector<ProbeColumn> probe_columns(const Circuit& c, const std::vector<std::string>& probes);

}  // namespace ryxhost
