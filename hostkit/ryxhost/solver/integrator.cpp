#include "solver/integrator.h"

#include <algorithm>

namespace ryxhost {

Integrator::Integrator(size_t slots)
    : scale_(slots, 0.0), trial_x_(slots, 0.0), variable_(slots, Variable::kVoltage), first_order_(slots, 0),
      past_x_(slots, 0.0), past_rate_(slots, 0.0) {
    for (auto& v : x_) v.assign(slots, 0.0);
    for (auto& v : r_) v.assign(slots, 0.0);
}

void Integrator::restart() {
    points_ = 0;
    past_h_.fill(0);
    std::fill(past_x_.begin(), past_x_.end(), 0.0);
    std::fill(past_rate_.begin(), past_rate_.end(), 0.0);
}

void Integrator::prepare(IntegrationMethod method, int order, double h) {
    method_ = method;
    h_ = h;
    const int needed = method == IntegrationMethod::kGear ? 2 : 1;
    order_ = method == IntegrationMethod::kEuler || order < 2 || points_ < needed ? 1 : 2;
    divisor_ = h;
    if (points_ == 0) return;
    const std::vector<double>& x1 = x_[ring(0)];
    const size_t n = past_x_.size();
    if (order_ == 1) {
        // rate = (q - q1) / h
        std::copy(x1.begin(), x1.end(), past_x_.begin());
        std::fill(past_rate_.begin(), past_rate_.end(), 0.0);
    } else if (method == IntegrationMethod::kTrapezoidal) {
        // rate = (q - q1) / (h/2) - r1
        divisor_ = h / 2;
        const std::vector<double>& r1 = r_[ring(0)];
        std::copy(x1.begin(), x1.end(), past_x_.begin());
        for (size_t s = 0; s < n; ++s) past_rate_[s] = -r1[s];
    } else {
        // The second-order backward difference over the step h and the step h1 before it:
        // rate = a0 q + a1 q1 + a2 q2, divisor = 1 / a0.
        const std::vector<double>& x2 = x_[ring(1)];
        const double w = h / past_h_[0];
        divisor_ = (1 + w) * h / (1 + 2 * w);
        const double a1 = -(1 + w) / h, a2 = w * w / ((1 + w) * h);
        for (size_t s = 0; s < n; ++s) past_x_[s] = -divisor_ * (a1 * x1[s] + a2 * x2[s]);
        std::fill(past_rate_.begin(), past_rate_.end(), 0.0);
    }
    if (order_ == 1) return;
    for (size_t s = 0; s < n; ++s)
        if (first_order_[s]) {
            past_x_[s] = x1[s];
            past_rate_[s] = 0;
        }
}

void Integrator::accept(bool first) {
    head_ = (head_ + 1) % kKept;
    std::vector<double>& x = x_[static_cast<size_t>(head_)];
    std::vector<double>& r = r_[static_cast<size_t>(head_)];
    std::copy(trial_x_.begin(), trial_x_.end(), x.begin());
    if (first) {
        std::fill(r.begin(), r.end(), 0.0);
        past_h_.fill(0);
        points_ = 1;
        return;
    }
    for (size_t s = 0; s < x.size(); ++s) r[s] = trial_rate(static_cast<int>(s));
    for (size_t k = past_h_.size() - 1; k > 0; --k) past_h_[k] = past_h_[k - 1];
    past_h_[0] = h_;
    points_ = std::min(points_ + 1, kKept);
}

void Integrator::assume_steady(double h) {
    const std::vector<double>& x = x_[static_cast<size_t>(head_)];
    for (int k = 1; k < kKept; ++k) {
        std::copy(x.begin(), x.end(), x_[ring(k)].begin());
        std::fill(r_[ring(k)].begin(), r_[ring(k)].end(), 0.0);
    }
    past_h_.fill(h);
    points_ = kKept;
}

}  // namespace ryxhost
