// The op-amps' own quantities that a .probe names (@XU1[er], [i], [p], [t]), resolved against the
// circuit: each one's column, named with the op-amp as the netlist writes it, its unit, and its
// value at an accepted point as the rating tests see it.
#pragma once
#include <string>
#include <vector>

#include "devices/opamp_output.h"
#include "netlist/device_probe.h"

namespace ryxhost {

class Simulation;

struct OpAmpProbe {
    std::string column;  // "@XU1[er]"
    const OpAmpQuantity* quantity;
    size_t opamp;  // in netlist order
};

std::vector<OpAmpProbe> opamp_probes(const Simulation& sim, const std::vector<std::string>& device_probes);
// The unit of a probe: an op-amp quantity's, a current's (I(V1)) amperes, else volts.
const char* probe_unit(const std::string& probe);

}  // namespace ryxhost
