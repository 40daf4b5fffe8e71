// The circuit that the solver sees: nodes, linear elements, independent sources and the output
// sources of the op-amps, with the host's value array laid out as the library reads it.
#pragma once
#include <array>
#include <string>
#include <vector>

#include "group_wiring.h"
#include "waveform.h"

namespace ryxhost {

class OpAmpBank;
struct Netlist;

struct Resistor {
    int a, b;
    double ohms;
};

struct Capacitor {
    int a, b;
    double farads;
};

// Drives `amps` out of the source into node `plus` and takes it back from node `minus`.
struct CurrentSource {
    int plus, minus;
    double amps;
};

struct VoltageSource {
    int plus, minus;
    Waveform wave;
};

// One element of the host's value array (the solution value that a record's Indice names):
// the voltage of node a less that of node b, or, when `branch` is set, a source current.
struct ValueSlot {
    int a = kGround, b = kGround;
    int branch = -1;
};

// The op-amp's own record: a source Er behind R between `node` and `ref`, whose value the
// library computes from three other values of its group.
struct OpAmpOutput {
    int node, ref;                // ends 0 and 1 of the own record
    size_t component;             // index in the op-amp bank
    int own_record;               // index in the bank's solver records
    int value;                    // its Indice: the slot of its source current
    std::array<int, 3> controls;  // slots of the records 6, 5 and 2 places before it
};

struct Circuit {
    std::vector<std::string> node_names;  // the netlist's nets first, then the groups' own nodes
    size_t netlist_nodes = 0;
    std::vector<Resistor> resistors;
    std::vector<Capacitor> capacitors;
    std::vector<CurrentSource> currents;
    std::vector<VoltageSource> sources;
    std::vector<OpAmpOutput> opamps;
    std::vector<ValueSlot> values;

    size_t nodes() const { return node_names.size(); }
    // Unknowns of the solver: node voltages, then the branch current of each voltage source,
    // then that of each op-amp output.
    size_t unknowns() const { return nodes() + sources.size() + opamps.size(); }
    int source_branch(size_t k) const { return static_cast<int>(nodes() + k); }
    int opamp_branch(size_t k) const { return static_cast<int>(nodes() + sources.size() + k); }
    // Index of a node by name; -1 for ground, -2 when absent.
    int node_index(const std::string& name) const;
};

// Adds the netlist's own parts, then every op-amp's group: its records' ends put on nodes, its
// records' Indice given (written into the bank's solver records), its elements stamped as
// what their kind says. Throws WiringError when a group cannot be laid out.
Circuit build_circuit(const Netlist& netlist, OpAmpBank& bank);

}  // namespace ryxhost
