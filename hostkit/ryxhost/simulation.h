// One netlist made ready to simulate through the library: its op-amps placed and expanded into
// their groups, the circuit laid out, and a transient analysis over it.
//
//   Session session({});
//   auto parsed = parse_netlist(text);
//   std::vector<ParseError> errors;
//   auto sim = Simulation::build(session, parsed.netlist, errors);
//   sim->transient().start();
//   while (sim->transient().time() < stop) sim->transient().step();
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "circuit.h"
#include "library_opamps.h"
#include "netlist.h"
#include "opamp_bank.h"
#include "session.h"
#include "transient.h"

namespace ryxhost {

class Simulation {
public:
    // Null, with the reasons in `errors` (by netlist line), when the netlist names an unknown
    // model or a group cannot be laid out. The time step is the netlist's unless `step` is given.
    static std::unique_ptr<Simulation> build(Session& session, const Netlist& netlist, std::vector<ParseError>& errors,
                                             double step = 0);

    const Netlist& netlist() const { return netlist_; }
    const Circuit& circuit() const { return *circuit_; }
    OpAmpBank& bank() { return *bank_; }
    LibraryOpAmps& models() { return *models_; }
    Transient& transient() { return *transient_; }
    // Node index of a netlist net, as Circuit::node_index.
    int node(const std::string& net) const { return circuit_->node_index(net); }

private:
    Simulation() = default;
    Netlist netlist_;
    std::unique_ptr<OpAmpBank> bank_;
    std::unique_ptr<Circuit> circuit_;
    std::unique_ptr<LibraryOpAmps> models_;
    std::unique_ptr<Transient> transient_;
};

}  // namespace ryxhost
