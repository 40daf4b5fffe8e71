// One netlist made ready to simulate through the library: its op-amps placed and expanded into
// their groups, the circuit laid out, and the solvers over it.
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
#include "newton.h"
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
    // A netlist without op-amps, solved without the library.
    static std::unique_ptr<Simulation> build_plain(const Netlist& netlist, std::vector<ParseError>& errors, double step = 0);

    const Netlist& netlist() const { return netlist_; }
    Circuit& circuit() { return *circuit_; }
    OpAmpBank& bank() { return *bank_; }
    LibraryOpAmps& models() { return *models_; }
    // The transient analysis of the netlist's first .tran line (made on first use).
    Transient& transient();
    // A transient analysis of its own, from the netlist's .ic voltages.
    std::unique_ptr<Transient> make_transient(double step, bool uic) const;
    // The solver of the operating points and sweeps.
    Newton& newton() { return *newton_; }
    // Node index of a netlist net, as Circuit::node_index.
    int node(const std::string& net) const { return circuit_->node_index(net); }
    double step() const { return step_; }

private:
    Simulation() = default;
    static std::unique_ptr<Simulation> lay_out(std::unique_ptr<Simulation> sim, std::vector<ParseError>& errors);
    Netlist netlist_;
    double step_ = 0;
    std::unique_ptr<OpAmpBank> bank_;
    std::unique_ptr<LibraryOpAmps> models_;
    std::unique_ptr<Circuit> circuit_;
    std::unique_ptr<Newton> newton_;
    std::unique_ptr<Transient> transient_;
};

}  // namespace ryxhost
