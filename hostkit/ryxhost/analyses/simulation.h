// One netlist made ready to simulate through the library: its op-amps placed and expanded into
// their groups, the circuit laid out, and the solvers over it.
//
//   Session session({});
//   std::vector<ParseError> errors;
//   auto sim = Simulation::from_text(session, text, "circuit.cir", errors);
//   if (!sim) ...;  // every error of the netlist, by line
//   sim->transient().start();
//   while (sim->transient().time() < stop) sim->transient().step();
#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "circuit/circuit.h"
#include "library/opamp_calls.h"
#include "netlist/netlist.h"
#include "solver/newton.h"
#include "library/opamp_bank.h"
#include "library/session.h"
#include "analyses/transient.h"

namespace ryxhost {

class Simulation {
public:
    // Null, with the reasons in `errors` (by netlist line), when the netlist names an unknown
    // model, a group cannot be laid out, or the circuit has a loop of voltage sources or a node
    // without a DC path to ground. The time step is the netlist's unless `step` is given.
    static std::unique_ptr<Simulation> build(Session& session, const Netlist& netlist, std::vector<ParseError>& errors,
                                             double step = 0);
    // Netlist text (from file `path`, against which .include lines are read) parsed and built:
    // null with every error of its lines, its models and its circuit at once, in line order.
    // `step`, when above 0, is the step asked for in place of the .tran lines' own. The netlist's
    // warnings go to `warnings` when given, whether it builds or not. `overrides` sets parameters
    // (a .step's value), as parse_netlist has it.
    static std::unique_ptr<Simulation> from_text(Session& session, const std::string& text, const std::string& path,
                                                 std::vector<ParseError>& errors, double step = 0,
                                                 std::vector<NetlistWarning>* warnings = nullptr,
                                                 const std::map<std::string, std::string>& overrides = {});
    // A netlist without op-amps, solved without the library, laid out as it stands: without the
    // checks of the circuit, so that the solver's own reports can be seen.
    static std::unique_ptr<Simulation> build_plain(const Netlist& netlist, std::vector<ParseError>& errors, double step = 0);

    const Netlist& netlist() const { return netlist_; }
    Circuit& circuit() { return *circuit_; }
    OpAmpBank& bank() { return *bank_; }
    // The calls into the library for the op-amps of the circuit.
    LibraryOpAmps& library() { return *library_; }
    // The transient analysis of the netlist's first .tran line (made on first use).
    Transient& transient();
    // A transient analysis of its own, from the netlist's .ic voltages, by the netlist's
    // .options; with fixed backward-Euler steps where a step was asked for in place of the
    // netlist's. `stop`, when above 0, is where its last step ends.
    std::unique_ptr<Transient> make_transient(double step, bool uic, double stop = 0) const;
    // The same for a .tran line (its step, stop, tstart, tmax and UIC).
    std::unique_ptr<Transient> make_transient(const AnalysisDirective& tran) const;
    // The solver of the operating points and sweeps.
    Newton& newton() { return *newton_; }
    // Node index of a netlist net, as Circuit::node_index.
    int node(const std::string& net) const { return circuit_->node_index(net); }
    double step() const { return step_; }

private:
    Simulation() = default;
    static std::unique_ptr<Simulation> lay_out(std::unique_ptr<Simulation> sim, std::vector<ParseError>& errors,
                                               bool checked);
    Netlist netlist_;
    double step_ = 0;
    bool step_asked_ = false;  // the step replaces the netlist's: fixed backward-Euler steps
    std::unique_ptr<OpAmpBank> bank_;
    std::unique_ptr<LibraryOpAmps> library_;
    std::unique_ptr<Circuit> circuit_;
    std::unique_ptr<Newton> newton_;
    std::unique_ptr<Transient> transient_;
};

}  // namespace ryxhost
