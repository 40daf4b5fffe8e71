/*
 * Checks a transient's step and row counts against the limits and words the first one exceeded.
 */
#include "analyses/run_limits.h"

#include "util/numbers.h"

namespace ryxhost {

std::string transient_size_fault(double step, double stop, double tstart) {
    const double steps = stop / step, rows = (stop - tstart) / step;
    // The negated test also refuses a NaN quotient, such as 0 / 0.
    if (!(steps <= kMostFixedSteps)) return "more than " + format_number(kMostFixedSteps) + " steps (" + format_number(steps, 3) + ")";
    if (!(rows <= kMostTransientRows)) return "more than " + format_number(kMostTransientRows) + " rows (" + format_number(rows, 3) + ")";
    return {};
}

}  // namespace ryxhost
