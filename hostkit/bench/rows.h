// The measured rows, by area: each export called as the host calls it, timed against the same
// call made to the floor, in the same run.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "clock.h"
#include "host_setup.h"
#include "ryxaop_api.h"
#include "table.h"

namespace bench {

// One row: the library's call and the floor's, timed in turn.
template <class Lib, class Floor>
CallRow timed_row(std::string name, double goal, Lib lib, Floor floor) {
    const PairTiming t = time_pair(lib, floor);
    return CallRow{std::move(name), t.a_ns, t.b_ns, t.ratio, goal};
}

// CalCompo, CalOpera and InitParCompo on one op-amp.
std::vector<CallRow> simulation_rows(hostkit::HostSetup& h, const hostkit::RyxAop& floor);
// MakeCompo, GetCompo, the whole listing of PrintCompo and CtlValCompo.
std::vector<CallRow> catalogue_rows(hostkit::HostSetup& h, const hostkit::RyxAop& floor);
// Time steps per second of the demo host for circuits of growing size.
std::vector<CircuitRow> circuit_rows();
// The demo host's operating point and small-signal sweep for the same circuits, printed.
void print_analysis_rows();
// The demo host's transient in fixed and in chosen steps on the same circuits, printed.
void print_transient_rows();
// The demo host's set-up of resistor ladders of 10k and 100k sections, printed.
void print_setup_rows();

}  // namespace bench
