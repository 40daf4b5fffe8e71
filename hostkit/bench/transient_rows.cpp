// The demo host's transient in its two modes on the same circuits: fixed backward-Euler steps of
// the .tran step, and steps chosen by their truncation error (trapezoidal, the default): the
// accepted steps and the time of the whole run.
#include <chrono>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

#include "chains.h"
#include "netlist/netlist.h"
#include "rows.h"
#include "library/session.h"
#include "analyses/simulation.h"
#include "util/text_codec.h"

namespace bench {

namespace {

struct Case {
    const char* name;
    std::string netlist;
};

struct Outcome {
    long steps;
    double seconds;
};

// The netlist's .tran run to its end: in fixed steps where `fixed_step` is above 0.
Outcome run_once(ryxhost::Session& session, const std::string& text, double fixed_step) {
    const ryxhost::ParseResult parsed = ryxhost::parse_netlist(text);
    std::vector<ryxhost::ParseError> errors = parsed.errors;
    auto sim = ryxhost::Simulation::build(session, parsed.netlist, errors, fixed_step);
    if (!sim || !errors.empty())
        throw std::runtime_error("a transient benchmark circuit does not build: " + (errors.empty() ? std::string() : errors[0].message));
    ryxhost::Transient& t = sim->transient();
    const auto started = std::chrono::steady_clock::now();
    t.start();
    while (!t.done()) {
        t.step();
        t.take_ratings();
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
    return {t.stats().pieces - 1, took.count()};
}

}  // namespace

void print_transient_rows() {
    ryxhost::Session::Options options;
    options.db_folder = program_folder();
    ryxhost::Session session(options);
    const std::string supplies = "Vp vp 0 15\nVn vn 0 -15\n";
    const Case cases[] = {
        {"chain of 10, 1 kHz sine", chain_netlist(10, "LM741", "SIN(0 1 1k)", ".tran 20u 3m")},
        {"chain of 100, 1 kHz sine", chain_netlist(100, "LM741", "SIN(0 1 1k)", ".tran 20u 3m")},
        {"follower, +-5 V step", "* follower\nVin in 0 PULSE(-5 5 1m 1u)\nXU1 in out vp vn out LM741\n" + supplies + ".tran 50u 40m\n"},
        {"1 ns edges, .tran 1m 10", "* edges\nV1 in 0 PULSE(0 0.5 0.5 1n 1n 0.5 1)\nR2 minus out 100k\nR3 minus 0 11.1k\n"
                                    "XU1 in minus vp vn out TL071\nRl out 0 10k\n" + supplies + ".tran 1m 10\n"},
    };
    std::printf("The transient in fixed backward-Euler steps of the .tran step and in steps chosen by their\n"
                "error (trapezoidal, default tolerances), each run from its operating point to its end:\n\n");
    std::printf("%-26s %14s %12s %14s %12s\n", "circuit", "fixed steps", "time (s)", "chosen steps", "time (s)");
    for (const Case& c : cases) {
        const ryxhost::ParseResult parsed = ryxhost::parse_netlist(c.netlist);
        const Outcome fixed = run_once(session, c.netlist, parsed.netlist.step);
        const Outcome chosen = run_once(session, c.netlist, 0);
        std::printf("%-26s %14ld %12.4f %14ld %12.4f\n", c.name, fixed.steps, fixed.seconds, chosen.steps, chosen.seconds);
    }
}

}  // namespace bench
