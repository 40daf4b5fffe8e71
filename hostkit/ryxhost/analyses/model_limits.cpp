/*
 * Follows each op-amp through a run to find where the model, rather than the circuit, shaped the
 * result. observe() takes the points in order of time and keeps for each op-amp its swing
 * stretches, output extremes and the pole capacitor's share of the source current. When the run is
 * over, finish() turns these into notes and bands() gives the stretches as time spans. Apart from
 * that, the offset functions solve the circuit linearized at an operating point and turn the
 * readings into table rows and notes.
 */
#include "analyses/model_limits.h"

#include "solver/solver_clock.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "analyses/simulation.h"
#include "output/diagnostics.h"
#include "output/summary.h"
#include "solver/solver_clock.h"
#include "util/numbers.h"

namespace ryxhost {

const char kSwingLimitKind[] = "model's swing limit";
const char kPoleCurrentKind[] = "pole capacitor's current in the rating tests";
const char kOffsetKind[] = "offset added after the gain";
const char kDriftKind[] = "offset drift after the gain";

namespace {

// The source sits at its clamp: within this part of Vsat of it.
constexpr double kAtClamp = 1e-9;
// A periodic drive repeats its stretches with periods within this part of their mean, and a
// netlist source of a frequency this close to it is taken for the drive.
constexpr double kPeriodSpread = 0.2;
constexpr double kSameFrequency = 0.05;

const char kReadmeLimits[] = "see README \"What the model does well\"";
const char kReadmeModel[] = "see README \"Model and its limits\"";

}  // namespace

ModelLimits::ModelLimits(Simulation& sim) : sim_(sim) {
    const Circuit& c = sim.circuit();
    for (size_t k = 0; k < c.opamps.size(); ++k) {
        const OpAmpUse& use = sim.netlist().opamps[k];
        Track t;
        t.name = use.name;
        t.model = use.model;
        t.out = use.nets[kOut];
        // The zone is looked up by the op-amp's component, while the track itself sits at the
        // circuit's index k.
        t.f = model_figures(sim.bank().zone(c.opamps[k]->component()));
        tracks_.push_back(std::move(t));
    }
}

void ModelLimits::observe(double t, const std::vector<double>& x, const std::vector<RatingText>& texts) {
    const Circuit& c = sim_.circuit();
    // The op-amps (by component, which is their netlist order) with texts of the source current.
    of_current_.assign(tracks_.size(), 0);
    for (const RatingText& r : texts) {
        // A text whose op-amp index is out of range is ignored, and one tagged (V) does not count,
        // as it says nothing of the source current.
        const char* tag = r.opamp < of_current_.size() ? rating_tag(r.text) : nullptr;
        if (tag && std::strcmp(tag, "(V)") != 0) of_current_[r.opamp] = 1;
    }
    for (size_t k = 0; k < tracks_.size(); ++k) {
        Track& tr = tracks_[k];
        const OpAmpAccepted a = c.opamps[k]->accepted(x);
        // The slope over the last interval. The first point and a repeated time give 0, which
        // avoids a division by zero and cannot open a stretch.
        const double rate = tr.have_prev && t > tr.prev_t ? (a.vout - tr.prev_v) / (t - tr.prev_t) : 0;
        const int sign = a.er >= 0 ? 1 : -1;
        // A Vsat of 0 means no clamp, so such a model is never taken to swing at its limit.
        const bool clamped = tr.f.vsat > 0 && std::fabs(a.er) >= tr.f.vsat * (1 - kAtClamp);
        // Being at the clamp is not enough: the output must also still move toward it at a good
        // part of the swing rate. An output that rests in saturation has a rate near 0 and does
        // not count.
        const bool swinging = clamped && sign * rate > kSwingShare * tr.f.swing_rate;
        // A change of sign ends the stretch even when the next point swings too, so swings up and
        // down stay apart; swing_cause() depends on that. An open track has at least one stretch,
        // so back() exists.
        if (tr.open && (!swinging || tr.stretches.back().sign != sign)) tr.open = false;
        if (swinging) {
            // The stretch starts at the previous point, because the rate belongs to the interval
            // that began there. Swinging at 1 and 2 us after a point at 0 gives one stretch from 0
            // to 2 us.
            if (!tr.open) tr.stretches.push_back({tr.prev_t, t, sign});
            tr.stretches.back().to = t;
            tr.open = true;
        }
        // The pole capacitor's current over the last interval, from the output's change.
        const double capacitor = tr.f.pole_farads * rate;
        // Only points with a text that rests on the source current are counted, so the shares
        // describe what the rating tests saw. The flags are indexed by component, not by k.
        if (of_current_[c.opamps[k]->component()]) {
            PoleShare& p = tr.pole;
            ++p.points;
            if (std::fabs(capacitor) > kPoleShare * std::fabs(a.isource)) ++p.capacitor_points;
            // The largest source current by magnitude is kept together with the capacitor's
            // current at that same point, so that their ratio means something.
            if (std::fabs(a.isource) > std::fabs(p.current)) p.time = t, p.current = a.isource, p.capacitor = capacitor;
        }
        tr.vmax = std::max(tr.vmax, a.vout);
        tr.vmin = std::min(tr.vmin, a.vout);
        tr.have_prev = true;
        tr.prev_t = t;
        tr.prev_v = a.vout;
    }
}

double ModelLimits::swing_time(size_t k) const {
    double s = 0;
    for (const SwingStretch& w : tracks_[k].stretches) s += w.to - w.from;
    return s;
}

// Swings toward +Vsat that follow swings toward -Vsat, at a steady period, come from a periodic
// drive; anything else from a step. The period is read from the later half of the run's
// swings, after an oscillator's growth or a filter's settling.
SwingCause ModelLimits::swing_cause(size_t k) const {
    const Track& tr = tracks_[k];
    const std::vector<SwingStretch>& w = tr.stretches;
    SwingCause cause;
    std::vector<double> rising;
    for (size_t j = 1; j < w.size(); ++j)
        if (w[j].sign > 0 && w[j - 1].sign < 0) rising.push_back(w[j].from);
    // Two rising swings would give a single period with nothing to compare it with, so the default
    // cause stands.
    if (rising.size() < 3) return cause;
    std::vector<double> periods;
    // Of six rising swings the last three periods are taken; of three, both.
    for (size_t j = std::max<size_t>(1, rising.size() / 2); j < rising.size(); ++j) periods.push_back(rising[j] - rising[j - 1]);
    double mean = 0;
    for (double p : periods) mean += p / static_cast<double>(periods.size());
    // One period out of line rejects them all: with a mean of 1 ms each must lie between 0.8 and
    // 1.2 ms.
    for (double p : periods)
        if (std::fabs(p - mean) > kPeriodSpread * mean) return cause;
    // Vsat*Fc/f with the mean period in place of 1/f: 10 V, a corner of 5 Hz and 1 ms give 0.05 V.
    // Half the output's peak-to-peak must exceed it, or the swings are not put down to a periodic
    // drive.
    const double linear = tr.f.vsat * tr.f.corner * mean;
    if (!((tr.vmax - tr.vmin) / 2 > linear)) return cause;
    cause.kind = SwingCause::kOscillation;
    cause.frequency = 1 / mean;
    // Looks for a netlist source that explains the frequency: a sine's third parameter, or the
    // inverse of a pulse's seventh, its period. The first match in netlist order wins, and its
    // exact frequency replaces the measured one; a 1 kHz source matches 950 to 1050 Hz.
    for (const Element& p : sim_.netlist().parts) {
        const Waveform& wave = p.wave;
        double f = 0;
        if (wave.kind == Waveform::kSin && wave.p.size() > 2) f = wave.p[2];
        if (wave.kind == Waveform::kPulse && wave.p.size() > 6 && wave.p[6] > 0) f = 1 / wave.p[6];
        if (f > 0 && std::fabs(f - cause.frequency) <= kSameFrequency * f) {
            cause.kind = wave.kind == Waveform::kSin ? SwingCause::kSine : SwingCause::kPulse;
            cause.frequency = f;
            cause.source = p.name;
            break;
        }
    }
    // Computed again here, since a matching source may have changed the frequency.
    cause.linear_amplitude = tr.f.vsat * tr.f.corner / cause.frequency;
    return cause;
}

std::string ModelLimits::swing_text(size_t k) const {
    // Needs at least one stretch, as the text starts from the first; finish() checks that before
    // the call.
    const Track& tr = tracks_[k];
    const SwingCause cause = swing_cause(k);
    std::string why;
    const std::string at = format_si(cause.frequency, "Hz", 3);
    const std::string linear = "the linear amplitude Vsat*Fc/f = " + format_si(cause.linear_amplitude, "V", 3) + " at " + at;
    switch (cause.kind) {
        case SwingCause::kStep: why = "a step of its input brought it there"; break;
        case SwingCause::kSine: why = "the " + at + " sine of " + cause.source + " drives it above " + linear; break;
        case SwingCause::kPulse: why = "the steps of " + cause.source + "'s pulse (" + at + ") bring it there"; break;
        case SwingCause::kOscillation: why = "a signal of about " + at + " drives it above " + linear; break;
    }
    const size_t n = tr.stretches.size();
    return "from t = " + format_si(tr.stretches.front().from, "s", 3) + " the model's large-signal swing limit (" +
           format_si(tr.f.swing_rate, "V/s", 3) + " for " + tr.model + ") shapes V(" + tr.out + "): " + why +
           "; it acted for " + format_si(swing_time(k), "s", 3) + " in " + std::to_string(n) +
           (n == 1 ? " stretch; " : " stretches; ") + kReadmeLimits;
}

std::string ModelLimits::pole_text(size_t k) const {
    const Track& tr = tracks_[k];
    const PoleShare& p = tr.pole;
    // Signed, so a capacitor current opposed to the source's shows as a negative percentage.
    const double part = p.current != 0 ? p.capacitor / p.current : 0;
    return "its rating texts (I, P, Tp) came while the output swung, at " + std::to_string(p.capacitor_points) + " of " +
           std::to_string(p.points) + " points: the current the tests see, (Er - V(" + tr.out +
           "))/Rout, includes the pole capacitor's charging current; of its peak " + format_si(p.current, "A", 3) +
           " at t = " + format_si(p.time, "s", 3) + ", the pole capacitor took " + format_si(p.capacitor, "A", 3) + " (" +
           format_number(100 * part, 3) + "%); " + kReadmeLimits;
}

void ModelLimits::finish(Diagnostics& notes) {
    for (size_t k = 0; k < tracks_.size(); ++k) {
        Track& tr = tracks_[k];
        // Closes the last stretch, so a point observed after this would start a new one.
        tr.open = false;
        if (!tr.stretches.empty()) notes.note_once(kSwingLimitKind, tr.name, swing_text(k));
        // Said where the peak's current was mostly the capacitor's.
        if (tr.pole.current != 0 && std::fabs(tr.pole.capacitor) > kPoleShare * std::fabs(tr.pole.current))
            notes.note_once(kPoleCurrentKind, tr.name, pole_text(k));
    }
}

SwingBands ModelLimits::bands() const {
    SwingBands out;
    for (const Track& tr : tracks_) {
        // An op-amp that never reached the limit gets no entry, so positions in the result do not
        // match those of the tracks.
        if (tr.stretches.empty()) continue;
        std::vector<std::pair<double, double>> spans;
        for (const SwingStretch& w : tr.stretches) spans.push_back({w.from, w.to});
        out.push_back({tr.name, std::move(spans)});
    }
    return out;
}

// A volt added to each op-amp's source in turn, solved with the circuit's matrix linearized at the
// operating point: the output's and the inputs' answers give the loop's division (source gain)
// and its feedback factor (noise gain).
std::vector<OffsetReading> offset_readings(Simulation& sim, const std::vector<double>& x) {
    Circuit& c = sim.circuit();
    std::vector<OffsetReading> out;
    if (c.opamps.empty()) return out;
    const ClockPause not_the_analysis;
    // Linearized once for all op-amps; each reading then needs only a new right-hand side.
    FactoredMatrix<double>& m = sim.newton().linearized(SolvePoint{}, x);
    std::vector<double> rhs(c.unknowns()), dx;
    // Each reading is one solve of the whole circuit: a large circuit gets the readings of its
    // first op-amps, as its notes name its first ten.
    for (size_t k = 0; k < c.opamps.size() && k < kMostOffsetReadings; ++k) {
        const OpAmpUse& use = sim.netlist().opamps[k];
        std::fill(rhs.begin(), rhs.end(), 0.0);
        // One volt on this op-amp's branch equation and zero elsewhere: dx is then the answer per
        // volt, and can be scaled by any offset.
        rhs[static_cast<size_t>(c.opamps[k]->branch())] = 1;
        m.solve(rhs, dx);
        auto at = [&](int t) {
            const int node = c.node_index(use.nets[t]);
            // Ground does not move, so it answers 0.
            return node < 0 ? 0.0 : dx[static_cast<size_t>(node)];
        };
        const double vout = at(kOut), vd = at(kInPlus) - at(kInMinus);
        // Negative feedback that divides the source's offset by more than two.
        if (!(vd * vout < 0) || !(std::fabs(vout) < 0.5)) continue;
        const ModelFigures f = model_figures(sim.bank().zone(c.opamps[k]->component()));
        OffsetReading r{};
        r.opamp = k;
        r.source_gain = vout;
        r.noise_gain = -vout / vd;
        r.vos = f.offset;
        // For a stage with a noise gain of 10 and an open-loop gain of 1e5, vout is about 1e-4 and
        // vd about -1e-5. A Vos of 1 mV then gives 0.1 uV in the model and 10 mV by the
        // datasheet's reading.
        r.model = f.offset * r.source_gain;
        r.datasheet = f.offset * r.noise_gain;
        r.null_term = c.opamps[k]->null_term();
        // Volts at the input, counted from 25 degC: 5 uV per degree at 75 degC gives 250 uV.
        r.drift = f.drift * (sim.netlist().temperature - 25);
        out.push_back(r);
    }
    return out;
}

std::vector<OffsetRow> offset_rows(const Simulation& sim, const std::vector<OffsetReading>& readings) {
    std::vector<OffsetRow> rows;
    const bool hot = sim.netlist().temperature != 25;
    for (const OffsetReading& r : readings) {
        const std::string& n = sim.netlist().opamps[r.opamp].name;
        // The noise gain is a plain ratio, so its row has no unit.
        rows.push_back({n + " noise gain", r.noise_gain, nullptr});
        rows.push_back({n + " offset out (model)", r.model, "V"});
        rows.push_back({n + " offset out (Vos*NG)", r.datasheet, "V"});
        if (hot) {
            rows.push_back({n + " drift out (model)", r.drift * r.source_gain, "V"});
            rows.push_back({n + " drift out (dVos*NG)", r.drift * r.noise_gain, "V"});
        }
    }
    return rows;
}

void offset_notes(const Simulation& sim, const std::vector<OffsetReading>& readings, Diagnostics& notes) {
    const double celsius = sim.netlist().temperature;
    for (const OffsetReading& r : readings) {
        // Readings leave out op-amps without strong negative feedback, so the name is found by the
        // stored index and not by the reading's position.
        const std::string& n = sim.netlist().opamps[r.opamp].name;
        const std::string ng = format_number(r.noise_gain, 4);
        // A part without an offset (its null pins wired) has nothing to compare.
        if (r.vos == 0) continue;
        notes.note_once(kOffsetKind, n,
                        "its Vos of " + format_si(r.vos, "V", 3) + " gives " + format_si(r.model, "V", 3) +
                            " at the output, where a datasheet reading, Vos x noise gain " + ng + ", gives " +
                            format_si(r.datasheet, "V", 3) +
                            ": the model adds Vos to its source after the open-loop gain, so the loop divides it by "
                            "the loop gain (the open offset-null pins add " +
                            format_si(r.null_term * r.source_gain, "V", 3) + " the same way); " + kReadmeModel);
        // At 25 degC the drift is zero by definition, so there is nothing to report.
        if (celsius != 25 && r.drift != 0)
            notes.note_once(kDriftKind, n,
                            "at " + format_number(celsius, 4) + " degC its offset drifts by " + format_si(r.drift, "V", 3) +
                                " at the input: the model's output moves by " + format_si(r.drift * r.source_gain, "V", 3) +
                                ", a datasheet reading by " + format_si(r.drift * r.noise_gain, "V", 3) +
                                " (x noise gain " + ng + "); the drift too is added after the gain; " + kReadmeModel);
    }
}

}  // namespace ryxhost
