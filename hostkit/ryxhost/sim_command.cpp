#include <functional>
#include <map>
#include <memory>

#include "analyses/analyses.h"
#include "analyses/run_limits.h"
#include "commands.h"
#include "output/console.h"
#include "output/csv_writer.h"
#include "analyses/intent_warnings.h"
#include "output/diagnostics.h"
#include "util/files.h"
#include "util/numbers.h"
#include "analyses/simulation.h"
#include "output/diagnostics.h"
#include "solver/solver_clock.h"

namespace ryxhost {

namespace {

void show_errors(const std::string& file, const std::vector<ParseError>& errors) {
    for (const ParseError& e : errors) print_err(error_text(file, e) + "\n");
}

// The run as the terminal showed it, then what went wrong in it, for a run kept for later.
// False, after saying so, when it cannot be written.
bool write_summary(const std::string& path, const std::string& log, size_t analyses,
                   const std::vector<std::string>& failures, const Diagnostics& diagnostics, int code) {
    std::string text = log + "\n== Summary\n";
    text += std::to_string(analyses) + " analyses, " + std::to_string(failures.size()) + " failed\n";
    for (const std::string& f : failures) text += "  failed: " + f + "\n";
    text += "Warnings: " + std::to_string(diagnostics.total()) + "\n";
    for (const std::string& line : diagnostics.summary_lines()) text += "  " + line + "\n";
    text += "Exit code: " + std::to_string(code) + "\n";
    if (!write_file(path, text)) {
        print_err("ryxhost: " + std::string(WriteFailure(path).what()) + "\n");
        return false;
    }
    print_out("Wrote " + path + "\n");
    return true;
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
    // Everything the run shows is also kept for its summary file.
    std::string log;
    auto show = [&log](const std::string& s) {
        log += s;
        print_out(s);
    };
    Diagnostics diagnostics(show);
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
    if (probes.empty()) probes.assign(c.unknown_names.begin(), c.unknown_names.begin() + static_cast<long>(c.netlist_nodes));

    print_out(req.circuit + ": " + std::to_string(c.netlist_nodes) + " nodes, " + std::to_string(n.opamps.size()) +
              " op-amp(s), " + std::to_string(c.unknowns()) + " unknowns; " + std::to_string(n.analyses.size()) +
              " analyses\n");
    for (size_t k = 0; k < n.opamps.size(); ++k)
        print_out("  " + n.opamps[k].name + " = Aop" + std::to_string(k + 1) + ", model " + n.opamps[k].model + "\n");

    std::vector<std::string> failures;

    warn_unintended_circuit(*sim, diagnostics, req.circuit);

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
        out.device_probes = n.device_probes;
        std::unique_ptr<ProgressLine> progress;
        out.print = [&progress, &show](const std::string& s) {
            if (progress) progress->clear();
            show(s);
        };
        out.diagnostics = &diagnostics;
        out.netlist_file = req.circuit;
        out.ratings = req.ratings;
        const std::string where = directive ? error_text(req.circuit, ParseError{directive->line, "", directive->file}) : req.circuit + ": ";
        out.fail = [&, where, kind = std::string(a->kind())](const std::string& why) {
            if (progress) progress->clear();
            const std::string text = where + "." + kind + ": " + why;
            failures.push_back(text);
            log += text + "\n";
            print_err(text + "\n");
        };
        Diagnostics notes(out.print);
        out.notes = &notes;
        show("\n== ." + std::string(a->kind()) + "\n");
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
        } catch (const RunStopped& e) {
            print_err(req.circuit + ": the ." + std::string(a->kind()) + " stopped: " + e.what() + "\n");
            return kBadCircuit;
        } catch (const WriteFailure& e) {
            print_err(std::string("ryxhost: ") + e.what() + "\n");
            return kUsage;
        }
        out.print(solver_clock().since(before).text() + "\n");
        if (notes.total()) {
            show("Notes and warnings:\n");
            for (const std::string& line : notes.summary_lines()) show("  " + line + "\n");
        }
        show_channel_texts(session);
    }
    show("\nPlots: gnuplot <name>.gp in " + req.out_dir + " draws <name>.png for each analysis\n");
    const int code = failures.empty() ? kOk : kAnalysisFailed;
    if (!write_summary(join_path(req.out_dir, stem + ".summary.txt"), log, n.analyses.size(), failures, diagnostics, code)) return kUsage;
    return code;
}

}  // namespace ryxhost
