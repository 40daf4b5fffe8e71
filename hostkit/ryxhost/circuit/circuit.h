// The circuit that the solver sees: its unknowns (the netlist's nets, then the groups' own nodes,
// then what the devices add) and its devices, each op-amp expanded into the devices of its group
// as the library wrote them, with the host's value array laid out as the library reads it.
#pragma once
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "devices/device.h"
#include "devices/opamp_output.h"
#include "netlist/element_kinds.h"
#include "library/group_wiring.h"
#include "netlist/netlist.h"
#include "solver/sparse_system.h"

namespace ryxhost {

class OpAmpBank;
class LibraryOpAmps;

// An element between two nodes as the circuit's checks see it at DC, with the line it came from.
// Its name and file are handles of names (netlist/name.h), which outlive everything.
struct DcBranch {
    int a, b;
    ElementKind::DcRole role;
    Name who;
    int line;
    Name file;
};

struct Circuit {
    std::vector<std::string> unknown_names;  // every unknown's name: nets, internal nodes, branches
    std::vector<bool> is_node;            // by unknown: a node voltage (else a branch current)
    size_t netlist_nodes = 0;
    size_t wired_nodes = 0;  // the nodes that elements' ends lie on; after them, the devices' own unknowns
    std::vector<std::unique_ptr<Device>> devices;
    std::vector<OpAmpOutput*> opamps;  // in netlist order
    std::vector<std::string> opamp_names;
    SparsePattern pattern;
    size_t value_slots = 0;  // of the host's value array
    bool nodesets = false;   // nodes with a .nodeset guess, held for a first operating point
    size_t charges = 0;      // the integrator's slots: the devices' charges and fluxes
    std::vector<DcBranch> dc_branches;  // netlist order; a group's elements at its op-amp's line

    size_t unknowns() const { return unknown_names.size(); }
    // Index of a node by name; -1 for ground, -2 when absent.
    int node_index(const std::string& name) const;
    // A device by its netlist name, without regard to case; null when absent.
    Device* find(const std::string& name) const;
    // Its place in `devices`; -1 when absent.
    int device_index(const std::string& name) const;

    // Adds a node before the devices are set up.
    int add_node(const std::string& name);
    void reserve_nodes(size_t count) { node_of_.reserve(count); }
    // Sets every device up, then fixes the matrix pattern.
    void finish();

private:
    std::unordered_map<std::string, int> node_of_;
    // By lower-case name, made on the first look-up (most runs never look a device up) and
    // extended by the devices added since.
    mutable std::unordered_map<std::string, int> device_of_;
    mutable size_t indexed_ = 0;
};

// Lays out the netlist: its own parts, then every op-amp's group, whose records' ends are put on
// nodes, whose records get their Indice (written into the bank's solver records), and whose
// elements become devices of their kind. Throws WiringError when a group cannot be laid out.
// Without op-amps, `bank` and `library` may be null. With `finish` false the devices are made
// but not set up: Circuit::finish() is left to the caller (the benchmark times the two apart).
Circuit build_circuit(const Netlist& netlist, OpAmpBank* bank, LibraryOpAmps* library, bool finish = true);

}  // namespace ryxhost
