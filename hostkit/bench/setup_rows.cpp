// The demo host's set-up of a netlist before its first solve, for resistor ladders of 10k and
// 100k sections: reading the text, the node table, the wiring (nodes and devices), the matrix
// pattern (the devices' unknowns and entries), the checks of the circuit and the sparse matrix
// with its ordering. Linear set-up shows as a flat time per element from one ladder to the next.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "circuit/circuit.h"
#include "circuit/topology_checks.h"
#include "clock.h"
#include "netlist/netlist.h"
#include "rows.h"
#include "solver/sparse_system.h"

namespace bench {

namespace {

constexpr int kSections[] = {10000, 100000};
constexpr int kRounds = 5;

// V1 drives n0; section k is a series resistor from n(k-1) to nk and a shunt one to ground.
std::string ladder_netlist(int sections) {
    std::string n = "* ladder\nV1 n0 0 1\n";
    for (int k = 1; k <= sections; ++k) {
        const std::string a = std::to_string(k - 1), b = std::to_string(k);
        n += "RS" + b + " n" + a + " n" + b + " 1k\nRP" + b + " n" + b + " 0 1k\n";
    }
    return n + ".op\n.end\n";
}

// Seconds of each phase of one set-up.
struct Phases {
    double parse, table, wiring, pattern, checks, matrix;
};

Phases set_up(const std::string& text) {
    Phases t{};
    double start = seconds_now();
    const ryxhost::ParseResult parsed = ryxhost::parse_netlist(text);
    t.parse = seconds_now() - start;
    if (!parsed.errors.empty()) throw std::runtime_error("the ladder does not parse: " + parsed.errors[0].message);
    const ryxhost::Netlist& n = parsed.netlist;
    start = seconds_now();
    const size_t nets = ryxhost::nets_of(n).size();
    t.table = seconds_now() - start;
    start = seconds_now();
    ryxhost::Circuit c = ryxhost::build_circuit(n, nullptr, nullptr, false);
    t.wiring = seconds_now() - start;
    start = seconds_now();
    c.finish();
    t.pattern = seconds_now() - start;
    start = seconds_now();
    const size_t errors = ryxhost::circuit_errors(c).size();
    t.checks = seconds_now() - start;
    if (errors || nets != c.netlist_nodes) throw std::runtime_error("the ladder does not lay out");
    start = seconds_now();
    const ryxhost::RealSystem m(c.pattern);
    t.matrix = seconds_now() - start;
    return t;
}

}  // namespace

void print_setup_rows() {
    std::printf("The demo host's set-up of resistor ladders (2 elements a section), median of %d rounds\n"
                "taken in turn, in microseconds per element:\n\n", kRounds);
    std::printf("%9s %9s %8s %11s %8s %8s %8s %8s %9s %8s\n", "sections", "elements", "parse", "node table", "wiring",
                "pattern", "checks", "matrix", "all (us)", "all (s)");
    std::vector<std::string> texts;
    for (int sections : kSections) texts.push_back(ladder_netlist(sections));
    std::vector<std::vector<Phases>> rounds(texts.size());
    for (int r = 0; r < kRounds; ++r)
        for (size_t k = 0; k < texts.size(); ++k) rounds[k].push_back(set_up(texts[k]));
    for (size_t k = 0; k < texts.size(); ++k) {
        auto med = [&](double Phases::*phase) {
            std::vector<double> v;
            for (const Phases& p : rounds[k]) v.push_back(p.*phase);
            return median(v);
        };
        const double elements = 2.0 * kSections[k] + 1;
        const double parse = med(&Phases::parse), table = med(&Phases::table), wiring = med(&Phases::wiring),
                     pattern = med(&Phases::pattern), checks = med(&Phases::checks), matrix = med(&Phases::matrix);
        const double all = parse + wiring + pattern + checks + matrix;
        auto us = [&](double s) { return s * 1e6 / elements; };
        std::printf("%9d %9.0f %8.3f %11.3f %8.3f %8.3f %8.3f %8.3f %9.3f %8.3f\n", kSections[k], elements, us(parse),
                    us(table), us(wiring), us(pattern), us(checks), us(matrix), us(all), all);
    }
    std::printf("\n(node table: the nets in order of first use, which the wiring makes again for itself; wiring: the\n"
                "nodes and devices; pattern: the devices' unknowns and matrix entries; checks: voltage-source loops\n"
                "and DC paths; matrix: the sparse matrix and its ordering; all = parse + wiring + pattern + checks\n"
                "+ matrix)\n");
}

}  // namespace bench
