// The demo host: its netlist parser, its solver on plain circuits, the layout of the library's
// group as a circuit, and whole circuits simulated through RyxAop.dll with the shipped database,
// each measured against the model's own analysis.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "analyses/analyses.h"
#include "circuit/circuit.h"
#include "util/files.h"
#include "library/group_wiring.h"
#include "netlist/netlist.h"
#include "util/numbers.h"
#include "library/session.h"
#include "analyses/simulation.h"
#include "util/text_codec.h"
#include "support/plain_simulation.h"
#include "support/program_run.h"
#include "analyses/transient.h"
#include "library/facts.h"
#include "output/csv_writer.h"
#include "output/min_max_thinning.h"
#include "output/plot_script.h"
#include "output/summary.h"

using namespace ryxhost;

namespace {

constexpr double kTwoPi = 6.283185307179586;

// ---------------------------------------------------------------------------------------------
// Netlist text

struct NumberCase {
    const char* text;
    double value;  // NAN: no number
};

TEST(NetlistNumbers, EngineeringSuffixesAndUnits) {
    const NumberCase cases[] = {
        {"10k", 1e4},   {"2.2uF", 2.2e-6}, {"1meg", 1e6}, {"1MEG", 1e6},  {"1m", 1e-3},    {"1f", 1e-15},
        {"5V", 5},      {"100ms", 0.1},    {"-3.3", -3.3}, {"1e-3", 1e-3}, {"47pF", 47e-12}, {"10kohm", 1e4},
        {"abc", NAN},   {"1x", NAN},       {"", NAN},      {"1kk", NAN},   {"inf", NAN},     {"10 k", NAN},
    };
    for (const NumberCase& c : cases) {
        const auto v = parse_number(c.text);
        if (std::isnan(c.value)) {
            EXPECT_FALSE(v.has_value()) << c.text;
        } else {
            ASSERT_TRUE(v.has_value()) << c.text;
            EXPECT_NEAR(*v, c.value, std::fabs(c.value) * 1e-12) << c.text;
        }
    }
}

TEST(NetlistParser, ReadsEveryKindOfLine) {
    const ParseResult r = parse_netlist(
        "* a test circuit\n"
        "Vin in 0 SIN(0 10m 1k)\n"
        "R1 in minus 10k ; trailing comment\n"
        "R2 minus out\n"
        "+ 100k\n"
        "Cl out GND 1n\n"
        "Vp vp 0 DC 15\n"
        "Vn 0 vn 15\n"
        "XU1 0 minus vp vn out LM741\n"
        "Rl out 0 1k\n"
        ".tran 1u 2m\n"
        ".probe V(out) in\n"
        ".temp 40\n"
        ".end\n"
        "this line is after the end\n");
    ASSERT_TRUE(r.errors.empty()) << r.errors[0].line << ": " << r.errors[0].message;
    const Netlist& n = r.netlist;
    ASSERT_EQ(n.parts.size(), 7u);
    EXPECT_EQ(n.parts[0].wave.kind, Waveform::kSin);
    EXPECT_DOUBLE_EQ(n.parts[0].wave.p[1], 10e-3);
    EXPECT_DOUBLE_EQ(n.parts[2].value, 100e3);  // continued line
    EXPECT_EQ(n.parts[3].b, "0");               // GND is ground
    EXPECT_DOUBLE_EQ(n.parts[4].wave.p[0], 15);
    ASSERT_EQ(n.opamps.size(), 1u);
    const OpAmpUse& u = n.opamps[0];
    // Pins in netlist order (in+ in- v+ v- out) land on terminals 0 (+), 1 (-), 6 (V+), 4 (V-), 2 (out); no offset null.
    EXPECT_EQ(u.nets[0], "0");
    EXPECT_EQ(u.nets[1], "minus");
    EXPECT_EQ(u.nets[2], "out");
    EXPECT_EQ(u.nets[6], "vp");
    EXPECT_EQ(u.nets[4], "vn");
    EXPECT_TRUE(u.nets[3].empty() && u.nets[5].empty());
    EXPECT_EQ(u.model, "LM741");
    EXPECT_DOUBLE_EQ(n.step, 1e-6);
    EXPECT_DOUBLE_EQ(n.stop, 2e-3);
    EXPECT_EQ(n.probes, (std::vector<std::string>{"out", "in"}));
    EXPECT_DOUBLE_EQ(n.temperature, 40);
}

struct BadLine {
    const char* line;
    const char* says;
};

// Each bad line, put into an otherwise good netlist at line 3, gives one error, at line 3, that
// says what it should. No included file can be read.
template <size_t N>
void expect_each_reported_at_line_3(const BadLine (&cases)[N]) {
    for (const BadLine& c : cases) {
        const std::string text = std::string("* circuit\nR1 a 0 1k\n") + c.line + "\nV1 a 0 1\n.tran 1m 10m\n";
        const ParseResult r = parse_netlist(text, "", [](const std::string&) { return std::optional<std::string>(); });
        ASSERT_EQ(r.errors.size(), 1u) << c.line << (r.errors.empty() ? "" : " -> " + r.errors[0].message);
        EXPECT_EQ(r.errors[0].line, 3) << c.line;
        EXPECT_NE(r.errors[0].message.find(c.says), std::string::npos) << c.line << " -> " << r.errors[0].message;
    }
}

// Each bad line, put into an otherwise good netlist at line 3, is reported at line 3.
TEST(NetlistParser, EveryBadLineIsReportedWithItsNumber) {
    const BadLine cases[] = {
        {"R9 a 0", "expected"},
        {"R9 a 0 10q", "not a number"},
        {"R9 a 0 -1k", "above 0"},
        {"C9 a a 1u", "both ends"},
        {"V9 a 0 SIN(0 1)", "takes 3 to 6"},
        {"V9 a 0 PWL(0 0 1)", "pairs"},
        {"V9 a 0 PWL(0 0 1m 1 1m 2)", "rise"},
        {"X9 a b c d LM741", "in+ in- v+ v- out"},
        {"Q9 a b c", "an element this host does not simulate"},
        {"N9 a b c", "unknown element"},
        {"R1 a 0 1k", "used twice"},
        {".tran 1m 0", "step <= stop"},
        {".foo 1", "unknown directive"},
        {".probe nowhere", "not in the circuit"},
        {"R9 a lonely 1k", "unconnected"},
        {"XU9 a lonely2 a 0 a LM741", "XU9 pin in- is unconnected"},
    };
    expect_each_reported_at_line_3(cases);
}

// The directives and elements beyond R, C, V and X: each bad line at line 3 of a good netlist.
TEST(NetlistParser, BadLinesOfTheAnalysesAndNewElements) {
    const BadLine cases[] = {
        {".op now", "expected '.op'"},
        {".dc V1 0 1", "expected '.dc"},
        {".dc V1 0 1 0", "lead from start to stop"},
        {".dc V1 1 0 0.1", "lead from start to stop"},
        {".dc R1 0 1 0.1", "not a V or I source"},
        {".dc V1 0 1 0.1 V1 0 1 0.5", "twice"},
        {".ac dec 10 1k", "expected '.ac"},
        {".ac log 10 1 1k", "not dec, oct or lin"},
        {".ac dec 2.5 1 1k", "whole number"},
        {".ac dec 10 0 1k", "0 < fstart <= fstop"},
        {".tran 1m 10m 20m", "tstart < stop"},
        {".tran 1m 10m 0 UIC extra", "expected '.tran"},
        {".ic V(a)", "expected '.ic"},
        {".ic V(nowhere)=1", "not in the circuit"},
        {".model DX Q(IS=1)", "not D"},
        {".model DX D(IS=0)", "IS = 0 lies outside 1e-30 to 1 A"},
        {".options foo=1", "unknown option"},
        {".options itl1=0.5", "whole number"},
        {".include nowhere.cir", "cannot read"},
        {"I9 a 0 AC", "AC needs a magnitude"},
        {"I9 a 0 1 2", "DC value is given twice"},
        {"V9 a 0 PULSE(0 1) SIN(0 1 1)", "no source parameter"},
        {"L9 a 0 0", "above 0"},
        {"E9 a 0 a", "control+ control- gain"},
        {"G9 a 0 a 0 x", "transconductance 'x' is not a number"},
        {"F9 a 0 V1", "expected 'F9 node+ node- VNAME gain'"},
        {"F9 a 0 VX 2", "F9: no voltage source 'vx' in the circuit"},
        {"F9 a 0 R1 2", "F9: 'r1' is a resistor, not a voltage source"},
        {"D9 a 0 NOMODEL", "no .model nomodel"},
    };
    expect_each_reported_at_line_3(cases);
}

// An included file is read beside the including one; its bad lines name it, and its parts join
// the circuit. Options, models and the analyses land in the netlist in order.
TEST(NetlistParser, IncludesOptionsModelsAndAnalysesInOrder) {
    std::map<std::string, std::string> files = {
        {"lib/parts.inc", "R2 a b 2k\n.model dfast D(IS=1n N=2 RS=1 BV=50)\nR3 b 0 bad\n"},
    };
    auto reader = [&](const std::string& path) -> std::optional<std::string> {
        const auto it = files.find(path);
        return it == files.end() ? std::nullopt : std::optional<std::string>(it->second);
    };
    const ParseResult r = parse_netlist(
        "* t\nV1 a 0 DC 1 AC 2 45\n.include parts.inc\nD1 b 0 DFAST\n.options reltol=1e-4 itl4=20\n.ac oct 3 10 80\n"
        ".op\n.tran 1u 1m 0.5m UIC\n.dc V1 0 1 0.5\n.ic V(b)=0.3\n",
        "lib/top.cir", reader);
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_EQ(r.errors[0].file, "lib/parts.inc");
    EXPECT_EQ(r.errors[0].line, 3);
    EXPECT_EQ(error_text("lib/top.cir", r.errors[0]), "lib/parts.inc:3: resistance 'bad' is not a number");
    const Netlist& n = r.netlist;
    ASSERT_EQ(n.parts.size(), 3u);
    EXPECT_DOUBLE_EQ(n.parts[0].value, 1);
    EXPECT_DOUBLE_EQ(n.parts[0].ac_magnitude, 2);
    EXPECT_DOUBLE_EQ(n.parts[0].ac_phase, 45);
    EXPECT_EQ(n.parts[1].name, "R2");
    ASSERT_EQ(n.diode_models.size(), 1u);
    EXPECT_DOUBLE_EQ(n.diode_models[0].is, 1e-9);
    EXPECT_DOUBLE_EQ(n.diode_models[0].bv, 50);
    EXPECT_DOUBLE_EQ(n.options.reltol, 1e-4);
    EXPECT_EQ(n.options.itl4, 20);
    ASSERT_EQ(n.analyses.size(), 4u);
    EXPECT_EQ(n.analyses[0].kind, AnalysisDirective::kAc);
    EXPECT_EQ(n.analyses[1].kind, AnalysisDirective::kOp);
    EXPECT_EQ(n.analyses[2].kind, AnalysisDirective::kTran);
    EXPECT_TRUE(n.analyses[2].uic);
    EXPECT_DOUBLE_EQ(n.analyses[2].tstart, 0.5e-3);
    EXPECT_EQ(n.analyses[3].kind, AnalysisDirective::kDc);
    EXPECT_EQ(sweep_values(n.analyses[3].sweeps[0]), (std::vector<double>{0, 0.5, 1}));
    EXPECT_EQ(ac_frequencies(n.analyses[0]).size(), 10u);  // 3 octaves of 3 points, both ends
    ASSERT_EQ(n.initial.size(), 1u);
    EXPECT_EQ(n.initial[0].node, "b");
}

TEST(NetlistParser, ReportsAllBadLinesInOrderAndAMissingTran) {
    const ParseResult r = parse_netlist("* bad lines\nR1 a 0 x\nR2 a 0 1k\nC1 b b 1u\nV1 a 0 1\n");
    ASSERT_EQ(r.errors.size(), 3u);
    EXPECT_EQ(r.errors[0].line, 2);
    EXPECT_EQ(r.errors[1].line, 4);
    EXPECT_EQ(r.errors[2].line, 5);
    EXPECT_NE(r.errors[2].message.find(".tran"), std::string::npos) << r.errors[2].message;
}

// Eight threads read netlists at once, each a ladder whose nodes are half its own and half every
// thread's: each reads as on one thread, and a name every thread read is one handle everywhere.
struct LadderRead {
    int thread = 0;
    ParseResult result;
    static DWORD WINAPI run(void* self) {
        auto* r = static_cast<LadderRead*>(self);
        std::string text = "* ladder\nV1 s0 0 1\n";
        for (int k = 1; k <= kSections; ++k) {
            const std::string own = "t" + std::to_string(r->thread) + "_" + std::to_string(k), shared = "s" + std::to_string(k);
            text += "RA" + std::to_string(k) + " s" + std::to_string(k - 1) + " " + shared + " 1k\nRB" + std::to_string(k) + " " +
                    shared + " " + own + " 1k\nRC" + std::to_string(k) + " " + own + " 0 1k\n";
        }
        r->result = parse_netlist(text + ".op\n");
        return 0;
    }
    static constexpr int kSections = 4000;
};

TEST(NetlistParser, ReadsAlikeOnSeveralThreads) {
    LadderRead reads[8];
    std::vector<HANDLE> threads;
    for (int t = 0; t < 8; ++t) {
        reads[t].thread = t;
        threads.push_back(CreateThread(nullptr, 0, &LadderRead::run, &reads[t], 0, nullptr));
        ASSERT_NE(threads.back(), nullptr);
    }
    WaitForMultipleObjects(static_cast<DWORD>(threads.size()), threads.data(), TRUE, INFINITE);
    for (HANDLE h : threads) CloseHandle(h);
    for (const LadderRead& r : reads) {
        SCOPED_TRACE(r.thread);
        ASSERT_TRUE(r.result.errors.empty()) << r.result.errors[0].message;
        const std::vector<Element>& parts = r.result.netlist.parts;
        ASSERT_EQ(parts.size(), 1u + 3 * LadderRead::kSections);
        for (int k = 1; k <= LadderRead::kSections; k += 97) {
            const Element& b = parts[static_cast<size_t>(3 * k - 1)];
            EXPECT_EQ(b.name, "RB" + std::to_string(k));
            EXPECT_EQ(b.a.identity(), Name("s" + std::to_string(k)).identity());
            EXPECT_EQ(b.b, "t" + std::to_string(r.thread) + "_" + std::to_string(k));
        }
    }
}

struct WaveCase {
    const char* source;
    double t, v;
};

TEST(Waveforms, FollowTheirParametersOverTime) {
    const WaveCase cases[] = {
        {"PULSE(0 5 1m 1m 2m 3m 10m)", 0.5e-3, 0},  {"PULSE(0 5 1m 1m 2m 3m 10m)", 1.5e-3, 2.5},
        {"PULSE(0 5 1m 1m 2m 3m 10m)", 3e-3, 5},    {"PULSE(0 5 1m 1m 2m 3m 10m)", 6e-3, 2.5},
        {"PULSE(0 5 1m 1m 2m 3m 10m)", 11.5e-3, 2.5}, {"SIN(1 2 250)", 1e-3, 3},
        {"SIN(1 2 250 1m)", 2e-3, 3},               {"SIN(0 1 1 0 0 90)", 0, 1},
        {"PWL(0 0 1 2 3 -2)", 0.5, 1},              {"PWL(0 0 1 2 3 -2)", 2, 0},
        {"PWL(0 0 1 2 3 -2)", 5, -2},               {"DC 7", 3, 7},
    };
    for (const WaveCase& c : cases) {
        const ParseResult r = parse_netlist(std::string("* wave\nV1 a 0 ") + c.source + "\nR1 a 0 1\n.tran 1m 1\n");
        ASSERT_TRUE(r.errors.empty()) << c.source;
        EXPECT_NEAR(r.netlist.parts[0].wave.at(c.t), c.v, 1e-9) << c.source << " at " << c.t;
    }
}

// ---------------------------------------------------------------------------------------------
// The solver on plain circuits

using testkit::plain;

// A step through 1 kohm into 1 uF, in fixed backward-Euler steps: backward Euler's own
// recurrence, v_n = (v_(n-1) + a) / (1 + a) with a = dt / RC, to rounding.
TEST(PlainSolver, ChargesACapacitorAsBackwardEuler) {
    auto sim = plain("V1 in 0 PULSE(0 1 0 1p 1p 1 0)\nR1 in out 1k\nC1 out 0 1u\n.tran 0.1m 5m\n.options method=euler fixedstep\n");
    ASSERT_TRUE(sim);
    const double dt = 1e-4, a = dt / 1e-3;
    Transient& tr = sim->transient();
    const int out = sim->node("out");
    tr.start();
    EXPECT_NEAR(tr.voltage(out), 0, 1e-12);
    double v = 0;
    for (int n = 1; n <= 50; ++n) {
        tr.step();
        v = (v + a) / (1 + a);
        ASSERT_NEAR(tr.voltage(out), v, 1e-9) << "step " << n;
    }
    EXPECT_NEAR(tr.voltage(out), 1 - std::exp(-5.0), 0.02);  // and near the exact charge
    EXPECT_EQ(tr.stats().factorizations, 2);                 // once for the operating point, once for the steps
}

// A current source drives its current from its first node through itself into its second: 1 mA
// from ground into node a gives +1 V across 1 kohm there, and the voltage source's branch value
// is the current it delivers into its plus node.
TEST(PlainSolver, SourceDirections) {
    auto sim = plain("I1 0 a 1m\nR1 a 0 1k\nV1 b 0 2\nR2 b 0 500\n.op\n");
    ASSERT_TRUE(sim);
    Transient& tr = sim->transient();
    tr.start();
    EXPECT_NEAR(tr.voltage(sim->node("a")), 1.0, 1e-9);
    EXPECT_NEAR(tr.solution()[static_cast<size_t>(sim->circuit().find("V1")->branch())], 2.0 / 500, 1e-10);
}

// The small-signal solution of probe `node` at each frequency.
std::vector<std::complex<double>> ac_of(Simulation& sim, const std::string& node, const std::vector<double>& f) {
    std::vector<std::complex<double>> out;
    const int n = sim.node(node);
    ac_sweep(sim, f, [&](double, const std::vector<std::complex<double>>& x) { out.push_back(x[static_cast<size_t>(n)]); });
    return out;
}

double db(std::complex<double> v) { return 20 * std::log10(std::abs(v)); }
double degrees(std::complex<double> v) { return std::arg(v) * 180 / 3.14159265358979323846; }

// Each circuit at the frequency where its analytic response is known: an RC low-pass at
// 1/(2 pi RC) is 3 dB down at -45 degrees; a series RLC across its resistor peaks at 0 dB and 0
// degrees at 1/(2 pi sqrt(LC)), and so does a parallel RLC fed 1 mA across 1 kohm; an LR high-pass at R/(2 pi L) is 3 dB down at +45 degrees; the
// unity-gain Sallen-Key low-pass of Q = 0.707 around an ideal E amplifier is 3 dB down at -90
// degrees at f0; a G into a resistor is gm R.
TEST(PlainAnalyses, SmallSignalAgainstAnalyticResponses) {
    struct Case {
        const char* netlist;
        double f, db, degrees;
    };
    const Case cases[] = {
        {"V1 in 0 AC 1\nR1 in out 1k\nC1 out 0 1u\n", 1 / (kTwoPi * 1e-3), -3.0103, -45},
        {"V1 in 0 AC 1\nL1 in a 10m\nC1 a out 1u\nR1 out 0 10\n", 1 / (kTwoPi * std::sqrt(10e-3 * 1e-6)), 0, 0},
        {"I1 0 out AC 1m\nR1 out 0 1k\nL1 out 0 10m\nC1 out 0 1u\n", 1 / (kTwoPi * std::sqrt(10e-3 * 1e-6)), 0, 0},
        {"V1 in 0 AC 1\nR1 in out 100\nL1 out 0 10m\n", 100 / (kTwoPi * 10e-3), -3.0103, 45},
        {"V1 in 0 AC 1\nR1 in a 10k\nR2 a b 10k\nC1 a out 22.508n\nC2 b 0 11.254n\nE1 out 0 b out 1e9\n",
         1 / (kTwoPi * 10e3 * std::sqrt(22.508e-9 * 11.254e-9)), -3.0103, -90},
        {"V1 in 0 AC 2\nR0 in 0 1k\nG1 0 out in 0 5m\nR1 out 0 1k\n", 1e3, 20 * std::log10(10.0), 0},
    };
    for (const Case& c : cases) {
        auto sim = plain(std::string(c.netlist) + ".ac lin 1 1 1\n");
        ASSERT_TRUE(sim) << c.netlist;
        const std::complex<double> v = ac_of(*sim, "out", {c.f})[0];
        EXPECT_NEAR(db(v), c.db, 2e-3) << c.netlist;
        EXPECT_NEAR(std::remainder(degrees(v) - c.degrees, 360), 0, 0.05) << c.netlist;
    }
}

// The Sallen-Key response over the band against 1 / (1 + s/(w0 Q) + (s/w0)^2).
TEST(PlainAnalyses, SallenKeyFollowsItsTransferFunction) {
    auto sim = plain("V1 in 0 AC 1\nR1 in a 10k\nR2 a b 10k\nC1 a out 22.508n\nC2 b 0 11.254n\nE1 out 0 b out 1e9\n.ac dec 10 10 100k\n");
    ASSERT_TRUE(sim);
    const std::vector<double> f = ac_frequencies(sim->netlist().analyses[0]);
    const std::vector<std::complex<double>> v = ac_of(*sim, "out", f);
    const double w0 = 1 / (10e3 * std::sqrt(22.508e-9 * 11.254e-9)), q = std::sqrt(22.508 / 11.254) / 2;
    for (size_t k = 0; k < f.size(); ++k) {
        const std::complex<double> s(0, kTwoPi * f[k] / w0);
        const std::complex<double> h = 1.0 / (1.0 + s / q + s * s);
        EXPECT_NEAR(std::abs(v[k] / h), 1, 1e-6) << f[k];
    }
}

// Operating points and sweeps: a divider's output along a swept source (and inside a second
// sweep of another source), a diode's forward voltage against Shockley's law with its series
// resistance, and a diode in breakdown.
TEST(PlainAnalyses, DcSweepsAndDiodes) {
    auto div = plain("V1 in 0 0\nI1 0 out 0\nR1 in out 3k\nR2 out 0 1k\n.dc V1 -4 4 2 I1 0 1m 1m\n");
    ASSERT_TRUE(div);
    std::vector<double> got, want;
    dc_sweep(*div, div->netlist().analyses[0], [&](double v, double i, const std::vector<double>& x, OpMethod m) {
        EXPECT_EQ(m, OpMethod::kNewton);
        got.push_back(x[static_cast<size_t>(div->node("out"))]);
        want.push_back(v / 4 + i * 750);
    });
    ASSERT_EQ(got.size(), 10u);
    for (size_t k = 0; k < got.size(); ++k) EXPECT_NEAR(got[k], want[k], 1e-8) << k;

    const double vt = 8.617333262e-5 * (25 + 273.15);
    struct DiodeCase {
        const char* model;
        double amps;
        double volts;  // expected across the diode
    };
    const DiodeCase diodes[] = {
        {"IS=1e-14", 1e-3, vt * std::log(1e-3 / 1e-14 + 1)},
        {"IS=2.52n N=1.752 RS=0.568", 10e-3, 1.752 * vt * std::log(10e-3 / 2.52e-9 + 1) + 10e-3 * 0.568},
        {"IS=1e-14", 1e-9, vt * std::log(1e-9 / 1e-14 + 1)},
        {"IS=1e-14 BV=5.1 IBV=1m", -1e-3, -5.1},
        {"IS=1e-14 N=2", 0.5, 2 * vt * std::log(0.5 / 1e-14 + 1)},
    };
    // TNOM at the host's 25 degrees C, so that IS is the model's own.
    for (const DiodeCase& c : diodes) {
        auto sim = plain("I1 0 a " + format_number(c.amps) + "\nD1 a 0 dx\n.model dx D(" + c.model + " TNOM=25)\n.op\n");
        ASSERT_TRUE(sim) << c.model;
        const OperatingPoint op = operating_point(*sim);
        EXPECT_EQ(op.method, OpMethod::kNewton) << c.model;
        EXPECT_NEAR(op.x[static_cast<size_t>(sim->node("a"))], c.volts, 2e-4 + 1e-3 * std::fabs(c.volts)) << c.model;
    }
}

// An operating point that plain Newton does not reach within its iteration limit is reached by
// a fallback, at the same solution; with too few iterations for anything, it is reported failed.
TEST(PlainAnalyses, OperatingPointFallsBack) {
    struct Case {
        int itl1, itl4;
        OpMethod method;
    };
    const Case cases[] = {{8, 60, OpMethod::kNewton},
                          {3, 60, OpMethod::kSourceStepping},
                          {1, 60, OpMethod::kPseudoTransient},
                          {1, 1, OpMethod::kFailed}};
    for (const Case& c : cases) {
        auto sim = plain("V1 a 0 10\nR1 a b 1k\nD1 b 0 dx\nD2 b c dx\nR2 c 0 100\n.model dx D(IS=1e-14 TNOM=25)\n.options itl1=" +
                         std::to_string(c.itl1) + " itl4=" + std::to_string(c.itl4) + "\n.op\n");
        ASSERT_TRUE(sim);
        const OperatingPoint op = operating_point(*sim);
        EXPECT_EQ(op.method, c.method) << c.itl1;
        if (c.method != OpMethod::kFailed) {
            EXPECT_NEAR(op.x[static_cast<size_t>(sim->node("b"))], 0.706137, 2e-6) << c.itl1;
        }
    }
}

// A loop of voltage sources has no solution: the solver says so instead of returning one.
TEST(PlainAnalyses, ALoopOfVoltageSourcesIsReported) {
    auto sim = plain("V1 a 0 1\nV2 a 0 2\nR1 a 0 1k\n.op\n");
    ASSERT_TRUE(sim);
    EXPECT_THROW(operating_point(*sim), SingularMatrix);
}

// A current pulse of 1 us into 1 uF, inside a fixed step of 1 ms, charges it by 1 V: the step is
// taken in pieces at the pulse's corners.
TEST(PlainAnalyses, APulseShorterThanTheStepIsNotLost) {
    auto sim = plain("I1 0 a PULSE(0 1 2.5m 1n 1n 1u)\nC1 a 0 1u\nR1 a 0 1meg\n.tran 1m 5m\n.options fixedstep\n");
    ASSERT_TRUE(sim);
    Transient& tr = sim->transient();
    tr.start();
    for (int k = 0; k < 5; ++k) tr.step();
    EXPECT_NEAR(tr.voltage(sim->node("a")), 1.0, 0.01);
    EXPECT_GE(tr.stats().pieces, 8);
}

// ---------------------------------------------------------------------------------------------
// Through the library, with the shipped database

Session& session() {
    static Session s(Session::Options{});
    return s;
}

struct Trace {
    std::vector<double> t;
    std::map<std::string, std::vector<double>> v;
    std::vector<RatingText> ratings;
    std::unique_ptr<Simulation> sim;

    const std::vector<double>& operator[](const std::string& node) const { return v.at(node); }
    // Linear interpolation of the first time after `from` at which `node` crosses `level`.
    double crossing(const std::string& node, double level, double from = 0) const {
        const std::vector<double>& y = v.at(node);
        for (size_t k = 1; k < t.size(); ++k)
            if (t[k - 1] >= from && (y[k - 1] - level) * (y[k] - level) <= 0 && y[k] != y[k - 1])
                return t[k - 1] + (t[k] - t[k - 1]) * (level - y[k - 1]) / (y[k] - y[k - 1]);
        return NAN;
    }
    // Half the peak-to-peak swing of `node` from time `from` on.
    double amplitude(const std::string& node, double from) const {
        double hi = -1e300, lo = 1e300;
        for (size_t k = 0; k < t.size(); ++k)
            if (t[k] >= from) hi = std::max(hi, v.at(node)[k]), lo = std::min(lo, v.at(node)[k]);
        return (hi - lo) / 2;
    }
};

// `netlist` is the lines after the title line.
Trace simulate(const std::string& netlist, const std::vector<std::string>& nodes, double step = 0) {
    const ParseResult parsed = parse_netlist("* transient\n" + netlist);
    for (const ParseError& e : parsed.errors) ADD_FAILURE() << "line " << e.line << ": " << e.message;
    std::vector<ParseError> errors;
    Trace tr;
    tr.sim = Simulation::build(session(), parsed.netlist, errors, step);
    for (const ParseError& e : errors) ADD_FAILURE() << "line " << e.line << ": " << e.message;
    if (!tr.sim) return tr;
    Transient& x = tr.sim->transient();
    auto record = [&] {
        tr.t.push_back(x.time());
        for (const std::string& n : nodes) tr.v[n].push_back(x.voltage(tr.sim->node(n)));
        for (RatingText& r : x.take_ratings()) tr.ratings.push_back(r);
    };
    x.start();
    record();
    const long steps = std::lround(parsed.netlist.stop / x.step_size());
    for (long k = 0; k < steps; ++k) {
        x.step();
        record();
    }
    EXPECT_EQ(x.stats().unconverged, 0);
    EXPECT_EQ(tr.sim->library().disagreements(), 0);
    return tr;
}

// The shipped model that the circuits below use, and what its zone holds.
const char kModel[] = "LM741";

ModelFigures figures() {
    static const ModelFigures f = [] {
        const int number = session().model_number(kModel);
        EXPECT_GE(number, 0) << "the shipped database has no " << kModel;
        OpAmpBank bank(session(), {OpAmpPlacement{number, kSignalAndSupplyPins}});
        return model_figures(bank.zone(0));
    }();
    return f;
}

std::string supplies() { return "Vp vp 0 15\nVn vn 0 -15\n"; }

// The group that InitParCompo writes lies on the nodes its links name: the inputs, the output
// and the supplies on their nets, the reference on ground, the source on a node of its own; a
// link that leaves the group, or one that would join two nets, is refused.
TEST(GroupLayout, FollowsTheLinksOfTheRecords) {
    const int number = session().model_number(kModel);
    ASSERT_GE(number, 0);
    OpAmpBank bank(session(), {OpAmpPlacement{number, kSignalAndSupplyPins}});
    bank.expand();
    enum { kIn, kMinus, kOut, kNull1, kVn, kNull5, kVp, kFresh };
    const std::array<int, 7> terminal = {kIn, kMinus, kOut, kNull1, kVn, kNull5, kVp};
    int fresh = kFresh;
    auto layout = [&] {
        fresh = kFresh;
        return wire_group(&bank.tabrcompo[0], kGroupSize, terminal, [&] { return fresh++; });
    };
    const auto ends = layout();
    const int src = kFresh;
    const std::array<std::array<int, 2>, kGroupSize> expected = {{
        {kIn, kMinus}, {kIn, kMinus}, {kIn, kGround}, {kGround, kNoEnd}, {kIn, kGround},
        {kMinus, kGround}, {kMinus, kGround}, {src, kGround}, {src, kOut}, {kIn, kGround},
        {kMinus, kGround}, {kVp, kVn}, {kVp, kNull1}, {kNull5, kVn}, {kOut, kGround},
    }};
    for (int r = 0; r < kGroupSize; ++r) EXPECT_EQ(ends[r], expected[r]) << "record " << r;
    EXPECT_EQ(fresh, kFresh + 1);

    ryx::TBorne& link = bank.tabrcompo[3].RBorne[0];  // the reference element's
    const uint16_t rank = link.BR;
    link.BR = 999;
    EXPECT_THROW(layout(), WiringError);
    link.BR = bank.tabrcompo[1].RangCompo;  // onto the non-inverting input, which it would ground
    link.BVal = 0;
    EXPECT_THROW(layout(), WiringError);
    link.BR = rank;
    link.BVal = 1;
    EXPECT_EQ(layout(), ends);
}

// Closed-loop DC gain of the inverting amplifier, R2/R1 = 10, against the finite-gain value,
// from two operating points.
TEST(LibraryCircuits, InvertingAmplifierDcGain) {
    const ModelFigures m = figures();
    auto out_at = [&](double vin) {
        const Trace t = simulate("Vin in 0 " + format_number(vin) + "\nR1 in minus 10k\nR2 minus out 100k\nXU1 0 minus vp vn out " +
                                     kModel + "\nRl out 0 10k\n" + supplies() + ".tran 1m 1m\n",
                                 {"out"});
        return t["out"].back();
    };
    const double gain = (out_at(0.2) - out_at(0.1)) / 0.1;
    const double beta = 10e3 / (10e3 + 100e3), a0b = m.gain * beta;
    const double expected = -10 * a0b / (1 + a0b);
    std::printf("[figures] inverting DC gain %.6f, finite-gain value %.6f, error %.2e\n", gain, expected,
                gain / expected - 1);
    EXPECT_NEAR(gain / expected, 1, 1e-3);
}

// Small-signal -3 dB bandwidth of the same amplifier, against GBW / (1 + R2/R1): the gain at the
// predicted corner against the gain well below it, taken as a single pole.
TEST(LibraryCircuits, InvertingAmplifierBandwidth) {
    const ModelFigures m = figures();
    const double predicted = m.gbw / 11;
    auto gain_at = [&](double f) {
        const double period = 1 / f;
        // 1 uV in keeps the internal source, whose swing is f / Fc times the output's, clear of
        // both its clamp and its slew-rate limit.
        const Trace t = simulate("Vin in 0 SIN(0 1u " + format_number(f) + ")\nR1 in minus 10k\nR2 minus out 100k\nXU1 0 minus vp vn out " +
                                     kModel + "\n" + supplies() + ".tran " + format_number(period / 400) + " " +
                                     format_number(8 * period) + "\n",
                                 {"out"});
        return t.amplitude("out", 4 * period) / 1e-6;
    };
    const double low = gain_at(predicted / 50), at = gain_at(predicted);
    const double measured = predicted / std::sqrt(std::pow(low / at, 2) - 1);
    std::printf("[figures] -3 dB bandwidth %.0f Hz, predicted %.0f Hz, error %.2e (gain %.4f, %.4f)\n", measured,
                predicted, measured / predicted - 1, low, at);
    EXPECT_NEAR(measured / predicted, 1, 0.10);
}

// The open-loop comparator saturates at the clamp less the drop across the output resistance
// (and the source's own series resistance) into its load.
TEST(LibraryCircuits, ComparatorSaturation) {
    const ModelFigures m = figures();
    const Trace t = simulate(std::string("Vin in 0 SIN(0 1 1)\nXU1 in 0 vp vn out ") + kModel + "\nRl out 0 1k\n" +
                                 supplies() + ".tran 0.5m 1\n",
                             {"out"});
    const double expected = m.vsat * 1e3 / (1e3 + m.rout + t.sim->library().resistance(0));
    const auto& out = t["out"];
    const double hi = *std::max_element(out.begin(), out.end()), lo = *std::min_element(out.begin(), out.end());
    std::printf("[figures] comparator saturates at %+.6f / %+.6f V, expected +/-%.6f V\n", hi, lo, expected);
    EXPECT_NEAR(hi / expected, 1, 1e-6);
    EXPECT_NEAR(lo / -expected, 1, 1e-6);
}

// The follower's large-signal swing, in fixed backward-Euler steps: with the source clamped, the
// output charges through the output resistance into the pole capacitor at 2 pi Fc (Vsat - v);
// through 0 V that is 2 pi Fc Vsat. Halving the step moves it by less than 1 %.
TEST(LibraryCircuits, FollowerSwingRateAndStepHalving) {
    const ModelFigures m = figures();
    const std::string netlist = std::string("Vin in 0 PULSE(-5 5 1m 1u)\nXU1 in out vp vn out ") + kModel + "\n" +
                                supplies() + ".tran 50u 40m\n";
    auto rate = [&](const Trace& t) { return 2 / (t.crossing("out", 1) - t.crossing("out", -1)); };
    const Trace coarse = simulate(netlist, {"out"}, 50e-6), fine = simulate(netlist, {"out"}, 25e-6);
    const double r = rate(coarse), r_fine = rate(fine);
    std::printf("[figures] follower swing rate %.1f V/s (half step %.1f V/s, change %.2e), model %.1f V/s\n", r,
                r_fine, r / r_fine - 1, m.swing_rate);
    EXPECT_NEAR(r / m.swing_rate, 1, 0.10);
    EXPECT_NEAR(r / r_fine, 1, 0.01);
    // The whole waveform, too, at the coarse points.
    double worst = 0;
    for (size_t k = 0; k < coarse.t.size(); ++k) worst = std::max(worst, std::fabs(coarse["out"][k] - fine["out"][2 * k]));
    std::printf("[figures] follower waveform, half step: largest change %.3f V of a 10 V swing\n", worst);
    EXPECT_LT(worst, 0.01 * 10);
    EXPECT_NEAR(coarse["out"].back(), 5, 1e-3);
}

// A follower that drives 10 ohm from 1.5 V: the output current, the power and the temperature
// that follows exceed the model's ratings, and each text names the op-amp.
TEST(LibraryCircuits, OverloadGivesRatingTexts) {
    const Trace t = simulate(std::string("Vin in 0 1.5\nXU1 in out vp vn out ") + kModel + "\nRl out 0 10\n" +
                                 supplies() + ".tran 1m 5m\n",
                             {"out"});
    std::map<std::wstring, int> seen;
    for (const RatingText& r : t.ratings) {
        EXPECT_EQ(r.text.rfind(L"AOp Aop1 ", 0), 0u) << utf8(r.text);
        for (const wchar_t* tail : {L" was destroyed (P) ", L" was destroyed (I) ", L" was destroyed (Tp) "})
            if (r.text.find(tail) != std::wstring::npos) ++seen[tail];
    }
    std::printf("[figures] overload: %zu rating texts over %zu time points, first: %s\n", t.ratings.size(), t.t.size(),
                t.ratings.empty() ? "-" : utf8(t.ratings[0].text).c_str());
    for (const wchar_t* tail : {L" was destroyed (P) ", L" was destroyed (I) ", L" was destroyed (Tp) "})
        EXPECT_EQ(seen[tail], t.sim->transient().stats().pieces) << utf8(tail);  // at every accepted point
}

// Bias currents of a bipolar model flow into its inputs: through 1 Mohm to ground each input
// sits below ground, the non-inverting one by the bias plus the offset current.
TEST(LibraryCircuits, BiasCurrentsFlowIntoTheInputs) {
    const Trace t = simulate(std::string("Rp in 0 1meg\nRm minus 0 1meg\nXU1 in minus vp vn out ") + kModel +
                                 "\nRl out 0 10k\n" + supplies() + ".tran 1m 1m\n",
                             {"in", "minus"});
    EXPECT_LT(t["in"][0], -50e-3);
    EXPECT_LT(t["minus"][0], -30e-3);
    EXPECT_LT(t["in"][0], t["minus"][0]);
}

ModelFigures figures_of(const char* model) {
    const int number = session().model_number(model);
    EXPECT_GE(number, 0) << model;
    OpAmpBank bank(session(), {OpAmpPlacement{number, kSignalAndSupplyPins}});
    return model_figures(bank.zone(0));
}

// `netlist` is the lines after the title line.
std::unique_ptr<Simulation> library_sim(const std::string& netlist) {
    const ParseResult parsed = parse_netlist("* library circuit\n" + netlist);
    for (const ParseError& e : parsed.errors) ADD_FAILURE() << "line " << e.line << ": " << e.message;
    std::vector<ParseError> errors;
    auto sim = Simulation::build(session(), parsed.netlist, errors);
    for (const ParseError& e : errors) ADD_FAILURE() << e.message;
    return sim;
}

// The Bode plot of each model, open loop (a follower at DC through 1 TH, its inverting input
// held at AC ground by 1 kF) and closed loop (non-inverting gain 11 with 1k and 10k, and
// inverting gain -10), against the zone: A0, Fc = GBW / A0, the 0 dB crossing at GBW, and the
// closed-loop bandwidth GBW / 11.
TEST(LibraryAnalyses, BodePlotsAgainstTheZone) {
    for (const char* model : {"LM741", "TL071"}) {
        const ModelFigures m = figures_of(model);
        auto sim = library_sim(std::string("Vin in 0 AC 1\nXA in ma vp vn oa ") + model +
                               "\nLa oa ma 1t\nCa ma 0 1k\nR1 mb 0 1k\nR2 mb ob 10k\nXB in mb vp vn ob " + model +
                               "\nR3 in mc 1k\nR4 mc oc 10k\nXC 0 mc vp vn oc " + model + "\n" + supplies() +
                               ".ac dec 100 0.01 100meg\n");
        ASSERT_TRUE(sim);
        const std::vector<double> f = ac_frequencies(sim->netlist().analyses[0]);
        std::map<std::string, BodeMarks> marks;
        for (const char* node : {"oa", "ob", "oc"}) {
            std::vector<double> d, p;
            for (const auto& v : ac_of(*sim, node, f)) d.push_back(db(v)), p.push_back(degrees(v));
            marks[node] = bode_marks(f, d, p);
        }
        const BodeMarks& open = marks["oa"];
        std::printf("[figures] %s open loop: A0 %.3f dB (zone %.3f), Fc %.4f Hz (zone %.4f), 0 dB at %.1f Hz (GBW %.1f), "
                    "closed loop +11: %.0f Hz, -10: %.0f Hz (GBW/11 %.0f)\n",
                    model, open.low_db, 20 * std::log10(m.gain), open.f_3db, m.corner, open.f_0db, m.gbw,
                    marks["ob"].f_3db, marks["oc"].f_3db, m.gbw / 11);
        EXPECT_NEAR(open.low_db, 20 * std::log10(m.gain), 0.01) << model;
        EXPECT_NEAR(open.f_3db / m.corner, 1, 0.005) << model;
        EXPECT_NEAR(open.f_0db / m.gbw, 1, 0.005) << model;
        EXPECT_NEAR(open.phase_at_0db, -90, 0.5) << model;
        EXPECT_NEAR(marks["ob"].low_db, 20 * std::log10(11.0), 0.01) << model;
        EXPECT_NEAR(marks["ob"].f_3db / (m.gbw / 11), 1, 0.01) << model;
        EXPECT_NEAR(marks["oc"].low_db, 20.0, 0.01) << model;
        EXPECT_NEAR(marks["oc"].f_3db / (m.gbw / 11), 1, 0.01) << model;
    }
}

// The operating point of a gain-100 inverting amplifier with its input grounded, by hand: the
// bias currents (Ib + Ios into in+, Ib - Ios into in-), the offset that acts after the gain
// (Vos plus the open null pins' -Dpt[6], over A0), and the feedback:
// V(out) = (1 + R2/R1) (-Rp (Ib + Ios) + (Vos - Dpt[6]) / A0) + R2 (Ib - Ios).
TEST(LibraryAnalyses, OperatingPointOffsetsByHand) {
    const ModelFigures m = figures();
    auto sim = library_sim(std::string("R1 minus 0 1k\nR2 minus out 100k\nRp plus 0 1k\nXU1 plus minus vp vn out ") +
                           kModel + "\nRload out 0 10k\n" + supplies() + ".op\n");
    ASSERT_TRUE(sim);
    const OperatingPoint op = operating_point(*sim);
    ASSERT_EQ(op.opamps.size(), 1u);
    const double in_plus = m.bias + m.offset_current, in_minus = m.bias - m.offset_current;
    const double expected = 101 * (-1e3 * in_plus + (m.offset - m.null_reference) / m.gain) + 100e3 * in_minus;
    std::printf("[figures] gain-100 offset: V(out) %.4f mV, by hand %.4f mV; into in+ %.2f nA (%.2f), in- %.2f nA (%.2f)\n",
                op.opamps[0].vout * 1e3, expected * 1e3, op.opamps[0].iin_plus * 1e9, in_plus * 1e9,
                op.opamps[0].iin_minus * 1e9, in_minus * 1e9);
    EXPECT_EQ(op.method, OpMethod::kNewton);
    EXPECT_NEAR(op.opamps[0].vout / expected, 1, 0.01);
    EXPECT_NEAR(op.opamps[0].iin_plus / in_plus, 1, 0.01);
    EXPECT_NEAR(op.opamps[0].iin_minus / in_minus, 1, 0.01);
    EXPECT_NEAR(op.x[static_cast<size_t>(sim->node("out"))], op.opamps[0].vout, 1e-15);
}

// The transfer curve of the inverting amplifier of gain -10: linear through 0, and clipped at
// the clamp less the drop across the output resistance and the source's own resistance into
// the 10k load, on both sides.
TEST(LibraryAnalyses, DcTransferCurveClipsWhereTheModelSays) {
    const ModelFigures m = figures();
    auto sim = library_sim(std::string("Vin in 0 0\nR1 in minus 10k\nR2 minus out 100k\nXU1 0 minus vp vn out ") +
                           kModel + "\nRload out 0 10k\n" + supplies() + ".dc Vin -2 2 0.1\n");
    ASSERT_TRUE(sim);
    std::map<double, double> out;
    dc_sweep(*sim, sim->netlist().analyses[0], [&](double v, double, const std::vector<double>& x, OpMethod method) {
        EXPECT_NE(method, OpMethod::kFailed) << v;
        out[std::round(v * 10) / 10] = x[static_cast<size_t>(sim->node("out"))];
    });
    // The load sees the feedback path too: 10k in parallel with 100k + 10k.
    const double load = 1 / (1 / 10e3 + 1 / 110e3);
    const double clip = m.vsat * load / (load + m.rout + sim->library().resistance(0));
    std::printf("[figures] transfer curve clips at %+.4f / %+.4f V, model %.4f V\n", out[-2], out[2], clip);
    EXPECT_NEAR(out[-2] / clip, 1, 2e-3);
    EXPECT_NEAR(out[2] / -clip, 1, 2e-3);
    EXPECT_NEAR(out[0.5] / -5, 1, 2e-3);
    EXPECT_NEAR(out[-1] / 10, 1, 2e-3);
}

// An astable multivibrator started from .ic with UIC oscillates with the period
// 2RC ln((1 + b)/(1 - b)), b = 1/2, plus the two swings across the output at the model's
// large-signal rate 2 pi Fc Vsat (fixed backward-Euler steps of 1 ms).
TEST(LibraryAnalyses, AstableFromInitialConditions) {
    const ModelFigures m = figures_of("TL071");
    const Trace t = [&] {
        const ParseResult parsed = parse_netlist(std::string("* astable\nR cap out 100k\nC cap 0 10u\nR3 out plus 10k\nR4 plus 0 10k\n") +
                                                 "XU1 plus cap vp vn out TL071\n" + supplies() + ".ic V(cap)=0\n.tran 1m 10 UIC\n");
        EXPECT_TRUE(parsed.errors.empty());
        std::vector<ParseError> errors;
        Trace tr;
        tr.sim = Simulation::build(session(), parsed.netlist, errors, 1e-3);
        Transient& x = tr.sim->transient();
        x.start();
        tr.t.push_back(0);
        tr.v["cap"].push_back(x.voltage(tr.sim->node("cap")));
        for (long k = 0; k < 10000; ++k) {
            x.step();
            tr.t.push_back(x.time());
            tr.v["cap"].push_back(x.voltage(tr.sim->node("cap")));
        }
        EXPECT_EQ(x.stats().unconverged, 0);
        return tr;
    }();
    EXPECT_NEAR(t["cap"][0], 0, 1e-12);  // started from .ic, not from an operating point
    const double a = t.crossing("cap", 0, 1), b = t.crossing("cap", 0, a + 0.1), c = t.crossing("cap", 0, b + 0.1);
    const double period = c - a, analytic = 2 * 1.0 * std::log(3.0), swings = 2 * 2 * m.vsat / m.swing_rate;
    std::printf("[figures] astable period %.4f s, 2RC ln 3 = %.4f s, with the swings %.4f s\n", period, analytic,
                analytic + swings);
    EXPECT_NEAR(period / (analytic + swings), 1, 0.01);
}

// The precision rectifier, in fixed backward-Euler steps of 0.1 ms: V(out) = -V(in) on the
// negative half-waves and 0 on the positive ones. Where a diode turns on, Newton fails at the
// whole step and the step is halved; no point is accepted unconverged.
TEST(LibraryAnalyses, PrecisionRectifierCutsItsStepsWhereTheDiodesTurnOn) {
    const auto text = read_file(std::string(RYXHOST_EXAMPLES) + "/rectifier.cir");
    ASSERT_TRUE(text.has_value());
    const ParseResult parsed = parse_netlist(*text);
    ASSERT_TRUE(parsed.errors.empty());
    std::vector<ParseError> errors;
    auto sim = Simulation::build(session(), parsed.netlist, errors, 1e-4);
    ASSERT_TRUE(sim);
    Transient& tr = sim->transient();
    tr.start();
    std::map<long, double> out;
    for (long k = 1; k <= 2000; ++k) {
        tr.step();
        out[k] = tr.voltage(sim->node("out"));
    }
    const Transient::Stats st = tr.stats();
    std::printf("[figures] rectifier: V(out) %.4f V at the input's -1 V peak, %.2e V at its +1 V peak; %ld halvings, "
                "%ld unconverged\n", out[750], out[250], st.cuts, st.unconverged);
    EXPECT_NEAR(out[750], 1, 0.01);   // t = 75 ms, V(in) = -1 V
    EXPECT_NEAR(out[1750], 1, 0.01);  // t = 175 ms
    EXPECT_NEAR(out[250], 0, 1e-3);   // t = 25 ms, V(in) = +1 V
    EXPECT_GT(st.cuts, 0);
    EXPECT_EQ(st.unconverged, 0);
}

TEST(LibraryCircuits, UnknownModelIsReportedAtItsLine) {
    const ParseResult parsed = parse_netlist("* unknown model\nVp vp 0 15\nVn vn 0 -15\nR1 a 0 1k\nXU1 a a vp vn a NOSUCH\n.tran 1m 1m\n");
    ASSERT_TRUE(parsed.errors.empty());
    std::vector<ParseError> errors;
    EXPECT_EQ(Simulation::build(session(), parsed.netlist, errors), nullptr);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].line, 5);
    EXPECT_NE(errors[0].message.find("NOSUCH"), std::string::npos);
}

// Every shipped example reads and lays out with the shipped database.
TEST(Examples, ParseAndBuild) {
    const char* const kExamples[] = {"inverting", "follower", "comparator",  "overload", "open_loop",
                                     "closed_loop", "sallen_key", "transfer", "offset", "rectifier", "astable",
                                     "maker_style", "filter_step"};
    for (const char* name : kExamples) {
        const auto text = read_file(std::string(RYXHOST_EXAMPLES) + "/" + name + ".cir");
        ASSERT_TRUE(text.has_value()) << name;
        const ParseResult parsed = parse_netlist(*text);
        for (const ParseError& e : parsed.errors) ADD_FAILURE() << name << ":" << e.line << ": " << e.message;
        std::vector<ParseError> errors;
        EXPECT_NE(Simulation::build(session(), parsed.netlist, errors), nullptr) << name;
        for (const ParseError& e : errors) ADD_FAILURE() << name << ":" << e.line << ": " << e.message;
    }
}

// ---------------------------------------------------------------------------------------------
// The program itself: its texts reach a pipe as UTF-8, in the language asked for.

std::string run_program(const std::wstring& args, DWORD& exit_code) {
    testkit::ProgramRun run = testkit::run_ryxhost(args, INFINITE);
    exit_code = run.exit_code;
    return run.out;
}

// The text with every run of blanks made one blank: the models table sizes its columns to the widest
// entry of the database, so a row is compared by its values and their order, not by its padding.
std::string single_blanks(const std::string& text) {
    std::string out;
    for (char c : text)
        if (c != ' ' || out.empty() || out.back() != ' ') out += c;
    return out;
}

TEST(Program, PrintsTheCatalogueAsUtf8InEachLanguage) {
    for (uint16_t lang : {25, 17, 12}) {
        Session::Options o;
        o.lang = lang;
        Session s(o);
        const std::string family = utf8(s.family_name());
        ASSERT_FALSE(family.empty());
        DWORD code = 0;
        const std::string out = run_program(L"--lang " + std::to_wstring(lang) + L" list", code);
        EXPECT_EQ(code, 0u) << out;
        EXPECT_NE(out.find("Family: " + family + "\n"), std::string::npos) << lang << ": " << out;
        EXPECT_NE(out.find(kModel), std::string::npos);
    }
    session().handshake();
}

// Analyses run in netlist order, each into files of its own: the transient's CSV starts at its
// tstart, a second analysis of a kind is numbered.
TEST(Program, RunsEachAnalysisIntoItsOwnFiles) {
    wchar_t tmp[MAX_PATH];
    GetTempPathW(MAX_PATH, tmp);
    const std::string folder = utf8(tmp) + "ryxhost-analyses";
    const std::string file = utf8(tmp) + "ryxhost-all.cir";
    ASSERT_TRUE(write_file(file, "* all\nVin in 0 DC 0.1 AC 1 SIN(0 0.1 1k)\nR1 in minus 10k\nR2 minus out 100k\n"
                                 "XU1 0 minus vp vn out LM741\nVp vp 0 15\nVn vn 0 -15\n.tran 10u 2m 1m\n.op\n"
                                 ".ac dec 5 10 1meg\n.dc Vin -1 1 0.5\n.ac lin 3 1k 3k\n"));
    DWORD code = 0;
    const std::string out = run_program(L"sim \"" + widen(file) + L"\" --out \"" + widen(folder) + L"\"", code);
    EXPECT_EQ(code, 0u) << out;
    const size_t tran = out.find("== .tran"), op = out.find("== .op"), ac = out.find("== .ac"), dc = out.find("== .dc");
    EXPECT_TRUE(tran < op && op < ac && ac < dc && dc != std::string::npos) << out;
    for (const char* name : {"tran.csv", "tran.gp", "op.csv", "ac.csv", "ac.gp", "dc.csv", "dc.gp", "ac2.csv", "ac2.gp"})
        EXPECT_TRUE(read_file(folder + "/ryxhost-all." + name).has_value()) << name;
    const auto csv = read_file(folder + "/ryxhost-all.tran.csv");
    ASSERT_TRUE(csv.has_value());
    const size_t second_line = csv->find('\n') + 1;
    EXPECT_EQ(csv->substr(second_line, 6), "0.001,") << csv->substr(0, 200);
    const auto op_csv = read_file(folder + "/ryxhost-all.op.csv");
    ASSERT_TRUE(op_csv.has_value());
    EXPECT_NE(op_csv->find("XU1 into in+,"), std::string::npos) << *op_csv;
    DeleteFileW(widen(file).c_str());
}

TEST(Program, ReportsBadNetlistLinesAndBadOptions) {
    wchar_t tmp[MAX_PATH];
    GetTempPathW(MAX_PATH, tmp);
    const std::string file = utf8(tmp) + "ryxhost-bad.cir";
    ASSERT_TRUE(write_file(file, "* bad\nR1 a 0 1k\nV1 a 0 1\nR2 a 0 zz\n.tran 1m 1m\n"));
    DWORD code = 0;
    const std::string out = run_program(L"sim \"" + widen(file) + L"\" --out \"" + tmp + L"ryxhost-out\"", code);
    EXPECT_EQ(code, 1u);
    EXPECT_NE(out.find("ryxhost-bad.cir:4: resistance 'zz' is not a number"), std::string::npos) << out;
    DeleteFileW(widen(file).c_str());
    run_program(L"--lang 5 list", code);
    EXPECT_EQ(code, 2u);
}

// Every way a command line, a database folder or a netlist file can be wrong, with the message
// and exit code the program gives: 1 for the netlist file, 2 for the command line and database.
TEST(Program, ReportsEachBadFileAndOptionWithItsExitCode) {
    wchar_t tmp_w[MAX_PATH];
    GetTempPathW(MAX_PATH, tmp_w);
    const std::string tmp = utf8(tmp_w) + "ryxhost-files";
    ASSERT_TRUE(make_folders(tmp + "/no-db") && make_folders(tmp + "/bad-db") && make_folders(tmp + "/a folder.cir"));
    ASSERT_TRUE(write_file(tmp + "/bad-db/DBAOp.xml", "not a database\n"));
    ASSERT_TRUE(write_file(tmp + "/binary.cir", std::string("R1 a 0 1k\n\x01\x02\0\n", 14)));
    struct Case {
        std::string args;
        DWORD code;
        std::string says;
    } cases[] = {
        {"--help", 0, "usage: ryxhost"},
        {"-h", 0, "9 (default)"},
        {"models", 0, "\nLM741 200 k (106 dB) 1.00 MHz 5.00 Hz 1.00 MHz 0.5 V/us 1.00 mV 80.0 nA 14.0 V 75.0 ohm +/-22 V\n"},
        {"--db \"" + tmp + "/none\" list", 2, "/none: no such folder"},
        {"--db \"" + tmp + "/no-db\" list", 2, "no-db: the folder holds no DBAOp.xml"},
        {"--db \"" + tmp + "/bad-db\" list", 2, "DBAOp.xml holds no model the library can read"},
        {"sim \"" + tmp + "/missing.cir\" --out x", 1, "missing.cir: no such file"},
        {"sim \"" + tmp + "/a folder.cir\" --out x", 1, "a folder.cir: is a folder, not a file"},
        {"sim \"" + tmp + "/binary.cir\" --out x", 1, "binary.cir: is not a text file (byte 0x01 at offset 10)"},
    };
    for (const Case& c : cases) {
        DWORD code = 0;
        const std::string out = run_program(widen(c.args), code);
        EXPECT_EQ(code, c.code) << c.args << "\n" << out;
        EXPECT_NE(single_blanks(out).find(c.says), std::string::npos) << c.args << "\n" << out;
    }
}

// ---------------------------------------------------------------------------------------------
// Output: thinned tables keep their peaks, rating values carry units, plots keep their marks
// and titles apart.

// A ramp with one high and one low spike somewhere in the middle, in two columns.
std::vector<TableRow> spiky_table(size_t rows) {
    std::vector<TableRow> t;
    for (size_t k = 0; k < rows; ++k) {
        const double x = static_cast<double>(k);
        t.push_back({x * 1e-6, {x, -x}});
    }
    t[rows / 3].values[0] = 1e9;
    t[2 * rows / 3].values[1] = -1e9;
    return t;
}

TEST(Thinning, KeepsFirstLastAndEveryPeakWithinTheLimit) {
    struct Case {
        size_t rows, most;
    } cases[] = {{100, 4000}, {4000, 4000}, {4001, 4000}, {100000, 4000}, {1000003, 500}, {77, 8}};
    for (const Case& c : cases) {
        const std::vector<TableRow> table = spiky_table(c.rows);
        MinMaxThinning thin(c.most, 2);
        for (const TableRow& r : table) thin.add(r.first, r.values);
        const std::vector<TableRow> kept = thin.rows();
        EXPECT_LE(kept.size(), std::max<size_t>(c.most, 8)) << c.rows;
        if (c.rows <= c.most) {
            EXPECT_EQ(kept.size(), c.rows);
        } else {
            EXPECT_GE(kept.size(), c.most / 8) << c.rows;
        }
        ASSERT_FALSE(kept.empty());
        EXPECT_EQ(kept.front().first, table.front().first);
        EXPECT_EQ(kept.back().first, table.back().first);
        for (size_t k = 1; k < kept.size(); ++k) ASSERT_LT(kept[k - 1].first, kept[k].first) << c.rows;
        const auto has = [&](size_t col, double v) {
            return std::any_of(kept.begin(), kept.end(), [&](const TableRow& r) { return r.values[col] == v; });
        };
        EXPECT_TRUE(has(0, 1e9) && has(1, -1e9)) << c.rows;
    }
}

// The CSV keeps every row unless asked for fewer; a plot reads a thinned copy of a long one.
TEST(Thinning, CsvAndPlotCopy) {
    wchar_t tmp[MAX_PATH];
    GetTempPathW(MAX_PATH, tmp);
    const std::string folder = utf8(tmp) + "ryxhost-thin-\xce\xa9\xe6\x97\xa5";
    ASSERT_TRUE(make_folders(folder));
    auto lines = [](const std::string& path) {
        const auto text = read_file(path);
        return text ? static_cast<size_t>(std::count(text->begin(), text->end(), '\n')) - 1 : 0;
    };
    struct Case {
        size_t rows, csv_rows;
        size_t csv_lines;
        bool plot_copy;
    } cases[] = {{3000, 0, 3000, false}, {20000, 0, 20000, true}, {20000, 1000, 1000, false}, {20000, 10000, 10000, true}};
    for (const Case& c : cases) {
        const std::string name = "t" + std::to_string(c.rows) + "-" + std::to_string(c.csv_rows) + ".csv";
        DeleteFileW(widen(folder + "/" + name.substr(0, name.size() - 4) + ".plot.csv").c_str());
        Thinning t;
        t.csv_rows = c.csv_rows;
        set_thinning(t);
        {
            CsvWriter csv(folder + "/" + name, {"a", "b"});
            ASSERT_TRUE(csv.ok());
            for (const TableRow& r : spiky_table(c.rows)) csv.row(r.first, r.values);
            EXPECT_EQ(plot_data_name(name) != name, c.plot_copy) << name;
        }
        EXPECT_LE(lines(folder + "/" + name), c.csv_lines) << name;
        EXPECT_GE(lines(folder + "/" + name), c.csv_rows ? c.csv_lines / 8 : c.csv_lines) << name;
        if (c.plot_copy) {
            EXPECT_LE(lines(folder + "/" + plot_data_name(name)), thinning().plot_rows) << name;
        }
    }
    set_thinning(Thinning{});
}

TEST(RatingTexts, ValuesReadInTheUnitOfTheirKind) {
    const std::pair<const char*, const char*> cases[] = {
        {"AOp Aop1 was destroyed (I) 2.50e-2", "AOp Aop1 was destroyed (I) 25.0 mA"},
        {"AOp Aop1 was destroyed (P) 5.01e-1", "AOp Aop1 was destroyed (P) 501 mW"},
        {"AOp Aop1 was destroyed (Tp) 1.50e2", "AOp Aop1 was destroyed (Tp) 150 degC"},
        {"AOp Aop1 was destroyed (V) 3.6e1", "AOp Aop1 was destroyed (V) 36.0 V"},
        {"AOp Aop1 was destroyed (I) 9.9996e-1", "AOp Aop1 was destroyed (I) 1.00 A"},
        {"AOp Aop1 was destroyed (I) 9.9996e-4", "AOp Aop1 was destroyed (I) 1.00 mA"},
        {"AOp Aop1 have supply voltage faulty 1.2e1", "AOp Aop1 have supply voltage faulty 1.2e1"},
        {"no value", "no value"},
    };
    for (const auto& [text, shown] : cases) EXPECT_EQ(with_unit(text), shown);
}

// Every appearance of a rating text is marked, close marks take separate rows above the plot,
// each text is named once below it, and a long title is wrapped.
TEST(PlotScripts, MarksEveryAppearanceWithoutOverlapAndWrapsTheTitle) {
    RatingLog log({"XU1"});
    const double times[] = {0.1, 0.1001, 0.5, 0.7};
    long point = 0;
    for (double t : times) {
        log.add(point, {{t, 0, L"AOp Aop1 was destroyed (I) 2.50e-2"}, {t, 0, L"AOp Aop1 was destroyed (P) 5.0e-1"}});
        point += 2;  // a step without the texts in between: each comes back
    }
    ASSERT_EQ(log.appearances().size(), std::size(times));
    const std::string title(300, 'x');
    PlotRequest r{title + " " + title, "a.csv", "a.png", {"in", "out"}, {"out"}, 1.0, log.appearances()};
    const std::string s = plot_script(r);
    auto count = [&](const std::string& what) {
        size_t n = 0;
        for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("set arrow"), std::size(times)) << s;
    EXPECT_EQ(count("set label \"1,2\""), std::size(times)) << s;
    EXPECT_EQ(count("offset 0,1.8 "), 1u) << s;  // 0.1001 beside 0.1: the second row
    EXPECT_NE(s.find("1  XU1: AOp Aop1 was destroyed (I) 25.0 mA, first at t = 100 ms"), std::string::npos) << s;
    EXPECT_NE(s.find("2  XU1: AOp Aop1 was destroyed (P) 500 mW"), std::string::npos) << s;
    // Two words of 300 letters, broken inside as lines hold at most 112: six title lines.
    EXPECT_EQ(count("\\n"), 5u) << s;
}

}  // namespace
