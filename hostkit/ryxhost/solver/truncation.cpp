#include "solver/truncation.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ryxhost {

namespace {

// The error constant of the charge after one step of order p, against h^(p+1) q^(p+1).
double error_constant(IntegrationMethod method, int order) {
    if (order == 1) return 1.0 / 2;
    return method == IntegrationMethod::kGear ? 2.0 / 9 : 1.0 / 12;
}

}  // namespace

double truncation_step(const Integrator& in, const SolverOptions& o) {
    constexpr double kInfinite = std::numeric_limits<double>::infinity();
    const double h = in.step();
    const double spacing[3] = {h, in.past_step(0), in.past_step(1)};
    // The largest error against its tolerance among the slots of order 1 and of order 2: the
    // step each allows is h (error / tolerance)^(-1/p), so the worst slot of each order decides.
    double worst[3] = {0, 0, 0};
    double y[4];
    for (size_t s = 0; s < in.slots(); ++s) {
        const int slot = static_cast<int>(s);
        const int p = in.order(slot);
        if (in.points() + 1 < p + 2) continue;
        y[0] = in.trial_charge(slot);
        for (int k = 0; k <= p; ++k) y[k + 1] = in.charge(k, slot);
        // Divided differences of order 1 to p + 1, in place.
        for (int level = 1; level <= p + 1; ++level)
            for (int i = 0; i <= p + 1 - level; ++i) {
                double span = 0;
                for (int j = i; j < i + level; ++j) span += spacing[j];
                y[i] = (y[i] - y[i + 1]) / span;
            }
        const double factorial = p == 1 ? 2 : 6;
        const double error = error_constant(in.method(slot), p) * (p == 1 ? h : h * h) * factorial * std::fabs(y[0]);
        const double rate = std::max(std::fabs(in.trial_rate(slot)), std::fabs(in.rate(0, slot)));
        // The charge a step may get wrong in any case: chgtol, or what the variable's own
        // tolerance (vntol of a voltage, abstol of a current, none of a charge) is worth on the
        // slot's scale.
        const Integrator::Variable v = in.variable(slot);
        const double variable_tolerance = v == Integrator::Variable::kVoltage ? o.vntol : v == Integrator::Variable::kCurrent ? o.abstol : 0;
        const double floor = std::max(o.chgtol, std::fabs(in.scale(slot)) * variable_tolerance);
        const double tolerance = o.trtol * (o.reltol * rate + o.abstol + floor / h);
        // A charge beyond the range of the numbers says nothing of the step.
        if (!(error > 0) || !std::isfinite(error) || !std::isfinite(tolerance)) continue;
        worst[p] = std::max(worst[p], error / tolerance);
    }
    double allowed = kInfinite;
    if (worst[1] > 0) allowed = std::min(allowed, h / worst[1]);
    if (worst[2] > 0) allowed = std::min(allowed, h / std::sqrt(worst[2]));
    return allowed;
}

}  // namespace ryxhost
