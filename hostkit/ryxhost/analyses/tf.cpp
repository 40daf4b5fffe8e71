// .tf OUTPUT SOURCE: the small-signal DC transfer function at the operating point: the ratio of
// the output (a voltage, a difference or a branch current) to the source's value, the input
// resistance that the source sees, and the output resistance at a voltage output. Each is one
// solve of the circuit's matrix linearized at the operating point.
#include <cmath>

#include "analyses/analyses.h"
#include "analyses/probes.h"
#include "analyses/simulation.h"
#include "netlist/element_kinds.h"
#include "output/plot_script.h"
#include "solver/factored_matrix.h"
#include "util/files.h"
#include "util/numbers.h"
#include "util/text_codec.h"

namespace ryxhost {

namespace {

class TfAnalysis : public Analysis {
public:
    explicit TfAnalysis(const AnalysisDirective& directive) : directive_(directive) {}
    const char* kind() const override { return "tf"; }

    bool run(Simulation& sim, const AnalysisOutput& out) override {
        const OperatingPoint op = operating_point(sim);
        Circuit& c = sim.circuit();
        FactoredMatrix<double>& m = sim.newton().linearized(SolvePoint{}, op.x);
        const ProbeColumn output = probe_columns(c, {directive_.tf_output}).front();
        const Element* source = nullptr;
        for (const Element& p : sim.netlist().parts)
            if (lower(p.name) == directive_.tf_input) source = &p;
        const bool voltage = source->kind->letter == 'v';
        const Device* d = c.find(source->name);
        // A unit step of the source's value: a voltage source's in its branch row, a current
        // source's into its second node and out of its first.
        std::vector<double> rhs(op.x.size(), 0.0), dx;
        if (voltage) {
            rhs[static_cast<size_t>(d->branch())] = 1;
        } else {
            if (const int b = sim.node(source->b); b >= 0) rhs[static_cast<size_t>(b)] = 1;
            if (const int a = sim.node(source->a); a >= 0) rhs[static_cast<size_t>(a)] = -1;
        }
        m.solve(rhs, dx);
        const double gain = output.of(dx);
        // The input resistance: the source's change of voltage over its change of current.
        double input = 0;
        if (voltage) {
            const double delivered = dx[static_cast<size_t>(d->branch())];
            input = delivered == 0 ? INFINITY : 1 / delivered;
        } else {
            input = node_value(dx, sim.node(source->b)) - node_value(dx, sim.node(source->a));
        }
        std::vector<std::pair<std::string, double>> rows = {{"transfer function", gain}, {"input resistance", input}};
        // The output resistance: a unit current into the output's node, out of its reference.
        if (output.sign > 0) {
            std::fill(rhs.begin(), rhs.end(), 0.0);
            if (output.plus >= 0) rhs[static_cast<size_t>(output.plus)] = 1;
            if (output.minus >= 0) rhs[static_cast<size_t>(output.minus)] = -1;
            m.solve(rhs, dx);
            rows.push_back({"output resistance", output.of(dx)});
        }
        const std::string shown = probe_title(directive_.tf_output);
        out.print("Transfer function " + shown + " / " + source->name + " at the operating point (" + op_method_name(op.method) + "):\n");
        out.print("  " + shown + " / " + source->name + " = " + format_number(gain, 6) + (voltage ? "" : " ohm") + "\n");
        out.print("  input resistance at " + source->name + " = " + format_si(input, "ohm", 6) + "\n");
        if (rows.size() > 2) out.print("  output resistance at " + shown + " = " + format_si(rows[2].second, "ohm", 6) + "\n");
        else out.print("  (no output resistance for a current output)\n");
        std::string text = "quantity,value\n";
        for (const auto& [name, v] : rows) text += name + "," + format_number(v, 9) + "\n";
        const std::string csv = join_path(out.folder, out.stem + ".csv");
        if (!write_file(csv, text)) return false;
        out.print("Wrote " + csv + "\n");
        return true;
    }

private:
    AnalysisDirective directive_;
};

}  // namespace

std::unique_ptr<Analysis> make_tf_analysis(const AnalysisDirective& directive) { return std::make_unique<TfAnalysis>(directive); }

}  // namespace ryxhost
