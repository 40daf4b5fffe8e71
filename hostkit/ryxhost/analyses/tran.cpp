// .tran: the transient from the operating point (or from the .ic voltages with UIC), the netlist
// nodes at every multiple of the step from tstart on and at the stop time, the rating texts as
// they appear, the peaks of the probed nodes and the solver's counts.
#include <windows.h>

#include <algorithm>
#include <cmath>

#include "analyses/analyses.h"
#include "analyses/measure.h"
#include "analyses/run_limits.h"
#include "util/text_codec.h"
#include "analyses/intent_warnings.h"
#include "analyses/model_limits.h"
#include "analyses/opamp_probes.h"
#include "analyses/probes.h"
#include "output/csv_writer.h"
#include "util/files.h"
#include "util/numbers.h"
#include "output/plot_script.h"
#include "analyses/simulation.h"
#include "output/summary.h"

namespace ryxhost {

namespace {

// The start value must come from QueryPerformanceCounter too. The ticks are subtracted as integers
// before the conversion to double, so a large counter value costs no precision.
double seconds_since(const LARGE_INTEGER& start) {
    LARGE_INTEGER now, freq;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&freq);
    return static_cast<double>(now.QuadPart - start.QuadPart) / static_cast<double>(freq.QuadPart);
}

const char* method_name(IntegrationMethod m) {
    switch (m) {
        case IntegrationMethod::kEuler: return "backward Euler";
        case IntegrationMethod::kTrapezoidal: return "trapezoidal";
        case IntegrationMethod::kGear: return "Gear-2";
    }
    // Reached only by a value outside the three enumerators.
    return "";
}

// A run that will write more than a gigabyte says so at its start, and how to write less.
void announce_size(const AnalysisOutput& out, size_t columns, long long rows) {
    // A field of nine significant digits with its sign, exponent and comma: about 19.5 bytes.
    const double bytes = static_cast<double>(rows) * static_cast<double>(columns + 1) * 19.5;
    // The added column is the time. With 10 columns and 6,000,000 rows the estimate is 11 *
    // 6,000,000 * 19.5, about 1.29 GB.
    if (bytes > kLargeCsvBytes)
        out.print("This run writes about " + format_si(bytes, "B", 2) + " of CSV (" + format_number(static_cast<double>(rows), 3) +
                  " rows); --points N keeps N rows with every peak\n");
}

// A run stopped by an error leaves its rows as <stem>.partial.csv and says where it stopped.
void keep_partial(const AnalysisOutput& out, CsvWriter& csv, const std::string& csv_path, double t) {
    const std::string partial = join_path(out.folder, out.stem + ".partial.csv");
    // The caller is already handling the error that stopped the run and rethrows it afterwards. A
    // write failure escaping from here would take its place, so it is swallowed.
    try {
        csv.finish();
    } catch (const WriteFailure&) {
    }
    // MoveFileW fails when the target exists, so the partial file of an earlier run has to go
    // first.
    remove_file(partial);
    const bool kept = MoveFileW(widen(csv_path).c_str(), widen(partial).c_str()) != 0;
    out.print("The transient stopped at t = " + format_si(t, "s") +
              (kept ? "; its rows up to there are in " + partial : std::string("; ") + csv_path + " holds its rows up to there") + "\n");
}

// Holds nothing but its own copy of the directive; everything a run builds up lives in the locals
// of run().
class TranAnalysis : public Analysis {
public:
    explicit TranAnalysis(const AnalysisDirective& directive) : directive_(directive) {}
    const char* kind() const override { return "tran"; }

    // Returns false only when an output CSV cannot be opened. A missing operating point is
    // reported through out.fail and still returns true, while errors during the time steps leave
    // as exceptions.
    bool run(Simulation& sim, const AnalysisOutput& out) override {
        Circuit& c = sim.circuit();
        std::unique_ptr<Transient> owned = sim.make_transient(directive_);
        Transient& tr = *owned;
        // The column order is fixed here and below: netlist nodes, then probes that are not plain
        // nodes, then op-amp quantities. The fill lambda writes by position and must keep to the
        // same order.
        std::vector<std::string> columns(c.unknown_names.begin(), c.unknown_names.begin() + static_cast<long>(c.netlist_nodes));
        const std::vector<ProbeColumn> probes = probe_columns(c, out.probes);
        for (const ProbeColumn& p : probes)
            if (!p.node) columns.push_back(p.label);
        // The probed quantities of op-amps follow, in the CSV and on the plot.
        const std::vector<OpAmpProbe> quantities = opamp_probes(sim, out.device_probes);
        // These labels run parallel to probe_row: the probes first, then the op-amp quantities.
        // PeakTracker gets its names from here and its values from there, so both must grow
        // together.
        std::vector<std::string> shown = out.probes;
        for (const OpAmpProbe& q : quantities) {
            columns.push_back(q.column);
            shown.push_back(q.column);
        }
        // A stop of 1 ms with a step of 0.3 ms gives 4 steps, the last one shortened.
        const long long steps = steps_to(directive_.stop, tr.step_size());
        out.print(tr.fixed() ? fixed_heading(tr) : chosen_heading(tr));

        announce_size(out, columns.size(), steps);

        const std::string csv_name = out.stem + ".csv";
        const std::string csv_path = join_path(out.folder, csv_name);
        CsvWriter csv(csv_path, columns);
        if (!csv.ok()) return false;
        // With chosen steps the plot and the peaks follow the accepted points, which hold every
        // corner, and the CSV the print points; else all three follow the CSV's rows.
        const bool own_points = !tr.fixed() && !sim.netlist().options.print_all;
        // The plot script reads this file, so the curves come from the same points as the peaks.
        const std::string points_name = own_points ? out.stem + ".points.csv" : csv_name;
        std::unique_ptr<CsvWriter> points;
        if (own_points) {
            points = std::make_unique<CsvWriter>(join_path(out.folder, points_name), columns);
            if (!points->ok()) return false;
        }
        PeakTracker peaks(shown);
        RatingLog ratings(c.opamp_names);
        ModelLimits limits(sim);
        // Sized once and overwritten by each call of fill, so a row costs no allocation.
        std::vector<double> row(columns.size()), probe_row(shown.size());
        double largest = 0;
        // The row and the probes' values at solution x.
        auto fill = [&](const std::vector<double>& x) {
            auto v = [&](int n) { return node_value(x, n); };
            for (size_t k = 0; k < c.netlist_nodes; ++k) row[k] = x[k];
            for (size_t k = 0, extra = c.netlist_nodes; k < probes.size(); ++k) {
                // A probe is a signed difference: 2 V at plus, 5 V at minus and a sign of -1 give
                // 3 V.
                probe_row[k] = probes[k].sign * (v(probes[k].plus) - v(probes[k].minus));
                if (!probes[k].node) row[extra++] = probe_row[k];
            }
            // The quantities take the last places of the row. With 3 nodes, 1 probe that is not a
            // node and 2 quantities there are 6 columns, and the quantities land at indexes 4 and
            // 5.
            for (size_t k = 0; k < quantities.size(); ++k)
                row[columns.size() - quantities.size() + k] = probe_row[probes.size() + k] =
                    quantities[k].quantity->value(c.opamps[quantities[k].opamp]->accepted(x));
        };
        auto take = [&](double t, const std::vector<double>& x, CsvWriter& into) {
            // The tiny relative slack keeps a point that rounding has put just below tstart.
            // Earlier points are left out of the peaks, the measures and the largest voltage as
            // well as the file. With tstart at 0 the point at t = 0 passes.
            if (t < directive_.tstart * (1 - 1e-12)) return;
            fill(x);
            into.row(t, row);
            peaks.add(t, probe_row);
            if (out.measures) out.measures->add(t, [&](int k) { return node_value(x, k); });
            largest = std::max(largest, largest_node_volts(sim, x));
        };
        // Must be set before start(), which already accepts the point at t = 0 and calls the
        // observer with it.
        if (own_points) tr.on_accept([&](double t, const std::vector<double>& x) { take(t, x, *points); });
        auto record = [&](long point) {
            // Drained at every reported point, because the transient holds only a limited number
            // of warnings between two reports.
            for (const Transient::Warning& w : tr.take_warnings()) out.warn(w.kind, "", w.text);
            const std::vector<RatingText> texts = tr.take_ratings();
            // The log is fed whatever the display setting, since the plot marks and the closing
            // summary are drawn from it.
            for (const std::string& line : ratings.add(point, texts))
                if (out.ratings == RatingDisplay::kAll) out.print(line + "\n");
            // Sees every reported point, those before tstart included.
            limits.observe(tr.time(), tr.solution(), texts);
            if (!own_points) {
                take(tr.time(), tr.solution(), csv);
            } else if (tr.time() >= directive_.tstart * (1 - 1e-12)) {
                fill(tr.solution());
                csv.row(tr.time(), row);
            }
        };

        LARGE_INTEGER started;
        QueryPerformanceCounter(&started);
        try {
            tr.start();
            if (!directive_.uic) out.print(std::string("Operating point at t = 0: ") + op_method_name(tr.start_method()) + "\n");
            // With UIC no operating point is solved, and start() sets the method to kNewton.
            if (!reached(tr.start_method())) {
                out.fail("no operating point at t = 0 found " + tr.start_failure().text() + "; no time steps from it");
                csv.finish();
                return true;
            }
            record(0);
            // The loop ends only for a stop time above 0, since done() is otherwise never true.
            // Without print_all, a stop of 1 ms and a step of 0.3 ms report 0.3, 0.6, 0.9 and 1
            // ms, which with t = 0 makes five points.
            for (long long k = 1; !tr.done(); ++k) {
                tr.step();
                record(static_cast<long>(k));
            }
        } catch (const WriteFailure&) {
            // Stands ahead of the general handler so that a failed write does not go on to finish
            // and rename the CSV.
            throw;
        } catch (const std::exception&) {
            // With chosen steps time() moves only when a point is reported, so it does not show
            // how far the solver had run ahead.
            keep_partial(out, csv, csv_path, tr.time());
            throw;
        }
        const double took = seconds_since(started);
        if (out.notes) limits.finish(*out.notes);

        // Every appearance of a rating text gets its mark; the cap only keeps a run whose texts
        // come and go at every step from writing a plot script of millions of lines.
        constexpr size_t kMostMarks = 1000;
        std::vector<std::pair<double, std::string>> marks = ratings.appearances();
        // Drops the entries past the first thousand; the summary still works from the whole log.
        if (marks.size() > kMostMarks) marks.resize(kMostMarks);
        // The data and image names carry no folder, as the script is written into the same folder
        // as the CSV.
        PlotRequest plot{out.title, points_name, out.stem + ".png", columns, shown, directive_.stop, marks};
        const std::string gp = join_path(out.folder, out.stem + ".gp");
        // Finishing can throw WriteFailure, so it comes before the script: no plot script is
        // written for data that could not be completed.
        csv.finish();
        if (points) points->finish();
        write_file_checked(gp, plot_script(plot, limits.bands()));

        const Transient::Stats st = tr.stats();
        if (out.diagnostics) warn_unclamped_result(sim, *out.diagnostics, out.netlist_file, largest, st.unconverged);
        out.print("Peaks:\n");
        for (const std::string& line : peaks.lines()) out.print(line + "\n");
        show_rating_summary(out, ratings);
        // The pieces include the point at t = 0, hence the minus one. With fixed steps, 100 steps
        // with one corner inside one of them give 101 points. The cuts are halvings here, but
        // divisions by eight with chosen steps.
        if (tr.fixed())
            out.print("Solver: " + std::to_string(st.steps) + " steps (" + std::to_string(st.pieces - 1) + " points, " +
                      std::to_string(st.cuts) + " halvings), " + std::to_string(st.iterations) + " solves, " +
                      std::to_string(st.factorizations) + " factorizations, " + std::to_string(st.unconverged) +
                      " unconverged points; " + format_number(took, 3) + " s\n");
        else
            out.print("Solver: " + std::to_string(st.pieces - 1) + " accepted steps, " + std::to_string(st.rejected) +
                      " rejected for their error, " + std::to_string(st.cuts) + " cut where Newton failed; steps from " +
                      format_si(st.smallest, "s") + " to " + format_si(st.largest, "s") + "; " + std::to_string(st.iterations) +
                      " solves, " + std::to_string(st.factorizations) + " factorizations, " + std::to_string(st.unconverged) +
                      " unconverged points; " + format_number(took, 3) + " s\n");
        if (!c.opamps.empty() && sim.library().disagreements())
            out.print("Warning: CalCompo and CalOpera gave different source values at " +
                      std::to_string(sim.library().disagreements()) + " iterates\n");
        out.print("Wrote " + csv_path + (own_points ? ", " + join_path(out.folder, points_name) : std::string()) + " and " + gp + "\n");
        return true;
    }

private:
    std::string fixed_heading(const Transient& tr) const {
        std::string text;
        const long long steps = steps_to(directive_.stop, tr.step_size());
        // The length left for the last step: for 1 ms in steps of 0.3 ms, 1 - 3 * 0.3 = 0.1 ms.
        // The comparison below allows for rounding, so an even division adds no line.
        const double last = directive_.stop - static_cast<double>(steps - 1) * tr.step_size();
        if (std::fabs(last - tr.step_size()) > 1e-9 * tr.step_size())
            text += "The stop time " + format_si(directive_.stop, "s") + " is not a whole number of steps of " +
                    format_si(tr.step_size(), "s") + ": the last step is " + format_si(last, "s") + ", ending at " +
                    format_si(directive_.stop, "s") + "\n";
        text += "Transient: " + std::to_string(steps) + " steps of " + format_si(tr.step_size(), "s");
        if (tr.method() != IntegrationMethod::kEuler) text += std::string(" (") + method_name(tr.method()) + ")";
        return text + tail();
    }
    // Here step_size() is only the print interval; the steps taken are bounded by tmax().
    std::string chosen_heading(const Transient& tr) const {
        return std::string("Transient: ") + method_name(tr.method()) + ", steps chosen by their error up to " +
               format_si(tr.tmax(), "s") + ", printed every " + format_si(tr.step_size(), "s") + tail();
    }
    // Ends the line for both headings, so neither adds a newline of its own.
    std::string tail() const {
        return (directive_.tstart > 0 ? ", written from " + format_si(directive_.tstart, "s") : std::string()) +
               (directive_.uic ? ", from the initial conditions (UIC)" : std::string()) + "\n";
    }

    AnalysisDirective directive_;
};

}  // namespace

// The class is local to this file, so other code gets it only through this function.
std::unique_ptr<Analysis> make_tran_analysis(const AnalysisDirective& directive) { return std::make_unique<TranAnalysis>(directive); }

}  // namespace ryxhost
