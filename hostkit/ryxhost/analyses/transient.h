// Transient analysis: the operating point at t = 0 (or, with UIC, the .ic voltages as they
// stand), then time steps, in one of two modes.
//
// Chosen steps (the default): the solver picks each step from the truncation error of every
// charge and flux (trapezoidal, Gear-2 or backward Euler; a backward-Euler step after every
// breakpoint), no longer than tmax, landing on every breakpoint (the corners of the sources'
// waveforms, tstart, the stop time). A step whose error is too large is rejected and taken
// again shorter; a step whose Newton iteration fails is cut to an eighth and retried. The
// solution is reported at the print points, the multiples of the step and the stop time,
// interpolated from the accepted points to the order of the step that passed them; or, with
// print_all, at every accepted point.
//
// Fixed steps: steps of the given step by the method in force. A step is taken in pieces where
// a source's waveform has a corner inside it, and a piece whose Newton iteration does not
// converge is halved and retried, down to a floor of a thousandth of the step. The solution is
// reported at the multiples of the step, and at the stop time where one is given.
//
// Either way the devices are given the step actually taken.
#pragma once
#include <functional>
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
        long steps = 0;           // reported points after the first
        long iterations = 0;      // linear solves
        long factorizations = 0;
        long unconverged = 0;     // points accepted without convergence
        long cuts = 0;            // steps cut after a failed Newton iteration
        long pieces = 0;          // accepted points, the first one included
        long rejected = 0;        // steps rejected for their truncation error
        double smallest = 0, largest = 0;  // accepted steps, s
    };
    struct Setup {
        double step = 0;  // the print step; with fixed steps, the step taken
        double stop = 0;  // above 0: the end of the run
        double tstart = 0;
        double tmax = 0;  // the largest step; 0: the smaller of step and (stop - tstart) / 50
        bool uic = false;
        std::vector<std::pair<int, double>> initial;  // .ic: node and voltage
        bool fixed = false;
        IntegrationMethod method = IntegrationMethod::kTrapezoidal;
        bool print_all = false;
    };

    Transient(Circuit& circuit, const SolverOptions& options, const Setup& setup);
    ~Transient();

    // Solves the operating point at t = 0 and accepts it as the first time point.
    void start();
    // Advances to the next reported point, accepting the time points on the way.
    void step();
    // Whether the stop time is reached.
    bool done() const;

    // The reported point.
    double time() const { return time_; }
    double step_size() const { return dt_; }
    bool fixed() const { return setup_.fixed; }
    double tmax() const { return tmax_; }
    IntegrationMethod method() const { return setup_.method; }
    const std::vector<double>& solution() const { return setup_.fixed ? x_ : shown_; }
    double voltage(int node) const { return node < 0 ? 0.0 : solution()[static_cast<size_t>(node)]; }
    Stats stats() const;
    OpMethod start_method() const { return start_method_; }
    // Called at every accepted point with its time and solution.
    void on_accept(std::function<void(double, const std::vector<double>&)> f) { observer_ = std::move(f); }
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
    bool piece(double t, double h, int order);
    void accept(double t, double h, bool first);
    void fixed_step();
    void chosen_step();
    // One accepted point of chosen steps.
    void advance();
    double next_breakpoint(double after) const;
    void show_at(double t);
    void unconverged_warning(double t, double h);

    Circuit& c_;
    std::vector<Device*> keeping_, timed_, charged_;  // devices with a state to keep, a waveform, charges
    Newton newton_;
    Integrator integrator_;
    SolverOptions options_;
    Setup setup_;
    double dt_, tmax_, hmin_;
    double time_ = 0;
    long long grid_ = 0;
    std::vector<double> x_, trial_;
    mutable std::vector<double> corners_;
    // Chosen steps: the last accepted points (0 the newest), the order of the step to the
    // newest, the step proposed next, and the reported point.
    std::vector<double> x1_, x2_, shown_;
    double t_ = 0, t1_ = 0, t2_ = 0;
    int last_order_ = 1;
    double next_h_ = 0;
    bool at_break_ = true;
    int failing_ = 0;  // points accepted unconverged in a row
    std::vector<RatingText> ratings_;
    std::vector<Warning> warnings_;
    std::function<void(double, const std::vector<double>&)> observer_;
    Stats stats_;
    OpMethod start_method_ = OpMethod::kNewton;
};

}  // namespace ryxhost
