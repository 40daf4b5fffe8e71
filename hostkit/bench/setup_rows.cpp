// The demo host's set-up of a netlist before its first solve, for resistor ladders of 10k and
// 100k sections: reading the text, the node table, laying the circuit out (devices, their
// unknowns and the matrix pattern), the checks of the circuit and the sparse matrix with its
// ordering. Linear set-up shows as a flat time per element from one ladder to the next.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "circuit.h"
#include "circuit_checks.h"
#include "clock.h"
#include "netlist.h"
#include "rows.h"
#include "sparse_system.h"

namespace bench {

namespace {

constexpr int kSections[] = {10000, 100000};
constexpr int kRounds = 3;

// V1 drives n0; section k is a series resistor from n(k-1) to nk and a shunt one to ground.
std::string ladder_netlist(int sections) {
    std::string n = "* ladder\nV1 n0 0 1\n";
    for (int k = 1; k <= sections; ++k) {
        const std::string a = std::to_string(k - 1), b = std::to_string(k);
        n += "RS" + b + " n" + a + " n" + b + " 1k\nRP" + b + " n" + b + " 0 1k\n";
    }
    return n + ".op\n.end\n";
}

// Median seconds of `f` over the rounds.
double median_seconds(const std::function<void()>& f) {
    std::vector<double> t;
    for (int r = 0; r < kRounds; ++r) {
        const double start = seconds_now();
        f();
        t.push_back(seconds_now() - start);
    }
    return median(t);
}

}  // namespace

void print_setup_rows() {
    std::printf("The demo host's set-up of resistor ladders (2 elements a section), median of %d rounds,\n"
                "in microseconds per element:\n\n", kRounds);
    std::printf("%9s %9s %9s %11s %10s %9s %9s %10s %9s\n", "sections", "elements", "parse", "node table", "lay-out",
                "checks", "matrix", "all (us)", "all (s)");
    for (int sections : kSections) {
        const std::string text = ladder_netlist(sections);
        ryxhost::ParseResult parsed;
        const double parse = median_seconds([&] { parsed = ryxhost::parse_netlist(text); });
        if (!parsed.errors.empty()) throw std::runtime_error("the ladder does not parse: " + parsed.errors[0].message);
        const ryxhost::Netlist& n = parsed.netlist;
        size_t nets = 0;
        const double table = median_seconds([&] { nets = ryxhost::nets_of(n).size(); });
        std::unique_ptr<ryxhost::Circuit> c;
        const double layout = median_seconds([&] {
            c = std::make_unique<ryxhost::Circuit>(ryxhost::build_circuit(n, nullptr, nullptr));
        });
        size_t errors = 0;
        const double checks = median_seconds([&] { errors = ryxhost::circuit_errors(*c).size(); });
        if (errors || nets != c->netlist_nodes) throw std::runtime_error("the ladder does not lay out");
        const double matrix = median_seconds([&] { ryxhost::RealSystem m(c->pattern); });
        const double elements = static_cast<double>(n.parts.size());
        const double all = parse + layout + checks + matrix;
        std::printf("%9d %9.0f %9.3f %11.3f %10.3f %9.3f %9.3f %10.3f %9.3f\n", sections, elements, parse * 1e6 / elements,
                    table * 1e6 / elements, layout * 1e6 / elements, checks * 1e6 / elements, matrix * 1e6 / elements,
                    all * 1e6 / elements, all);
    }
    std::printf("\n(lay-out includes its own node table; all = parse + lay-out + checks + matrix)\n");
}

}  // namespace bench
