// The step the truncation error allows: for a method of order p the error of a step of length h
// grows as h^p (as a rate), so a charge whose (p+1)-th derivative is k times larger allows a step
// k^(1/p) times shorter. Tolerances without a part proportional to the rate keep the room fixed.
#include <gtest/gtest.h>

#include <cmath>

#include "solver/integrator.h"
#include "solver/options.h"
#include "solver/truncation.h"

namespace ryxhost {
namespace {

// One slot whose charge is a t^power, accepted at 0, h, 2h and judged at 3h.
double allowed_step(IntegrationMethod method, int order, double a, int power) {
    constexpr double h = 1e-6;
    SolverOptions o;
    o.reltol = 0;
    o.abstol = 1e-9;
    o.chgtol = 1e-14;
    Integrator in(1);
    for (int k = 0; k < 3; ++k) {
        in.prepare(method, order, h);
        in.set_charge(0, 1.0, a * std::pow(k * h, power));
        in.accept(k == 0);
    }
    in.prepare(method, order, h);
    in.set_charge(0, 1.0, a * std::pow(3 * h, power));
    return truncation_step(in, o);
}

TEST(TruncationStep, FollowsTheMethodsOrder) {
    struct Case {
        IntegrationMethod method;
        int order, power;  // the charge's power of t: its (order + 1)-th derivative is constant
        double shorter;    // how much shorter the step for a charge four times larger
    } cases[] = {
        {IntegrationMethod::kEuler, 1, 2, 4},
        {IntegrationMethod::kTrapezoidal, 2, 3, 2},
        {IntegrationMethod::kGear, 2, 3, 2},
    };
    for (const Case& c : cases) {
        const double one = allowed_step(c.method, c.order, 1e3, c.power), four = allowed_step(c.method, c.order, 4e3, c.power);
        ASSERT_TRUE(std::isfinite(one) && one > 0) << "order " << c.order;
        EXPECT_NEAR(one / four, c.shorter, 1e-6 * c.shorter) << "order " << c.order;
    }
}

}  // namespace
}  // namespace ryxhost
