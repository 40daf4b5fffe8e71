#include "analyses/transient.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "analyses/run_limits.h"
#include "util/numbers.h"

namespace ryxhost {

namespace {

constexpr double kFloorOfStep = 1e-3;    // the smallest piece, as a part of the step
constexpr double kCornerSpacing = 1e-6;  // corners closer than this part of the step merge
constexpr double kStopSlack = 1e-9;      // a stop this close to a multiple of the step is one

}  // namespace

long long steps_to(double stop, double step) {
    const double n = std::round(stop / step);
    if (std::fabs(n * step - stop) <= kStopSlack * stop) return static_cast<long long>(n);
    return static_cast<long long>(std::ceil(stop / step));
}

Transient::Transient(Circuit& circuit, const SolverOptions& options, const Setup& setup)
    : c_(circuit), newton_(circuit, options), integrator_(circuit.charges), setup_(setup), dt_(setup.step), x_(circuit.unknowns(), 0.0) {
    for (auto& d : c_.devices) {
        if (d->keeps_state()) keeping_.push_back(d.get());
        if (d->timed()) timed_.push_back(d.get());
        if (d->stores_charge()) charged_.push_back(d.get());
    }
}

Transient::~Transient() = default;

Transient::Stats Transient::stats() const {
    Stats s = stats_;
    s.iterations = newton_.iterations();
    s.factorizations = newton_.factorizations();
    return s;
}

void Transient::accept(double t, double h, bool first) {
    for (const Device* d : charged_) d->state_charges(x_, integrator_);
    integrator_.accept(first);
    AcceptContext ac{first ? Mode::kOperatingPoint : Mode::kTransient, t, h, first, x_, ratings_};
    for (Device* d : keeping_) d->accept(ac);
    if (++stats_.pieces > kMostAcceptedPoints)
        throw RunStopped("more than " + format_number(static_cast<double>(kMostAcceptedPoints)) + " accepted time points");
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
}

// One piece from the current point to t, of length h: true when it converged.
bool Transient::piece(double t, double h) {
    SolvePoint p;
    p.mode = Mode::kTransient;
    p.time = t;
    p.step = h;
    p.dc_values = false;
    p.prev = &x_;
    integrator_.prepare(IntegrationMethod::kEuler, 1, h);
    p.integrator = &integrator_;
    trial_ = x_;
    return newton_.solve(p, trial_);
}

void Transient::step() {
    ++stats_.steps;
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
        bool ok = piece(end, h);
        while (!ok && h / 2 >= floor) {
            ++stats_.cuts;
            h /= 2;
            end = time_ + h;
            ok = piece(end, h);
        }
        if (!ok) {
            ++stats_.unconverged;
            warnings_.push_back({"not converged", "t = " + format_si(end, "s") + ": Newton did not converge even at a step of " +
                                                      format_si(h, "s") + "; the point is accepted as it stands"});
        }
        x_.swap(trial_);
        time_ = end == target ? target : end;
        accept(time_, h, false);
    }
    time_ = target;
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
