// The demo host's operating point and small-signal sweep through the library, for chains of
// inverting amplifiers of growing length: the cost per op-amp of an operating point and of one
// frequency of a sweep of 100.
#include <windows.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

#include "analyses/analyses.h"
#include "chains.h"
#include "clock.h"
#include "netlist/netlist.h"
#include "rows.h"
#include "library/session.h"
#include "analyses/simulation.h"
#include "util/text_codec.h"

namespace bench {

namespace {

constexpr int kChainLengths[] = {1, 10, 100, 1000};
constexpr int kFrequencies = 100;


}  // namespace

namespace {

std::unique_ptr<ryxhost::Simulation> built(ryxhost::Session& session, const std::string& text) {
    const ryxhost::ParseResult parsed = ryxhost::parse_netlist(text);
    std::vector<ryxhost::ParseError> errors = parsed.errors;
    auto sim = ryxhost::Simulation::build(session, parsed.netlist, errors);
    if (!sim || !errors.empty())
        throw std::runtime_error("a benchmark circuit does not build: " + (errors.empty() ? std::string() : errors[0].message));
    return sim;
}

std::vector<double> sweep_frequencies() {
    std::vector<double> f;
    for (int k = 0; k < kFrequencies; ++k) f.push_back(10 * std::pow(1e5, k / (kFrequencies - 1.0)));
    return f;
}

Rounds rounds() {
    Rounds r;
    r.round_seconds = 0.05;
    r.budget_seconds = 3;
    return r;
}

// Op-amps on shared rails, summing stages and filters in turn: .op, a .dc of 21 points and an .ac
// of 100 frequencies, each per op-amp (and point or frequency).
void print_shared_supply_rows(ryxhost::Session& session, const std::string& model) {
    constexpr int kSizes[] = {10, 100, 500, 1000};
    constexpr int kDcPoints = 21;
    const std::vector<double> frequencies = sweep_frequencies();
    std::vector<std::unique_ptr<ryxhost::Simulation>> sims;
    std::vector<std::function<void()>> ops, dcs, sweeps;
    for (int n : kSizes) {
        sims.push_back(built(session, shared_supply_netlist(n, model, "DC 0 AC 1", ".dc VIN -1 1 0.1")));
        ryxhost::Simulation* s = sims.back().get();
        ops.push_back([s] { ryxhost::operating_point(*s); });
        dcs.push_back([s] { ryxhost::dc_sweep(*s, s->netlist().analyses.at(0), [](double, double, const std::vector<double>&, ryxhost::OpMethod) {}); });
        sweeps.push_back([s, &frequencies] { ryxhost::ac_sweep(*s, frequencies, [](double, const auto&) {}); });
    }
    const std::vector<double> op_s = time_in_turn(ops, rounds()), dc_s = time_in_turn(dcs, rounds()),
                              ac_s = time_in_turn(sweeps, rounds());
    std::printf("The same on op-amps that share their supplies (summing stages and Sallen-Key filters in\n"
                "turn), with a .dc of %d points:\n\n", kDcPoints);
    std::printf("%8s %22s %26s %26s\n", "op-amps", ".op per op-amp (us)", ".dc per op-amp, point (us)",
                ".ac per op-amp and f (us)");
    for (size_t k = 0; k < sims.size(); ++k) {
        const double n = kSizes[k];
        std::printf("%8d %22.2f %26.3f %26.3f\n", kSizes[k], op_s[k] * 1e6 / n, dc_s[k] * 1e6 / (n * kDcPoints),
                    (ac_s[k] - op_s[k]) * 1e6 / (n * kFrequencies));
    }
}

}  // namespace

void print_analysis_rows() {
    ryxhost::Session::Options options;
    options.db_folder = program_folder();
    ryxhost::Session session(options);
    const std::string model = ryxhost::utf8(session.model_names().at(0));
    std::vector<std::unique_ptr<ryxhost::Simulation>> sims;
    std::vector<std::function<void()>> ops, sweeps;
    const std::vector<double> frequencies = sweep_frequencies();
    for (int n : kChainLengths) {
        sims.push_back(built(session, chain_netlist(n, model, "DC 0 AC 1", ".ac dec 20 10 1meg")));
        ryxhost::Simulation* s = sims.back().get();
        ops.push_back([s] { ryxhost::operating_point(*s); });
        sweeps.push_back([s, &frequencies] { ryxhost::ac_sweep(*s, frequencies, [](double, const auto&) {}); });
    }
    const std::vector<double> op_s = time_in_turn(ops, rounds()), ac_s = time_in_turn(sweeps, rounds());
    std::printf("The demo host's .op and .ac (%d frequencies, its operating point included) on chains of\n"
                "inverting amplifiers, through the library:\n\n", kFrequencies);
    std::printf("%8s %16s %22s %26s\n", "op-amps", ".op (us)", ".op per op-amp (us)", ".ac per op-amp and f (us)");
    for (size_t k = 0; k < sims.size(); ++k) {
        const double n = kChainLengths[k];
        std::printf("%8d %16.1f %22.2f %26.3f\n", kChainLengths[k], op_s[k] * 1e6, op_s[k] * 1e6 / n,
                    (ac_s[k] - op_s[k]) * 1e6 / (n * kFrequencies));
    }
    std::printf("\n");
    print_shared_supply_rows(session, model);
}

}  // namespace bench
