/*
 * Makes a simulation in stages, each of which can end it with errors: the text is parsed and its
 * models checked, the op-amps are placed and expanded in the bank, the circuit is laid out over
 * netlist, bank and library, and Newton is set over the circuit. from_text gathers the errors of
 * text, models and step before it calls build; build and build_plain meet in lay_out. Transients
 * are made afterwards from the finished circuit, the netlist's options and whether a step was
 * asked for.
 */
#include "analyses/simulation.h"

#include <cstdio>
#include <set>

#include "analyses/run_limits.h"
#include "circuit/topology_checks.h"
#include "util/text_codec.h"

namespace ryxhost {

namespace {


// The op-amps' models by their place in the catalogue, -1 for each unknown one; the unknown ones,
// and op-amps beyond the most the library can number, reported.
std::vector<int> find_models(Session& session, const Netlist& netlist, std::vector<ParseError>& errors) {
    const std::vector<std::wstring> models = session.model_names();
    std::vector<int> out;
    if (netlist.opamps.size() > kMostOpAmps) {
        // The first op-amp past the limit, so that the error stands at the line where the count is
        // exceeded.
        const OpAmpUse& u = netlist.opamps[kMostOpAmps];
        errors.push_back({u.line, u.name + ": more than " + std::to_string(kMostOpAmps) +
                                      " op-amps (the library numbers the records of their groups in 16 bits)", u.file});
    }
    for (const OpAmpUse& u : netlist.opamps) {
        // An unknown model still takes its place as -1, which keeps entry k with op-amp k. build()
        // stops on the error added with it, so no -1 reaches a placement.
        out.push_back(find_model(models, u.model));
        if (out.back() < 0)
            errors.push_back({u.line, u.name + ": unknown model '" + u.model + "' (ryxhost list shows the models)", u.file});
    }
    return out;
}

// The database's record of each model the netlist uses, checked at the line of its first op-amp.
void check_records(Session& session, const Netlist& netlist, std::vector<ParseError>& errors, std::vector<NetlistWarning>& warnings) {
    std::set<std::string> seen;
    for (const OpAmpUse& u : netlist.opamps) {
        // Case does not tell models apart here, and a model shared by five op-amps is reported
        // once, with the name of the first.
        if (!seen.insert(lower(u.model)).second) continue;
        const ModelProblems& p = session.model_problems(u.model);
        for (const std::string& e : p.errors) errors.push_back({u.line, u.name + ": model " + e, u.file});
        for (const std::string& w : p.warnings) warnings.push_back({u.line, u.file, "model figure", u.name + ": model " + w});
    }
}

std::string seconds(double s) {
    char text[32];
    std::snprintf(text, sizeof text, "%g s", s);
    return text;
}

}  // namespace

std::unique_ptr<Simulation> Simulation::build(Session& session, const Netlist& netlist, std::vector<ParseError>& errors,
                                              double step) {
    std::unique_ptr<Simulation> sim(new Simulation);
    sim->netlist_ = netlist;
    sim->step_ = step > 0 ? step : netlist.step;
    sim->step_asked_ = step > 0;
    // Set before the op-amps are placed below. It is the session's own setting, and build does not
    // put the earlier one back, whether it succeeds or returns null.
    session.set_ambient(netlist.temperature);

    // The caller's vector may already hold errors, so its growth is tested rather than its
    // emptiness.
    const size_t errors_before = errors.size();
    const std::vector<int> models = find_models(session, netlist, errors);
    if (errors.size() != errors_before) return nullptr;
    std::vector<OpAmpPlacement> placements;
    for (size_t k = 0; k < netlist.opamps.size(); ++k) {
        OpAmpPlacement placement{models[k], {}};
        // A terminal with an empty net name counts as unconnected.
        for (int t = 0; t < kOpAmpTerminals; ++t) placement.connected[t] = !netlist.opamps[k].nets[t].empty();
        placements.push_back(placement);
    }

    // The bank is expanded before the library calls are built over it, and lay_out needs both in
    // place. They are held by pointer, so their addresses stay valid while the simulation itself
    // is moved on.
    sim->bank_.reset(new OpAmpBank(session, placements));
    sim->bank_->expand();
    sim->library_.reset(new LibraryOpAmps(session, *sim->bank_));
    return lay_out(std::move(sim), errors, true);
}

std::unique_ptr<Simulation> Simulation::from_text(Session& session, const std::string& text, const std::string& path,
                                                  std::vector<ParseError>& errors, double step,
                                                  std::vector<NetlistWarning>* warnings,
                                                  const std::map<std::string, std::string>& overrides) {
    ParseResult parsed = parse_netlist(text, path, {}, overrides);
    errors.insert(errors.end(), parsed.errors.begin(), parsed.errors.end());
    // Called for its errors alone, so that unknown models are reported along with the faults of
    // the text; build() looks the places up again.
    find_models(session, parsed.netlist, errors);
    // The warnings found here join the parsed netlist's own, so this has to come before they are
    // copied to the caller.
    check_records(session, parsed.netlist, errors, parsed.netlist.warnings);
    if (warnings) {
        *warnings = parsed.netlist.warnings;
        // An X line names a subcircuit before a model of the same name.
        const std::vector<std::wstring> models = session.model_names();
        for (const NetlistWarning& d : parsed.netlist.subcircuits)
            if (find_model(models, d.text) >= 0)
                warnings->push_back({d.line, d.file, "subcircuit shadows a model",
                                     ".subckt " + d.text + " has the name of a model of the database; X lines naming it take the subcircuit"});
    }
    // parse_netlist is not given the step asked for, so it is tested here against each .tran line.
    // With a stop time of 1 s, a step of 2 s fails the first test; a step of 1e-9 s makes 1e9
    // steps, above the limit of 1e8, and fails the second.
    if (step > 0)
        for (const AnalysisDirective& a : parsed.netlist.analyses) {
            if (a.kind == AnalysisDirective::kTran && step > a.stop)
                errors.push_back({a.line, "the step asked for, " + seconds(step) + ", is longer than this .tran line's stop time " +
                                              seconds(a.stop), a.file});
            else if (a.kind == AnalysisDirective::kTran && !transient_size_fault(step, a.stop, a.tstart).empty())
                errors.push_back({a.line, "the step asked for, " + seconds(step) + ", gives this .tran line " +
                                              transient_size_fault(step, a.stop, a.tstart), a.file});
        }
    // Errors that the caller passed in count too: the build is tried only with an empty list.
    if (errors.empty()) {
        auto sim = build(session, parsed.netlist, errors, step);
        if (sim) return sim;
    }
    // Also reached when build() returned null, so its errors come out sorted as well.
    sort_errors(errors, &parsed.netlist);
    return nullptr;
}

// bank_ and library_ stay null, so bank() and library() must not be called on the result.
std::unique_ptr<Simulation> Simulation::build_plain(const Netlist& netlist, std::vector<ParseError>& errors, double step) {
    std::unique_ptr<Simulation> sim(new Simulation);
    sim->netlist_ = netlist;
    sim->step_ = step > 0 ? step : netlist.step;
    sim->step_asked_ = step > 0;
    return lay_out(std::move(sim), errors, false);
}

// Takes over the half-made simulation; on an error it is destroyed here and the caller gets null.
std::unique_ptr<Simulation> Simulation::lay_out(std::unique_ptr<Simulation> sim, std::vector<ParseError>& errors,
                                                bool checked) {
    try {
        sim->circuit_.reset(new Circuit(build_circuit(sim->netlist_, sim->bank_.get(), sim->library_.get())));
    } catch (const WiringError& e) {
        errors.push_back({0, std::string("the circuit cannot be laid out: ") + e.what(), ""});
        return nullptr;
    }
    if (checked) {
        std::vector<ParseError> found = circuit_errors(*sim->circuit_);
        if (!found.empty()) {
            errors.insert(errors.end(), found.begin(), found.end());
            sort_errors(errors, &sim->netlist_);
            return nullptr;
        }
    }
    // Newton works on the circuit by reference, so the circuit has to exist first and must not be
    // replaced under it.
    sim->newton_.reset(new Newton(*sim->circuit_, sim->netlist_.options));
    return sim;
}

// Start time and largest step keep the directive's defaults.
std::unique_ptr<Transient> Simulation::make_transient(double step, bool uic, double stop) const {
    AnalysisDirective a{};
    a.kind = AnalysisDirective::kTran;
    a.step = step;
    a.uic = uic;
    a.stop = stop;
    return make_transient(a);
}

std::unique_ptr<Transient> Simulation::make_transient(const AnalysisDirective& tran) const {
    const SolverOptions& o = netlist_.options;
    Transient::Setup s;
    s.step = tran.step;
    s.stop = tran.stop;
    s.tstart = tran.tstart;
    s.tmax = tran.tmax;
    s.uic = tran.uic;
    // A step asked for forces both fixed steps and backward Euler, over the netlist's method; the
    // fixed_step option alone fixes the steps and leaves the method as chosen.
    s.fixed = step_asked_ || o.fixed_step;
    s.method = step_asked_ ? IntegrationMethod::kEuler : o.method;
    s.print_all = o.print_all;
    for (const InitialVoltage& iv : netlist_.initial) s.initial.push_back({circuit_->node_index(iv.node), iv.volts});
    return std::make_unique<Transient>(*circuit_, o, s);
}

// Made once and then kept: later calls return the same transient, at whatever time it has reached.
Transient& Simulation::transient() {
    if (!transient_) {
        AnalysisDirective tran{};
        tran.kind = AnalysisDirective::kTran;
        for (const AnalysisDirective& a : netlist_.analyses)
            if (a.kind == AnalysisDirective::kTran) {
                tran = a;
                break;
            }
        // step_ is the step asked for, or else the netlist's. Without a .tran line it is the only
        // figure set here.
        tran.step = step_;
        transient_ = make_transient(tran);
    }
    return *transient_;
}

}  // namespace ryxhost
