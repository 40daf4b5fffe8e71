// The tolerances and limits of the solver, as .options sets them (names as in SPICE).
#pragma once

namespace ryxhost {

struct SolverOptions {
    double reltol = 1e-3;   // relative tolerance of the diodes' voltages and currents
    double abstol = 1e-12;  // A, absolute tolerance of their currents
    double vntol = 1e-6;    // V, absolute tolerance of their voltages
    double gmin = 1e-12;    // S, from every node to ground and across every junction
    int itl1 = 100;         // Newton iterations of an operating point
    int itl4 = 60;          // Newton iterations of a time point
};

}  // namespace ryxhost
