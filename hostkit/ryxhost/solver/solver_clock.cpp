/*
 * Keeps the run's single set of solver timings and puts such a set into words.
 */
#include "solver/solver_clock.h"

#include "util/numbers.h"

namespace ryxhost {

SolverClock& solver_clock() {
    // Made on the first call, so even callers during static initialization find it ready.
    static SolverClock clock;
    return clock;
}

std::string SolverClock::text() const {
    return "Solver time: " + format_si(total(), "s", 3) + " (set-up " + format_si(setup, "s", 3) + ", " +
           std::to_string(factorizations) + " factorizations " + format_si(factor, "s", 3) + ", " +
           std::to_string(solves) + " solves " + format_si(solve, "s", 3) + ", device loads " + format_si(load, "s", 3) +
           ")";
}

}  // namespace ryxhost
