// The solver's own time, gathered over the whole run: the set-up of each linear system (its
// pattern and ordering), its factorizations and solves, and the loads of the devices' stamps
// (the op-amps' library calls among them). An analysis reports what it added.
#pragma once
#include <chrono>
#include <string>

namespace ryxhost {

struct SolverClock {
    double setup = 0, factor = 0, solve = 0, load = 0;  // s
    long factorizations = 0, solves = 0;

    double total() const { return setup + factor + solve + load; }
    SolverClock since(const SolverClock& before) const {
        return {setup - before.setup,
                factor - before.factor,
                solve - before.solve,
                load - before.load,
                factorizations - before.factorizations,
                solves - before.solves};
    }
    // "Solver time: 4.12 ms (set-up 0.31 ms, 101 factorizations 3.20 ms, 101 solves 0.40 ms, loads 0.21 ms)"
    std::string text() const;
};

// The run's clock.
SolverClock& solver_clock();

// Adds the time from its making to its end to one of the clock's figures.
class ClockSpan {
public:
    explicit ClockSpan(double& into) : into_(into), start_(std::chrono::steady_clock::now()) {}
    ~ClockSpan() { into_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count(); }
    ClockSpan(const ClockSpan&) = delete;
    ClockSpan& operator=(const ClockSpan&) = delete;

private:
    double& into_;
    std::chrono::steady_clock::time_point start_;
};

// Leaves out of the clock what is solved between its making and its end: solves that report on a
// result (the op-amps' offset readings) rather than reach it, so that an analysis's solver time
// stays the analysis's own.
class ClockPause {
public:
    ClockPause() : saved_(solver_clock()) {}
    ~ClockPause() { solver_clock() = saved_; }
    ClockPause(const ClockPause&) = delete;
    ClockPause& operator=(const ClockPause&) = delete;

private:
    SolverClock saved_;
};

}  // namespace ryxhost
