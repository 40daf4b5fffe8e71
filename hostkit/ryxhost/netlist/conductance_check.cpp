#include "netlist/conductance_check.h"

#include <functional>
#include <unordered_map>

#include "netlist/element_kinds.h"
#include "util/numbers.h"

namespace ryxhost {

void warn_conductance_spread(Netlist& n) {
    struct Node {
        double others = 0;  // the conductances beside the largest, summed
        const Element* largest = nullptr;
        int count = 0;
    };
    // Only a node with a resistor below the largest resistance over the spread can be warned
    // about (its others are each above the spread times its own), so only such nodes are held:
    // a netlist without them holds none.
    double highest = 0;
    for (const Element& p : n.parts)
        if (p.kind && p.kind->letter == 'r' && p.value > highest) highest = p.value;
    std::unordered_map<Name, Node, NameHash> nodes;
    auto resistor = [](const Element& p) { return p.kind && p.kind->letter == 'r' && p.value > 0; };
    for (const Element& p : n.parts)
        if (resistor(p) && p.value * kMostConductanceSpread < 2 * highest)
            for (const Name end : {p.a, p.b})
                if (end != "0") nodes.emplace(end, Node{});
    if (nodes.empty()) return;
    std::vector<Name> order;
    auto for_each_end = [&](const std::function<void(const Element&, Name, Node&)>& f) {
        for (const Element& p : n.parts) {
            if (!resistor(p)) continue;
            for (const Name end : {p.a, p.b}) {
                const auto node = end != "0" ? nodes.find(end) : nodes.end();
                if (node != nodes.end()) f(p, end, node->second);
            }
        }
    };
    for_each_end([&](const Element& p, Name name, Node& node) {
        if (!node.count++) order.push_back(name);
        if (!node.largest || p.value < node.largest->value) node.largest = &p;
    });
    // Summed apart from the largest: beside 1e300 S, a sum would lose 1e-3 S entirely.
    for_each_end([&](const Element& p, Name, Node& node) {
        if (&p != node.largest) node.others += 1 / p.value;
    });
    for (const Name name : order) {
        const Node& node = nodes[name];
        if (node.count < 2) continue;
        const double g = 1 / node.largest->value;
        if (!(g > kMostConductanceSpread * node.others)) continue;
        n.warnings.push_back({node.largest->line, node.largest->file, "conductance spread",
                              node.largest->name + ": its conductance, " + format_number(g, 3) + " S, exceeds the others on node '" +
                                  std::string(name) + "' (" + format_number(node.others, 3) + " S together) by more than 1e12: their currents are "
                                  "lost in the rounding of its own"});
    }
}

}  // namespace ryxhost
