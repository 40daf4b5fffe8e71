#include "simulation.h"

#include "text_codec.h"

namespace ryxhost {

std::unique_ptr<Simulation> Simulation::build(Session& session, const Netlist& netlist, std::vector<ParseError>& errors,
                                              double step) {
    std::unique_ptr<Simulation> sim(new Simulation);
    sim->netlist_ = netlist;
    session.set_ambient(netlist.temperature);

    const std::vector<std::wstring> models = session.model_names();
    std::vector<OpAmpPlacement> placements;
    for (const OpAmpUse& u : netlist.opamps) {
        const int model = find_model(models, u.model);
        if (model < 0) {
            errors.push_back({u.line, u.name + ": unknown model '" + u.model + "' (ryxhost list shows the models)"});
            continue;
        }
        OpAmpPlacement placement{model, {}};
        for (int t = 0; t < kOpAmpTerminals; ++t) placement.connected[t] = !u.nets[t].empty();
        placements.push_back(placement);
    }
    if (!errors.empty()) return nullptr;

    sim->bank_.reset(new OpAmpBank(session, placements));
    sim->bank_->expand();
    try {
        sim->circuit_.reset(new Circuit(build_circuit(netlist, *sim->bank_)));
    } catch (const WiringError& e) {
        errors.push_back({0, std::string("the library's group cannot be laid out: ") + e.what()});
        return nullptr;
    }
    sim->models_.reset(new LibraryOpAmps(session, *sim->bank_, *sim->circuit_));
    sim->transient_.reset(new Transient(*sim->circuit_, *sim->models_, step > 0 ? step : netlist.step));
    return sim;
}

}  // namespace ryxhost
