// The demo host's transient analysis through the library, for chains of inverting amplifiers of
// growing length: the cost of a time step as the circuit grows.
#include <windows.h>

#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

#include "chains.h"
#include "clock.h"
#include "netlist/netlist.h"
#include "rows.h"
#include "library/session.h"
#include "analyses/simulation.h"
#include "util/text_codec.h"

namespace bench {

namespace {

constexpr int kChainLengths[] = {1, 10, 100};
constexpr double kStep_s = 1e-6;
constexpr int kCountedSteps = 200;

// Stands between the demo host and one export for a while, counting its calls.
template <class Fn>
struct Counted;
template <class R, class... Args>
struct Counted<R(__stdcall*)(Args...)> {
    using Fn = R(__stdcall*)(Args...);
    static inline Fn real = nullptr;
    static inline long calls = 0;
    static R __stdcall call(Args... args) {
        ++calls;
        return real(args...);
    }
    // Puts the counter in place of `slot` for the scope.
    struct Scope {
        Fn& slot;
        explicit Scope(Fn& s) : slot(s) {
            real = slot;
            calls = 0;
            slot = &call;
        }
        ~Scope() { slot = real; }
    };
};
using CountedCalCompo = Counted<hostkit::api::CalCompo>;
using CountedCalOpera = Counted<hostkit::api::CalOpera>;


// One chain, built and started, with what a step of it asks of the library counted.
struct Chain {
    std::unique_ptr<ryxhost::Simulation> sim;
    CircuitRow row;
};

Chain start_chain(ryxhost::Session& session, int opamps, const std::string& model) {
    // A stop far beyond what the timed rounds reach: a transient takes no step past its stop.
    const ryxhost::ParseResult parsed = ryxhost::parse_netlist(chain_netlist(opamps, model, "SIN(0 1 1k)", ".tran 1u 50"));
    std::vector<ryxhost::ParseError> errors = parsed.errors;
    Chain c{ryxhost::Simulation::build(session, parsed.netlist, errors, kStep_s), CircuitRow{}};
    if (!c.sim || !errors.empty())
        throw std::runtime_error("the chain of op-amps does not build: " +
                                 (errors.empty() ? std::string("no reason given") : errors[0].message));
    ryxhost::Transient& t = c.sim->transient();
    t.start();
    t.take_ratings();
    const CountedCalCompo::Scope cal_compo(session.ryx.CalCompo);
    const CountedCalOpera::Scope cal_opera(session.ryx.CalOpera);
    const long solves_before = t.stats().iterations;
    size_t texts = 0;
    for (int k = 0; k < kCountedSteps; ++k) {
        t.step();
        texts += t.take_ratings().size();
    }
    const double per_opamp_step = 1.0 / (static_cast<double>(kCountedSteps) * opamps);
    c.row.opamps = opamps;
    c.row.solves_per_step = static_cast<double>(t.stats().iterations - solves_before) / kCountedSteps;
    c.row.cal_compo_calls = static_cast<double>(CountedCalCompo::calls) * per_opamp_step;
    c.row.cal_opera_calls = static_cast<double>(CountedCalOpera::calls) * per_opamp_step;
    c.row.rating_texts = static_cast<double>(texts) * per_opamp_step;
    return c;
}

}  // namespace

// The chains' steps are timed in turn, so that the growth with the circuit is not hidden by the
// machine's own changes of speed.
std::vector<CircuitRow> circuit_rows() {
    ryxhost::Session::Options options;
    options.db_folder = program_folder();  // the shipped database
    ryxhost::Session session(options);
    const std::string model = ryxhost::utf8(session.model_names().at(0));
    std::vector<Chain> chains;
    std::vector<std::function<void()>> steps;
    for (int n : kChainLengths) chains.push_back(start_chain(session, n, model));
    for (Chain& c : chains) {
        // The host takes the rating texts of every step, as the demo host shows them.
        ryxhost::Transient* t = &c.sim->transient();
        steps.push_back([t] {
            t->step();
            t->take_ratings();
        });
    }
    Rounds r;
    r.round_seconds = 0.05;
    r.budget_seconds = 3;
    const std::vector<double> seconds = time_in_turn(steps, r);
    std::vector<CircuitRow> rows;
    for (size_t k = 0; k < chains.size(); ++k) {
        chains[k].row.steps_per_second = 1 / seconds[k];
        rows.push_back(chains[k].row);
    }
    return rows;
}

}  // namespace bench
