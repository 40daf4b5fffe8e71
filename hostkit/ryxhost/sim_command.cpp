#include <map>
#include <memory>

#include "analyses/analyses.h"
#include "commands.h"
#include "output/console.h"
#include "output/csv_writer.h"
#include "output/diagnostics.h"
#include "util/files.h"
#include "util/numbers.h"
#include "analyses/simulation.h"
#include "solver/solver_clock.h"

namespace ryxhost {

namespace {

void show_errors(const std::string& file, const std::vector<ParseError>& errors) {
    for (const ParseError& e : errors) print_err(error_text(file, e) + "\n");
}

}  // namespace

int sim_command(Session& session, const SimRequest& req) {
    const TextFile file = read_text_file(req.circuit);
    if (!file.fault.empty()) {
        print_err(req.circuit + ": " + file.fault + "\n");
        return kBadCircuit;
    }
    // Parse errors, unknown models and a --step beyond a .tran line's stop time, all reported
    // together in line order.
    std::vector<ParseError> errors;
    std::vector<NetlistWarning> warnings;
    auto sim = Simulation::from_text(session, file.text, req.circuit, errors, req.step, &warnings);
    show_channel_texts(session);
    Diagnostics diagnostics;
    for (const NetlistWarning& w : warnings)
        diagnostics.warn(w.kind, (w.file.empty() ? req.circuit : w.file) + ":" + std::to_string(w.line), w.text);
    if (!sim) {
        show_errors(req.circuit, errors);
        return kBadCircuit;
    }
    if (!make_folders(req.out_dir)) {
        print_err("cannot create the folder " + req.out_dir + "\n");
        return kUsage;
    }

    const Netlist& n = sim->netlist();
    Circuit& c = sim->circuit();
    const std::string stem = file_stem(req.circuit);
    std::vector<std::string> probes = n.probes;
    if (probes.empty()) probes.assign(c.node_names.begin(), c.node_names.begin() + static_cast<long>(c.netlist_nodes));

    print_out(req.circuit + ": " + std::to_string(c.netlist_nodes) + " nodes, " + std::to_string(n.opamps.size()) +
              " op-amp(s), " + std::to_string(c.unknowns()) + " unknowns; " + std::to_string(n.analyses.size()) +
              " analyses\n");
    for (size_t k = 0; k < n.opamps.size(); ++k)
        print_out("  " + n.opamps[k].name + " = Aop" + std::to_string(k + 1) + ", model " + n.opamps[k].model + "\n");

    Thinning thin;
    thin.csv_rows = req.csv_points;
    set_thinning(thin);
    std::map<std::string, int> seen;
    size_t index = 0;
    for (const auto& a : make_analyses(n, req.step)) {
        const AnalysisDirective* directive = index < n.analyses.size() ? &n.analyses[index] : nullptr;
        ++index;
        const int count = ++seen[a->kind()];
        AnalysisOutput out;
        out.folder = req.out_dir;
        out.stem = stem + "." + a->kind() + (count > 1 ? std::to_string(count) : std::string());
        const std::string shown = n.title.empty() ? stem + ".cir" : n.title + " (" + stem + ".cir)";
        out.title = shown + ", ." + a->kind();
        out.probes = probes;
        std::unique_ptr<ProgressLine> progress;
        out.print = [&progress](const std::string& s) {
            if (progress) progress->clear();
            print_out(s);
        };
        print_out("\n== ." + std::string(a->kind()) + "\n");
        // A transient's rows arrive as it runs: the terminal follows them.
        if (std::string(a->kind()) == "tran" && directive) {
            progress = std::make_unique<ProgressLine>(directive->stop, "s");
            set_row_observer([&progress](double t) { progress->update(t); });
        }
        struct ObserverEnd {
            ~ObserverEnd() { set_row_observer(nullptr); }
        } observer_end;
        const SolverClock before = solver_clock();
        try {
            if (!a->run(*sim, out)) {
                print_err("cannot write the files of ." + std::string(a->kind()) + " in " + req.out_dir + "\n");
                return kUsage;
            }
        } catch (const SingularMatrix& e) {
            print_err(req.circuit + ": " + e.what() + "\n");
            return kBadCircuit;
        }
        out.print(solver_clock().since(before).text() + "\n");
        show_channel_texts(session);
    }
    print_out("\nPlots: gnuplot <name>.gp in " + req.out_dir + " draws <name>.png for each analysis\n");
    return kOk;
}

}  // namespace ryxhost
