/*
 * Compares each op-amp's output and supplies with the nodes that voltage sources hold against
 * ground, and warns of the connections that make little sense. That check needs only the netlist
 * and the zones' clamp values, so it can run before an analysis. The other check runs after one:
 * it takes the largest voltage and the count of unconverged points from its caller, and gives up
 * early when its warning was already given or when each op-amp has a clamp.
 */
#include "analyses/intent_warnings.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "analyses/simulation.h"
#include "library/facts.h"
#include "netlist/element_kinds.h"
#include "util/numbers.h"

namespace ryxhost {

namespace {

constexpr double kUnclampedVolts = 1e3;    // a result beyond this, with an op-amp without a clamp
constexpr long kUnconvergedPoints = 10;    // points not converged that count as "again and again"
constexpr double kSymmetry = 1e-3;         // |V+ + V-| beyond this part of V+ - V-: not symmetric

std::string place(const std::string& file, const std::string& element_file, int line) {
    return (element_file.empty() ? file : element_file) + ":" + std::to_string(line);
}

// The DC voltage sources from a node to ground, by node: each node an ideal source holds.
struct HeldNode {
    const Element* source;
    double volts;
};

std::map<int, HeldNode> held_nodes(Simulation& sim) {
    std::map<int, HeldNode> held;
    for (const Element& e : sim.netlist().parts) {
        if (!e.kind || e.kind->letter != 'v') continue;
        const int a = sim.node(e.a), b = sim.node(e.b);
        // A negative index is ground. A source written from ground to a node holds it at minus its
        // value: 5 V from 0 to n puts n at -5 V. When two sources hold one node, emplace keeps the
        // first.
        if (a >= 0 && b < 0) held.emplace(a, HeldNode{&e, e.value});
        if (b >= 0 && a < 0) held.emplace(b, HeldNode{&e, -e.value});
    }
    return held;
}

bool unclamped_opamp(Simulation& sim, std::string& name) {
    // Op-amps and zones are walked with the same index. The first op-amp whose Vsat is 0 ends the
    // search, and its name comes back with the model in brackets.
    for (size_t k = 0; k < sim.netlist().opamps.size(); ++k)
        if (sim.bank().zone(k).Dpt[ryx::kVsat_V] == 0) {
            name = sim.netlist().opamps[k].name + " (" + sim.netlist().opamps[k].model + ")";
            return true;
        }
    return false;
}

}  // namespace

void warn_unintended_circuit(Simulation& sim, Diagnostics& d, const std::string& file) {
    const std::map<int, HeldNode> held = held_nodes(sim);
    const Netlist& n = sim.netlist();
    for (size_t k = 0; k < n.opamps.size(); ++k) {
        const OpAmpUse& u = n.opamps[k];
        const std::string where = place(file, u.file, u.line);
        const auto out = held.find(sim.node(u.nets[kOut]));
        if (!u.nets[kOut].empty() && out != held.end())
            d.warn("output on a source", where,
                   u.name + ": its output is node '" + u.nets[kOut] + "', which the voltage source " + out->second.source->name +
                       " (line " + std::to_string(out->second.source->line) +
                       ") holds, so the op-amp drives nothing; the X line reads in+ in- v+ v- out");
        // Each supply's DC voltage: ground's, or that of the source that holds it.
        double rail[2];
        bool known = true;
        for (int r = 0; r < 2; ++r) {
            const int node = sim.node(u.nets[r == 0 ? kSupplyPlus : kSupplyMinus]);
            const auto h = held.find(node);
            // One supply that is neither ground nor held makes both unknown, as there is then no
            // DC voltage to compare before a solve.
            known = known && (node < 0 || h != held.end());
            rail[r] = node < 0 || h == held.end() ? 0 : h->second.volts;
        }
        if (!known) continue;
        const double hi = rail[0], lo = rail[1];
        const double vsat = sim.bank().zone(k).Dpt[ryx::kVsat_V];
        // Supplies of 15 and -15 V sum to 0 and pass; 12 and 0 V sum to 12, far above 0.012, and
        // are reported. Equal or reversed supplies are left out.
        if (!(hi > lo) || std::fabs(hi + lo) <= kSymmetry * (hi - lo)) continue;
        std::string range;
        if (vsat > 0) {
            // The reach is the overlap of supplies and clamp: 12 and 0 V with a Vsat of 10 V leave
            // 0 to 10 V, while 30 and 20 V leave nothing.
            const double top = std::min(hi, vsat), bottom = std::max(lo, -vsat);
            range = top > bottom ? "; its output can reach only " + format_si(bottom, "V") + " to " + format_si(top, "V")
                                 : "; its output cannot reach the range between its supplies";
        }
        d.warn("supplies not symmetric", where,
               u.name + ": supplies " + format_si(hi, "V") + " and " + format_si(lo, "V") +
                   " are not symmetric about ground; the model clamps its output at +/-" + format_si(vsat, "V") +
                   " about ground (the group's reference), not between its supplies" + range);
    }
}

double largest_node_volts(Simulation& sim, const std::vector<double>& x) {
    double m = 0;
    // Entries of x past the netlist's nodes are not counted, and an empty x gives 0.
    for (size_t k = 0; k < sim.circuit().netlist_nodes && k < x.size(); ++k) m = std::max(m, std::fabs(x[k]));
    return m;
}

void warn_unclamped_result(Simulation& sim, Diagnostics& d, const std::string& file, double largest_volts,
                           long unconverged) {
    std::string name;
    if (d.seen("no clamp") || !unclamped_opamp(sim, name)) return;
    const OpAmpUse* u = nullptr;
    // The name is compared with the space that follows it, so that X1 does not match "X10
    // (model)".
    for (const OpAmpUse& o : sim.netlist().opamps)
        if (name.compare(0, o.name.size() + 1, o.name + " ") == 0) u = &o;
    const std::string where = u ? place(file, u->file, u->line) : file;
    if (largest_volts > kUnclampedVolts)
        d.warn("no clamp", where,
               name + " has no output clamp, and the result reaches " + format_si(largest_volts, "V") +
                   ": without feedback it is no real circuit (a real part's model clamps near its supplies)");
    else if (unconverged >= kUnconvergedPoints)
        d.warn("no clamp", where,
               name + " has no output clamp, and Newton failed at " + std::to_string(unconverged) +
                   " points: an open-loop or positive-feedback circuit needs a model with a clamp");
}

}  // namespace ryxhost
