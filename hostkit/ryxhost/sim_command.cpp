#include <windows.h>

#include <cmath>

#include "commands.h"
#include "console.h"
#include "csv_writer.h"
#include "files.h"
#include "numbers.h"
#include "plot_script.h"
#include "simulation.h"
#include "summary.h"
#include "text_codec.h"

namespace ryxhost {

namespace {

void show_errors(const std::string& file, const std::vector<ParseError>& errors) {
    for (const ParseError& e : errors)
        print_err(file + (e.line > 0 ? ":" + std::to_string(e.line) : std::string()) + ": " + e.message + "\n");
}

double seconds_since(const LARGE_INTEGER& start) {
    LARGE_INTEGER now, freq;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&freq);
    return static_cast<double>(now.QuadPart - start.QuadPart) / static_cast<double>(freq.QuadPart);
}

}  // namespace

int sim_command(Session& session, const SimRequest& req) {
    const std::optional<std::string> text = read_file(req.circuit);
    if (!text) {
        print_err("cannot read " + req.circuit + "\n");
        return kUsage;
    }
    ParseResult parsed = parse_netlist(*text);
    if (!parsed.errors.empty()) {
        show_errors(req.circuit, parsed.errors);
        return kBadCircuit;
    }
    std::vector<ParseError> errors;
    auto sim = Simulation::build(session, parsed.netlist, errors, req.step);
    show_channel_texts(session);
    if (!sim) {
        show_errors(req.circuit, errors);
        return kBadCircuit;
    }
    if (!make_folders(req.out_dir)) {
        print_err("cannot create the folder " + req.out_dir + "\n");
        return kUsage;
    }

    const Netlist& n = sim->netlist();
    const Circuit& c = sim->circuit();
    Transient& tr = sim->transient();
    const std::string stem = file_stem(req.circuit);
    std::vector<std::string> columns(c.node_names.begin(), c.node_names.begin() + static_cast<long>(c.netlist_nodes));
    std::vector<int> column_nodes;
    for (size_t k = 0; k < columns.size(); ++k) column_nodes.push_back(static_cast<int>(k));
    const std::vector<std::string> shown = n.probes.empty() ? columns : n.probes;
    std::vector<int> shown_nodes;
    for (const std::string& p : shown) shown_nodes.push_back(sim->node(p));

    std::vector<std::string> opamp_names;
    for (const OpAmpUse& u : n.opamps) opamp_names.push_back(u.name);
    const long steps = std::lround(n.stop / tr.step_size());
    print_out(req.circuit + ": " + std::to_string(c.netlist_nodes) + " nodes, " + std::to_string(n.opamps.size()) +
              " op-amp(s), " + std::to_string(c.unknowns()) + " unknowns; " + std::to_string(steps) + " steps of " +
              format_si(tr.step_size(), "s") + "\n");
    for (size_t k = 0; k < n.opamps.size(); ++k)
        print_out("  " + n.opamps[k].name + " = Aop" + std::to_string(k + 1) + ", model " + n.opamps[k].model + "\n");

    const std::string csv_name = stem + ".csv";
    CsvWriter csv(join_path(req.out_dir, csv_name), columns);
    if (!csv.ok()) {
        print_err("cannot write " + join_path(req.out_dir, csv_name) + "\n");
        return kUsage;
    }
    PeakTracker peaks(shown);
    RatingLog ratings(opamp_names);
    std::vector<double> row(columns.size()), probe_row(shown.size());
    auto record = [&](long point) {
        for (size_t k = 0; k < columns.size(); ++k) row[k] = tr.voltage(column_nodes[k]);
        for (size_t k = 0; k < shown.size(); ++k) probe_row[k] = tr.voltage(shown_nodes[k]);
        csv.row(tr.time(), row);
        peaks.add(tr.time(), probe_row);
        for (const std::string& line : ratings.add(point, tr.take_ratings())) print_out(line + "\n");
    };

    LARGE_INTEGER started;
    QueryPerformanceCounter(&started);
    tr.start();
    record(0);
    for (long k = 1; k <= steps; ++k) {
        tr.step();
        record(k);
    }
    const double took = seconds_since(started);
    show_channel_texts(session);

    constexpr size_t kMostMarks = 8;
    std::vector<std::pair<double, std::string>> marks = ratings.firsts();
    if (marks.size() > kMostMarks) marks.resize(kMostMarks);
    PlotRequest plot{n.title.empty() ? stem + ".cir" : n.title + " (" + stem + ".cir)", csv_name, stem + ".png",
                     columns, shown, n.stop, marks};
    const std::string gp = join_path(req.out_dir, stem + ".gp");
    write_file(gp, plot_script(plot));

    const Transient::Stats& st = tr.stats();
    print_out("Peaks:\n");
    for (const std::string& line : peaks.lines()) print_out(line + "\n");
    print_out(ratings.distinct() ? "Rating texts:\n" : "Rating texts: none\n");
    for (const std::string& line : ratings.lines()) print_out(line + "\n");
    print_out("Solver: " + std::to_string(st.steps) + " steps, " + std::to_string(st.iterations) + " solves, " +
              std::to_string(st.factorizations) + " factorizations, " + std::to_string(st.unconverged) +
              " unconverged points; " + format_number(took, 3) + " s\n");
    if (sim->models().disagreements())
        print_out("Warning: CalCompo and CalOpera gave different source values at " +
                  std::to_string(sim->models().disagreements()) + " iterates\n");
    print_out("Wrote " + join_path(req.out_dir, csv_name) + " and " + gp + " (gnuplot " + stem + ".gp in " + req.out_dir +
              " draws " + stem + ".png)\n");
    return kOk;
}

}  // namespace ryxhost
