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

void print_analysis_rows() {
    ryxhost::Session::Options options;
    options.db_folder = program_folder();
    ryxhost::Session session(options);
    const std::string model = ryxhost::utf8(session.model_names().at(0));
    std::vector<std::unique_ptr<ryxhost::Simulation>> sims;
    std::vector<std::function<void()>> ops, sweeps;
    std::vector<double> frequencies;
    for (int k = 0; k < kFrequencies; ++k) frequencies.push_back(10 * std::pow(1e5, k / (kFrequencies - 1.0)));
    for (int n : kChainLengths) {
        const ryxhost::ParseResult parsed = ryxhost::parse_netlist(chain_netlist(n, model, "DC 0 AC 1", ".ac dec 20 10 1meg"));
        std::vector<ryxhost::ParseError> errors = parsed.errors;
        sims.push_back(ryxhost::Simulation::build(session, parsed.netlist, errors));
        if (!sims.back() || !errors.empty()) throw std::runtime_error("the chain of op-amps does not build");
        ryxhost::Simulation* s = sims.back().get();
        ops.push_back([s] { ryxhost::operating_point(*s); });
        sweeps.push_back([s, &frequencies] { ryxhost::ac_sweep(*s, frequencies, [](double, const auto&) {}); });
    }
    Rounds r;
    r.round_seconds = 0.05;
    r.budget_seconds = 3;
    const std::vector<double> op_s = time_in_turn(ops, r), ac_s = time_in_turn(sweeps, r);
    std::printf("The demo host's .op and .ac (%d frequencies, its operating point included) on chains of\n"
                "inverting amplifiers, through the library:\n\n", kFrequencies);
    std::printf("%8s %16s %22s %26s\n", "op-amps", ".op (us)", ".op per op-amp (us)", ".ac per op-amp and f (us)");
    for (size_t k = 0; k < sims.size(); ++k) {
        const double n = kChainLengths[k];
        std::printf("%8d %16.1f %22.2f %26.3f\n", kChainLengths[k], op_s[k] * 1e6, op_s[k] * 1e6 / n,
                    (ac_s[k] - op_s[k]) * 1e6 / (n * kFrequencies));
    }
}

}  // namespace bench
