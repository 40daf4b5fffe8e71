// The demo host gives the right answer or a clear failure: operating points that every method
// fails to reach are reported and leave no false rows; a sweep follows each stable branch of a
// circuit with two states; the op-amp's convergence test holds for every model of the database.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "analyses/analyses.h"
#include "analyses/simulation.h"
#include "library/facts.h"
#include "library/session.h"
#include "netlist/netlist.h"
#include "output/min_max_thinning.h"
#include "output/plot_script.h"
#include "output/summary.h"
#include "support/plain_simulation.h"
#include "support/program_run.h"
#include "util/files.h"
#include "util/numbers.h"
#include "util/text_codec.h"

using namespace ryxhost;

namespace {

Session& session() {
    static Session s(Session::Options{});
    return s;
}

// An op-amp's line, its pins named by role: the one place that knows the X line's pin order.
std::string opamp(const std::string& name, const std::string& in_plus, const std::string& in_minus,
                  const std::string& out, const std::string& model, const std::string& vp = "vp",
                  const std::string& vn = "vn") {
    return name + " " + in_plus + " " + in_minus + " " + vp + " " + vn + " " + out + " " + model + "\n";
}
const std::string kRails = "Vp vp 0 15\nVn vn 0 -15\n";

std::unique_ptr<Simulation> library_sim(const std::string& netlist) { return testkit::library_sim(session(), netlist); }

struct SweepRow {
    double value, out;
    OpMethod method;
};

std::vector<SweepRow> sweep(Simulation& sim, const AnalysisDirective& d, const std::string& node) {
    std::vector<SweepRow> rows;
    const int n = sim.node(node);
    dc_sweep(sim, d, [&](double v, double, const std::vector<double>& x, OpMethod m) {
        rows.push_back({v, x[static_cast<size_t>(n)], m});
    });
    return rows;
}

std::string temp_folder() {
    wchar_t tmp[MAX_PATH];
    GetTempPathW(MAX_PATH, tmp);
    return utf8(tmp);
}

struct ProgramResult {
    std::string out;
    uint32_t code;
};

// The netlist written to a file of its own and simulated by ryxhost.exe into `folder`.
ProgramResult simulate(const std::string& name, const std::string& netlist, const std::string& folder) {
    const std::string file = temp_folder() + name + ".cir";
    EXPECT_TRUE(write_file(file, netlist));
    const testkit::ProgramRun r = testkit::run_ryxhost(L"sim \"" + widen(file) + L"\" --out \"" + widen(folder) + L"\"");
    DeleteFileW(widen(file).c_str());
    return {r.out, r.exit_code};
}

// An inverting Schmitt trigger, TL071 at +/-15 V, 10k from in+ to ground and 100k from the
// output: swept up, the output stays high up to +1.226 V and then falls to the low clamp; swept
// down it stays low down to -1.226 V (the thresholds ngspice gives, outputs +/-13.49 V). A sweep
// that restarted its fallbacks from rest would land on the unstable balance in between.
TEST(SweepBranches, SchmittTriggerFollowsEachStableBranchToItsThreshold) {
    auto sim = library_sim("* Schmitt trigger\nVin in 0 0\nR1 plus 0 10k\nR2 out plus 100k\n" +
                           opamp("XU1", "plus", "in", "out", "TL071") + kRails +
                           ".dc Vin -2 2 0.01\n.dc Vin 2 -2 -0.01\n.end\n");
    ASSERT_TRUE(sim);
    constexpr double kThreshold = 1.2263, kHigh = 13.4908;
    for (const AnalysisDirective& d : sim->netlist().analyses) {
        const std::vector<SweepRow> rows = sweep(*sim, d, "out");
        const double dir = d.sweeps[0].step > 0 ? 1 : -1;  // up: starts high
        // From rest, plain Newton jumps from one clamp to the other (a damped step there would
        // never lower the merit), and each point after starts from the one before.
        for (const SweepRow& r : rows) EXPECT_EQ(r.method, OpMethod::kNewton) << "sweep " << dir << " at " << r.value;
        size_t flips = 0;
        for (size_t k = 0; k < rows.size(); ++k) {
            ASSERT_TRUE(reached(rows[k].method)) << rows[k].value;
            const bool beyond = dir * rows[k].value > kThreshold;
            EXPECT_NEAR(rows[k].out, (beyond ? -dir : dir) * kHigh, 1e-3) << "sweep " << dir << " at " << rows[k].value;
            if (k > 0 && (rows[k].out > 0) != (rows[k - 1].out > 0)) ++flips;
        }
        EXPECT_EQ(flips, 1u) << "sweep " << dir;
    }
}

// A follower of every model of the shipped database, IDEAL's gain of 10^9 included, converges
// by plain Newton to its input.
TEST(OpAmpConvergence, EveryModelsFollowerConvergesByNewton) {
    const std::vector<std::wstring> models = session().model_names();
    ASSERT_GT(models.size(), 3u);
    for (const std::wstring& w : models) {
        const std::string model = utf8(w);
        auto sim = library_sim("* follower\nVin in 0 0.1\n" + opamp("XU1", "in", "out", "out", model) + kRails +
                               "Rl out 0 10k\n.op\n");
        ASSERT_TRUE(sim) << model;
        const OperatingPoint op = operating_point(*sim);
        EXPECT_EQ(op.method, OpMethod::kNewton) << model;
        EXPECT_NEAR(op.x[static_cast<size_t>(sim->node("out"))], 0.1, 2e-3) << model;
    }
}

// A circuit that no method reaches (one Newton iteration each: .options itl1=1 itl4=1): every
// analysis fails at its own line with what was tried and what did not settle, writes no false
// row, the summary file tells, and the exit code is that of a failed analysis.
TEST(Failures, NoMethodReachesThePointAndEveryAnalysisSaysSo) {
    const std::string folder = temp_folder() + "ryxhost-trust-fail";
    const ProgramResult r = simulate("trust-fail",
                           "* two diodes\n"
                           "V1 a 0 10 AC 1\nR1 a b 1k\nD1 b 0 dx\nD2 b c dx\nR2 c 0 100\n.model dx D(IS=1e-14)\n"
                           ".options itl1=1 itl4=1\n"
                           ".op\n"                  // line 9
                           ".dc V1 9 10 0.5\n"      // line 10
                           ".ac dec 2 10 1k\n"      // line 11
                           ".tran 1m 3m\n",         // line 12
                           folder);
    EXPECT_EQ(r.code, 4u) << r.out;
    const std::string how = "(Newton, gmin stepping, source stepping to ";
    for (const char* where : {"trust-fail.cir:9: .op: no operating point found ", "trust-fail.cir:11: .ac: no operating point found ",
                              "trust-fail.cir:12: .tran: no operating point at t = 0 found "})
        EXPECT_NE(r.out.find(std::string(where) + how), std::string::npos) << where << "\n" << r.out;
    EXPECT_NE(r.out.find("pseudo-transient): the diodes D1, D2 did not settle"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("trust-fail.cir:10: .dc: 3 of 3 points not reached"), std::string::npos) << r.out;

    // No false rows: the table of .op and the rows of .ac and .tran are empty; .dc keeps its rows
    // with empty fields.
    for (const char* name : {"op", "ac", "tran"}) {
        const auto csv = read_file(folder + "/trust-fail." + name + ".csv");
        ASSERT_TRUE(csv.has_value()) << name;
        EXPECT_EQ(std::count(csv->begin(), csv->end(), '\n'), 1) << name << ": " << *csv;
    }
    const auto dc = read_file(folder + "/trust-fail.dc.csv");
    ASSERT_TRUE(dc.has_value());
    EXPECT_NE(dc->find("\n9.5,,,\n"), std::string::npos) << *dc;
    const auto summary = read_file(folder + "/trust-fail.summary.txt");
    ASSERT_TRUE(summary.has_value());
    EXPECT_NE(summary->find("4 analyses, 4 failed"), std::string::npos) << *summary;
    EXPECT_NE(summary->find("Exit code: 4"), std::string::npos) << *summary;
}

// A point that plain Newton cannot reach from rest is reached by a fallback, which the report
// names; the run ends well.
TEST(Failures, AFallbackThatReachesThePointIsNamed) {
    const std::string folder = temp_folder() + "ryxhost-trust-fallback";
    const ProgramResult r = simulate("trust-fallback",
                           "* two diodes\nV1 a 0 10\nR1 a b 1k\nD1 b 0 dx\nD2 b c dx\nR2 c 0 100\n.model dx D(IS=1e-14 TNOM=25)\n"
                           ".options itl1=1\n.op\n",
                           folder);
    EXPECT_EQ(r.code, 0u) << r.out;
    EXPECT_NE(r.out.find("Operating point (pseudo-transient)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("V(b)                  706.137 mV"), std::string::npos) << r.out;
}

// A netlist without op-amps, laid out without the library.
std::unique_ptr<Simulation> plain_sim(const std::string& netlist) {
    const ParseResult parsed = parse_netlist(netlist);
    for (const ParseError& e : parsed.errors) ADD_FAILURE() << "line " << e.line << ": " << e.message;
    std::vector<ParseError> errors;
    auto sim = Simulation::build_plain(parsed.netlist, errors);
    for (const ParseError& e : errors) ADD_FAILURE() << e.message;
    return sim;
}

// A diode driven hard from rest: its junction's steps are limited on the exponential from the
// voltage it was linearized at, so that plain Newton gets there in a few tens of iterations, at
// the voltage that Shockley's law gives for the current (10 V - v) / R.
TEST(DeviceNewton, DiodeDrivenHardConvergesByLimitedSteps) {
    struct Case {
        const char* volts;
        const char* ohms;
    };
    const Case cases[] = {{"10", "10"}, {"100", "1"}, {"5", "1k"}, {"-3", "1k"}};
    for (const Case& c : cases) {
        auto sim = plain_sim(std::string("* diode\nV1 a 0 ") + c.volts + "\nR1 a b " + c.ohms +
                             "\nD1 b 0 dx\n.model dx D(IS=1e-14)\n.temp 27\n.op\n");
        ASSERT_TRUE(sim);
        const OperatingPoint op = operating_point(*sim);
        EXPECT_EQ(op.method, OpMethod::kNewton) << c.volts << " V, " << c.ohms;
        EXPECT_LT(sim->newton().iterations(), 60) << c.volts << " V, " << c.ohms;
        const double v = op.x[static_cast<size_t>(sim->node("b"))];
        const double i = (*parse_number(c.volts) - v) / *parse_number(c.ohms);
        const double vt = 8.617333262e-5 * 300.15;
        if (i > 0) {
            EXPECT_NEAR(v, vt * std::log(i / 1e-14 + 1), 1e-4) << c.volts << " V, " << c.ohms;
        }
    }
}

// An error on a statement continued over '+' lines is reported at the statement's first line.
TEST(NetlistLines, AnErrorOnAContinuedStatementNamesItsFirstLine) {
    struct Case {
        const char* text;
        int line;
    };
    const Case cases[] = {
        {"* t\nV1 a 0 1\nR1 a 0\n+ 10x\n.op\n", 3},
        {"* t\nV1 a 0 1\nR1 a\n+ 0\n+ 1k 2k\n.op\n", 3},
        {"* t\nV1 a 0 1\nR1 a 0 1k\n.dc V1 0 1\n+ 0.1 V9 0 1 1\n.op\n", 4},
    };
    for (const Case& c : cases) {
        const ParseResult r = parse_netlist(c.text);
        ASSERT_EQ(r.errors.size(), 1u) << c.text;
        EXPECT_EQ(r.errors[0].line, c.line) << c.text << r.errors[0].message;
    }
}

// A peak in the last interval of a thinned table, just before its last row, survives the
// thinning, as does one in every other interval.
TEST(Thinning, APeakInTheLastIntervalSurvives) {
    struct Case {
        size_t rows, most, peak_at;
    };
    const Case cases[] = {{10000, 400, 9995}, {10000, 400, 9998}, {4001, 4000, 3999}, {777, 8, 770}, {10000, 400, 1}};
    for (const Case& c : cases) {
        MinMaxThinning thin(c.most, 1);
        for (size_t k = 0; k < c.rows; ++k) thin.add(static_cast<double>(k), {k == c.peak_at ? 5.0 : 0.0});
        const std::vector<TableRow> kept = thin.rows();
        EXPECT_TRUE(std::any_of(kept.begin(), kept.end(), [](const TableRow& r) { return r.values[0] == 5.0; }))
            << c.rows << " rows, peak at " << c.peak_at;
        EXPECT_EQ(kept.back().first, static_cast<double>(c.rows - 1));
    }
}

// The open-loop gain near the clamp, from its slope at the operating point: with the source
// 10 mV or 1 uV below the clamp the whole gain A0 (a slope taken across the clamp gave 99.91 dB
// for 105.96 dB); 10 mV or 1 uV beyond it (the equation's value past the clamp), none.
TEST(OpAmpSlopes, OpenLoopGainNearTheClampOnBothSides) {
    const std::string model = "LM741";
    auto netlist = [&](double vd) {
        return "* open loop\nVd p 0 DC " + format_number(vd, 17) + " AC 1\n" + opamp("XU1", "p", "0", "out", model) + kRails + "Rl out 0 1meg\n" +
               ".op\n";
    };
    // The source's value at an input in its linear stretch (the offset-null term, -15 V with the
    // pins open, and the offset put it there), from which the inputs of the cases follow.
    ModelFigures f{};
    {
        auto sim = library_sim(netlist(0));
        ASSERT_TRUE(sim);
        f = model_figures(sim->bank().zone(0));
    }
    const double vd0 = (f.null_reference - f.offset) / f.gain;
    auto base = library_sim(netlist(vd0));
    ASSERT_TRUE(base);
    const OperatingPoint op0 = operating_point(*base);
    ASSERT_LT(std::fabs(op0.opamps[0].er), 1);
    struct Case {
        double from_clamp;  // V, of the source's unclamped value; above 0: beyond the clamp
        bool gain;
    };
    const Case cases[] = {{-10e-3, true}, {-1e-6, true}, {1e-6, false}, {10e-3, false}};
    for (double sign : {1.0, -1.0})
        for (const Case& c : cases) {
            const double target = sign * (f.vsat + c.from_clamp);
            auto sim = library_sim(netlist(vd0 + (target - op0.opamps[0].er) / f.gain));
            ASSERT_TRUE(sim);
            const int out = sim->node("out");
            std::complex<double> v;
            const OperatingPoint op = ac_sweep(*sim, {0.01}, [&](double, const std::vector<std::complex<double>>& x) {
                v = x[static_cast<size_t>(out)];
            });
            ASSERT_TRUE(reached(op.method));
            const std::string where = std::to_string(sign * c.from_clamp) + " V from the clamp";
            EXPECT_NEAR(op.opamps[0].er, c.gain ? target : sign * f.vsat, 5e-7) << where;
            if (c.gain) {
                EXPECT_NEAR(20 * std::log10(std::abs(v)), 20 * std::log10(f.gain), 0.01) << where;
            } else {
                EXPECT_LT(std::abs(v), 1e-3) << where;
            }
        }
}

// The current into each input pin of a follower is the input's own (bias and offset currents,
// 1 V over the 100 Mohm to the reference), not the load current that leaves the output on the same
// node.
TEST(OpAmpPins, AFollowersInputCurrentsAreTheInputs) {
    for (const char* model : {"LM741", "TL071"}) {
        auto sim = library_sim("* follower\nVin in 0 1\n" + opamp("XU1", "in", "out", "out", model) + kRails +
                               "Rl out 0 10k\n.op\n");
        ASSERT_TRUE(sim);
        const OperatingPoint op = operating_point(*sim);
        const ModelFigures f = model_figures(sim->bank().zone(0));
        const OpAmpState& s = op.opamps[0];
        const double expected = f.bias + 1 / 1e8;  // into each input, before the offset current
        EXPECT_NEAR(s.iin_minus, expected, std::fabs(f.offset_current) + 1e-9) << model;
        EXPECT_NEAR(s.iin_plus, expected, std::fabs(f.offset_current) + 1e-9) << model;
        EXPECT_NEAR(s.iout, 1e-4, 1e-6) << model;
    }
}

// The figures the demo host gives of each model of the shipped database (info's "As a circuit",
// the columns of models) are those its .ac simulates open loop: the pole and the 0 dB frequency
// of the group as the library writes it (for IDEAL 90.9 Hz and 90.9 GHz, not GBW / A0 = 1 kHz).
TEST(ModelFigures, EveryModelsPoleAndUnityGainAsSimulated) {
    const std::vector<std::wstring> models = session().model_names();
    for (const std::wstring& w : models) {
        const std::string model = utf8(w);
        auto sim = library_sim("* open loop\nVin in 0 AC 1\n" + opamp("XA", "in", "m", "out", model) +
                               "La out m 1t\nCa m 0 1k\n" + kRails + ".op\n");
        ASSERT_TRUE(sim) << model;
        const ModelFigures f = group_figures(sim->bank().zone(0), &sim->bank().tabrcompo[0]);
        std::vector<double> freqs;
        for (double e = std::log10(f.corner / 30); e <= std::log10(f.gbw * 10); e += 0.02) freqs.push_back(std::pow(10.0, e));
        const int out = sim->node("out");
        std::vector<double> db, deg;
        const OperatingPoint op = ac_sweep(*sim, freqs, [&](double, const std::vector<std::complex<double>>& x) {
            db.push_back(20 * std::log10(std::abs(x[static_cast<size_t>(out)])));
            deg.push_back(std::arg(x[static_cast<size_t>(out)]) * 180 / 3.14159265358979);
        });
        ASSERT_TRUE(reached(op.method)) << model;
        const BodeMarks b = bode_marks(freqs, db, deg);
        EXPECT_NEAR(b.low_db, 20 * std::log10(f.gain), 0.01) << model;
        EXPECT_NEAR(b.f_3db / f.corner, 1, 0.01) << model;
        EXPECT_NEAR(b.f_0db / f.gbw, 1, 0.01) << model;
    }
}

// Netlists that are legal but surely not meant: each warning is given once, with the element and
// its line, and counted in the summary file; an .ac without any AC value is an error at its line.
TEST(Warnings, UnintendedNetlistsAreWarnedOnceWithTheirLine) {
    struct Case {
        const char* name;
        std::string netlist;
        const char* says;      // in the terminal's text, after "<name>.cir:"
        const char* counted;   // in the summary file
        uint32_t code;
    };
    const Case cases[] = {
        // The old pin order (out before the supplies): the output lands on V-, which Vn holds.
        {"warn-pins", "* pins\nVin in 0 1\nXU1 in out out vp vn TL071\n" + kRails + ".op\n.dc Vin 0 1 0.5\n",
         "3: XU1: its output is node 'vn', which the voltage source Vn (line 5) holds", "output on a source: 1", 0},
        {"warn-asym", "* single supply\nVin in 0 1\n" + opamp("XU1", "in", "out", "out", "MCP6002", "vp", "0") +
                          "Vp vp 0 5\nRl out 0 10k\n.op\n",
         "3: XU1: supplies 5 V and 0 V are not symmetric about ground; the model clamps its output at +/-2.475 V",
         "supplies not symmetric: 1", 0},
        {"warn-ideal", "* comparator\nVin in 0 1m\n" + opamp("XU1", "in", "0", "out", "IDEAL") + kRails +
                           "Rl out 0 10k\n.op\n.dc Vin -1m 1m 1m\n",
         "3: XU1 (IDEAL) has no output clamp, and the result reaches 1000 kV", "no clamp: 1", 0},
        {"warn-noac", "* no ac\nVin in 0 1\nR1 in out 1k\nC1 out 0 1u\n.ac dec 2 10 100\n",
         "5: .ac: no source has an AC value", "1 analyses, 1 failed", 4},
    };
    const std::string folder = temp_folder() + "ryxhost-trust-warn";
    for (const Case& c : cases) {
        const ProgramResult r = simulate(c.name, c.netlist, folder);
        EXPECT_EQ(r.code, c.code) << c.name << "\n" << r.out;
        const std::string says = std::string(c.name) + ".cir:" + c.says;
        EXPECT_NE(r.out.find(says), std::string::npos) << says << "\n" << r.out;
        EXPECT_EQ(r.out.find(says, r.out.find(says) + 1), std::string::npos) << "twice: " << says;
        const auto summary = read_file(folder + "/" + c.name + ".summary.txt");
        ASSERT_TRUE(summary.has_value()) << c.name;
        EXPECT_NE(summary->find(c.counted), std::string::npos) << c.counted << "\n" << *summary;
    }
}

// A flat curve has no 0 dB mark; a band-pass gets its peak, its -3 dB points, centre and bandwidth
// (an LC band-pass of 1 kHz and Q = 6.3: 100 ohm, 10 mH, 2.533 uF into 10 kohm).
TEST(BodeMarks, FlatCurveHasNoFalseCrossingAndABandPassItsBand) {
    auto flat = plain_sim("* flat\nV1 in 0 AC 1\nR1 in out 1\nR2 out 0 1meg\n.ac dec 10 10 100k\n");
    auto band = plain_sim("* band\nV1 in 0 AC 1\nL1 in m 10m\nC1 m out 2.533u\nR1 out 0 10\n.ac dec 200 100 10k\n");
    ASSERT_TRUE(flat && band);
    for (Simulation* sim : {flat.get(), band.get()}) {
        const std::vector<double> f = ac_frequencies(sim->netlist().analyses[0]);
        const int out = sim->node("out");
        std::vector<double> db, deg;
        ac_sweep(*sim, f, [&](double, const std::vector<std::complex<double>>& x) {
            db.push_back(20 * std::log10(std::abs(x[static_cast<size_t>(out)])));
            deg.push_back(std::arg(x[static_cast<size_t>(out)]) * 180 / 3.14159265358979);
        });
        const BodeMarks b = bode_marks(f, db, deg);
        if (sim == flat.get()) {
            EXPECT_EQ(b.f_0db, 0);
            EXPECT_EQ(b.f_3db, 0);
            EXPECT_FALSE(b.band);
            continue;
        }
        // Series RLC into R: f0 = 1 / (2 pi sqrt(LC)), bandwidth R / (2 pi L), peak 0 dB.
        const double f0 = 1 / (6.283185307179586 * std::sqrt(10e-3 * 2.533e-6)), bw = 10 / (6.283185307179586 * 10e-3);
        ASSERT_TRUE(b.band);
        EXPECT_NEAR(b.peak_db, 0, 0.01);
        EXPECT_NEAR(b.f_peak / f0, 1, 0.012);
        EXPECT_NEAR(b.centre / f0, 1, 1e-3);
        EXPECT_NEAR(b.bandwidth / bw, 1, 2e-3);
    }
}

// The summary of the rating texts: one line per rating, at most ten op-amps named and the rest
// counted, whatever the number of op-amps that gave it.
TEST(RatingSummary, OneLinePerRatingWithTenOpAmpsNamed) {
    std::vector<std::string> names;
    for (int k = 1; k <= 25; ++k) names.push_back("XU" + std::to_string(k));
    RatingLog log(names);
    for (long point = 0; point < 3; ++point) {
        std::vector<RatingText> texts;
        for (size_t k = 0; k < names.size(); ++k) {
            const std::wstring n = std::to_wstring(k + 1);
            texts.push_back({0.001 * static_cast<double>(point), k, L"AOp Aop" + n + L" was destroyed (P) 1.50e0"});
            if (k < 2) texts.push_back({0.001 * static_cast<double>(point), k, L"AOp Aop" + n + L" was destroyed (I) 3.00e-2"});
        }
        log.add(point, texts);
    }
    const std::vector<std::string> lines = log.rating_lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "  AOp <op-amp> was destroyed (P): 25 op-amps (XU1, XU2, XU3, XU4, XU5, XU6, XU7, XU8, XU9, XU10 "
                        "and 15 more), 75 time points from 0 s to 2 ms");
    EXPECT_EQ(lines[1], "  AOp <op-amp> was destroyed (I): 2 op-amps (XU1, XU2), 6 time points from 0 s to 2 ms");
}

// A transient plot's legend names the most frequent texts, at most twelve, and counts the rest;
// a Hebrew or Arabic text is embedded right to left with the name and the value inside it.
TEST(RatingMarks, LegendBoundedAndRightToLeftTextsInTheirOrder) {
    PlotRequest r{"t", "x.csv", "x.png", {"out"}, {"out"}, 1.0, {}};
    for (int k = 0; k < 40; ++k)
        for (int again = 0; again <= (k == 30 ? 5 : 0); ++again)
            r.marks.push_back({0.02 * k + 0.001 * again, "XU" + std::to_string(k) + ": AOp Aop1 was destroyed (P)\t1.5 W"});
    r.marks.push_back({0.9, "XU1: \xd7\x9e\xd7\x92\xd7\x91\xd7\xa8 Aop1 \xd7\xa0\xd7\x94\xd7\xa8\xd7\xa1 (P)\t1.5 W"});
    const std::string gp = plot_script(r);
    size_t legend = 0;
    for (size_t at = gp.find("at character 2"); at != std::string::npos; at = gp.find("at character 2", at + 1)) ++legend;
    EXPECT_EQ(legend, 13u) << gp;
    EXPECT_NE(gp.find("+ 29 more rating texts"), std::string::npos);
    EXPECT_NE(gp.find("XU30: AOp Aop1"), std::string::npos) << "the most frequent text is named";
    // 41 texts appear; the Hebrew one is among the last, so it is counted, not named. Alone:
    r.marks.erase(r.marks.begin(), r.marks.end() - 1);
    const std::string rtl = plot_script(r);
    EXPECT_NE(rtl.find("XU1: \u202B\xd7\x9e\xd7\x92\xd7\x91\xd7\xa8 Aop1 \xd7\xa0\xd7\x94\xd7\xa8\xd7\xa1 (P) 1.5 W\u202C"),
              std::string::npos)
        << rtl;
    EXPECT_EQ(gp.find("\u202B"), std::string::npos);
}

// --ratings: the summary by default, a line at each appearance with all, only the number with none.
TEST(RatingSummary, TheRatingsOptionChoosesTheLines) {
    const std::string file = temp_folder() + "trust-ratings.cir";
    ASSERT_TRUE(write_file(file, "* overload\nVin in 0 PULSE(0 2 0 1m 1m 10m 20m)\n" + opamp("XU1", "in", "out", "out", "LM741") +
                                     kRails + "Rl out 0 10\n.tran 0.1m 20m\n"));
    const std::string folder = temp_folder() + "ryxhost-trust-ratings";
    struct Case {
        const wchar_t* option;
        uint32_t code;
        const char* has;
        bool lines;  // a "t = ..." line per appearance
    };
    const Case cases[] = {{L"", 0, "AOp <op-amp> was destroyed (I): 1 op-amp (XU1)", false},
                          {L" --ratings all", 0, "AOp <op-amp> was destroyed (I): 1 op-amp (XU1)", true},
                          {L" --ratings none", 0, "ratings exceeded (--ratings summary names them)", false},
                          {L" --ratings some", 2, "--ratings some is not summary, all or none", false}};
    for (const Case& c : cases) {
        const testkit::ProgramRun r =
            testkit::run_ryxhost(L"sim \"" + widen(file) + L"\" --out \"" + widen(folder) + L"\"" + c.option);
        EXPECT_EQ(r.exit_code, c.code) << r.out;
        EXPECT_NE(r.out.find(c.has), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("  XU1: AOp Aop1 was destroyed (I)") != std::string::npos, c.lines) << r.out;
    }
    DeleteFileW(widen(file).c_str());
}

}  // namespace
