// The demo host says where the single-pole model's own limits shape a result: the swing limit
// where it acts and nowhere else, with the time and the linear amplitude it gives against the
// model's own formulas; rating texts that come from the pole capacitor's charging current; the
// offset added after the gain at an operating point; each note once per op-amp.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "analyses/analyses.h"
#include "analyses/model_limits.h"
#include "analyses/simulation.h"
#include "netlist/netlist.h"
#include "library/facts.h"
#include "library/session.h"
#include "output/diagnostics.h"
#include "output/plot_script.h"
#include "support/program_run.h"
#include "util/files.h"
#include "util/numbers.h"
#include "util/text_codec.h"

using namespace ryxhost;

namespace {

constexpr double kTwoPi = 6.283185307179586;

Session& session() {
    static Session s(Session::Options{});
    return s;
}

// An op-amp line; the one place that knows the order of its pins.
std::string opamp(const std::string& name, const std::string& in_plus, const std::string& in_minus, const std::string& out,
                  const std::string& model = "LM741") {
    return name + " " + in_plus + " " + in_minus + " vp vn " + out + " " + model + "\n";
}

const std::string kSupplies = "Vp vp 0 15\nVn vn 0 -15\n";

// A gain -10 inverting amplifier on source `vin`, and a follower.
std::string inverting(const std::string& vin, const std::string& tran) {
    return "* gain -10\nVin in 0 " + vin + "\nR1 in minus 10k\nR2 minus out 100k\n" + opamp("XU1", "0", "minus", "out") +
           "Rload out 0 10k\n" + kSupplies + tran + "\n";
}
std::string follower(const std::string& vin, const std::string& tran) {
    return "* follower\nVin in 0 " + vin + "\n" + opamp("XU1", "in", "out", "out") + "Rload out 0 10k\n" + kSupplies + tran + "\n";
}
// A Wien-bridge oscillator of 1 kHz whose gain of 3.06 grows it into the clamps.
std::string wien() {
    return "* wien\nR1 out a 10k\nC1 a b 15.9n\nR2 b 0 10k\nC2 b 0 15.9n\nRf out minus 20.6k\nRg minus 0 10k\n" +
           opamp("XU1", "b", "minus", "out") + kSupplies + ".ic V(b)=0.1\n.tran 5u 20m UIC\n";
}

std::unique_ptr<Simulation> build(const std::string& text) {
    std::vector<ParseError> errors;
    auto sim = Simulation::from_text(session(), text, "limits.cir", errors);
    for (const ParseError& e : errors) ADD_FAILURE() << "line " << e.line << ": " << e.message << "\n" << text;
    return sim;
}

// A transient run as the .tran analysis makes it, every accepted time point shown to the limits.
struct LimitRun {
    std::unique_ptr<Simulation> sim;
    std::unique_ptr<ModelLimits> limits;
    std::vector<std::string> notes;
    std::vector<double> t, out;  // V(out) at each point
};

LimitRun run_limits(const std::string& text) {
    LimitRun r;
    r.sim = build(text);
    if (!r.sim) return r;
    const AnalysisDirective& a = r.sim->netlist().analyses.at(0);
    std::unique_ptr<Transient> tr = r.sim->make_transient(a.step, a.uic, a.stop);
    r.limits = std::make_unique<ModelLimits>(*r.sim);
    const int out = r.sim->node("out");
    auto point = [&] {
        r.limits->observe(tr->time(), tr->solution(), tr->take_ratings());
        r.t.push_back(tr->time());
        r.out.push_back(tr->voltage(out));
    };
    tr->start();
    point();
    for (long k = 1; k <= steps_to(a.stop, a.step); ++k) {
        tr->step();
        point();
    }
    Diagnostics d([&](const std::string& s) { r.notes.push_back(s); });
    r.limits->finish(d);
    return r;
}

std::string temp_path(const std::string& name) {
    wchar_t tmp[MAX_PATH];
    GetTempPathW(MAX_PATH, tmp);
    return utf8(tmp) + name;
}

ModelFigures figures(const char* model = "LM741") {
    OpAmpBank bank(session(), {OpAmpPlacement{session().model_number(model), kSignalAndSupplyPins}});
    return model_figures(bank.zone(0));
}

size_t notes_of(const LimitRun& r, const char* kind_text) {
    size_t n = 0;
    for (const std::string& s : r.notes) n += s.find(kind_text) != std::string::npos;
    return n;
}

// ---------------------------------------------------------------------------------------------
// The swing limit

struct SwingCase {
    const char* what;
    std::string netlist;
    bool acts;
    SwingCause::Kind cause;
    double frequency;  // of the cause, Hz; 0: none
};

// The model's linear amplitude at f: beyond it the source clamps.
double linear_amplitude(double f) { return figures().vsat * figures().corner / f; }

std::string sine(double amplitude, double f) {
    return "SIN(0 " + std::to_string(amplitude) + " " + std::to_string(f) + ")";
}
// A sine from its crest: without the step in slope of a sine from 0, whose start the source
// catches up with at its slew rate.
std::string cosine(double amplitude, double f) {
    return "SIN(0 " + std::to_string(amplitude) + " " + std::to_string(f) + " 0 0 90)";
}

TEST(SwingLimit, ActsWhereTheModelSaysAndNowhereElse) {
    const double a1k = linear_amplitude(1000);
    const SwingCase cases[] = {
        {"1 kHz, 1 V into gain -10", inverting(sine(1, 1000), ".tran 5u 5m"), true, SwingCause::kSine, 1000},
        {"follower, 1 kHz at 1.25 x the linear amplitude", follower(cosine(1.25 * a1k, 1000), ".tran 5u 5m"), true,
         SwingCause::kSine, 1000},
        {"follower, 1 kHz at 0.8 x the linear amplitude", follower(cosine(0.8 * a1k, 1000), ".tran 5u 5m"), false,
         SwingCause::kStep, 0},
        {"follower, 100 Hz at 1.25 x", follower(cosine(1.25 * linear_amplitude(100), 100), ".tran 50u 50m"), true,
         SwingCause::kSine, 100},
        {"follower, 100 Hz at 0.8 x", follower(cosine(0.8 * linear_amplitude(100), 100), ".tran 50u 50m"), false,
         SwingCause::kStep, 0},
        {"small 10 Hz sine into gain -10", inverting(sine(0.1, 10), ".tran 1m 300m"), false, SwingCause::kStep, 0},
        {"10 V step at a follower", follower("PULSE(-5 5 5m 1u 1u 45m 100m)", ".tran 50u 100m"), true, SwingCause::kStep, 0},
        {"Wien oscillator", wien(), true, SwingCause::kOscillation, 0},
        {"integrator on a 1 kHz square wave",
         "* integrator\nVin in 0 PULSE(-2.5 2.5 0 1u 1u 0.5m 1m)\nR1 in minus 10k\nC1 minus out 15.9n\nRf minus out 1meg\n" +
             opamp("XU1", "0", "minus", "out") + kSupplies + ".tran 5u 10m\n",
         true, SwingCause::kPulse, 1000},
    };
    for (const SwingCase& c : cases) {
        SCOPED_TRACE(c.what);
        const LimitRun r = run_limits(c.netlist);
        ASSERT_TRUE(r.limits);
        EXPECT_EQ(!r.limits->stretches(0).empty(), c.acts);
        EXPECT_EQ(notes_of(r, "swing limit"), c.acts ? 1u : 0u);
        if (!c.acts) continue;
        const SwingCause cause = r.limits->swing_cause(0);
        EXPECT_EQ(cause.kind, c.cause);
        if (c.frequency > 0) {
            EXPECT_NEAR(cause.frequency, c.frequency, 1e-9 * c.frequency);
            EXPECT_NEAR(cause.linear_amplitude, linear_amplitude(c.frequency), 1e-9 * cause.linear_amplitude);
        }
    }
}

// The inverting example's ramp drives the output into the clamp slowly: the clamp's, not the
// swing limit's.
TEST(SwingLimit, SaysNothingOnTheInvertingExample) {
    const auto text = read_file(std::string(RYXHOST_EXAMPLES) + "/inverting.cir");
    ASSERT_TRUE(text.has_value());
    const LimitRun r = run_limits(*text);
    ASSERT_TRUE(r.limits);
    EXPECT_TRUE(r.limits->stretches(0).empty());
    EXPECT_TRUE(r.notes.empty()) << r.notes[0];
}

// A 10 V step at a follower: the limit acts from the step until the output arrives, which at
// dv/dt = 2 pi Fc (Vsat - v) takes ln((Vsat + 5) / (Vsat - 5)) / (2 pi Fc); the note gives the
// step's time and the model's swing rate.
TEST(SwingLimit, AStepSwingsForTheModelsTime) {
    const LimitRun r = run_limits(follower("PULSE(-5 5 5m 1u 1u 45m 100m)", ".tran 50u 100m"));
    ASSERT_TRUE(r.limits);
    const ModelFigures f = figures();
    const std::vector<SwingStretch>& w = r.limits->stretches(0);
    ASSERT_EQ(w.size(), 2u);
    const double swing = std::log((f.vsat + 5) / (f.vsat - 5)) / (kTwoPi * f.corner);
    EXPECT_NEAR(w[0].from, 5e-3, 1e-9);
    EXPECT_EQ(w[0].sign, 1);
    EXPECT_NEAR(w[0].to - w[0].from, swing, 0.02 * swing);
    EXPECT_NEAR(w[1].from, 50e-3, 1e-9);
    EXPECT_EQ(w[1].sign, -1);
    EXPECT_NEAR(r.limits->swing_time(0), 2 * swing, 0.04 * swing);
    ASSERT_EQ(r.notes.size(), 2u);
    EXPECT_NE(r.notes[0].find("Note: XU1: from t = 5 ms the model's large-signal swing limit (440 V/s for LM741) shapes "
                              "V(out): a step of its input brought it there; it acted for"),
              std::string::npos)
        << r.notes[0];
    EXPECT_NE(r.notes[0].find(" in 2 stretches; see README \"What the model does well\""), std::string::npos) << r.notes[0];
}

// A 1 kHz sine into gain -10 asks the source for far more than Vsat at once: the source runs
// into its clamp at its slew rate, in Vsat / SR, and from there the swing limit holds the output.
TEST(SwingLimit, ASineFarAboveItsLinearAmplitudeFromTheSourcesSlew) {
    const LimitRun r = run_limits(inverting(sine(1, 1000), ".tran 1u 2m"));
    ASSERT_TRUE(r.limits);
    OpAmpBank bank(session(), {OpAmpPlacement{session().model_number("LM741"), kSignalAndSupplyPins}});
    const double slew = bank.zone(0).Dpt[ryx::kSR_V_per_us] * 1e6;
    const std::vector<SwingStretch>& w = r.limits->stretches(0);
    ASSERT_FALSE(w.empty());
    EXPECT_NEAR(w[0].from, figures().vsat / slew, 1.5e-6);
    EXPECT_EQ(w[0].sign, -1);
    // Clamped but for the turns: most of the run.
    EXPECT_GT(r.limits->swing_time(0), 0.8 * 2e-3);
}

// An oscillator's swings give its own frequency, read from its output's zero crossings.
TEST(SwingLimit, AnOscillationGivesItsFrequency) {
    const LimitRun r = run_limits(wien());
    ASSERT_TRUE(r.limits);
    std::vector<double> rising;
    for (size_t k = 1; k < r.t.size(); ++k)
        if (r.out[k - 1] < 0 && r.out[k] >= 0) rising.push_back(r.t[k]);
    ASSERT_GE(rising.size(), 6u);
    const double f = (rising.size() - 4) / (rising.back() - rising[3]);
    const SwingCause cause = r.limits->swing_cause(0);
    EXPECT_EQ(cause.kind, SwingCause::kOscillation);
    EXPECT_NEAR(cause.frequency, f, 0.02 * f);
    EXPECT_NEAR(cause.linear_amplitude, figures().vsat * figures().corner / cause.frequency, 1e-9);
}

// ---------------------------------------------------------------------------------------------
// Rating texts of the pole capacitor's current

TEST(PoleCapacitor, SaidWhereTheSwingCarriesTheRatingTextsOnly) {
    // A swinging follower: the current the tests see is almost all the capacitor's.
    // At every accepted point (printall), where the capacitor's current is the step's own.
    const LimitRun swing = run_limits(follower("PULSE(-5 5 5m 1u 1u 45m 100m)", ".tran 50u 100m\n.options printall"));
    ASSERT_TRUE(swing.limits);
    const PoleShare& p = swing.limits->pole_share(0);
    EXPECT_GT(p.points, 0);
    EXPECT_GT(p.capacitor_points, 0.9 * p.points);
    EXPECT_GT(std::fabs(p.capacitor), 0.9 * std::fabs(p.current));
    // The peak comes at the step: the source at +-Vsat across Rout from the output at -+5 V,
    // less the load's share.
    const ModelFigures f = figures();
    EXPECT_NEAR(std::fabs(p.current), (f.vsat + 5) / (f.rout + 0.01), 0.03 * std::fabs(p.current));
    EXPECT_EQ(notes_of(swing, "pole capacitor's charging current"), 1u);

    // A follower into 10 ohm on a slow ramp: the load's current fires the texts.
    const auto overload = read_file(std::string(RYXHOST_EXAMPLES) + "/overload.cir");
    ASSERT_TRUE(overload.has_value());
    const LimitRun load = run_limits(*overload);
    ASSERT_TRUE(load.limits);
    EXPECT_GT(load.limits->pole_share(0).points, 100);
    EXPECT_EQ(load.limits->pole_share(0).capacitor_points, 0);
    EXPECT_TRUE(load.notes.empty()) << load.notes[0];
}

// ---------------------------------------------------------------------------------------------
// The offset added after the gain

std::string gain_stage(double r1, double r2, double celsius, const std::string& model = "LM741") {
    return "* stage\nR1 minus 0 " + std::to_string(r1) + "\nR2 minus out " + std::to_string(r2) + "\n" +
           opamp("XU1", "0", "minus", "out", model) + "Rload out 0 10k\n" + kSupplies + ".temp " + std::to_string(celsius) +
           "\n.op\n";
}

double output_at(const std::string& text) {
    auto sim = build(text);
    return sim ? operating_point(*sim).x[static_cast<size_t>(sim->node("out"))] : NAN;
}

// Noise gain 1 + R2/R1; the model divides Vos by the loop gain, Vos / (1 + A0 / NG); a datasheet
// multiplies it by NG. Between 25 and 85 degC the model's output moves by the drift times the
// source gain: the same figure an .op at each temperature shows.
TEST(OffsetAfterTheGain, ReadingsAgainstTheModelsFormula) {
    struct Case {
        double r1, r2, celsius;
    } cases[] = {{100, 100e3, 85}, {1e3, 100e3, 25}, {10e3, 10e3, -40}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.r2 / c.r1);
        auto sim = build(gain_stage(c.r1, c.r2, c.celsius));
        ASSERT_TRUE(sim);
        const OperatingPoint op = operating_point(*sim);
        const std::vector<OffsetReading> r = offset_readings(*sim, op.x);
        ASSERT_EQ(r.size(), 1u);
        const ModelFigures f = model_figures(sim->bank().zone(0));
        // R1 beside the model's input resistance between the inputs and 100 Mohm to ground.
        const double r1 = 1 / (1 / c.r1 + 1 / sim->bank().zone(0).Dpt[ryx::kRin_Ohm] + 1 / 100e6);
        const double ng = 1 + c.r2 / r1;
        EXPECT_NEAR(r[0].noise_gain, ng, 1e-4 * ng);
        EXPECT_NEAR(r[0].source_gain, 1 / (1 + f.gain / ng), 0.01 / (1 + f.gain / ng));
        EXPECT_NEAR(r[0].datasheet, f.offset * ng, 1e-4 * std::fabs(f.offset * ng));
        EXPECT_NEAR(r[0].model, f.offset * r[0].source_gain, 1e-12);
        EXPECT_NEAR(r[0].null_term, -f.null_reference, 1e-6);
        EXPECT_NEAR(r[0].drift, f.drift * (c.celsius - 25), 1e-15);

        std::vector<std::string> notes;
        Diagnostics d([&](const std::string& s) { notes.push_back(s); });
        offset_notes(*sim, r, d);
        offset_notes(*sim, r, d);  // once per op-amp
        ASSERT_EQ(notes.size(), c.celsius == 25 ? 1u : 2u);
        EXPECT_NE(notes[0].find("Note: XU1: its Vos of "), std::string::npos) << notes[0];
        if (c.celsius == 25) continue;
        EXPECT_NE(notes[1].find("Note: XU1: at " + format_number(c.celsius, 4) + " degC its offset drifts by "), std::string::npos)
            << notes[1];
        // What .op shows between the two temperatures is the model's drift after the gain.
        const double moved = output_at(gain_stage(c.r1, c.r2, c.celsius)) - output_at(gain_stage(c.r1, c.r2, 25));
        EXPECT_NEAR(moved, r[0].drift * r[0].source_gain, 0.02 * std::fabs(r[0].drift * r[0].source_gain) + 1e-12);
    }
}

TEST(OffsetAfterTheGain, NoReadingWithoutAClosedLoop) {
    // Open loop against a reference, and positive feedback.
    const std::string open = "* open\nVref ref 0 0.2\nRin in 0 1k\n" + opamp("XU1", "in", "ref", "out") + "Rload out 0 10k\n" +
                             kSupplies + ".op\n";
    const std::string positive = "* positive\nR1 plus 0 10k\nR2 plus out 10k\nRm minus 0 1k\n" + opamp("XU1", "plus", "minus", "out") +
                                 kSupplies + ".op\n";
    for (const std::string& text : {open, positive}) {
        auto sim = build(text);
        ASSERT_TRUE(sim);
        EXPECT_TRUE(offset_readings(*sim, operating_point(*sim).x).empty()) << text;
    }
}

// ---------------------------------------------------------------------------------------------
// Notes once per op-amp and kind, the first ten op-amps and a count

TEST(Notes, OncePerOpAmpAndKindForTheFirstTen) {
    std::vector<std::string> shown;
    Diagnostics d([&](const std::string& s) { shown.push_back(s); });
    for (int round = 0; round < 2; ++round)
        for (int k = 1; k <= 12; ++k) d.note_once("swing", "XU" + std::to_string(k), "text " + std::to_string(round));
    d.note_once("offset", "XU1", "other kind");
    d.warn("not converged", "", "a warning");
    ASSERT_EQ(shown.size(), 13u);
    EXPECT_EQ(shown[0], "Note: XU1: text 0\n");
    EXPECT_EQ(shown[9], "Note: XU10: text 0\n");
    EXPECT_EQ(shown[10], "Note: further op-amps of the kind \"swing\" are counted in the summary, not shown\n");
    EXPECT_EQ(shown[11], "Note: XU1: other kind\n");
    EXPECT_EQ(shown[12], "Warning: a warning\n");
    EXPECT_EQ(d.count("swing"), 12);
    const std::vector<std::string> summary = d.summary_lines();
    ASSERT_EQ(summary.size(), 3u);
    EXPECT_EQ(summary[0], "swing: 12 (2 not shown)");
    EXPECT_EQ(summary[1], "offset: 1");
}

// Twelve followers stepped at once: the first ten are named, the others counted.
TEST(Notes, TwelveSwingingOpAmpsGiveTenNotesAndACount) {
    std::string text = "* twelve\nVin in 0 PULSE(-5 5 1m 1u 1u 10m 20m)\n" + kSupplies;
    for (int k = 1; k <= 12; ++k) {
        const std::string n = std::to_string(k);
        text += opamp("XU" + n, "in", "o" + n, "o" + n) + "Rl" + n + " o" + n + " 0 10k\n";
    }
    text += ".tran 100u 5m\n";
    auto sim = build(text);
    ASSERT_TRUE(sim);
    const AnalysisDirective& a = sim->netlist().analyses.at(0);
    std::unique_ptr<Transient> tr = sim->make_transient(a.step, a.uic, a.stop);
    ModelLimits limits(*sim);
    tr->start();
    limits.observe(0, tr->solution(), tr->take_ratings());
    for (long k = 1; k <= steps_to(a.stop, a.step); ++k) {
        tr->step();
        limits.observe(tr->time(), tr->solution(), tr->take_ratings());
    }
    std::vector<std::string> shown;
    Diagnostics d([&](const std::string& s) { shown.push_back(s); });
    limits.finish(d);
    EXPECT_EQ(d.count(kSwingLimitKind), 12);
    EXPECT_EQ(d.count(kPoleCurrentKind), 12);
    const std::vector<std::string> summary = d.summary_lines();
    ASSERT_EQ(summary.size(), 2u);
    EXPECT_EQ(summary[0], std::string(kSwingLimitKind) + ": 12 (2 not shown)");
    size_t swing_notes = 0;
    for (const std::string& s : shown) swing_notes += s.find("swing limit (440 V/s for LM741) shapes V(o") != std::string::npos;
    EXPECT_EQ(swing_notes, 10u);
    EXPECT_NE(shown[0].find("Note: XU1: from t = 1 ms"), std::string::npos) << shown[0];
}

// ---------------------------------------------------------------------------------------------
// An op-amp's own quantities as probes

TEST(OpAmpProbes, ReadAsSpiceNamesDeviceQuantities) {
    struct Case {
        const char* probe;
        const char* error;  // part of the error; null: none
    } cases[] = {
        {"@XU1[er] @xu1[I] @XU1[p],@XU1[t] out", nullptr},
        {"@XU1[q]", "an op-amp's quantity is er, i, p or t"},
        {"@XU2[er]", "probed 'xu2' is not an op-amp of the circuit"},
        {"@R1[i]", "probed 'r1' is not an op-amp of the circuit"},
        {"@XU1", "nor @opamp[quantity]"},
        {"@[er]", "nor @opamp[quantity]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.probe);
        const ParseResult r = parse_netlist(follower("0", ".op") + "R1 in 0 1k\n.probe " + c.probe + "\n");
        if (!c.error) {
            EXPECT_TRUE(r.errors.empty()) << r.errors[0].message;
            EXPECT_EQ(r.netlist.device_probes, (std::vector<std::string>{"@xu1[er]", "@xu1[i]", "@xu1[p]", "@xu1[t]"}));
            EXPECT_EQ(r.netlist.probes, std::vector<std::string>{"out"});
            continue;
        }
        ASSERT_EQ(r.errors.size(), 1u);
        EXPECT_NE(r.errors[0].message.find(c.error), std::string::npos) << r.errors[0].message;
    }
}

// The transient's CSV carries each probed quantity as the rating tests take it: the source at
// its clamp while the follower swings, the power |Er I| and the temperature P Rth + ambient.
TEST(OpAmpProbes, TheTransientWritesWhatTheRatingTestsSee) {
    const std::string file = temp_path("ryxhost-probes.cir"), folder = temp_path("ryxhost-probes");
    // Its output at +5 V sinks the pull-up's current: Er and I of opposite signs.
    ASSERT_TRUE(write_file(file, follower("PULSE(-5 5 5m 1u 1u 45m 100m)", ".tran 50u 40m\n.temp 40\n.options method=euler fixedstep") +
                                     "Rpull out vp 1k\n.probe out @XU1[er] @XU1[i] @XU1[p] @XU1[t]\n"));
    const testkit::ProgramRun run = testkit::run_ryxhost(L"sim \"" + widen(file) + L"\" --out \"" + widen(folder) + L"\"");
    EXPECT_EQ(run.exit_code, 0u) << run.out;
    EXPECT_NE(run.out.find("  @XU1[er]: max 14 V at "), std::string::npos) << run.out;
    const auto csv = read_file(folder + "/ryxhost-probes.tran.csv");
    ASSERT_TRUE(csv.has_value());
    ASSERT_EQ(csv->substr(0, csv->find('\n')), "time,in,out,vn,vp,@XU1[er],@XU1[i],@XU1[p],@XU1[t]");
    OpAmpBank bank(session(), {OpAmpPlacement{session().model_number("LM741"), kSignalAndSupplyPins}});
    const double rth = bank.zone(0).Dpt[ryx::kRth_C_per_W];
    const ModelFigures f = figures();
    size_t rows = 0, clamped = 0, sinking = 0;
    for (size_t p = csv->find('\n') + 1; p < csv->size(); p = csv->find('\n', p) + 1) {
        std::vector<double> v;
        for (size_t q = p; q < csv->size() && (*csv)[q] != '\n';) {
            const size_t end = std::min(csv->find(',', q), csv->find('\n', q));
            v.push_back(std::stod(csv->substr(q, end - q)));
            q = (*csv)[end] == ',' ? end + 1 : end;
        }
        ASSERT_EQ(v.size(), 9u);
        const double er = v[5], i = v[6], power = v[7], celsius = v[8], vout = v[2];
        EXPECT_NEAR(power, std::fabs(er * i), 1e-6 * power + 1e-12);
        EXPECT_NEAR(celsius, 40 + power * rth, 1e-6 * celsius);
        EXPECT_LE(std::fabs(er), f.vsat * (1 + 1e-12));
        // The source current crosses Rout (and the source's own 0.01 ohm).
        EXPECT_NEAR(i, (er - vout) / (f.rout + 0.01), 1e-3 * std::fabs(i) + 1e-6);
        clamped += std::fabs(er) == f.vsat;
        sinking += er * i < 0;
        ++rows;
        if (csv->find('\n', p) == std::string::npos) break;
    }
    EXPECT_EQ(rows, 801u);
    EXPECT_GT(sinking, 100u);
    EXPECT_GT(clamped, 250u);  // from 5 ms until the output arrives, some 24 ms later
    const auto gp = read_file(folder + "/ryxhost-probes.tran.gp");
    ASSERT_TRUE(gp.has_value());
    EXPECT_NE(gp->find("axes x1y2 with lines lw 2 lc rgb \"#ff7f0e\" title \"@XU1[i] (A)\""), std::string::npos) << *gp;
    EXPECT_NE(gp->find("set y2label \"A, W, degC\""), std::string::npos) << *gp;
    DeleteFileW(widen(file).c_str());
}

// ---------------------------------------------------------------------------------------------
// The program: notes on the terminal in English beside the library's texts in another language,
// counted in the summary, and the swing limit's bars on the plot.

TEST(Program, ShowsTheLimitsWhereTheResultIsShown) {
    const std::string file = temp_path("ryxhost-limits.cir"), folder = temp_path("ryxhost-limits");
    ASSERT_TRUE(write_file(file, inverting(sine(1, 1000), ".tran 5u 5m\n.op")));
    const testkit::ProgramRun run = testkit::run_ryxhost(L"--lang 7 sim \"" + widen(file) + L"\" --out \"" + widen(folder) + L"\"");
    EXPECT_EQ(run.exit_code, 0u) << run.out;
    const std::string& out = run.out;
    auto count = [&](const std::string& what) {
        size_t n = 0;
        for (size_t p = out.find(what); p != std::string::npos; p = out.find(what, p + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("Note: XU1: from t = "), 1u) << out;
    EXPECT_EQ(count("the 1 kHz sine of Vin drives it above the linear amplitude Vsat*Fc/f = 70 mV at 1 kHz"), 1u) << out;
    EXPECT_EQ(count("includes the pole capacitor's charging current"), 1u) << out;
    EXPECT_EQ(count("Note: XU1: its Vos of 1 mV"), 1u) << out;
    EXPECT_NE(out.find("wurde zerst"), std::string::npos) << out;  // the library's texts in German
    EXPECT_NE(out.find("Notes and warnings:\n  model's swing limit: 1\n  pole capacitor's current in the rating tests: 1\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("  offset added after the gain: 1\n"), std::string::npos) << out;
    // The .op CSV keeps two fields a row.
    const auto op_csv = read_file(folder + "/ryxhost-limits.op.csv");
    ASSERT_TRUE(op_csv.has_value());
    EXPECT_NE(op_csv->find("\nXU1 noise gain,11.0"), std::string::npos) << *op_csv;
    EXPECT_NE(op_csv->find("\nXU1 offset out (model),"), std::string::npos) << *op_csv;
    EXPECT_NE(op_csv->find("\nXU1 offset out (Vos*NG),0.0110"), std::string::npos) << *op_csv;
    for (size_t p = 0; p < op_csv->size(); p = op_csv->find('\n', p) + 1) {
        const std::string line = op_csv->substr(p, op_csv->find('\n', p) - p);
        EXPECT_EQ(std::count(line.begin(), line.end(), ','), 1) << line;
        if (op_csv->find('\n', p) == std::string::npos || op_csv->find('\n', p) + 1 == op_csv->size()) break;
    }
    const auto gp = read_file(folder + "/ryxhost-limits.tran.gp");
    ASSERT_TRUE(gp.has_value());
    EXPECT_NE(gp->find("keyentry with boxes"), std::string::npos);
    EXPECT_NE(gp->find("title \"XU1: model's swing limit\""), std::string::npos);
    EXPECT_GE(std::count(gp->begin(), gp->end(), '\n'), 10);
    DeleteFileW(widen(file).c_str());
}

// The new user's circuits among the examples: each says what shapes its result, and only that.
TEST(Program, TheNewUsersExamplesSayWhatShapesThem) {
    struct Case {
        const char* example;
        std::vector<std::string> said, not_said;
    } cases[] = {
        {"amplifier_1k", {"the 1 kHz sine of Vin drives it above the linear amplitude Vsat*Fc/f = 70 mV", "pole capacitor took"},
         {"offset added"}},
        {"wien", {"a signal of about 89", "pole capacitor took"}, {"sine of"}},
        {"integrator", {"the 1 kHz sine of Vin drives it above", "pole capacitor took"}, {}},
        {"hot_offset", {"its Vos of 1.9 mV gives", "at 85 degC its offset drifts by 900 uV at the input"}, {"swing limit"}},
        {"inverting", {}, {"Note:"}},
        {"overload", {}, {"Note:"}},
    };
    const std::string folder = temp_path("ryxhost-limits-examples");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.example);
        const testkit::ProgramRun run = testkit::run_ryxhost(L"sim \"" + widen(std::string(RYXHOST_EXAMPLES) + "/" + c.example + ".cir") +
                                                             L"\" --out \"" + widen(folder) + L"\"");
        EXPECT_EQ(run.exit_code, 0u) << run.out;
        for (const std::string& text : c.said) EXPECT_NE(run.out.find(text), std::string::npos) << text << "\n" << run.out;
        for (const std::string& text : c.not_said) EXPECT_EQ(run.out.find(text), std::string::npos) << text << "\n" << run.out;
    }
}

// The bars: one row per op-amp, stretches closer than a pixel merged, each op-amp in the key.
TEST(PlotScripts, SwingBarsMergeWithinAPixelAndKeyEachOpAmp) {
    PlotRequest r{"t", "a.csv", "a.png", {"out"}, {"out"}, 1.0, {}};
    const SwingBands bands = {{"XU1", {{0.1, 0.2}, {0.2005, 0.3}, {0.5, 0.6}}}, {"XU2", {{0.0, 1.0}}}};
    const std::string s = plot_script(r, bands);
    auto count = [&](const std::string& what) {
        size_t n = 0;
        for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count(" rect from "), 3u) << s;
    EXPECT_NE(s.find("rect from 100, graph 0.006 to 300, graph 0.028"), std::string::npos) << s;
    EXPECT_NE(s.find("rect from 0, graph 0.034 to 1000, graph 0.056"), std::string::npos) << s;
    EXPECT_EQ(count("keyentry"), 2u);
    EXPECT_EQ(count("XU2: model's swing limit"), 1u);
    EXPECT_EQ(plot_script(r).find("keyentry"), std::string::npos);
    // Ten rows at most; the key counts the others.
    SwingBands many;
    for (int k = 1; k <= 13; ++k) many.push_back({"XU" + std::to_string(k), {{0.1, 0.2}}});
    const std::string m = plot_script(r, many);
    size_t rects = 0;
    for (size_t p = m.find(" rect from "); p != std::string::npos; p = m.find(" rect from ", p + 1)) ++rects;
    EXPECT_EQ(rects, 10u);
    EXPECT_NE(m.find("XU10: model's swing limit"), std::string::npos);
    EXPECT_EQ(m.find("XU11: model's swing limit"), std::string::npos);
    EXPECT_NE(m.find("(3 more op-amps with it, not drawn)"), std::string::npos);
}

}  // namespace
