// Transient analysis: the operating point at t = 0 (or, with UIC, the .ic voltages as they
// stand), then backward-Euler steps of the fixed step. A step is taken in pieces where a source's
// waveform has a corner inside it, and a piece whose Newton iteration does not converge is
// halved and retried, down to a floor of a thousandth of the step; the devices are given the
// piece actually taken. The solution is reported at the multiples of the step, and at the stop
// time where one is given.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "circuit/circuit.h"
#include "solver/integrator.h"
#include "solver/newton.h"
#include "library/rating_text.h"

namespace ryxhost {

// The steps from 0 to `stop`: a stop within a billionth of a whole number of steps counts as that
// number; else one more, the last of them shortened to end at `stop`.
long long steps_to(double stop, double step);

class Transient {
public:
    struct Stats {
        long steps = 0;
        long iterations = 0;      // linear solves
        long factorizations = 0;
        long unconverged = 0;     // points accepted without convergence
        long cuts = 0;            // pieces halved after a failed Newton iteration
        long pieces = 0;          // accepted points, breakpoints and halved pieces included
    };
    struct Setup {
        double step = 0;
        double stop = 0;  // above 0: the last step ends here, shortened where it falls inside one
        bool uic = false;
        std::vector<std::pair<int, double>> initial;  // .ic: node and voltage
    };

    Transient(Circuit& circuit, const SolverOptions& options, const Setup& setup);
    ~Transient();

    // Solves the operating point at t = 0 and accepts it as the first time point.
    void start();
    // Advances to the next multiple of the step and accepts the time points on the way.
    void step();

    double time() const { return time_; }
    double step_size() const { return dt_; }
    const std::vector<double>& solution() const { return x_; }
    double voltage(int node) const { return node < 0 ? 0.0 : x_[static_cast<size_t>(node)]; }
    Stats stats() const;
    OpMethod start_method() const { return start_method_; }
    // What the operating point at t = 0 tried, when it was not found.
    const OpFailure& start_failure() const { return newton_.last_failure(); }
    // Rating texts that appeared since the last call.
    std::vector<RatingText> take_ratings();
    // Warnings (points accepted without convergence, corners not followed) since the last call.
    struct Warning {
        std::string kind, text;
    };
    std::vector<Warning> take_warnings();

private:
    bool piece(double t, double h);
    void accept(double t, double h, bool first);

    Circuit& c_;
    std::vector<Device*> keeping_, timed_, charged_;  // devices with a state to keep, a waveform, charges
    Newton newton_;
    Integrator integrator_;
    Setup setup_;
    double dt_;
    double time_ = 0;
    long long grid_ = 0;
    std::vector<double> x_, trial_, corners_;
    std::vector<RatingText> ratings_;
    std::vector<Warning> warnings_;
    Stats stats_;
    OpMethod start_method_ = OpMethod::kNewton;
};

}  // namespace ryxhost
