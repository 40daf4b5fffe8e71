#include "circuit/circuit.h"

#include <algorithm>
#include <memory>

#include "devices/factories.h"
#include "netlist/element_kinds.h"
#include "library/opamp_calls.h"
#include "library/opamp_bank.h"
#include "util/text_codec.h"

namespace ryxhost {

namespace {

// Nodes of its own that an op-amp's group may add: its internal nodes and its open pins.
constexpr size_t kGroupNodes = 8;

class Builder {
public:
    Builder(const Netlist& n, OpAmpBank* bank, LibraryOpAmps* lib) : n_(n), bank_(bank), lib_(lib) {}

    Circuit run(bool finish) {
        const std::vector<std::string> nets = nets_of(n_);
        c_.reserve_nodes(nets.size() + kGroupNodes * n_.opamps.size());
        for (const std::string& name : nets) c_.add_node(name);
        c_.netlist_nodes = c_.unknowns();
        for (const Element& p : n_.parts) part(p);
        if (!n_.opamps.empty() && (!bank_ || !lib_)) throw WiringError("op-amps need the library");
        for (size_t k = 0; k < n_.opamps.size(); ++k) group(k);
        for (const InitialVoltage& iv : n_.initial)
            c_.devices.push_back(make_initial_hold(".ic " + iv.node, node(iv.node), iv.volts, false));
        for (const InitialVoltage& iv : n_.nodesets)
            c_.devices.push_back(make_initial_hold(".nodeset " + iv.node, node(iv.node), iv.volts, true));
        c_.nodesets = !n_.nodesets.empty();
        if (lib_) lib_->resize(c_.value_slots);
        if (finish) c_.finish();
        return std::move(c_);
    }

private:
    int node(const std::string& net) const { return c_.node_index(net); }

    void part(const Element& p) {
        const bool controlled = !p.details->c.empty();
        const PartContext at{node(p.a), node(p.b), controlled ? node(p.details->c) : kGround, controlled ? node(p.details->d) : kGround, n_,
                             [this](const std::string& net) { return node(net); }};
        const ElementKind& kind = *p.kind;
        c_.devices.push_back(kind.make(p, at));
        c_.dc_branches.push_back({at.a, at.b, kind.dc, p.name, p.line, p.file});
        if (controlled) c_.dc_branches.push_back({at.c, at.d, ElementKind::kOpenAtDc, p.name, p.line, p.file});
    }

    void group(size_t k) {
        const OpAmpUse& use = n_.opamps[k];
        std::array<int, kOpAmpTerminals> terminal{};
        for (int t = 0; t < kOpAmpTerminals; ++t)
            terminal[t] = use.nets[t].empty() ? c_.add_node(use.name + ":" + kTerminalNames[t]) : node(use.nets[t]);
        ryx::RComposant* rec = &bank_->tabrcompo[OpAmpBank::first_record(k)];
        int internal = 0;
        std::vector<std::array<int, 2>> ends;
        try {
            ends = wire_group(rec, kGroupSize, terminal,
                              [&] { return c_.add_node(use.name + ":n" + std::to_string(++internal)); });
        } catch (const WiringError& e) {
            throw WiringError(use.name + ": " + e.what());
        }

        // The terminal each end is attached to, whatever the netlist joins to it (a follower's
        // in- is its output): the group wired once more with a node of its own per terminal.
        std::array<int, kOpAmpTerminals> own_node{};
        for (int t = 0; t < kOpAmpTerminals; ++t) own_node[t] = t;
        int spare = kOpAmpTerminals;
        const auto roles = wire_group(rec, kGroupSize, own_node, [&] { return spare++; });

        // How the pole capacitor is integrated, as the output source sets it at each accepted point.
        const auto pole_rule = std::make_shared<Integrator::Rule>(Integrator::Rule::kEuler);
        std::array<int, kGroupSize> slot{};
        std::vector<GroupSlot> slots;
        for (int r = 0; r < kGroupSize; ++r) {
            slot[r] = rec[r].RNbBorn == 2 ? static_cast<int>(c_.value_slots++) : -1;
            rec[r].Indice = static_cast<int16_t>(slot[r]);
            if (slot[r] >= 0) slots.push_back({slot[r], ends[r][0], ends[r][1], rec[r].RComposant != kPlainElementCode});
        }
        int own = -1;
        OpAmpTerminals where;
        where.out = terminal[kOut];
        for (int r = 0; r < kGroupSize; ++r) {
            if (rec[r].RComposant != kPlainElementCode) {
                if (own >= 0) throw WiringError(use.name + ": the group has two records of its own");
                own = r;
                continue;
            }
            // The device's own first and second ends, which a current source takes the other way round.
            std::array<int, 2> device_ends = ends[r];
            Device* d = element(use.name, r, rec[r], ends[r], device_ends, pole_rule);
            if (!d) continue;
            const auto role = rec[r].RNumCompo == ryx::kResistor ? ElementKind::kConductsAtDc : ElementKind::kOpenAtDc;
            c_.dc_branches.push_back({ends[r][0], ends[r][1], role, Name(use.name), use.line, Name(use.file)});
            const bool swapped = device_ends[0] != ends[r][0] || device_ends[1] != ends[r][1];
            for (int e = 0; e < 2; ++e) {
                const int role = roles[r][swapped ? 1 - e : e];
                if (role == kInPlus) where.in_plus.push_back({d, e == 0 ? 1 : -1});
                if (role == kInMinus) where.in_minus.push_back({d, e == 0 ? 1 : -1});
            }
        }
        if (own < 0) throw WiringError(use.name + ": the group has no record of its own");
        const std::string who = use.name + " record " + std::to_string(own);
        if (rec[own].RComposant != kOpAmpComponentCode) throw WiringError(who + " has an unknown code");
        if (slot[own] < 0) throw WiringError(who + ", the output source, has one end");
        OwnRecord o{k, OpAmpBank::first_record(k) + own, slot[own], {}, -1};
        if (own + ryx::kToOffsetNull < kGroupSize) o.null_slot = slot[own + ryx::kToOffsetNull];
        for (int c = 0; c < 3; ++c) {
            const int cr = own + kControlOffsets[c];
            if (cr < 0 || cr >= kGroupSize || slot[cr] < 0) throw WiringError(who + ": the output source lacks its input values");
            o.controls[c] = slot[cr];
        }
        // The output source stands behind a resistance of its own: a path, not a fixed voltage.
        c_.dc_branches.push_back({ends[own][0], ends[own][1], ElementKind::kConductsAtDc, Name(use.name), use.line, Name(use.file)});
        auto device = std::make_unique<OpAmpOutput>(use.name, *lib_, o, ends[own][0], ends[own][1], slots, where, pole_rule);
        c_.opamps.push_back(device.get());
        c_.opamp_names.push_back(use.name);
        c_.devices.push_back(std::move(device));
    }

    // A plain element of the group as the device its kind says; null for the reference element
    // and an empty capacitor.
    Device* element(const std::string& opamp, int r, const ryx::RComposant& x, const std::array<int, 2>& e,
                    std::array<int, 2>& device_ends,
                    const std::shared_ptr<Integrator::Rule>& pole_rule) {
        const std::string who = opamp + " record " + std::to_string(r);
        const double v = x.RDonne[0];
        std::unique_ptr<Device> d;
        switch (x.RNumCompo) {
            case ryx::kReference: return nullptr;
            case ryx::kResistor:
                if (!(v > 0)) throw WiringError(who + " is a resistor of " + std::to_string(v) + " ohm");
                d = make_resistor(who, e[0], e[1], v);
                break;
            case ryx::kCapacitor:
                if (v < 0) throw WiringError(who + " is a capacitor of " + std::to_string(v) + " F");
                if (v == 0) return nullptr;
                // The input capacitors stay on backward Euler: their time constants lie far below any
                // step, where the trapezoidal rule would ring and only a damped method keeps quiet.
                d = make_capacitor(who, e[0], e[1], v, r == kPoleCapacitor ? pole_rule : euler_rule_);
                break;
            case ryx::kCurrentSource:
                // A source's value is driven out of its end 0: a bias current given as a negative
                // value is thereby drawn into the op-amp's input from the outside circuit.
                d = make_current_source(who, e[1], e[0], Waveform{Waveform::kDc, {v}}, v, 0);
                device_ends = {e[1], e[0]};
                break;
            default: throw WiringError(who + " is of unknown kind " + std::to_string(x.RNumCompo));
        }
        c_.devices.push_back(std::move(d));
        return c_.devices.back().get();
    }

    const std::shared_ptr<const Integrator::Rule> euler_rule_ = std::make_shared<Integrator::Rule>(Integrator::Rule::kEuler);
    const Netlist& n_;
    OpAmpBank* bank_;
    LibraryOpAmps* lib_;
    Circuit c_;
};

}  // namespace

int Circuit::node_index(const std::string& name) const {
    if (name == "0") return kGround;
    const auto it = node_of_.find(name);
    return it == node_of_.end() ? -2 : it->second;
}

Device* Circuit::find(const std::string& name) const {
    const int k = device_index(name);
    return k < 0 ? nullptr : devices[static_cast<size_t>(k)].get();
}

int Circuit::device_index(const std::string& name) const {
    for (; indexed_ < devices.size(); ++indexed_) device_of_.emplace(lower(devices[indexed_]->name()), static_cast<int>(indexed_));
    const auto it = device_of_.find(lower(name));
    return it == device_of_.end() ? -1 : it->second;
}

int Circuit::add_node(const std::string& name) {
    unknown_names.push_back(name);
    is_node.push_back(true);
    const int k = pattern.grow();
    node_of_.emplace(name, k);
    return k;
}

void Circuit::finish() {
    wired_nodes = unknowns();
    Setup s(pattern, unknown_names, is_node, devices, [this](const std::string& name) { return device_index(name); });
    s.all();
    charges = static_cast<size_t>(s.charges());
    pattern.add_diagonal();
}

Circuit build_circuit(const Netlist& netlist, OpAmpBank* bank, LibraryOpAmps* library, bool finish) {
    return Builder(netlist, bank, library).run(finish);
}

}  // namespace ryxhost
