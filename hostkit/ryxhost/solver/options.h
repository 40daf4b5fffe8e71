// The tolerances and limits of the solver, as .options sets them (names as in SPICE).
#pragma once

#include "solver/integrator.h"

namespace ryxhost {

struct SolverOptions {
    double reltol = 1e-3;   // relative tolerance of the diodes' voltages and currents, and of the charges' rates
    double abstol = 1e-12;  // A, absolute tolerance of the diodes' currents and of the charges' rates
    double vntol = 1e-6;    // V, absolute tolerance of the diodes' voltages
    double gmin = 1e-12;    // S, from every node to ground and across every junction
    int itl1 = 100;         // Newton iterations of an operating point
    int itl4 = 60;          // Newton iterations of a time point
    // The transient's step control: a step's truncation error of every charge's rate is held to
    // trtol (reltol |rate| + abstol + max(chgtol, C vntol or L abstol) / step).
    double chgtol = 1e-14;  // C (or Wb, of a flux): the charge that a step may get wrong in any case
    double trtol = 1;
    IntegrationMethod method = IntegrationMethod::kTrapezoidal;
    bool fixed_step = false;  // fixed steps of the .tran step, by `method`
    bool print_all = false;   // every accepted point into the CSV, not the multiples of the step
};

}  // namespace ryxhost
