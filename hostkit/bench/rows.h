// The measured rows, by area: each export called as the host calls it, timed against the same
// call made to the floor, in the same run.
#pragma once
#include <vector>

#include "ryxaop_api.h"
#include "support/harness.h"
#include "table.h"

namespace bench {

// CalCompo, CalOpera and InitParCompo on one op-amp.
std::vector<CallRow> simulation_rows(testkit::Harness& h, const hostkit::RyxAop& floor);
// MakeCompo, GetCompo, the whole listing of PrintCompo and CtlValCompo.
std::vector<CallRow> catalogue_rows(testkit::Harness& h, const hostkit::RyxAop& floor);
// Time steps per second of the demo host for circuits of growing size.
std::vector<CircuitRow> circuit_rows();

}  // namespace bench
