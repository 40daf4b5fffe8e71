// SPICE's initial guesses and device models as the demo host reads them: .nodeset choosing among
// a circuit's stable states, .dc TEMP, and the diode's junction and diffusion charges.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <string>
#include <vector>

#include "analyses/analyses.h"
#include "analyses/simulation.h"
#include "library/session.h"
#include "netlist/netlist.h"
#include "support/plain_simulation.h"

using namespace ryxhost;

namespace {

Session& session() {
    static Session s(Session::Options{});
    return s;
}

std::unique_ptr<Simulation> library_sim(const std::string& netlist) { return testkit::library_sim(session(), netlist); }

std::string errors_text(const ParseResult& r) {
    std::string out;
    for (const ParseError& e : r.errors) out += error_text("c.cir", e) + "\n";
    return out;
}

// An inverting Schmitt trigger (TL071 at +/-15 V, thresholds +/-1.226 V, outputs +/-13.49 V)
// with its input at 0 V, between the thresholds: both clamps are operating points, and the
// .nodeset guess picks which one the operating point lands on.
const std::string kSchmitt =
    "* Schmitt trigger\nVin in 0 0\nR1 plus 0 10k\nR2 out plus 100k\nXU1 plus in vp vn out TL071\n"
    "Vp vp 0 15\nVn vn 0 -15\n";
constexpr double kHigh = 13.4908;

TEST(Nodeset, PicksTheSchmittTriggersState) {
    struct Case {
        const char* nodeset;
        double out;
    };
    const Case cases[] = {
        {".nodeset V(out)=13", kHigh},
        {".nodeset V(out)=-13", -kHigh},
        {".nodeset v(out)=5", kHigh},
        {".nodeset V(out)=-5", -kHigh},
        {".nodeset V(plus)=1.2", kHigh},
        {".nodeset V(plus)=-1.2 V(in)=0", -kHigh},
    };
    for (const Case& c : cases) {
        auto sim = library_sim(kSchmitt + c.nodeset + "\n.op\n.end\n");
        ASSERT_TRUE(sim);
        const OperatingPoint op = operating_point(*sim);
        ASSERT_TRUE(reached(op.method)) << c.nodeset;
        EXPECT_NEAR(op.x[static_cast<size_t>(sim->node("out"))], c.out, 1e-3) << c.nodeset;
        // Released: the held node is the circuit's own again (the divider's tenth of the output).
        EXPECT_NEAR(op.x[static_cast<size_t>(sim->node("plus"))], c.out / 11, 1e-3) << c.nodeset;
    }
}

TEST(Nodeset, BadLinesAndTheirMessages) {
    struct BadLine {
        const char* line;
        const char* says;
    };
    const BadLine bad[] = {
        {".nodeset", "c.cir:4: expected '.nodeset V(node)=value ...'\n"},
        {".nodeset V(a)", "c.cir:4: expected '.nodeset V(node)=value ...'\n"},
        {".nodeset V(a)=1 V(b)", "c.cir:4: expected '.nodeset V(node)=value ...'\n"},
        {".nodeset V(0)=1", "c.cir:4: .nodeset cannot set the ground node\n"},
        {".nodeset V(a)=volts", "c.cir:4: node voltage guess 'volts' is not a number\n"},
        {".nodeset V(nowhere)=1", "c.cir:4: .nodeset node 'nowhere' is not in the circuit\n"},
    };
    for (const auto& b : bad) {
        const ParseResult e = parse_netlist(std::string("t\nV1 a 0 1\nR1 a 0 1k\n") + b.line + "\n.op\n");
        EXPECT_EQ(errors_text(e), b.says) << b.line;
    }
}

// ---------------------------------------------------------------------------------------------
// .dc TEMP

struct TempRow {
    double celsius, volts;
};

// The node's voltage at each point of the netlist's .dc TEMP line.
std::vector<TempRow> temperature_rows(Simulation& sim, const std::string& node) {
    std::vector<TempRow> rows;
    const size_t n = static_cast<size_t>(sim.node(node));
    dc_sweep(sim, sim.netlist().analyses.at(0), [&](double t, double, const std::vector<double>& x, OpMethod m) {
        EXPECT_TRUE(reached(m)) << t;
        rows.push_back({t, x[n]});
    });
    return rows;
}

// A diode at 1 mA: each point of the sweep is the operating point of the netlist at that .temp,
// and the forward voltage falls by about 2 mV/K.
TEST(TemperatureSweep, DiodeForwardVoltageFallsAsItWarms) {
    const std::string circuit = "I1 0 a 1m\nD1 a 0 dx\n.model dx D(IS=1e-14)\n";
    auto sim = testkit::plain(circuit + ".dc TEMP -25 125 25\n");
    ASSERT_TRUE(sim);
    const std::vector<TempRow> rows = temperature_rows(*sim, "a");
    ASSERT_EQ(rows.size(), 7u);
    for (const TempRow& r : rows) {
        auto at = testkit::plain(circuit + ".temp " + std::to_string(r.celsius) + "\n.op\n");
        ASSERT_TRUE(at);
        EXPECT_NEAR(r.volts, operating_point(*at).x[static_cast<size_t>(at->node("a"))], 1e-9) << r.celsius;
    }
    for (size_t k = 1; k < rows.size(); ++k) {
        const double slope = (rows[k].volts - rows[k - 1].volts) / 25;
        EXPECT_LT(slope, -1.5e-3) << rows[k].celsius;
        EXPECT_GT(slope, -2.5e-3) << rows[k].celsius;
    }
    // The sweep leaves the netlist's own temperature: its operating point is that of 25 C.
    EXPECT_NEAR(operating_point(*sim).x[static_cast<size_t>(sim->node("a"))], rows[2].volts, 1e-9);
}

// An op-amp follower of a grounded input: its output is the input offset, which drifts; each
// point places the op-amp again, as a .temp run at that temperature does.
TEST(TemperatureSweep, OpAmpOffsetDriftsAsAtEachTemp) {
    const std::string circuit = "* follower\nVin in 0 0\nXU1 in out vp vn out TL071\nRL out 0 10k\nVp vp 0 15\nVn vn 0 -15\n";
    auto sim = library_sim(circuit + ".dc TEMP 0 100 50\n.end\n");
    ASSERT_TRUE(sim);
    const std::vector<TempRow> rows = temperature_rows(*sim, "out");
    ASSERT_EQ(rows.size(), 3u);
    for (const TempRow& r : rows) {
        auto at = library_sim(circuit + ".temp " + std::to_string(r.celsius) + "\n.op\n.end\n");
        ASSERT_TRUE(at);
        EXPECT_NEAR(r.volts, operating_point(*at).x[static_cast<size_t>(at->node("out"))], 1e-12) << r.celsius;
    }
    std::printf("offset at 0, 50, 100 C: %.9g %.9g %.9g V\n", rows[0].volts, rows[1].volts, rows[2].volts);
    // TL071 here: some 9 nV over the 100 K (its offset itself stands still; this is the drift of
    // its other figures), so the test holds when each point is placed at its own temperature.
    EXPECT_GT(std::fabs(rows[2].volts - rows[0].volts), 4e-9);
}

TEST(TemperatureSweep, BadLines) {
    const ParseResult e = parse_netlist("t\nV1 a 0 1\nR1 a 0 1k\n.dc TEMP 0 100 10 V1 0 1 1\n");
    EXPECT_EQ(errors_text(e), "c.cir:4: .dc TEMP sweeps the temperature alone: expected '.dc TEMP start stop step'\n");
    EXPECT_TRUE(parse_netlist("t\nV1 a 0 1\nR1 a 0 1k\n.dc temp 0 100 10\n").errors.empty());
}

// ---------------------------------------------------------------------------------------------
// The diode's junction and diffusion charges

// SPICE's depletion capacitance: CJO (1 - v/VJ)^-M below FC VJ, beyond it the straight line
// CJO/(1 - FC)^(1+M) (1 - FC (1 + M) + M v/VJ); the diffusion capacitance TT gd.
double depletion_farads(double v, double cjo, double vj, double m, double fc) {
    if (v < fc * vj) return cjo * std::pow(1 - v / vj, -m);
    return cjo / std::pow(1 - fc, 1 + m) * (1 - fc * (1 + m) + m * v / vj);
}

// The small-signal admittance of a diode biased through 1 ohm, gd + jwC at 1 MHz, against the
// capacitance of its operating point: reverse biased CJO/(1 + VR/VJ)^M, forward beyond FC VJ the
// linearized depletion capacitance plus TT gd.
TEST(DiodeCharge, SmallSignalCapacitanceAtTheOperatingPoint) {
    struct Case {
        double bias;
        const char* model;
        double cjo, vj, m, fc, tt;
    };
    const Case cases[] = {
        {0, "CJO=10p VJ=0.7 M=0.5", 10e-12, 0.7, 0.5, 0.5, 0},
        {-1, "CJO=10p VJ=0.7 M=0.5", 10e-12, 0.7, 0.5, 0.5, 0},
        {-5, "CJO=10p VJ=0.7 M=0.5", 10e-12, 0.7, 0.5, 0.5, 0},
        {-20, "CJO=4p VJ=0.9 M=0.33", 4e-12, 0.9, 0.33, 0.5, 0},
        {0.2, "CJO=10p VJ=0.7 M=0.5 FC=0.2", 10e-12, 0.7, 0.5, 0.2, 0},
        {0.45, "CJO=10p VJ=0.7 M=0.5 TT=1n", 10e-12, 0.7, 0.5, 0.5, 1e-9},
        {0.5, "TT=10n", 0, 1, 0.5, 0.5, 10e-9},
    };
    constexpr double kHz = 1e6, kOmega = 2 * 3.14159265358979323846 * kHz;
    for (const Case& c : cases) {
        auto sim = testkit::plain("V1 in 0 DC " + std::to_string(c.bias) + " AC 1\nR1 in a 1\nD1 a 0 dx\n.model dx D(IS=1e-14 " +
                                  c.model + ")\n.temp 27\n.ac lin 1 1meg 1meg\n");
        ASSERT_TRUE(sim);
        const size_t a = static_cast<size_t>(sim->node("a"));
        std::complex<double> va;
        const OperatingPoint op = ac_sweep(*sim, {kHz}, [&](double, const std::vector<std::complex<double>>& x) { va = x[a]; });
        const double v = op.x[a];
        const double vt = 8.617333262e-5 * 300.15, gd = 1e-14 * std::exp(v / vt) / vt;
        const std::complex<double> y = (1.0 - va) / va;  // the current through 1 ohm over the diode's voltage
        const double farads = depletion_farads(v, c.cjo, c.vj, c.m, c.fc) + c.tt * gd;
        EXPECT_NEAR(y.imag() / kOmega, farads, 1e-6 * farads) << c.model << " at " << c.bias;
        EXPECT_NEAR(y.real(), gd + 1e-12, 1e-6 * gd + 1e-15) << c.model << " at " << c.bias;
    }
    // The reverse-biased case as the textbook has it.
    EXPECT_NEAR(depletion_farads(-5, 10e-12, 0.7, 0.5, 0.5), 10e-12 / std::sqrt(1 + 5 / 0.7), 1e-24);
}

// The time V(a) first falls through `level` after `after`, interpolated between accepted points.
double falling_crossing(Simulation& sim, double stop, double level, double after) {
    Transient& tr = sim.transient();
    const size_t a = static_cast<size_t>(sim.node("a"));
    double t_before = 0, v_before = 0, crossing = NAN;
    tr.on_accept([&](double t, const std::vector<double>& x) {
        if (std::isnan(crossing) && t > after && v_before >= level && x[a] < level)
            crossing = t_before + (v_before - level) / (v_before - x[a]) * (t - t_before);
        t_before = t;
        v_before = x[a];
    });
    tr.start();
    while (!tr.done() && tr.time() < stop) tr.step();
    return crossing;
}

// Reverse recovery: 4.3 mA forward, then the source steps to -5 V through 1k at 100 ns. The
// stored charge TT Id keeps the junction forward until it is drawn out; ngspice (reltol 1e-4,
// the same netlist) has V(a) fall through 0 at 112.189 ns and through -2 V at 112.860 ns, and
// V(a) = 0.63938 V at 110 ns. Without TT, only the 2 pF of depletion delays the fall.
TEST(DiodeCharge, ReverseRecoveryAgainstNgspice) {
    const std::string circuit = "V1 in 0 PULSE(5 -5 100n 1n 1n 1u 2u)\nR1 in a 1k\nD1 a 0 dx\n.temp 27\n.tran 0.05n 200n\n";
    auto sim = testkit::plain(circuit + ".model dx D(IS=1e-14 TT=20n CJO=2p VJ=0.7 M=0.5)\n");
    ASSERT_TRUE(sim);
    EXPECT_NEAR(falling_crossing(*sim, 200e-9, 0, 100e-9), 112.189e-9, 0.3e-9);
    auto again = testkit::plain(circuit + ".model dx D(IS=1e-14 TT=20n CJO=2p VJ=0.7 M=0.5)\n");
    ASSERT_TRUE(again);
    EXPECT_NEAR(falling_crossing(*again, 200e-9, -2, 100e-9), 112.860e-9, 0.3e-9);
    // With a print step of 1 ns the steps are chosen by the charge's truncation error.
    auto coarse = testkit::plain("V1 in 0 PULSE(5 -5 100n 1n 1n 1u 2u)\nR1 in a 1k\nD1 a 0 dx\n.temp 27\n.tran 1n 200n\n"
                                 ".model dx D(IS=1e-14 TT=20n CJO=2p VJ=0.7 M=0.5)\n");
    ASSERT_TRUE(coarse);
    EXPECT_NEAR(falling_crossing(*coarse, 200e-9, 0, 100e-9), 112.189e-9, 0.3e-9);
    EXPECT_GT(coarse->transient().stats().rejected, 0);
    auto no_tt = testkit::plain(circuit + ".model dx D(IS=1e-14 CJO=2p VJ=0.7 M=0.5)\n");
    ASSERT_TRUE(no_tt);
    EXPECT_LT(falling_crossing(*no_tt, 200e-9, 0, 100e-9), 102.5e-9);
}

// The parameters now modelled are read without a warning; an unknown one keeps its own.
TEST(DiodeCharge, ParametersReadAndWarnings) {
    const ParseResult r = parse_netlist(
        "t\nV1 a 0 1\nR1 a b 1k\nD1 b 0 dx\n.model dx D(IS=4.352n CJO=7.048p VJ=0.869 M=0.03 FC=0.4 TT=3.48n KF=1e-16)\n.op\n");
    EXPECT_EQ(errors_text(r), "");
    ASSERT_EQ(r.netlist.warnings.size(), 1u);
    EXPECT_NE(r.netlist.warnings[0].text.find("parameter KF is not modelled"), std::string::npos) << r.netlist.warnings[0].text;
    const DiodeModel& m = r.netlist.diode_models.at(0);
    EXPECT_DOUBLE_EQ(m.cjo, 7.048e-12);
    EXPECT_DOUBLE_EQ(m.vj, 0.869);
    EXPECT_DOUBLE_EQ(m.m, 0.03);
    EXPECT_DOUBLE_EQ(m.fc, 0.4);
    EXPECT_DOUBLE_EQ(m.tt, 3.48e-9);
    const ParseResult bad = parse_netlist("t\nV1 a 0 1\nD1 a 0 dx\n.model dx D(M=1)\n.op\n");
    EXPECT_NE(errors_text(bad), "");
}

// ---------------------------------------------------------------------------------------------
// Behavioural sources inside subcircuits

// A B line in a subcircuit reads the instance's own nodes, elements and parameters (its
// defaults, those the X line gives, its .param lines, nested instances' and the top level's).
TEST(SubcircuitBehaviouralSources, ExpressionsReadTheInstance) {
    const std::string defs =
        ".param top=0.5\n"
        ".subckt scale in out params: k=2\n.param h={k/2}\nR1 in m 1k\nR2 m 0 1k\n"
        "B1 out 0 V=k*V(m) + V(in, m) + h*top\nRL out 0 1k\n.ends\n"
        ".subckt sense in out\nVs in m 0\nR1 m 0 500\nB1 out 0 V = 1k * I(Vs)\nRL out 0 1k\n.ends\n"
        ".subckt twice in out params: g=5\nX1 in out scale k={g}\n.ends\n";
    auto sim = testkit::plain(defs + "V1 a 0 2\nX1 a y scale k=3\nX2 a z scale\nX3 a s sense\nX4 a w twice\n.op\n");
    ASSERT_TRUE(sim);
    const OperatingPoint op = operating_point(*sim);
    auto v = [&](const char* node) { return op.x[static_cast<size_t>(sim->node(node))]; };
    // V(m) = 1, V(in, m) = 1: k + 1 + k/4.
    EXPECT_NEAR(v("y"), 3 + 1 + 0.75, 1e-7);
    EXPECT_NEAR(v("z"), 2 + 1 + 0.5, 1e-7);
    EXPECT_NEAR(std::fabs(v("s")), 4, 1e-7);  // 4 mA through Vs, times 1k
    EXPECT_NEAR(v("w"), 5 + 1 + 1.25, 1e-7);
}

}  // namespace
