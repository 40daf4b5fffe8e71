// The factored matrix as the analyses reach it: Newton's linearization at a solution and a
// small-signal sweep's matrix at each frequency, each solved with a right-hand side of the
// test's own (a unit current into a node: the resistance or impedance seen there).
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "analyses/analyses.h"
#include "analyses/simulation.h"
#include "support/plain_simulation.h"

using namespace ryxhost;
using testkit::plain;

namespace {

constexpr double kTwoPi = 6.283185307179586;

constexpr double kVt = 8.617333262e-5 * 298.15, kGmin = 1e-12;

// 1 mA into a diode: the resistance seen at its anode is that of its linearization at the
// solution v, 1 / (IS/Vt exp(v/Vt) + gmin), beside the node's gmin (about 25.7 ohm); 1 kohm and
// 3 kohm from a source: 750 ohm.
TEST(FactoredMatrix, LinearizedAtTheOperatingPoint) {
    const struct {
        const char* netlist;
        double (*ohms)(double v);  // at the solution's v(out)
    } cases[] = {
        {"I1 0 out 1m\nD1 out 0 DX\n.model DX D(IS=1e-14 TNOM=25)\n", [](double v) { return 1 / (1e-14 / kVt * std::exp(v / kVt) + 2 * kGmin); }},
        {"V1 in 0 5\nR1 in out 1k\nR2 out 0 3k\n", [](double) { return 1 / (1 / 750.0 + kGmin); }},
    };
    for (const auto& c : cases) {
        auto sim = plain(std::string(c.netlist) + ".op\n");
        ASSERT_TRUE(sim) << c.netlist;
        const OperatingPoint op = operating_point(*sim);
        const size_t out = static_cast<size_t>(sim->node("out"));
        FactoredMatrix<double>& m = sim->newton().linearized(SolvePoint{}, op.x);
        std::vector<double> unit(op.x.size(), 0.0), x;
        unit[out] = 1;
        m.solve(unit, x);
        const double ohms = c.ohms(op.x[out]);
        EXPECT_NEAR(x[out], ohms, 1e-9 * ohms) << c.netlist;
    }
}

// At each frequency of a sweep, 1 A into the output of an RC low-pass whose source is an AC
// short: R / (1 + j w R C) seen there.
TEST(FactoredMatrix, SmallSignalMatrixAtEachFrequency) {
    auto sim = plain("V1 in 0 AC 1\nR1 in out 1k\nC1 out 0 1u\n.ac lin 1 1 1\n");
    ASSERT_TRUE(sim);
    const size_t out = static_cast<size_t>(sim->node("out"));
    const std::vector<double> f = {10, 159.15, 1e4};
    size_t seen = 0;
    ac_sweep(*sim, f, [&](const AcPoint& p) {
        std::vector<std::complex<double>> unit(p.x.size(), 0.0), z;
        unit[out] = 1;
        p.matrix.solve(unit, z);
        const std::complex<double> expected = 1e3 / std::complex<double>(1, kTwoPi * p.f * 1e-3);
        EXPECT_NEAR(std::abs(z[out] - expected), 0, 1e-8 * std::abs(expected)) << p.f << " Hz";
        ++seen;
    });
    EXPECT_EQ(seen, f.size());
}

}  // namespace
