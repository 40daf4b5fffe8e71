#include "devices/opamp_output.h"

#include <cfloat>
#include <cmath>

namespace ryxhost {

namespace {

// How far the source value at the new iterate may stray from what its linearization predicted:
// a floor, a part of the value, a part of the predicted change (the slopes' own accuracy), and
// what the rounding of the input values can give through the source's gain (`rounding`, V): a
// gain of 10^9 turns the last bits of a 15 V input into tens of microvolts at the source.
bool close_enough(double er, double predicted, double change, double rounding) {
    return std::fabs(er - predicted) <= 1e-9 * (1 + std::fabs(er)) + 1e-7 * std::fabs(change) + rounding;
}

// The rounding of a differential input formed from solution values of these magnitudes: a few
// units of the last place of each, as the solve and the subtraction leave them.
constexpr double kRoundingUnits = 8 * DBL_EPSILON;

// A source that moved in a step by more than this part of the room its slew limit gives such a
// step is close to that limit: its pole stays on backward Euler. A second-order step there lets
// the source touch the limit and leave it again from one step to the next (a chain of LM741
// stages in their swing limit strayed by 46 % of its swing at trtol 7, and took three times the
// iterations).
constexpr double kCalmPart = 0.25;

// Moves of each input value for the slopes. The differential input carries the open-loop gain:
// its move stays small against the range over which the source goes from one clamp to the other
// (some tens of microvolts for a gain of 10^5). The two common-mode values carry a gain below 1:
// a larger move keeps the 64-bit source value's rounding out of their slopes. So does the
// offset-null element's, whose term has a slope of +1 or -1.
constexpr double kSlopeStep[kSourceInputs] = {1e-7, 1e-3, 1e-3, 1e-3};  // V

bool same_slopes(const SourceInputs& a, const SourceInputs& b) {
    for (int c = 0; c < kSourceInputs; ++c)
        if (std::fabs(a[c] - b[c]) > 1e-9 * std::fabs(b[c]) + 1e-15) return false;
    return true;
}

}  // namespace

OpAmpOutput::OpAmpOutput(const std::string& name, LibraryOpAmps& library, const OwnRecord& own, int node, int ref,
                         std::vector<GroupSlot> slots, OpAmpTerminals terminals, std::shared_ptr<Integrator::Rule> pole_rule)
    : Device(name), lib_(library), own_(own), node_(node), ref_(ref), slots_(std::move(slots)), terminals_(std::move(terminals)),
      pole_rule_(std::move(pole_rule)) {
    for (size_t k = 0; k < slots_.size(); ++k) {
        for (int c = 0; c < 3; ++c)
            if (slots_[k].slot == own_.controls[c]) control_index_[c] = static_cast<int>(k);
        if (own_.null_slot >= 0 && slots_[k].slot == own_.null_slot) control_index_[3] = static_cast<int>(k);
    }
    values_.resize(slots_.size());
}

void OpAmpOutput::setup(Setup& s) {
    br_ = s.new_branch(name() + "#branch");
    stamp_ = BranchStamp::of(s, node_, ref_, br_);
    self_ = s.entry(br_, br_);
    for (int c = 0; c < kSourceInputs; ++c) {
        if (control_index_[c] < 0) continue;
        const GroupSlot& g = slots_[static_cast<size_t>(control_index_[c])];
        control_entries_[c] = {s.entry(br_, g.a), s.entry(br_, g.b)};
    }
}

// The values the source reads at the last evaluation (the offset-null memory as the iterate's
// value, which it is while an operating point is solved).
void OpAmpOutput::inputs_at(SourceInputs& at) const {
    for (int c = 0; c < kSourceInputs; ++c) at[c] = control_index_[c] < 0 ? 0 : values_[static_cast<size_t>(control_index_[c])];
}

double OpAmpOutput::model_step(Mode mode, double step) const { return mode == Mode::kOperatingPoint ? kOperatingPointStep : step; }

// The group's values at solution x loaded, and the source computed there. While an operating
// point is solved, the solver's memory follows every iterate.
void OpAmpOutput::evaluate(const std::vector<double>& x, double dt, Mode mode) {
    for (size_t k = 0; k < slots_.size(); ++k) {
        const GroupSlot& g = slots_[k];
        values_[k] = g.own ? x[static_cast<size_t>(br_)] : node_value(x, g.a) - node_value(x, g.b);
    }
    if (have_evaluation_ && dt == evaluated_dt_ && mode == evaluated_mode_ && values_ == evaluated_) return;
    for (size_t k = 0; k < slots_.size(); ++k) {
        lib_.set_value(slots_[k].slot, values_[k]);
        if (mode == Mode::kOperatingPoint) lib_.set_memory(slots_[k].slot, values_[k]);
    }
    er_ = lib_.iterate(own_, dt);
    r_ = lib_.resistance(own_.component);
    residual_ = node_value(x, node_) - node_value(x, ref_) + r_ * x[static_cast<size_t>(br_)] - er_;
    double magnitude = 0;
    for (int c = 0; c < 3; ++c) magnitude += std::fabs(values_[static_cast<size_t>(control_index_[c])]);
    input_rounding_ = kRoundingUnits * magnitude;
    evaluated_ = values_;
    evaluated_dt_ = dt;
    evaluated_mode_ = mode;
    have_evaluation_ = true;
}

// dEr / d(input) at inputs `at`, where the source is `er`, by differences on both sides, since a
// move may step past the clamp (or the slew limit) from a point near it: a side flat at the clamp
// means the point is clamped (slope 0); else the steeper side is the one that stayed in the
// linear stretch.
SourceInputs OpAmpOutput::slopes(const SourceInputs& at, double er, double dt, bool memory_follows) {
    SourceInputs g{};
    for (int c = 0; c < kSourceInputs; ++c) {
        if (control_index_[c] < 0 || (c == 3 && !memory_follows)) continue;
        SourceInputs moved = at;
        moved[c] += kSlopeStep[c];
        const double forward = (lib_.source_with(own_, moved, dt) - er) / kSlopeStep[c];
        moved[c] = at[c] - kSlopeStep[c];
        const double backward = (er - lib_.source_with(own_, moved, dt)) / kSlopeStep[c];
        g[c] = forward == 0 || backward == 0 ? 0 : std::fabs(backward) > std::fabs(forward) ? backward : forward;
    }
    return g;
}

// A clamped source has no slope, and a first solve with it would hide the op-amp's gain. So an
// operating point starts a clamped source from a point of its own linear stretch, found by
// bisection along its differential input (its other inputs as they are): there the source
// rises with the differential input between its two clamps.
void OpAmpOutput::seed_linear_region(double dt) {
    if (lin_.slope[0] != 0) return;
    SourceInputs at = lin_.at;
    auto f = [&](double vd) {
        at[0] = vd;
        return lib_.source_with(own_, at, dt);
    };
    double lo = -1, hi = 1, f_lo = f(lo), f_hi = f(hi);
    for (int grow = 0; grow < 3 && !(f_lo < f_hi); ++grow) f_lo = f(lo *= 10), f_hi = f(hi *= 10);
    if (!(f_lo < f_hi)) return;
    for (int halving = 0; halving < 80; ++halving) {
        const double mid = (lo + hi) / 2, f_mid = f(mid);
        const SourceInputs g = slopes(at, f_mid, dt, true);
        if (g[0] > 0) {
            lin_.er = f_mid;
            lin_.at = at;
            lin_.slope = g;
            return;
        }
        if (f_mid - f_lo < f_hi - f_mid) lo = mid, f_lo = f_mid;
        else hi = mid, f_hi = f_mid;
    }
}

// Branch row: v(node) - v(ref) + R I - sum slope * input = Er - sum slope * input at the
// linearization point. Slopes are taken anew only where the last ones no longer predict Er, and
// kept when they come out the same, so that the matrix stays as it was factorized.
void OpAmpOutput::load(const LoadContext& c) {
    const Mode mode = c.mode;
    const double dt = model_step(mode, c.step);
    load_dt_ = dt;
    load_mode_ = mode;
    evaluate(c.x, dt, mode);
    const bool start = c.mode == Mode::kOperatingPoint && c.first_iteration;
    const bool fresh = !have_slopes_ || start || !close_enough(er_, er_ + residual_, 0, gain_rounding());
    lin_.er = er_;
    lin_.r = r_;
    inputs_at(lin_.at);
    if (fresh) {
        const SourceInputs g = slopes(lin_.at, lin_.er, dt, mode == Mode::kOperatingPoint);
        if (!have_slopes_ || !same_slopes(g, lin_.slope)) lin_.slope = g;
        have_slopes_ = true;
    }
    if (start) seed_linear_region(dt);
    // It owns its entries: zeroed and restamped alone, they are right also where the rest of the
    // matrix is kept from the last load.
    clear_entries(c.matrix);
    stamp_.incidence(c.matrix);
    c.matrix.add(self_, lin_.r);
    double rhs = lin_.er;
    for (int k = 0; k < kSourceInputs; ++k) {
        c.matrix.add(control_entries_[k][0], -lin_.slope[k]);
        c.matrix.add(control_entries_[k][1], lin_.slope[k]);
        rhs -= lin_.slope[k] * lin_.at[k];
    }
    c.inject(br_, rhs);
}

// Its entries back to zero, as a cleared matrix has them: x + (-x) is +0.
void OpAmpOutput::clear_entries(const MatrixStamps& m) const {
    for (int h : {stamp_.a_br, stamp_.b_br, stamp_.br_a, stamp_.br_b, self_}) m.zero(h);
    for (const auto& e : control_entries_)
        for (int h : e) m.zero(h);
}

// At a solve the branch row holds with the linearized source: the residual is how far the
// source strays from its linearization.
bool OpAmpOutput::converged(const CheckContext& c) {
    evaluate(c.x, load_dt_, load_mode_);
    const double predicted = er_ + residual_;
    return close_enough(er_, predicted, predicted - lin_.er, gain_rounding());
}

// After an accepted step: whether the source is in its linear stretch and moved in the step by
// a small part of the room its slew limit gives a step as long (the source at the new point with
// the differential input driven hard in the direction it moved, as the library computes it from
// the output just accepted).
bool OpAmpOutput::calm(const AcceptContext& c) {
    const double er = lib_.previous(own_), moved = std::fabs(er - accepted_er_);
    const bool rising = er > accepted_er_;
    accepted_er_ = er;
    if (c.first || lin_.slope[0] == 0 || !(c.step > 0)) return false;
    SourceInputs at;
    inputs_at(at);
    at[0] = rising ? 1 : -1;
    return moved <= kCalmPart * std::fabs(lib_.source_with(own_, at, c.step) - er);
}

double OpAmpOutput::gain_rounding() const { return std::fabs(lin_.slope[0]) * input_rounding_; }

double OpAmpOutput::residual(const CheckContext& c) {
    evaluate(c.x, load_dt_, load_mode_);
    return residual_;
}

// The accepted point: the solver's memory takes its values, and CalCompo's accept operation
// runs with the step taken (after an operating point, the source becomes the previous output).
void OpAmpOutput::accept(AcceptContext& c) {
    evaluate(c.x, c.first ? model_step(Mode::kOperatingPoint, 0) : c.step, c.first ? Mode::kOperatingPoint : c.mode);
    if (c.first) lib_.set_previous(own_, er_);
    for (size_t k = 0; k < slots_.size(); ++k) lib_.set_memory(slots_[k].slot, values_[k]);
    lib_.accept(own_, c.time, c.step, c.texts);
    if (pole_rule_) *pole_rule_ = calm(c) ? Integrator::Rule::kGear : Integrator::Rule::kEuler;
    // The accept operation wrote the previous output, which the next source value starts from.
    have_evaluation_ = false;
}

OpAmpAccepted OpAmpOutput::accepted(const std::vector<double>& x) const {
    return {lib_.previous(own_), x[static_cast<size_t>(br_)], node_value(x, terminals_.out), lib_.value(own_.controls[0]),
            lib_.temperature(own_.component)};
}

void OpAmpOutput::prepare_ac(const std::vector<double>& op) {
    const double dt = model_step(Mode::kOperatingPoint, 0);
    evaluate(op, dt, Mode::kOperatingPoint);
    ac_.r = r_;
    inputs_at(ac_.at);
    ac_.slope = slopes(ac_.at, er_, dt, true);
}

void OpAmpOutput::load_ac(const AcContext& c) {
    stamp_.incidence(c.matrix);
    c.matrix.add(self_, std::complex<double>(ac_.r));
    for (int k = 0; k < kSourceInputs; ++k) {
        c.matrix.add(control_entries_[k][0], std::complex<double>(-ac_.slope[k]));
        c.matrix.add(control_entries_[k][1], std::complex<double>(ac_.slope[k]));
    }
}

OpAmpState OpAmpOutput::state(const std::vector<double>& x) {
    evaluate(x, model_step(Mode::kOperatingPoint, 0), Mode::kOperatingPoint);
    auto into = [&](const std::vector<std::pair<const Device*, int>>& ends) {
        double i = 0;
        for (const auto& [d, sign] : ends) i += sign * d->current(x);
        return i;
    };
    const double iout = x[static_cast<size_t>(br_)];
    return {node_value(x, terminals_.out), iout, into(terminals_.in_plus), into(terminals_.in_minus), er_, std::fabs(er_ * iout)};
}

}  // namespace ryxhost
