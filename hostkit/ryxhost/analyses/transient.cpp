#include "analyses/transient.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

#include "analyses/run_limits.h"
#include "solver/truncation.h"
#include "util/numbers.h"

namespace ryxhost {

namespace {

constexpr double kFloorOfStep = 1e-3;    // fixed steps: the smallest piece, as a part of the step
constexpr double kCornerSpacing = 1e-6;  // fixed steps: corners closer than this part of the step merge
constexpr double kStopSlack = 1e-9;      // a stop this close to a multiple of the step is one

// Chosen steps.
constexpr double kFloorOfTmax = 1e-9;      // the smallest step, as a part of tmax
constexpr double kFirstStep = 0.1;         // the first step, as a part of tmax
constexpr double kAfterBreakpoint = 0.1;   // the step after a breakpoint, as a part of the gap to the next one
constexpr double kMostGrowth = 2;          // from one step to the next
constexpr double kAcceptable = 0.9;        // a step is kept while its error allows this part of it
constexpr double kCutOnFailure = 8;        // a step whose Newton iteration fails is divided by this,
constexpr int kMostCuts = 5;               // at most this many times, before the point is accepted as it stands
constexpr int kMostFailing = 2;            // points accepted unconverged in a row before steps are no longer cut
constexpr size_t kMostWarningsHeld = 100;  // between two reports; the rest are only counted
constexpr double kTmaxParts = 50;          // default tmax: the run over this many

}  // namespace

long long steps_to(double stop, double step) {
    const double n = std::round(stop / step);
    if (std::fabs(n * step - stop) <= kStopSlack * stop) return static_cast<long long>(n);
    return static_cast<long long>(std::ceil(stop / step));
}

Transient::Transient(Circuit& circuit, const SolverOptions& options, const Setup& setup)
    : c_(circuit),
      // Chosen steps change the matrix at almost every step: its LU repeats its pivots. Fixed steps
      // keep the LU whose results they pin.
      newton_(circuit, options, setup.fixed ? RealSystem::Factorization::kPivoting : RealSystem::Factorization::kRepeatedPivots),
      integrator_(circuit.charges), options_(options), setup_(setup),
      dt_(setup.step), x_(circuit.unknowns(), 0.0) {
    for (auto& d : c_.devices) {
        if (d->keeps_state()) keeping_.push_back(d.get());
        if (d->timed()) timed_.push_back(d.get());
        if (d->stores_charge()) charged_.push_back(d.get());
    }
    tmax_ = setup.tmax > 0 ? setup.tmax : setup.step;
    if (setup.tmax <= 0 && setup.stop > 0) tmax_ = std::min(tmax_, (setup.stop - setup.tstart) / kTmaxParts);
    hmin_ = tmax_ * kFloorOfTmax;
}

Transient::~Transient() = default;

Transient::Stats Transient::stats() const {
    Stats s = stats_;
    s.iterations = newton_.iterations();
    s.factorizations = newton_.factorizations();
    return s;
}

bool Transient::done() const { return setup_.stop > 0 && time_ >= setup_.stop * (1 - kStopSlack); }

void Transient::accept(double t, double h, bool first) {
    // The devices first: what they keep (an op-amp's limit) may set the order of the next step.
    AcceptContext ac{first ? Mode::kOperatingPoint : Mode::kTransient, t, h, first, x_, ratings_};
    for (Device* d : keeping_) d->accept(ac);
    for (const Device* d : charged_) d->state_charges(x_, integrator_);
    integrator_.accept(first);
    if (++stats_.pieces > kMostAcceptedPoints)
        throw RunStopped("more than " + format_number(static_cast<double>(kMostAcceptedPoints)) + " accepted time points");
    if (!first) {
        stats_.smallest = stats_.pieces == 2 ? h : std::min(stats_.smallest, h);
        stats_.largest = std::max(stats_.largest, h);
    }
    if (observer_) observer_(t, x_);
}

void Transient::start() {
    time_ = 0;
    grid_ = 0;
    stats_ = Stats{};
    integrator_.restart();
    std::fill(x_.begin(), x_.end(), 0.0);
    if (setup_.uic) {
        for (const auto& [node, volts] : setup_.initial) x_[static_cast<size_t>(node)] = volts;
        start_method_ = OpMethod::kNewton;
    } else {
        SolvePoint p;
        p.dc_values = false;
        p.hold_initial = true;
        p.hold_nodeset = true;
        start_method_ = newton_.operating_point(p, x_);
        if (start_method_ == OpMethod::kFailed) ++stats_.unconverged;
    }
    accept(0, dt_, true);
    at_break_ = true;
    if (setup_.fixed) return;
    // The charges stood still before t = 0: that history lets the first steps be judged by
    // their error too (after initial conditions, it only makes them shorter).
    next_h_ = std::min(tmax_ * kFirstStep, next_breakpoint(0) * kAfterBreakpoint);
    integrator_.assume_steady(next_h_);
    t_ = t1_ = t2_ = 0;
    x1_ = x2_ = shown_ = x_;
    last_order_ = 1;
    failing_ = 0;
}

void Transient::step() {
    ++stats_.steps;
    if (setup_.fixed) fixed_step();
    else chosen_step();
}

// One piece from the last accepted point to t, of length h: true when it converged.
bool Transient::piece(double t, double h, int order) {
    SolvePoint p;
    p.mode = Mode::kTransient;
    p.time = t;
    p.step = h;
    p.dc_values = false;
    p.prev = &x_;
    integrator_.prepare(setup_.method, order, h);
    p.integrator = &integrator_;
    trial_ = x_;
    return newton_.solve(p, trial_);
}

void Transient::unconverged_warning(double t, double h) {
    ++stats_.unconverged;
    if (warnings_.size() < kMostWarningsHeld)
        warnings_.push_back({"not converged", "t = " + format_si(t, "s") + ": Newton did not converge even at a step of " +
                                                  format_si(h, "s") + "; the point is accepted as it stands"});
}

void Transient::fixed_step() {
    double target = static_cast<double>(++grid_) * dt_;
    const bool whole = !(setup_.stop > 0 && target > setup_.stop * (1 + kStopSlack));
    if (!whole) target = setup_.stop;
    const double floor = dt_ * kFloorOfStep, spacing = dt_ * kCornerSpacing;
    bool first_piece = true;
    int corners_taken = 0;
    while (time_ < target - spacing) {
        // The next corner of a waveform inside the step, else the step's end; a step holding
        // more corners than a step can follow ends at its multiple past the rest of them.
        corners_.clear();
        if (corners_taken < kMostCornersPerStep)
            for (const Device* d : timed_) d->breakpoints(time_ + spacing, target - spacing, corners_);
        if (!corners_.empty() && ++corners_taken == kMostCornersPerStep)
            warnings_.push_back({"corners skipped", "t = " + format_si(time_, "s") + ": the sources' waveforms have more than " +
                                                        std::to_string(kMostCornersPerStep) + " corners in one step of " +
                                                        format_si(dt_, "s") + "; the rest of them in this step are not followed (a shorter --step follows them)"});
        double end = corners_.empty() ? target : *std::min_element(corners_.begin(), corners_.end());
        // A whole step is given as the step itself, so that a steady stretch keeps its matrix.
        double h = end == target && first_piece && whole ? dt_ : end - time_;
        first_piece = false;
        const int order = at_break_ ? 1 : 2;
        bool ok = piece(end, h, order);
        while (!ok && h / 2 >= floor) {
            ++stats_.cuts;
            h /= 2;
            end = time_ + h;
            ok = piece(end, h, order);
        }
        if (!ok) unconverged_warning(end, h);
        x_.swap(trial_);
        at_break_ = end != target;
        time_ = end == target ? target : end;
        accept(time_, h, false);
    }
    time_ = target;
}

// The first breakpoint after t (farther than the smallest step), or a time beyond the reach of
// the next step.
double Transient::next_breakpoint(double t) const {
    const double from = t + hmin_;
    double limit = t + 2 * tmax_;
    if (setup_.stop > 0) limit = std::min(limit, setup_.stop);
    double next = limit;
    if (setup_.tstart > from && setup_.tstart < next) next = setup_.tstart;
    corners_.clear();
    for (const Device* d : timed_) d->breakpoints(from, next, corners_);
    for (double c : corners_) next = std::min(next, c);
    return next;
}

void Transient::advance() {
    const double bp = next_breakpoint(t_);
    const bool real_break = bp < t_ + 2 * tmax_ || (setup_.stop > 0 && bp >= setup_.stop);
    double h = std::min(next_h_, tmax_);
    const double proposed = h;
    bool hits = false;
    if (real_break && t_ + h >= bp - hmin_) {
        h = bp - t_;
        hits = true;
    } else if (real_break && t_ + 2 * h > bp) {
        h = (bp - t_) / 2;  // two even steps rather than one and a sliver
    }
    const int order = at_break_ ? 1 : 2;
    double allowed = std::numeric_limits<double>::infinity();
    bool stuck = false;
    for (int cuts = 0;;) {
        if (!piece(hits ? bp : t_ + h, h, order)) {
            // After points accepted unconverged in a row, the next ones are taken whole.
            if (cuts < kMostCuts && failing_ < kMostFailing && h / kCutOnFailure >= hmin_) {
                ++stats_.cuts;
                ++cuts;
                h /= kCutOnFailure;
                hits = false;
                continue;
            }
            // The next step tries the step proposed again, rather than creep on from here.
            unconverged_warning(t_ + h, h);
            ++failing_;
            stuck = true;
            break;
        }
        failing_ = 0;
        for (const Device* d : charged_) d->state_charges(trial_, integrator_);
        allowed = truncation_step(integrator_, options_);
        if (allowed < kAcceptable * h && allowed >= hmin_) {
            ++stats_.rejected;
            h = allowed;
            hits = false;
            continue;
        }
        // An error that not even the smallest step would meet says more of the estimate than
        // of the step: this one is kept, and the next step tries the step proposed again.
        stuck = allowed < kAcceptable * h;
        break;
    }
    x2_.swap(x1_);
    x1_.swap(x_);
    x_.swap(trial_);
    t2_ = t1_;
    t1_ = t_;
    t_ = hits ? bp : t_ + h;
    accept(t_, h, false);
    last_order_ = integrator_.order();
    at_break_ = hits;
    next_h_ = stuck ? proposed : std::min(kMostGrowth * h, allowed);
    if (hits) next_h_ = std::min(next_h_, kAfterBreakpoint * std::min(proposed, next_breakpoint(t_) - t_));
}

// The reported point at t, from the accepted points around it: a line through the last two, or
// a parabola through the last three after a second-order step.
void Transient::show_at(double t) {
    time_ = t;
    if (t == t_) {
        shown_ = x_;
        return;
    }
    const size_t n = x_.size();
    shown_.resize(n);
    if (last_order_ < 2 || t2_ == t1_) {
        const double w = (t - t1_) / (t_ - t1_);
        for (size_t k = 0; k < n; ++k) shown_[k] = x1_[k] + w * (x_[k] - x1_[k]);
        return;
    }
    const double l0 = (t - t1_) * (t - t2_) / ((t_ - t1_) * (t_ - t2_));
    const double l1 = (t - t_) * (t - t2_) / ((t1_ - t_) * (t1_ - t2_));
    const double l2 = (t - t_) * (t - t1_) / ((t2_ - t_) * (t2_ - t1_));
    for (size_t k = 0; k < n; ++k) shown_[k] = l0 * x_[k] + l1 * x1_[k] + l2 * x2_[k];
}

void Transient::chosen_step() {
    if (setup_.print_all) {
        if (!done()) advance();
        time_ = t_;
        shown_ = x_;
        return;
    }
    double target = static_cast<double>(++grid_) * dt_;
    if (setup_.stop > 0 && target > setup_.stop * (1 - kStopSlack)) target = setup_.stop;
    while (t_ < target - hmin_) advance();
    show_at(target);
}

// The texts are moved out, so that the collection keeps its room for the next steps.
std::vector<RatingText> Transient::take_ratings() {
    std::vector<RatingText> out(std::make_move_iterator(ratings_.begin()), std::make_move_iterator(ratings_.end()));
    ratings_.clear();
    return out;
}

std::vector<Transient::Warning> Transient::take_warnings() {
    std::vector<Warning> out;
    out.swap(warnings_);
    return out;
}

}  // namespace ryxhost
