/*
 * Picks the op-amp quantities out of the .probe texts and gives probes their units; a text that
 * names no known quantity is skipped here without an error.
 */
#include "analyses/opamp_probes.h"

#include "analyses/simulation.h"
#include "util/text_codec.h"

namespace ryxhost {

std::vector<OpAmpProbe> opamp_probes(const Simulation& sim, const std::vector<std::string>& device_probes) {
    std::vector<OpAmpProbe> out;
    const std::vector<OpAmpUse>& opamps = sim.netlist().opamps;
    for (const std::string& item : device_probes) {
        const std::optional<DeviceProbe> p = read_device_probe(item);
        if (!p || !p->quantity) continue;
        // Names are compared in lower case, but the column keeps the netlist's spelling.
        for (size_t k = 0; k < opamps.size(); ++k)
            if (lower(opamps[k].name) == p->device)
                out.push_back({"@" + opamps[k].name + "[" + p->quantity->key + "]", p->quantity, k});
    }
    return out;
}

const char* probe_unit(const std::string& probe) {
    // Tested first, so that a branch current never reaches the fallback to volts.
    if (probe.rfind("I(", 0) == 0) return "A";
    const std::optional<DeviceProbe> p = read_device_probe(lower(probe));
    return p && p->quantity ? p->quantity->unit : "V";
}

}  // namespace ryxhost
