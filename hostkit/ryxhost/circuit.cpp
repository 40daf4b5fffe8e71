#include "circuit.h"

#include <algorithm>

#include "netlist.h"
#include "opamp_bank.h"

namespace ryxhost {

namespace {

// Offsets, from the own record, of the records whose values drive the output source.
constexpr int kControlOffsets[3] = {-6, -5, -2};

class Builder {
public:
    Builder(const Netlist& n, OpAmpBank& bank) : n_(n), bank_(bank) {}

    Circuit run() {
        for (const std::string& name : nets_of(n_)) c_.node_names.push_back(name);
        c_.netlist_nodes = c_.nodes();
        for (const TwoTerminal& p : n_.parts) part(p);
        for (size_t k = 0; k < n_.opamps.size(); ++k) group(k);
        return std::move(c_);
    }

private:
    int node(const std::string& net) const { return c_.node_index(net); }

    void part(const TwoTerminal& p) {
        const int a = node(p.a), b = node(p.b);
        switch (p.kind) {
            case TwoTerminal::kResistor: c_.resistors.push_back({a, b, p.value}); break;
            case TwoTerminal::kCapacitor: c_.capacitors.push_back({a, b, p.value}); break;
            case TwoTerminal::kVoltageSource: c_.sources.push_back({a, b, p.wave}); break;
        }
    }

    int new_node(const std::string& name) {
        c_.node_names.push_back(name);
        return static_cast<int>(c_.nodes() - 1);
    }

    void group(size_t k) {
        const OpAmpUse& use = n_.opamps[k];
        static const char* kTerminalNames[7] = {"in+", "in-", "out", "null1", "v-", "null5", "v+"};
        std::array<int, 7> terminal{};
        for (int t = 0; t < 7; ++t)
            terminal[t] = use.nets[t].empty() ? new_node(use.name + ":" + kTerminalNames[t]) : node(use.nets[t]);
        ryx::RComposant* rec = &bank_.tabrcompo[OpAmpBank::first_record(k)];
        int internal = 0;
        std::vector<std::array<int, 2>> ends;
        try {
            ends = wire_group(rec, kGroupSize, terminal,
                              [&] { return new_node(use.name + ":n" + std::to_string(++internal)); });
        } catch (const WiringError& e) {
            throw WiringError(use.name + ": " + e.what());
        }

        std::array<int, kGroupSize> slot{};
        for (int r = 0; r < kGroupSize; ++r) {
            slot[r] = rec[r].RNbBorn == 2 ? static_cast<int>(c_.values.size()) : -1;
            rec[r].Indice = static_cast<int16_t>(slot[r]);
            if (slot[r] >= 0) c_.values.push_back({ends[r][0], ends[r][1], -1});
        }
        for (int r = 0; r < kGroupSize; ++r) element(k, r, rec[r], ends[r], slot);
    }

    void element(size_t k, int r, const ryx::RComposant& x, const std::array<int, 2>& e,
                 const std::array<int, kGroupSize>& slot) {
        const std::string who = n_.opamps[k].name + " record " + std::to_string(r);
        const double v = x.RDonne[0];
        if (x.RComposant != ryx::kPlainElementCode) {
            if (x.RComposant != kOpAmpComponentCode) throw WiringError(who + " has an unknown code");
            if (slot[r] < 0) throw WiringError(who + ", the output source, has one end");
            OpAmpOutput o{e[0], e[1], k, OpAmpBank::first_record(k) + r, slot[r], {}};
            for (int c = 0; c < 3; ++c) {
                const int cr = r + kControlOffsets[c];
                if (cr < 0 || slot[cr] < 0) throw WiringError(who + ": the output source lacks its input values");
                o.controls[c] = slot[cr];
            }
            c_.values[slot[r]].branch = static_cast<int>(c_.opamps.size());  // fixed up to an unknown below
            c_.opamps.push_back(o);
            return;
        }
        switch (x.RNumCompo) {
            case ryx::kReference: return;
            case ryx::kResistor:
                if (!(v > 0)) throw WiringError(who + " is a resistor of " + std::to_string(v) + " ohm");
                c_.resistors.push_back({e[0], e[1], v});
                return;
            case ryx::kCapacitor:
                if (v < 0) throw WiringError(who + " is a capacitor of " + std::to_string(v) + " F");
                if (v > 0) c_.capacitors.push_back({e[0], e[1], v});
                return;
            case ryx::kCurrentSource:
                // A source's value is driven out of its end 0: a bias current given as a negative
                // value is thereby drawn into the op-amp's input from the outside circuit.
                c_.currents.push_back({e[0], e[1], v});
                return;
        }
        throw WiringError(who + " is of unknown kind " + std::to_string(x.RNumCompo));
    }

    const Netlist& n_;
    OpAmpBank& bank_;
    Circuit c_;
};

}  // namespace

int Circuit::node_index(const std::string& name) const {
    if (name == "0") return kGround;
    auto it = std::find(node_names.begin(), node_names.end(), name);
    return it == node_names.end() ? -2 : static_cast<int>(it - node_names.begin());
}

Circuit build_circuit(const Netlist& netlist, OpAmpBank& bank) {
    Circuit c = Builder(netlist, bank).run();
    // Branch unknowns follow the nodes, which are only all known now.
    for (ValueSlot& v : c.values)
        if (v.branch >= 0) v.branch = c.opamp_branch(static_cast<size_t>(v.branch));
    return c;
}

}  // namespace ryxhost
