// .dc: the operating point at each value of one swept source, or of two, the first inside the
// second, each from the solution before; the probed nodes against the swept value.
#include <algorithm>
#include <cmath>
#include <map>

#include "analyses/analyses.h"
#include "analyses/measure.h"
#include "analyses/intent_warnings.h"
#include "analyses/probes.h"
#include "output/csv_writer.h"
#include "util/files.h"
#include "util/numbers.h"
#include "output/plot_script.h"
#include "analyses/simulation.h"

namespace ryxhost {

std::vector<double> sweep_values(const DcSweep& w) {
    const long n = static_cast<long>(std::floor((w.stop - w.start) / w.step + 1e-9)) + 1;
    std::vector<double> v;
    for (long k = 0; k < n; ++k) v.push_back(w.start + static_cast<double>(k) * w.step);
    return v;
}

namespace {

// Parts of the way from the last point reached to a point that Newton and gmin stepping did not
// reach from it.
constexpr int kSmallerSteps = 16;

// One point of a sweep, from the solution `x` of the last point reached, where the swept source
// stood at `from`; every fallback starts from that solution, so that a circuit with two stable
// states stays on the branch it was on, as far as that branch goes.
OpMethod sweep_point(Newton& n, IndependentSource& source, double from, double to, std::vector<double>& x) {
    SolvePoint p;
    p.continued = true;
    const std::vector<double> start = x;
    n.failure() = {};
    source.set_dc(to);
    if (n.solve(p, x)) return OpMethod::kNewton;
    n.failure().tried.push_back("Newton from the point before");
    x = start;
    if (n.gmin_stepping(p, x)) return OpMethod::kGminStepping;
    n.failure().tried.push_back("gmin stepping from it");
    x = start;
    bool ok = true;
    for (int k = 1; k <= kSmallerSteps && ok; ++k) {
        source.set_dc(from + (to - from) * k / kSmallerSteps);
        ok = n.solve(p, x) || n.gmin_stepping(p, x);
    }
    if (ok) return OpMethod::kSmallerSweepSteps;
    n.failure().tried.push_back(std::to_string(kSmallerSteps) + " smaller sweep steps");
    x = start;
    source.set_dc(to);
    if (n.pseudo_transient(p, x)) return OpMethod::kPseudoTransient;
    n.failure().tried.push_back("pseudo-transient from it");
    return OpMethod::kFailed;
}

}  // namespace

void dc_sweep(Simulation& sim, const AnalysisDirective& directive,
              const std::function<void(double, double, const std::vector<double>&, OpMethod)>& point) {
    Circuit& c = sim.circuit();
    std::vector<IndependentSource*> sources;
    std::vector<double> kept;
    for (const DcSweep& w : directive.sweeps) {
        auto* s = dynamic_cast<IndependentSource*>(c.find(w.source));
        sources.push_back(s);
        kept.push_back(s->dc());
    }
    const std::vector<double> inner = sweep_values(directive.sweeps[0]);
    const std::vector<double> outer = directive.sweeps.size() > 1 ? sweep_values(directive.sweeps[1]) : std::vector<double>{0.0};
    // The last point reached: its solution and the inner source's value there.
    std::vector<double> x(c.unknowns(), 0.0), reached_x;
    double reached_value = 0;
    bool have_reached = false;
    for (double vo : outer) {
        if (sources.size() > 1) sources[1]->set_dc(vo);
        // The first point of each block: the operating point with every fallback, from the last
        // point reached (the other block's), or from rest.
        bool block_start = true;
        for (double vi : inner) {
            OpMethod m;
            if (block_start || !have_reached) {
                sources[0]->set_dc(vi);
                x = have_reached ? reached_x : std::vector<double>(c.unknowns(), 0.0);
                m = sim.newton().operating_point(SolvePoint{}, x);
            } else {
                x = reached_x;
                m = sweep_point(sim.newton(), *sources[0], reached_value, vi, x);
            }
            block_start = false;
            if (reached(m)) {
                reached_x = x;
                reached_value = vi;
                have_reached = true;
            }
            point(vi, vo, x, m);
        }
    }
    for (size_t k = 0; k < sources.size(); ++k) sources[k]->set_dc(kept[k]);
}

namespace {

class DcAnalysis : public Analysis {
public:
    explicit DcAnalysis(const AnalysisDirective& directive) : directive_(directive) {}
    const char* kind() const override { return "dc"; }

    bool run(Simulation& sim, const AnalysisOutput& out) override {
        Circuit& c = sim.circuit();
        std::vector<std::string> columns;
        for (const DcSweep& w : directive_.sweeps) columns.push_back(w.source);
        const size_t sweeps = columns.size();
        std::vector<std::string> nodes(c.unknown_names.begin(), c.unknown_names.begin() + static_cast<long>(c.netlist_nodes));
        for (const std::string& n : nodes) columns.push_back(n);
        const std::vector<ProbeColumn> probes = probe_columns(c, out.probes);
        for (const ProbeColumn& p : probes)
            if (!p.node) columns.push_back(p.label);
        const std::string csv_name = out.stem + ".csv";
        const std::string csv_path = join_path(out.folder, csv_name);
        // The columns after the first are named in the header; the first is the swept source.
        CsvWriter csv(csv_path, std::vector<std::string>(columns.begin() + 1, columns.end()), columns[0]);
        if (!csv.ok()) return false;
        long points = 0, unconverged = 0;
        double largest = 0;
        std::map<OpMethod, long> by_method;
        std::string first_failure;
        double last_outer = NAN, first_outer = NAN;
        std::vector<double> row;
        dc_sweep(sim, directive_, [&](double vi, double vo, const std::vector<double>& x, OpMethod m) {
            if (sweeps > 1 && points > 0 && vo != last_outer) csv.blank(2);
            last_outer = vo;
            row.clear();
            if (sweeps > 1) row.push_back(vo);
            // A point not reached keeps its row with empty fields: a gap in the plot.
            for (size_t k = 0; k < nodes.size(); ++k) row.push_back(reached(m) ? x[k] : NAN);
            for (const ProbeColumn& p : probes)
                if (!p.node) row.push_back(reached(m) ? p.of(x) : NAN);
            csv.row(vi, row);
            // Measures read the inner sweep at the outer sweep's first value.
            if (out.measures && (points == 0 || vo == first_outer)) {
                first_outer = vo;
                out.measures->add(vi, [&](int k) { return x[static_cast<size_t>(k)]; });
            }
            ++points;
            ++by_method[m];
            if (reached(m)) largest = std::max(largest, largest_node_volts(sim, x));
            if (!reached(m) && unconverged++ == 0)
                first_failure = directive_.sweeps[0].source + " = " + format_number(vi, 9) +
                                (sweeps > 1 ? ", " + directive_.sweeps[1].source + " = " + format_number(vo, 9) : std::string()) +
                                " " + sim.newton().last_failure().text();
        });
        std::string methods;
        for (const auto& [m, n] : by_method)
            if (m != OpMethod::kNewton && reached(m)) methods += ", " + std::to_string(n) + " by " + op_method_name(m);
        out.print("DC sweep of " + directive_.sweeps[0].source +
                  (sweeps > 1 ? " inside " + directive_.sweeps[1].source : std::string()) + ": " + std::to_string(points) +
                  " points, " + std::to_string(by_method[OpMethod::kNewton]) + " reached by Newton" + methods + ", " +
                  std::to_string(unconverged) + " not reached\n");
        if (out.diagnostics) warn_unclamped_result(sim, *out.diagnostics, out.netlist_file, largest, unconverged);
        if (unconverged)
            out.fail(std::to_string(unconverged) + " of " + std::to_string(points) +
                     " points not reached (their rows have empty fields); the first at " + first_failure);

        DcPlotRequest plot;
        plot.title = out.title;
        plot.csv_name = csv_name;
        plot.png_name = out.stem + ".png";
        plot.x_label = directive_.sweeps[0].source;
        plot.columns = columns;
        plot.shown = out.probes;
        if (sweeps > 1) {
            plot.outer_name = directive_.sweeps[1].source;
            plot.outer_values = sweep_values(directive_.sweeps[1]);
        }
        const std::string gp = join_path(out.folder, out.stem + ".gp");
        csv.finish();
        write_file_checked(gp, dc_plot_script(plot));
        out.print("Wrote " + csv_path + " and " + gp + "\n");
        return true;
    }

private:
    AnalysisDirective directive_;
};

}  // namespace

std::unique_ptr<Analysis> make_dc_analysis(const AnalysisDirective& directive) { return std::make_unique<DcAnalysis>(directive); }

}  // namespace ryxhost
