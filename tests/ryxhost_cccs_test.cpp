// The current-controlled current source F of the demo host, against its analytic results at the
// operating point and in a small-signal sweep, whichever comes first in the netlist: F or the
// voltage source whose current it reads.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "analyses/analyses.h"
#include "analyses/simulation.h"
#include "netlist/netlist.h"
#include "support/plain_simulation.h"

using namespace ryxhost;
using testkit::plain;

namespace {

constexpr double kTwoPi = 6.283185307179586;

// 1 V through 1 kohm into the sensing source Vs gives I(Vs) = 1 mA from its + through it to its
// -, unless F feeds back into the sensed path.
struct OpCase {
    const char* netlist;
    double volts;  // v(out)
};

TEST(CurrentControlledCurrentSource, OperatingPointInEitherLineOrder) {
    const OpCase cases[] = {
        // 10 mA drawn out of node out through F into ground: -20 V across 2 kohm.
        {"V1 in 0 1\nR1 in a 1k\nVs a 0 0\nF1 out 0 Vs 10\nR2 out 0 2k\n", -20},
        {"F1 out 0 Vs 10\nV1 in 0 1\nR1 in a 1k\nVs a 0 0\nR2 out 0 2k\n", -20},
        // The sensing source written the other way round reads the current negated.
        {"V1 in 0 1\nR1 in a 1k\nVs 0 a 0\nF1 out 0 Vs 10\nR2 out 0 2k\n", 20},
        // F driven into the sensed node itself, gain g: (1 + g) (1 - v) = v, v = (1 + g) / (2 + g).
        {"F1 0 out Vs 1\nV1 in 0 1\nR1 in a 1k\nVs a out 0\nR2 out 0 1k\n", 2.0 / 3},
        {"V1 in 0 1\nR1 in a 1k\nVs a out 0\nR2 out 0 1k\nF1 0 out Vs -0.5\n", 0.5 / 1.5},
    };
    for (const OpCase& c : cases) {
        auto sim = plain(std::string(c.netlist) + ".op\n");
        ASSERT_TRUE(sim) << c.netlist;
        const OperatingPoint op = operating_point(*sim);
        // gmin from every node to ground moves v(out) by a few parts in 1e9.
        EXPECT_NEAR(op.x[static_cast<size_t>(sim->node("out"))], c.volts, 1e-8 * std::fabs(c.volts)) << c.netlist;
    }
}

// F's 10 mA per mA into R || C: v(out) = -10 I(Vs) R / (1 + j w R C), at three frequencies.
TEST(CurrentControlledCurrentSource, SmallSignalResponse) {
    auto sim = plain("F1 out 0 Vs 10\nV1 in 0 AC 1\nR1 in a 1k\nVs a 0 0\nR2 out 0 1k\nC1 out 0 1u\n.ac lin 1 1 1\n");
    ASSERT_TRUE(sim);
    const std::vector<double> f = {10, 1 / (kTwoPi * 1e-3), 10e3};
    std::vector<std::complex<double>> v;
    const size_t out = static_cast<size_t>(sim->node("out"));
    ac_sweep(*sim, f, [&](double, const std::vector<std::complex<double>>& x) { v.push_back(x[out]); });
    ASSERT_EQ(v.size(), f.size());
    for (size_t k = 0; k < f.size(); ++k) {
        const std::complex<double> expected = -10 * 1e-3 * 1e3 / std::complex<double>(1, kTwoPi * f[k] * 1e-3);
        EXPECT_NEAR(std::abs(v[k] - expected), 0, 1e-8 * std::abs(expected)) << f[k] << " Hz";
    }
}

// A netlist that the checks of its lines would refuse, laid out as it stands: the set-up itself
// names what F cannot read.
TEST(CurrentControlledCurrentSource, SetUpNamesAControlItCannotRead) {
    const struct {
        const char* netlist;
        const char* says;
    } cases[] = {
        {"V1 a 0 1\nR1 a 0 1k\nF1 a 0 VX 2\n.op\n", "F1: no element vx in the circuit"},
        {"V1 a 0 1\nR1 a 0 1k\nF1 a 0 R1 2\n.op\n", "F1: R1 has no branch current"},
    };
    for (const auto& c : cases) {
        const ParseResult parsed = parse_netlist(std::string("* F without its control\n") + c.netlist);
        ASSERT_EQ(parsed.errors.size(), 1u) << c.netlist;
        std::vector<ParseError> errors;
        EXPECT_FALSE(Simulation::build_plain(parsed.netlist, errors)) << c.netlist;
        ASSERT_EQ(errors.size(), 1u) << c.netlist;
        EXPECT_NE(errors[0].message.find(c.says), std::string::npos) << errors[0].message;
    }
}

}  // namespace
