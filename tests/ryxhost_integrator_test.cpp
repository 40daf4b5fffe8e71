// The integrator's slot rules: a slot integrated by backward Euler or by Gear-2 whatever the
// method gets the very companion that method would give it; a rule stated at a solution takes
// effect at the next step prepared; the count of companion changes moves with the rules.
#include <gtest/gtest.h>

#include "solver/integrator.h"

namespace ryxhost {
namespace {

constexpr double kSteps[] = {1e-6, 3e-6, 2e-6};  // the accepted steps, then the step prepared
constexpr double kCharges[] = {0.5, 0.8, 1.7};    // the variable at the accepted points

// An integrator of `slots` slots, every slot with the same history: a first point and two steps.
Integrator with_history(size_t slots, IntegrationMethod method, Integrator::Rule rule) {
    Integrator in(slots);
    for (int k = 0; k < 3; ++k) {
        in.prepare(method, 2, kSteps[k == 0 ? 0 : k - 1]);
        for (size_t s = 0; s < slots; ++s) in.set_charge(static_cast<int>(s), 2.0, kCharges[k], Integrator::Variable::kVoltage, rule);
        in.accept(k == 0);
    }
    return in;
}

TEST(IntegratorRules, ASlotGetsTheCompanionOfItsRulesMethod) {
    struct Case {
        IntegrationMethod method;  // in force
        Integrator::Rule rule;
        IntegrationMethod as;  // the method whose companion the slot gets
    } cases[] = {
        {IntegrationMethod::kTrapezoidal, Integrator::Rule::kGear, IntegrationMethod::kGear},
        {IntegrationMethod::kTrapezoidal, Integrator::Rule::kEuler, IntegrationMethod::kEuler},
        {IntegrationMethod::kGear, Integrator::Rule::kEuler, IntegrationMethod::kEuler},
        {IntegrationMethod::kTrapezoidal, Integrator::Rule::kMethod, IntegrationMethod::kTrapezoidal},
        // Fixed backward-Euler steps keep every slot on backward Euler.
        {IntegrationMethod::kEuler, Integrator::Rule::kGear, IntegrationMethod::kEuler},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.method) * 10 + static_cast<int>(c.rule));
        Integrator in = with_history(1, c.method, c.rule);
        Integrator alone = with_history(1, c.as, Integrator::Rule::kMethod);
        in.prepare(c.method, 2, kSteps[2]);
        alone.prepare(c.as, 2, kSteps[2]);
        const Companion got = in.companion(0, 2.0), want = alone.companion(0, 2.0);
        EXPECT_DOUBLE_EQ(got.g, want.g);
        EXPECT_DOUBLE_EQ(got.source, want.source);
        EXPECT_EQ(in.method(0), c.as);
        EXPECT_EQ(in.order(0), c.as == IntegrationMethod::kEuler ? 1 : 2);
    }
}

TEST(IntegratorRules, ARuleTakesEffectAtTheNextStepPrepared) {
    Integrator in = with_history(2, IntegrationMethod::kTrapezoidal, Integrator::Rule::kEuler);
    in.prepare(IntegrationMethod::kTrapezoidal, 2, kSteps[2]);
    const unsigned before = in.companions();
    const Companion euler = in.companion(0, 2.0);
    // The solution of this step states another rule for slot 0: the step keeps its own.
    in.set_charge(0, 2.0, 2.0, Integrator::Variable::kVoltage, Integrator::Rule::kGear);
    in.set_charge(1, 2.0, 2.0, Integrator::Variable::kVoltage, Integrator::Rule::kEuler);
    EXPECT_EQ(in.order(0), 1);
    EXPECT_DOUBLE_EQ(in.companion(0, 2.0).g, euler.g);
    const double euler_rate = in.trial_rate(0);
    in.accept(false);
    EXPECT_DOUBLE_EQ(in.rate(0, 0), euler_rate);  // the accepted rate is the step's own
    in.prepare(IntegrationMethod::kTrapezoidal, 2, kSteps[2]);
    EXPECT_EQ(in.method(0), IntegrationMethod::kGear);
    EXPECT_EQ(in.method(1), IntegrationMethod::kEuler);
    EXPECT_NE(in.companions(), before);  // the matrix of the last step no longer holds
    const unsigned after = in.companions();
    in.set_charge(0, 2.0, 2.2, Integrator::Variable::kVoltage, Integrator::Rule::kGear);
    in.set_charge(1, 2.0, 2.2, Integrator::Variable::kVoltage, Integrator::Rule::kEuler);
    in.accept(false);
    in.prepare(IntegrationMethod::kTrapezoidal, 2, kSteps[2]);
    // Same rules and an even step: the same companions, and the count stays.
    EXPECT_EQ(in.companions(), after);
    // Back to backward Euler at an even step: only the rule tells of the change.
    in.set_charge(0, 2.0, 2.4, Integrator::Variable::kVoltage, Integrator::Rule::kEuler);
    in.set_charge(1, 2.0, 2.4, Integrator::Variable::kVoltage, Integrator::Rule::kEuler);
    in.accept(false);
    in.prepare(IntegrationMethod::kTrapezoidal, 2, kSteps[2]);
    EXPECT_NE(in.companions(), after);
}

TEST(IntegratorRules, AGearSlotStartsByBackwardEuler) {
    Integrator in(1);
    in.prepare(IntegrationMethod::kTrapezoidal, 2, 1e-6);
    in.set_charge(0, 1.0, 0.0, Integrator::Variable::kVoltage, Integrator::Rule::kGear);
    in.accept(true);
    in.prepare(IntegrationMethod::kTrapezoidal, 2, 1e-6);
    EXPECT_EQ(in.method(0), IntegrationMethod::kEuler);  // one point: no second-order history yet
    in.set_charge(0, 1.0, 0.1, Integrator::Variable::kVoltage, Integrator::Rule::kGear);
    in.accept(false);
    in.prepare(IntegrationMethod::kTrapezoidal, 2, 1e-6);
    EXPECT_EQ(in.method(0), IntegrationMethod::kGear);
}

}  // namespace
}  // namespace ryxhost
