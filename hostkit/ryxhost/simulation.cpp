#include "simulation.h"

#include "text_codec.h"

namespace ryxhost {

std::unique_ptr<Simulation> Simulation::build(Session& session, const Netlist& netlist, std::vector<ParseError>& errors,
                                              double step) {
    std::unique_ptr<Simulation> sim(new Simulation);
    sim->netlist_ = netlist;
    sim->step_ = step > 0 ? step : netlist.step;
    session.set_ambient(netlist.temperature);

    const std::vector<std::wstring> models = session.model_names();
    std::vector<OpAmpPlacement> placements;
    for (const OpAmpUse& u : netlist.opamps) {
        const int model = find_model(models, u.model);
        if (model < 0) {
            errors.push_back({u.line, u.name + ": unknown model '" + u.model + "' (ryxhost list shows the models)", u.file});
            continue;
        }
        OpAmpPlacement placement{model, {}};
        for (int t = 0; t < kOpAmpTerminals; ++t) placement.connected[t] = !u.nets[t].empty();
        placements.push_back(placement);
    }
    if (!errors.empty()) return nullptr;

    sim->bank_.reset(new OpAmpBank(session, placements));
    sim->bank_->expand();
    sim->models_.reset(new LibraryOpAmps(session, *sim->bank_));
    return lay_out(std::move(sim), errors);
}

std::unique_ptr<Simulation> Simulation::build_plain(const Netlist& netlist, std::vector<ParseError>& errors, double step) {
    std::unique_ptr<Simulation> sim(new Simulation);
    sim->netlist_ = netlist;
    sim->step_ = step > 0 ? step : netlist.step;
    return lay_out(std::move(sim), errors);
}

std::unique_ptr<Simulation> Simulation::lay_out(std::unique_ptr<Simulation> sim, std::vector<ParseError>& errors) {
    try {
        sim->circuit_.reset(new Circuit(build_circuit(sim->netlist_, sim->bank_.get(), sim->models_.get())));
    } catch (const WiringError& e) {
        errors.push_back({0, std::string("the circuit cannot be laid out: ") + e.what(), ""});
        return nullptr;
    }
    sim->newton_.reset(new Newton(*sim->circuit_, sim->netlist_.options));
    return sim;
}

std::unique_ptr<Transient> Simulation::make_transient(double step, bool uic) const {
    Transient::Setup s;
    s.step = step;
    s.uic = uic;
    for (const InitialVoltage& iv : netlist_.initial) s.initial.push_back({circuit_->node_index(iv.node), iv.volts});
    return std::make_unique<Transient>(*circuit_, netlist_.options, s);
}

Transient& Simulation::transient() {
    if (!transient_) {
        bool uic = false;
        for (const AnalysisDirective& a : netlist_.analyses)
            if (a.kind == AnalysisDirective::kTran) {
                uic = a.uic;
                break;
            }
        transient_ = make_transient(step_, uic);
    }
    return *transient_;
}

}  // namespace ryxhost
