// .dc: the operating point at each value of one swept source, or of two, the first inside the
// second, each from the solution before; the probed nodes against the swept value.
#include <cmath>

#include "analyses/analyses.h"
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
    std::vector<double> x(c.unknowns(), 0.0);
    for (double vo : outer) {
        if (sources.size() > 1) sources[1]->set_dc(vo);
        for (double vi : inner) {
            sources[0]->set_dc(vi);
            const OpMethod m = sim.newton().operating_point(SolvePoint{}, x);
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
        std::vector<std::string> nodes(c.node_names.begin(), c.node_names.begin() + static_cast<long>(c.netlist_nodes));
        for (const std::string& n : nodes) columns.push_back(n);
        const std::vector<ProbeColumn> probes = probe_columns(c, out.probes);
        for (const ProbeColumn& p : probes)
            if (!p.node) columns.push_back(p.label);
        const std::string csv_name = out.stem + ".csv";
        const std::string csv_path = join_path(out.folder, csv_name);
        // The columns after the first are named in the header; the first is the swept source.
        CsvWriter csv(csv_path, std::vector<std::string>(columns.begin() + 1, columns.end()), columns[0]);
        if (!csv.ok()) return false;
        long points = 0, unconverged = 0, stepped = 0;
        double last_outer = NAN;
        std::vector<double> row;
        dc_sweep(sim, directive_, [&](double vi, double vo, const std::vector<double>& x, OpMethod m) {
            if (sweeps > 1 && points > 0 && vo != last_outer) csv.blank(2);
            last_outer = vo;
            row.clear();
            if (sweeps > 1) row.push_back(vo);
            for (size_t k = 0; k < nodes.size(); ++k) row.push_back(x[k]);
            for (const ProbeColumn& p : probes)
                if (!p.node) row.push_back(p.of(x));
            csv.row(vi, row);
            ++points;
            if (m == OpMethod::kFailed) ++unconverged;
            if (m == OpMethod::kGminStepping || m == OpMethod::kSourceStepping) ++stepped;
        });
        out.print("DC sweep of " + directive_.sweeps[0].source +
                  (sweeps > 1 ? " inside " + directive_.sweeps[1].source : std::string()) + ": " + std::to_string(points) +
                  " points; " + std::to_string(stepped) + " reached by gmin or source stepping, " +
                  std::to_string(unconverged) + " not converged\n");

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
        if (!write_file(gp, dc_plot_script(plot))) return false;
        out.print("Wrote " + csv_path + " and " + gp + "\n");
        return true;
    }

private:
    AnalysisDirective directive_;
};

}  // namespace

std::unique_ptr<Analysis> make_dc_analysis(const AnalysisDirective& directive) { return std::make_unique<DcAnalysis>(directive); }

}  // namespace ryxhost
