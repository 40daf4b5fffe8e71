#include "solver/integrator.h"

#include <algorithm>

namespace ryxhost {

Integrator::Integrator(size_t slots)
    : scale_(slots, 0.0), trial_x_(slots, 0.0), variable_(slots, Variable::kVoltage), rule_(slots, Rule::kMethod), next_rule_(slots, Rule::kMethod),
      slot_method_(slots, IntegrationMethod::kEuler), slot_divisor_(slots, 1.0),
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
    if (rule_ != next_rule_) {
        rule_ = next_rule_;
        ++companions_;
    }
    const int needed = method == IntegrationMethod::kGear ? 2 : 1;
    order_ = method == IntegrationMethod::kEuler || order < 2 || points_ < needed ? 1 : 2;
    const bool gear_ready = method != IntegrationMethod::kEuler && order >= 2 && points_ >= 2;
    // The divisor of each method for this step: rate = (q - past) / divisor + past rate.
    const double w = points_ >= 2 ? h / past_h_[0] : 1;
    const double gear_divisor = (1 + w) * h / (1 + 2 * w);
    divisor_ = order_ == 1 ? h : method == IntegrationMethod::kTrapezoidal ? h / 2 : gear_divisor;
    const size_t n = past_x_.size();
    bool any_gear = false;
    for (size_t s = 0; s < n; ++s) {
        IntegrationMethod m = order_ == 2 ? method : IntegrationMethod::kEuler;
        if (rule_[s] == Rule::kEuler) m = IntegrationMethod::kEuler;
        if (rule_[s] == Rule::kGear) m = gear_ready ? IntegrationMethod::kGear : IntegrationMethod::kEuler;
        any_gear = any_gear || m == IntegrationMethod::kGear;
        slot_method_[s] = m;
        slot_divisor_[s] = m == IntegrationMethod::kEuler ? h : m == IntegrationMethod::kTrapezoidal ? h / 2 : gear_divisor;
    }
    // The Gear-2 divisor follows from the step and the one before it (compared as given: a
    // computed divisor may be held at another precision than the one kept).
    const double before = points_ >= 2 ? past_h_[0] : 0;
    if (any_gear && method != IntegrationMethod::kGear && (h != gear_steps_[0] || before != gear_steps_[1])) ++companions_;
    if (any_gear) gear_steps_ = {h, before};
    if (points_ == 0) return;
    const std::vector<double>& x1 = x_[ring(0)];
    const std::vector<double>& r1 = r_[ring(0)];
    const std::vector<double>& x2 = x_[ring(points_ >= 2 ? 1 : 0)];
    // The second-order backward difference over the step h and the step h1 before it:
    // rate = a0 q + a1 q1 + a2 q2, divisor = 1 / a0.
    const double a1 = -(1 + w) / h, a2 = w * w / ((1 + w) * h);
    for (size_t s = 0; s < n; ++s) {
        switch (slot_method_[s]) {
            case IntegrationMethod::kEuler:  // rate = (q - q1) / h
                past_x_[s] = x1[s];
                past_rate_[s] = 0;
                break;
            case IntegrationMethod::kTrapezoidal:  // rate = (q - q1) / (h/2) - r1
                past_x_[s] = x1[s];
                past_rate_[s] = -r1[s];
                break;
            case IntegrationMethod::kGear:
                past_x_[s] = -gear_divisor * (a1 * x1[s] + a2 * x2[s]);
                past_rate_[s] = 0;
                break;
        }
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
