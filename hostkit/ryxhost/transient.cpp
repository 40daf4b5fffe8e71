#include "transient.h"

#include <cmath>
#include <stdexcept>

namespace ryxhost {

namespace {

constexpr int kMaxIterations = 60;
// Step given to the op-amps while the operating point is solved: long enough that no slew
// limit acts.
constexpr double kOperatingPointStep = 1.0;  // s

// How far the source value at the new iterate may stray from what its linearization predicted:
// a floor, a part of the value, and a part of the predicted change (the slopes' own accuracy).
bool close_enough(double er, double predicted, double change) {
    return std::fabs(er - predicted) <= 1e-9 * (1 + std::fabs(er)) + 1e-7 * std::fabs(change);
}

// Moves of each input value for the slopes. The differential input carries the open-loop gain:
// its move stays small against the range over which the source goes from one clamp to the other
// (some tens of microvolts for a gain of 10^5). The two common-mode values carry a gain below 1:
// a larger move keeps the 64-bit source value's rounding out of their slopes.
constexpr double kSlopeStep[3] = {1e-7, 1e-3, 1e-3};  // V

bool same_slopes(const std::array<double, 3>& a, const std::array<double, 3>& b) {
    for (int c = 0; c < 3; ++c)
        if (std::fabs(a[c] - b[c]) > 1e-9 * std::fabs(b[c]) + 1e-15) return false;
    return true;
}

}  // namespace

Transient::Transient(const Circuit& circuit, OpAmpModels& models, double step)
    : c_(circuit),
      m_(models),
      dt_(step),
      sys_(static_cast<int>(circuit.unknowns())),
      lin_(circuit.opamps.size()),
      factored_lin_(circuit.opamps.size()),
      x_(circuit.unknowns(), 0.0),
      x_cur_(circuit.unknowns(), 0.0),
      x_try_(circuit.unknowns(), 0.0),
      rhs_(circuit.unknowns(), 0.0),
      values_(circuit.values.size(), 0.0),
      er_(circuit.opamps.size(), 0.0),
      r_(circuit.opamps.size(), 0.0) {
    plan();
}

Transient::~Transient() = default;

// The op-amps at solver vector x: their source values loaded and computed, and the residual of
// each one's branch row, v(node) - v(ref) + R I - Er. Returns the sum of squared residuals.
double Transient::evaluate(const std::vector<double>& x, double dt_model, bool dc, std::vector<double>& residual) {
    compute_values(x, values_eval_);
    m_.load(values_eval_);
    if (dc) m_.remember(values_eval_);
    residual.resize(c_.opamps.size());
    double merit = 0;
    auto v = [&](int node) { return node < 0 ? 0.0 : x[static_cast<size_t>(node)]; };
    for (size_t k = 0; k < c_.opamps.size(); ++k) {
        const OpAmpOutput& o = c_.opamps[k];
        er_[k] = m_.source(k, dt_model);
        r_[k] = m_.resistance(k);
        residual[k] = v(o.node) - v(o.ref) + r_[k] * x[static_cast<size_t>(c_.opamp_branch(k))] - er_[k];
        merit += residual[k] * residual[k];
    }
    return merit;
}

// Takes the op-amps' last evaluation as the linearization point; the slopes are taken anew for
// the op-amps named in `fresh` (the others keep theirs).
void Transient::relinearize(const std::vector<bool>& fresh, double dt_model) {
    for (size_t k = 0; k < c_.opamps.size(); ++k) {
        Linearization& l = lin_[k];
        l.er = er_[k];
        l.r = r_[k];
        for (int c = 0; c < 3; ++c) l.at[c] = input(k, c, values_eval_);
        if (!fresh[k]) continue;
        l.slope = slopes(k, l.at, l.er, dt_model);
        if (factored_ && same_slopes(l.slope, factored_lin_[k].slope)) l.slope = factored_lin_[k].slope;
    }
}

// dEr / d(input) of op-amp k at inputs `at`, where its source is `er`, by forward differences.
std::array<double, 3> Transient::slopes(size_t k, const std::array<double, 3>& at, double er, double dt_model) {
    std::array<double, 3> g{};
    for (int c = 0; c < 3; ++c) {
        std::array<double, 3> moved = at;
        moved[c] += kSlopeStep[c];
        g[c] = (m_.source_with(k, moved, dt_model) - er) / kSlopeStep[c];
    }
    return g;
}

// A clamped source has no slope, and a first solve with it would hide the op-amp's gain. So the
// operating point starts each clamped source from a point of its own linear stretch, found by
// bisection along its differential input (its other inputs as they are): there the source
// rises with the differential input between its two clamps.
void Transient::seed_linear_region(size_t k, double dt_model) {
    Linearization& l = lin_[k];
    if (l.slope[0] != 0) return;
    std::array<double, 3> at = l.at;
    auto f = [&](double vd) {
        at[0] = vd;
        return m_.source_with(k, at, dt_model);
    };
    double lo = -1, hi = 1, f_lo = f(lo), f_hi = f(hi);
    for (int grow = 0; grow < 3 && !(f_lo < f_hi); ++grow) f_lo = f(lo *= 10), f_hi = f(hi *= 10);
    if (!(f_lo < f_hi)) return;
    for (int halving = 0; halving < 80; ++halving) {
        const double mid = (lo + hi) / 2, f_mid = f(mid);
        const std::array<double, 3> g = slopes(k, at, f_mid, dt_model);
        if (g[0] > 0) {
            l.er = f_mid;
            l.at = at;
            l.slope = g;
            return;
        }
        if (f_mid - f_lo < f_hi - f_mid) lo = mid, f_lo = f_mid;
        else hi = mid, f_hi = f_mid;
    }
}

// Newton iteration on the op-amps' branch rows. Every linear solve satisfies all other rows, and
// so does any point between two solves; when a full step would raise the residual of the branch
// rows (an iterate thrown across a clamp, where the slopes are zero), the step is halved until it
// lowers it.
bool Transient::solve_point(double t, bool dc) {
    const double dt_model = dc ? kOperatingPointStep : dt_;
    const size_t n = c_.opamps.size();
    base_matrix(dc);
    evaluate(x_, dt_model, dc, res_cur_);
    relinearize(std::vector<bool>(n, !factored_), dt_model);
    if (dc)
        for (size_t k = 0; k < n; ++k) seed_linear_region(k, dt_model);
    double merit_cur = 0;
    for (int iter = 0; iter < kMaxIterations; ++iter) {
        bool refactor = !factored_;
        for (size_t k = 0; k < n && !refactor; ++k)
            refactor = lin_[k].r != factored_lin_[k].r || !same_slopes(lin_[k].slope, factored_lin_[k].slope);
        if (refactor) factorize();
        assemble_rhs(t, dc);
        sys_.solve(rhs_, x_new_);
        ++stats_.iterations;
        double merit = evaluate(x_new_, dt_model, dc, res_new_);
        bool converged = true;
        for (size_t k = 0; k < n && converged; ++k) {
            // At a solve, the branch row holds with the linearized source: the residual is how far
            // the source strays from its linearization.
            const double predicted = er_[k] + res_new_[k];
            converged = close_enough(er_[k], predicted, predicted - lin_[k].er);
        }
        if (converged) {
            x_.swap(x_new_);
            values_ = values_eval_;
            return true;
        }
        if (iter > 0 && merit >= merit_cur) {
            bool lowered = false;
            for (double lambda = 0.5; lambda > 1e-12 && !lowered; lambda /= 2) {
                for (size_t i = 0; i < x_try_.size(); ++i) x_try_[i] = x_cur_[i] + lambda * (x_new_[i] - x_cur_[i]);
                const double m = evaluate(x_try_, dt_model, dc, res_try_);
                if (m < merit_cur) {
                    lowered = true;
                    merit = m;
                    x_new_.swap(x_try_);
                    res_new_.swap(res_try_);
                }
            }
            if (!lowered) merit = evaluate(x_new_, dt_model, dc, res_new_);
        }
        x_cur_.swap(x_new_);
        res_cur_.swap(res_new_);
        merit_cur = merit;
        std::vector<bool> fresh(n);
        for (size_t k = 0; k < n; ++k) fresh[k] = !close_enough(er_[k], er_[k] + res_cur_[k], 0);
        relinearize(fresh, dt_model);
    }
    x_.swap(x_cur_);
    values_ = values_eval_;
    ++stats_.unconverged;
    return false;
}

void Transient::start() {
    time_ = 0;
    stats_ = Stats{};
    std::fill(x_.begin(), x_.end(), 0.0);
    solve_point(0, true);
    for (size_t k = 0; k < c_.opamps.size(); ++k) m_.set_previous(k, er_[k]);
    m_.remember(values_);
    m_.accept(0, dt_, ratings_);
}

void Transient::step() {
    ++stats_.steps;
    time_ = static_cast<double>(stats_.steps) * dt_;
    solve_point(time_, false);
    m_.remember(values_);
    m_.accept(time_, dt_, ratings_);
}

std::vector<RatingText> Transient::take_ratings() {
    std::vector<RatingText> out;
    out.swap(ratings_);
    return out;
}

}  // namespace ryxhost
