// One integrator for every charge and flux of the circuit. A device that stores charge (a
// capacitor; an inductor stores flux) takes a slot at set-up and states its charge at a solution
// as a scale times a variable (a capacitance C and its voltage; an inductance and its current; a
// nonlinear charge as itself, scale 1). At each load it asks for the companion of the charge's
// rate in the form
//     dq/dt = g x - source,    g = scale / divisor,
// whose divisor and source the method in force gives from the steps and the charges of the
// last accepted points. A capacitor thus loads the conductance g beside the current `source`;
// an inductor the resistance g in its branch row, with `source` on its right-hand side.
//
// The transient prepares a step, has Newton solve it with the integrator in the load context,
// has the charge devices state their charges at the solution, and accepts the point. An
// operating point solved without an integrator leaves capacitors open and inductors shorted;
// one solved with an integrator (a pseudo-transient) keeps them in place.
#pragma once
#include <array>
#include <cstddef>
#include <vector>

namespace ryxhost {

enum class IntegrationMethod { kEuler, kTrapezoidal, kGear };

struct Companion {
    double g;       // d(rate)/d(variable)
    double source;  // rate = g x - source
};

class Integrator {
public:
    explicit Integrator(size_t slots);

    size_t slots() const { return trial_x_.size(); }
    // Forgets every accepted point: the next one accepted is a first one.
    void restart();
    // The coefficients of a step of length h from the last accepted point by `method` at
    // `order` (1 or 2; order 1 is backward Euler whatever the method). Order 2 needs two
    // accepted points for Gear and one for the trapezoidal rule; below that, order 1 is used.
    // Each slot follows the rule its charge last stated.
    void prepare(IntegrationMethod method, int order, double h);

    IntegrationMethod method() const { return method_; }
    int order() const { return order_; }
    double step() const { return h_; }
    double divisor() const { return divisor_; }
    // A count that moves on whenever a step is prepared whose companions differ from the last
    // step's in a way that its length and the method's divisor do not show (another slot rule,
    // or another Gear-2 divisor under another method).
    unsigned companions() const { return companions_; }
    // The companion of a slot whose charge is `scale` times its variable.
    Companion companion(int slot, double scale) const {
        const size_t s = static_cast<size_t>(slot);
        const double g = scale / slot_divisor_[s];
        return {g, g * past_x_[s] - past_rate_[s]};
    }

    // What a slot's variable is, for the tolerance of its charge (kCharge: the charge itself,
    // scale 1, as a nonlinear charge states it).
    enum class Variable : unsigned char { kVoltage, kCurrent, kCharge };
    // How a slot's charge is integrated: by the method in force, by backward Euler whatever the
    // method, or by Gear-2 (second order and stiffly stable) whatever the method but backward
    // Euler, from its second step after a first point on.
    enum class Rule : unsigned char { kMethod, kEuler, kGear };
    // A charge at the solution being judged or accepted: scale times variable x. The rule it
    // states takes effect at the next step prepared, so that the step being judged or accepted
    // keeps the rule it was taken with.
    void set_charge(int slot, double scale, double x, Variable v = Variable::kVoltage, Rule rule = Rule::kMethod) {
        const size_t s = static_cast<size_t>(slot);
        scale_[s] = scale;
        trial_x_[s] = x;
        variable_[s] = v;
        next_rule_[s] = rule;
    }
    // The order and the method of the step prepared, for one slot.
    int order(int slot) const { return slot_method_[idx(slot)] == IntegrationMethod::kEuler ? 1 : 2; }
    IntegrationMethod method(int slot) const { return slot_method_[idx(slot)]; }
    double scale(int slot) const { return scale_[idx(slot)]; }
    Variable variable(int slot) const { return variable_[idx(slot)]; }
    // The trial charges become the last accepted point. Their rates follow from the
    // coefficients of the step prepared; at a first point (an operating point, or initial
    // conditions) they are 0.
    void accept(bool first);
    // After a first point that is a DC solution: its charges stood still before it, so the
    // points held before it are that point again, at spacing h.
    void assume_steady(double h);

    // Accepted points held (at most kKept).
    int points() const { return points_; }
    static constexpr int kKept = 3;
    // Charge and rate of a slot at the k-th last accepted point (k = 0 the last).
    double charge(int k, int slot) const { return scale_[idx(slot)] * x_[ring(k)][idx(slot)]; }
    double rate(int k, int slot) const { return r_[ring(k)][idx(slot)]; }
    double trial_charge(int slot) const { return scale_[idx(slot)] * trial_x_[idx(slot)]; }
    // The rate at the trial charges.
    double trial_rate(int slot) const {
        const Companion c = companion(slot, scale_[idx(slot)]);
        return c.g * trial_x_[idx(slot)] - c.source;
    }
    // The step that led to the k-th last accepted point (k = 0: the last step accepted).
    double past_step(int k) const { return past_h_[static_cast<size_t>(k)]; }

private:
    static size_t idx(int slot) { return static_cast<size_t>(slot); }
    size_t ring(int k) const { return static_cast<size_t>((head_ + kKept - k) % kKept); }

    std::array<std::vector<double>, kKept> x_, r_;  // variables and rates of the accepted points
    std::array<double, kKept> past_h_{};
    std::vector<double> scale_, trial_x_;
    std::vector<Variable> variable_;
    std::vector<Rule> rule_, next_rule_;  // for the step prepared, and for the next one
    std::vector<IntegrationMethod> slot_method_;
    std::vector<double> slot_divisor_;
    // The history of the step prepared, by slot: rate = (scale / divisor) (x - past_x) + past_rate.
    std::vector<double> past_x_, past_rate_;
    int head_ = 0, points_ = 0;
    unsigned companions_ = 0;
    std::array<double, 2> gear_steps_{};  // the step and the one before it, at the last step with a slot on Gear-2
    IntegrationMethod method_ = IntegrationMethod::kEuler;
    int order_ = 1;
    double h_ = 0, divisor_ = 1;
};

}  // namespace ryxhost
