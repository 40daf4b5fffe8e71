#include <functional>
#include <map>
#include <memory>

#include "analyses/analyses.h"
#include "analyses/fourier.h"
#include "analyses/intent_warnings.h"
#include "analyses/measure.h"
#include "analyses/simulation.h"
#include "analyses/run_limits.h"
#include "commands.h"
#include "output/console.h"
#include "output/csv_writer.h"
#include "output/diagnostics.h"
#include "output/stepped_plot.h"
#include "solver/solver_clock.h"
#include "util/files.h"
#include "util/numbers.h"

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

// The .four lines' components of a transient: on the terminal and in <name>.four.csv.
bool write_fourier(const AnalysisOutput& out, const std::vector<FourierLine>& lines, const MeasureRecorder& recorder) {
    std::string csv = "signal,harmonic,frequency,magnitude,phase,normalized magnitude,normalized phase\n";
    for (const FourierLine& line : lines)
        for (const MeasureSignal& s : line.signals) {
            const FourierResult r = fourier(recorder.x(), recorder.series(s), line.frequency);
            out.print("Fourier components of " + s.text + " at " + format_si(line.frequency, "Hz") + ":");
            if (!r.error.empty()) {
                out.print(" none: " + r.error + "\n");
                continue;
            }
            out.print(" DC " + format_number(r.dc, 6) + ", THD " + format_number(r.thd, 5) + " %\n");
            const Harmonic& h1 = r.harmonics.front();
            for (const Harmonic& h : r.harmonics) {
                const double norm = h1.magnitude > 0 ? h.magnitude / h1.magnitude : 0;
                out.print("  " + std::to_string(h.number) + "  " + format_si(h.frequency, "Hz") + "  " + format_number(h.magnitude, 6) +
                          "  " + format_number(h.phase, 5) + " deg  " + format_number(norm, 6) + "\n");
                csv += s.text + "," + std::to_string(h.number) + "," + format_number(h.frequency, 9) + "," + format_number(h.magnitude, 9) +
                       "," + format_number(h.phase, 9) + "," + format_number(norm, 9) + "," + format_number(h.phase - h1.phase, 9) + "\n";
            }
            csv += s.text + ",THD %,,," + format_number(r.thd, 9) + ",,\n";
        }
    // <name>.four.csv (a stepped run: <name>.four.step<k>.csv, one per value).
    std::string stem = out.stem;
    stem.replace(stem.find(".tran"), 5, ".four");
    const std::string path = join_path(out.folder, stem + ".csv");
    if (!write_file(path, csv)) return false;
    out.print("Wrote " + path + "\n");
    return true;
}

// What one run of the netlist's analyses leaves for the files of a stepped run.
struct RunFiles {
    std::vector<std::string> stems;  // each analysis's "<name>.<analysis>"
    std::vector<std::string> kinds;
    std::vector<std::string> titles;
};

// What every run of a command shares: the terminal with its log, the warnings, the failures.
struct RunLog {
    std::string& log;
    const std::function<void(const std::string&)>& show;
    Diagnostics& diagnostics;
    std::vector<std::string>& failures;
};

// Runs every analysis of `sim` into files named `stem` + `tag` + ".<analysis>", its measures
// into `measures`. kOk, or the code to exit with at once.
int run_analyses(Session& session, Simulation& sim, const SimRequest& req, const std::string& stem, const std::string& tag,
                 RunLog& run, std::vector<MeasureResult>& measures, RunFiles& files) {
    const Netlist& n = sim.netlist();
    Circuit& c = sim.circuit();
    std::vector<std::string> probes = n.probes;
    if (probes.empty()) probes.assign(c.unknown_names.begin(), c.unknown_names.begin() + static_cast<long>(c.netlist_nodes));
    const auto& show = run.show;
    std::map<std::string, double> known;
    std::map<std::string, int> seen;
    size_t index = 0;
    for (const auto& a : make_analyses(n, req.step)) {
        const AnalysisDirective* directive = index < n.analyses.size() ? &n.analyses[index] : nullptr;
        ++index;
        const int count = ++seen[a->kind()];
        AnalysisOutput out;
        out.folder = req.out_dir;
        const std::string own = stem + "." + a->kind() + (count > 1 ? std::to_string(count) : std::string());
        out.stem = own + tag;
        const std::string shown = n.title.empty() ? stem + ".cir" : n.title + " (" + stem + ".cir)";
        out.title = shown + ", ." + a->kind();
        out.probes = probes;
        out.device_probes = n.device_probes;
        std::vector<const MeasureLine*> lines;
        for (const MeasureLine& m : n.measures)
            if (m.analysis == a->kind()) lines.push_back(&m);
        std::vector<MeasureSignal> fourier_signals;
        if (std::string(a->kind()) == "tran")
            for (const FourierLine& f : n.fouriers) fourier_signals.insert(fourier_signals.end(), f.signals.begin(), f.signals.end());
        MeasureRecorder recorder(c, lines, fourier_signals);
        if (recorder.wanted()) out.measures = &recorder;
        std::unique_ptr<ProgressLine> progress;
        out.print = [&progress, &show](const std::string& s) {
            if (progress) progress->clear();
            show(s);
        };
        out.diagnostics = &run.diagnostics;
        out.netlist_file = req.circuit;
        out.ratings = req.ratings;
        const std::string where = directive ? error_text(req.circuit, ParseError{directive->line, "", directive->file}) : req.circuit + ": ";
        out.fail = [&, where, kind = std::string(a->kind())](const std::string& why) {
            if (progress) progress->clear();
            const std::string text = where + "." + kind + ": " + why;
            run.failures.push_back(text);
            run.log += text + "\n";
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
            if (!a->run(sim, out)) {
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
        if (!fourier_signals.empty() && !write_fourier(out, n.fouriers, recorder)) return kUsage;
        if (!lines.empty()) {
            out.print("Measures:\n");
            for (const MeasureResult& r : recorder.results(n.parameters, known)) {
                out.print("  " + r.name + " = " + (r.holds ? format_number(r.value, 6) : "(none: " + r.why + ")") + "\n");
                measures.push_back(r);
            }
        }
        files.stems.push_back(own);
        files.kinds.push_back(a->kind());
        files.titles.push_back(out.title);
        show_channel_texts(session);
    }
    return kOk;
}

// <name>.meas.csv: a row of every measure per run, a measure that does not hold left empty.
bool write_measures(const std::string& path, const StepLine* step, const std::vector<std::vector<MeasureResult>>& rows) {
    std::string text = step ? step->parameter : std::string();
    for (const MeasureResult& m : rows.front()) text += (text.empty() ? "" : ",") + m.name;
    text += "\n";
    for (size_t k = 0; k < rows.size(); ++k) {
        std::string line = step ? step->values[k] : std::string();
        bool first = !step;
        for (const MeasureResult& m : rows[k]) {
            line += first ? "" : ",";
            first = false;
            if (m.holds) line += format_number(m.value, 9);
        }
        text += line + "\n";
    }
    return write_file(path, text);
}

// The runs' CSVs of each analysis joined, and a plot of a curve per stepped value.
bool join_runs(const SimRequest& req, const StepLine& step, const RunFiles& files) {
    for (size_t a = 0; a < files.stems.size(); ++a) {
        std::vector<std::string> parts;
        for (size_t k = 0; k < step.values.size(); ++k) {
            const std::string part = join_path(req.out_dir, files.stems[a] + ".step" + std::to_string(k + 1));
            parts.push_back(part + ".csv");
            remove_file(part + ".gp");
        }
        const auto header = read_file(parts.front());
        const std::string joined = join_path(req.out_dir, files.stems[a] + ".csv");
        if (!header || !join_stepped_csv(parts, joined, step.parameter, step.values)) return false;
        if (files.kinds[a] == "op") continue;
        SteppedPlotRequest plot;
        plot.title = files.titles[a] + ", one curve per " + step.parameter;
        plot.csv_name = files.stems[a] + ".csv";
        plot.png_name = files.stems[a] + ".png";
        plot.kind = files.kinds[a];
        plot.parameter = step.parameter;
        plot.values = step.values;
        plot.columns.push_back(step.parameter);
        std::string first = header->substr(0, header->find('\n'));
        for (size_t at = 0; at <= first.size();) {
            const size_t comma = std::min(first.find(',', at), first.size());
            plot.columns.push_back(first.substr(at, comma - at));
            at = comma + 1;
        }
        plot.shown = req.probes;
        if (!write_file(join_path(req.out_dir, files.stems[a] + ".gp"), stepped_plot_script(plot))) return false;
    }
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
    // A stepped run: every analysis once per value, each run built from the netlist with the value set
    // (`n` and `c` are the first run's: what outlives it is copied here).
    const size_t analyses = n.analyses.size();
    const StepLine* step = n.steps.empty() ? nullptr : &n.steps.front();
    const StepLine steps = step ? *step : StepLine{};
    std::vector<std::vector<MeasureResult>> measures;
    RunFiles files;
    SimRequest shown = req;
    shown.probes = probes;
    RunLog run{log, show, diagnostics, failures};
    for (size_t k = 0; k < (step ? steps.values.size() : 1); ++k) {
        if (step) {
            show("\n==== .step " + steps.parameter + " = " + steps.values[k] + "\n");
            errors.clear();
            sim = Simulation::from_text(session, file.text, req.circuit, errors, req.step, nullptr, {{steps.parameter, steps.values[k]}});
            if (!sim) {
                print_err("with " + steps.parameter + " = " + steps.values[k] + ":\n");
                show_errors(req.circuit, errors);
                return kBadCircuit;
            }
            // A step over models names the ones of this run.
            for (const OpAmpUse& u : sim->netlist().opamps) show("  " + u.name + ": model " + u.model + "\n");
        }
        measures.emplace_back();
        files = RunFiles{};
        const int code = run_analyses(session, *sim, shown, stem, step ? ".step" + std::to_string(k + 1) : std::string(), run,
                                      measures.back(), files);
        if (code != kOk) return code;
    }
    if (step && !join_runs(shown, steps, files)) {
        print_err("cannot join the files of the .step runs in " + req.out_dir + "\n");
        return kUsage;
    }
    if (!measures.front().empty()) {
        const std::string path = join_path(req.out_dir, stem + ".meas.csv");
        if (!write_measures(path, step ? &steps : nullptr, measures)) {
            print_err("cannot write " + path + "\n");
            return kUsage;
        }
        show("\nWrote " + path + "\n");
    }
    show("\nPlots: gnuplot <name>.gp in " + req.out_dir + " draws <name>.png for each analysis\n");
    const int code = failures.empty() ? kOk : kAnalysisFailed;
    if (!write_summary(join_path(req.out_dir, stem + ".summary.txt"), log, analyses * (step ? steps.values.size() : 1), failures,
                       diagnostics, code))
        return kUsage;
    return code;
}

}  // namespace ryxhost
