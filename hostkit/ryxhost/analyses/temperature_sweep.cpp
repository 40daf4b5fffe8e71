// .dc TEMP start stop step: the operating point at each ambient temperature, the netlist built
// again at each (the op-amps placed anew there, the diodes' saturation currents at it), each point
// solved from the one before. The circuit is the same at every temperature, so its solutions line
// up with those of the simulation the sweep belongs to.
#include "analyses/analyses.h"
#include "analyses/simulation.h"

namespace ryxhost {

void temperature_sweep(Simulation& sim, const DcSweep& sweep,
                       const std::function<void(double, double, const std::vector<double>&, OpMethod)>& point) {
    std::vector<double> x(sim.circuit().unknowns(), 0.0), reached_x;
    for (double celsius : sweep_values(sweep)) {
        std::vector<ParseError> errors;
        std::unique_ptr<Simulation> at = sim.at_temperature(celsius, errors);
        OpMethod m = OpMethod::kFailed;
        if (at) {
            SolvePoint p;
            p.hold_nodeset = reached_x.empty();
            x = reached_x.empty() ? std::vector<double>(x.size(), 0.0) : reached_x;
            m = at->newton().operating_point(p, x);
            if (reached(m)) reached_x = x;
            // What a failed point tried, as the sweep's own solver would say it.
            else sim.newton().failure() = at->newton().last_failure();
        }
        point(celsius, 0, x, m);
    }
    sim.restore_ambient();
}

}  // namespace ryxhost
