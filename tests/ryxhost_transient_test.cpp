// The transient's integration and step control: the order of each method against analytic
// answers, breakpoints landed on, short pulses kept, steps rejected at a sharp edge, the
// op-amp's slew under chosen steps, and the fixed-step mode's output byte for byte.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "analyses/simulation.h"
#include "analyses/transient.h"
#include "library/facts.h"
#include "library/session.h"
#include "netlist/netlist.h"
#include "support/plain_simulation.h"
#include "support/program_run.h"
#include "util/files.h"
#include "test_circuits.h"
#include "util/text_codec.h"

using namespace ryxhost;

namespace {

using testkit::plain;

struct Outcome {
    double error = 0;  // largest |v - exact| over the reported points
    Transient::Stats stats;
    std::vector<double> accepted;  // times of the accepted points
    std::vector<double> reported;  // the node at the reported points
};

// The netlist's .tran run to its end, node `node` against `exact` at every reported point.
Outcome run(const std::string& netlist, const std::string& node, const std::function<double(double)>& exact) {
    Outcome r;
    auto sim = plain(netlist);
    if (!sim) return r;
    Transient& tr = sim->transient();
    tr.on_accept([&](double t, const std::vector<double>&) { r.accepted.push_back(t); });
    const int n = sim->node(node);
    tr.start();
    while (!tr.done()) {
        tr.step();
        r.reported.push_back(tr.voltage(n));
        r.error = std::max(r.error, std::fabs(tr.voltage(n) - exact(tr.time())));
    }
    r.stats = tr.stats();
    return r;
}

// 1 V on 1 uF discharged through 1 kohm: e^(-t / 1 ms).
const char kRc[] = "R1 a 0 1k\nC1 a 0 1u\n.ic V(a)=1\n";
double rc(double t) { return std::exp(-t / 1e-3); }

// 1 V on 1 uF discharged through 3.162 ohm and 1 mH in series: 5.03 kHz, Q = 10.
const char kRlc[] = "R1 a b 3.162\nL1 b 0 1m\nC1 a 0 1u\n.ic V(a)=1\n";
double rlc(double t) {
    const double a = 3.162 / 2e-3, w0 = 1 / std::sqrt(1e-9), wd = std::sqrt(w0 * w0 - a * a);
    return std::exp(-a * t) * (std::cos(wd * t) + a / wd * std::sin(wd * t));
}

struct Method {
    const char* name;
    int order;
};
constexpr Method kMethods[] = {{"euler", 1}, {"trap", 2}, {"gear", 2}};

struct Analytic {
    const char* name;
    const char* text;
    double (*exact)(double);
    double stop, step;  // the coarser of the two fixed steps
};
const Analytic kCircuits[] = {{"RC", kRc, rc, 5e-3, 5e-5}, {"RLC", kRlc, rlc, 2e-4, 2e-6}};

std::string tran(double step, double stop, const std::string& rest = "") {
    char line[96];
    std::snprintf(line, sizeof line, ".tran %.17g %.17g%s UIC\n", step, stop, rest.c_str());
    return line;
}

// Fixed steps: halving the step divides the error by 2 for backward Euler and by 4 for the
// trapezoidal rule and Gear-2.
TEST(TransientOrder, FixedStepsHalvedCutTheErrorByTheMethodsOrder) {
    for (const Analytic& c : kCircuits)
        for (const Method& m : kMethods) {
            const std::string options = std::string(".options fixedstep method=") + m.name + "\n";
            const double coarse = run(c.text + tran(c.step, c.stop) + options, "a", c.exact).error;
            const double fine = run(c.text + tran(c.step / 2, c.stop) + options, "a", c.exact).error;
            const double order = std::log2(coarse / fine);
            std::printf("[figures] %s %s, fixed steps: error %.3g, half step %.3g, order %.2f\n", c.name, m.name, coarse, fine, order);
            EXPECT_NEAR(order, m.order, 0.2) << c.name << " " << m.name;
        }
}

// Chosen steps (vntol, whose charge is a floor of each step's error, well below the rates'
// part): tolerances a hundred times tighter cut the error about a hundredfold with the
// steps a hundred times more for backward Euler and ten times more for the second-order
// methods, so the error falls as the mean step to the method's order.
TEST(TransientOrder, TighterTolerancesCutTheErrorAsTheStepToTheOrder) {
    for (const Analytic& c : kCircuits)
        for (const Method& m : kMethods) {
            auto at = [&](const char* tolerances) {
                return run(c.text + tran(c.stop / 20, c.stop, " 0 " + std::to_string(c.stop / 20)) + ".options printall method=" +
                               m.name + " " + tolerances + "\n",
                           "a", c.exact);
            };
            const Outcome loose = at("reltol=1e-3 abstol=1e-12 chgtol=1e-14 vntol=1e-9");
            const Outcome tight = at("reltol=1e-5 abstol=1e-14 chgtol=1e-16 vntol=1e-11");
            const double steps = static_cast<double>(tight.stats.pieces) / static_cast<double>(loose.stats.pieces);
            const double order = std::log(loose.error / tight.error) / std::log(steps);
            std::printf("[figures] %s %s, chosen steps: error %.3g in %ld steps, at tolerances/100 %.3g in %ld steps, order %.2f\n",
                        c.name, m.name, loose.error, loose.stats.pieces - 1, tight.error, tight.stats.pieces - 1, order);
            EXPECT_GT(loose.error / tight.error, 20) << c.name << " " << m.name;
            EXPECT_NEAR(order, m.order, 0.35) << c.name << " " << m.name;
        }
}

// At its default tolerances the trapezoidal rule stays within 0.1 % of the RC's answer and
// within 1 % of the RLC's, printed at 12 points per period.
TEST(TransientAccuracy, DefaultTolerancesAgainstTheAnalyticAnswers) {
    const Outcome a = run(std::string(kRc) + tran(1e-4, 5e-3), "a", rc);
    const double period = 2 * 3.14159265358979323846 / std::sqrt(1 / 1e-9 - std::pow(3.162 / 2e-3, 2));
    const Outcome b = run(std::string(kRlc) + tran(period / 12, 10 * period), "a", rlc);
    std::printf("[figures] default tolerances: RC error %.2e V in %ld steps, RLC error %.2e V in %ld steps\n", a.error,
                a.stats.pieces - 1, b.error, b.stats.pieces - 1);
    EXPECT_LT(a.error, 1e-3);
    EXPECT_LT(b.error, 0.01 * 2);  // its swing is 2 V
}

// Corners of waveforms, and tstart, are accepted points exactly.
TEST(TransientBreakpoints, AreLandedOnExactly) {
    struct Case {
        const char* netlist;
        double corner;
    };
    const Case cases[] = {
        {"V1 in 0 PWL(0 0 1.2345678m 1 5m 1)\nR1 in a 1k\nC1 a 0 1u\n.tran 1m 5m\n", 1.2345678e-3},
        {"V1 in 0 PULSE(0 1 0.7777m 3.3u 1u 1m 3m)\nR1 in a 1k\nC1 a 0 1u\n.tran 1m 5m\n", 0.7777e-3 + 3.3e-6},
        {"V1 in 0 SIN(0 1 1k 0.3141m)\nR1 in a 1k\nC1 a 0 1u\n.tran 1m 5m\n", 0.3141e-3},
        {"V1 in 0 1\nR1 in a 1k\nC1 a 0 1u\n.tran 1m 5m 2.2222m\n", 2.2222e-3},
    };
    for (const Case& c : cases) {
        const Outcome r = run(c.netlist, "a", [](double) { return 0.0; });
        EXPECT_NE(std::find(r.accepted.begin(), r.accepted.end(), c.corner), r.accepted.end()) << c.netlist;
        EXPECT_EQ(r.accepted.back(), 5e-3) << c.netlist;
    }
}

// A current pulse of 1 A for 1 us (and 1 ns rise and fall) into 1 uF, far shorter than tmax
// (1 ms), charges it by 1.001 V.
TEST(TransientBreakpoints, APulseShorterThanTmaxIsKept) {
    const Outcome r = run("I1 0 a PULSE(0 1 2.5m 1n 1n 1u)\nC1 a 0 1u\nR1 a 0 1meg\n.tran 1m 5m\n", "a",
                      [](double t) { return t < 2.6e-3 ? 0.0 : 1.001 * std::exp(-(t - 2.5e-3) / 1.0); });
    EXPECT_LT(r.error, 1e-3);
}

// Where a diode turns on (no corner of any waveform) the charge's rate turns sharply: the steps
// that grew on the stretch before are rejected there and taken again shorter, and the answer
// stays within 0.1 % of its swing of a fixed trapezoidal run at a hundredth of the step.
TEST(TransientStepControl, RejectsStepsAtASharpEdge) {
    const std::string circuit = "V1 in 0 PWL(0 0 2m 5)\nR1 in a 100\nD1 a b DX\nC1 b 0 1u\nR2 b 0 1k\n.model DX D(IS=1e-14)\n";
    const Outcome fine = run(circuit + ".tran 0.1u 2m\n.options method=trap fixedstep\n", "b", [](double) { return 0.0; });
    const Outcome r = run(circuit + ".tran 10u 2m\n", "b", [&](double t) {
        const size_t k = static_cast<size_t>(std::lround(t / 0.1e-6)) - 1;  // its reports start at one step
        return fine.reported.at(k);
    });
    const double swing = *std::max_element(fine.reported.begin(), fine.reported.end());
    std::printf("[figures] diode edge: %ld accepted, %ld rejected, steps %.3g to %.3g s; %.3f %% of the swing from the fine run\n",
                r.stats.pieces - 1, r.stats.rejected, r.stats.smallest, r.stats.largest, 100 * r.error / swing);
    EXPECT_GT(r.stats.rejected, 0);
    EXPECT_NEAR(r.stats.largest, 10e-6, 1e-15);  // tmax
    EXPECT_LT(r.error, 1e-3 * swing);
}

Session& session() {
    static Session s(Session::Options{});
    return s;
}

// The follower's swing from -5 V to +5 V under chosen steps: with its source clamped, the output
// charges into the pole capacitor at 2 pi Fc (Vsat - v), each step's slew limit applied over the
// step actually taken. The time from -1 V to +1 V is tau ln((Vsat + 1) / (Vsat - 1)).
TEST(TransientOpAmp, SlewUnderChosenStepsFollowsTheAnalyticRamp) {
    auto sim = testkit::library_sim(
        session(), "* follower\nVin in 0 PULSE(-5 5 1m 1u)\nXU1 in out vp vn out LM741\nVp vp 0 15\nVn vn 0 -15\n.tran 50u 40m\n");
    ASSERT_TRUE(sim);
    std::vector<std::pair<double, double>> points;
    const int out = sim->node("out");
    Transient& tr = sim->transient();
    tr.on_accept([&](double t, const std::vector<double>& x) { points.push_back({t, x[static_cast<size_t>(out)]}); });
    tr.start();
    while (!tr.done()) tr.step();
    auto crossing = [&](double level) {
        for (size_t k = 1; k < points.size(); ++k)
            if (points[k - 1].second < level && points[k].second >= level)
                return points[k - 1].first + (points[k].first - points[k - 1].first) * (level - points[k - 1].second) /
                                                 (points[k].second - points[k - 1].second);
        return std::nan("");
    };
    OpAmpBank bank(session(), {OpAmpPlacement{session().model_number("LM741"), kSignalAndSupplyPins}});
    const ModelFigures m = model_figures(bank.zone(0));
    const double tau = m.vsat / m.swing_rate;
    const double expected = tau * std::log((m.vsat + 1) / (m.vsat - 1)), measured = crossing(1) - crossing(-1);
    const Transient::Stats st = tr.stats();
    std::printf("[figures] follower under chosen steps: -1 V to +1 V in %.4g s, analytic %.4g s; %ld steps of %.3g to %.3g s\n",
                measured, expected, st.pieces - 1, st.smallest, st.largest);
    EXPECT_NEAR(measured / expected, 1, 0.01);
    EXPECT_LT(st.smallest * 100, st.largest);  // the steps did vary
    EXPECT_EQ(st.unconverged, 0);
}

// Fixed trapezoidal steps of a follower through a 10 V step: its pole capacitor goes from
// backward Euler (source at the clamp) to Gear-2 (linear) and back while the step stays the
// same, and the matrix kept for an unchanged step must not outlive that change.
TEST(TransientFixedStep, APoleChangingItsRuleGetsAFreshMatrix) {
    auto sim = testkit::library_sim(session(), "* follower\nVin in 0 PULSE(-5 5 1m 1u)\nXU1 in out vp vn out LM741\n"
                                                "Vp vp 0 15\nVn vn 0 -15\n.options method=trap fixedstep\n.tran 20u 40m\n");
    ASSERT_TRUE(sim);
    const int out = sim->node("out");
    Transient& tr = sim->transient();
    double highest = -1e9;
    tr.start();
    while (!tr.done()) {
        tr.step();
        highest = std::max(highest, tr.voltage(out));
    }
    EXPECT_NEAR(highest, 5, 0.01);
    EXPECT_NEAR(tr.voltage(out), 5, 0.01);
}

// A chain of inverters driven into their swing limit turns each instant at which a stage leaves
// its limit into a level that the stages after it carry. Its last output under chosen steps,
// also at SPICE's loose trtol of 7, against fixed Gear-2 steps a hundred times shorter than the
// print step: second-order steps on a pole whose source is close to its limit would stray by
// tens of per cent of the swing here.
TEST(TransientOpAmp, AChainInItsSwingLimitHoldsItsLevelsUnderChosenSteps) {
    auto last_output = [](const std::string& analysis, const std::string& options) {
        auto sim = testkit::library_sim(session(), circuits::chain_netlist(6, "LM741", "DC 0 SIN(0 1 1k)", analysis + "\n" + options));
        std::vector<std::pair<double, double>> points;
        if (!sim) return points;
        const int out = sim->node("o6");
        Transient& tr = sim->transient();
        tr.start();
        while (!tr.done()) {
            tr.step();
            points.push_back({tr.time(), tr.voltage(out)});
        }
        return points;
    };
    const auto reference = last_output(".tran 0.2u 2m", ".options method=gear fixedstep");
    ASSERT_FALSE(reference.empty());
    double low = 1e9, high = -1e9;
    for (const auto& p : reference) low = std::min(low, p.second), high = std::max(high, p.second);
    for (const char* options : {"", ".options trtol=7"}) {
        SCOPED_TRACE(options);
        const auto chosen = last_output(".tran 20u 2m", options);
        ASSERT_FALSE(chosen.empty());
        double worst = 0;
        for (const auto& [t, v] : chosen) {
            const auto k = static_cast<size_t>(std::lround(t / 0.2e-6));
            ASSERT_LT(k, reference.size() + 1);
            worst = std::max(worst, std::fabs(v - reference[k - 1].second));
        }
        std::printf("[figures] chain of 6 in its swing limit (%s): %.3g %% of the swing from the reference\n", *options ? options : "defaults",
                    100 * worst / (high - low));
        EXPECT_LT(worst, 0.01 * (high - low));
    }
}

// FNV-1a of a file's bytes.
uint64_t checksum(const std::string& text) {
    uint64_t h = 14695981039346656037ull;
    for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
    return h;
}

// In fixed backward-Euler steps (--step) each example's CSV is what it was before the steps
// were chosen by their error, byte for byte (the checksums of the tree just before them).
TEST(TransientFixedStep, ExamplesGiveTheirFormerCsvByteForByte) {
    struct Case {
        const char* example;
        const wchar_t* step;
        uint64_t sum;
        size_t bytes;
    };
    const Case cases[] = {
        {"follower", L"50u", 0x223a56e68524203eull, 57231},
        {"comparator", L"0.2m", 0x0bdfc42a8251c829ull, 208728},
        {"astable", L"1m", 0xab0d6d60fa7cb84aull, 378299},
    };
    wchar_t tmp[MAX_PATH];
    GetTempPathW(MAX_PATH, tmp);
    const std::string folder = utf8(tmp) + "ryxhost-fixed-step";
    for (const Case& c : cases) {
        const std::string cir = std::string(RYXHOST_EXAMPLES) + "/" + c.example + ".cir";
        const testkit::ProgramRun p =
            testkit::run_ryxhost(L"sim \"" + widen(cir) + L"\" --step " + c.step + L" --out \"" + widen(folder) + L"\"");
        ASSERT_EQ(p.exit_code, 0u) << p.out;
        const auto csv = read_file(folder + "/" + c.example + ".tran.csv");
        ASSERT_TRUE(csv.has_value()) << c.example;
        EXPECT_EQ(csv->size(), c.bytes) << c.example;
        EXPECT_EQ(checksum(*csv), c.sum) << c.example;
    }
}

}  // namespace
