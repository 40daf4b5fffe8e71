// .op: the operating point, printed as a table and written as a CSV of quantity and value.
#include "analyses/analyses.h"
#include "netlist/element_kinds.h"
#include "output/csv_writer.h"
#include "util/files.h"
#include "util/numbers.h"
#include "analyses/simulation.h"
#include "util/text_codec.h"

namespace ryxhost {

OperatingPoint operating_point(Simulation& sim) {
    Circuit& c = sim.circuit();
    OperatingPoint op{OpMethod::kNewton, std::vector<double>(c.unknowns(), 0.0), {}, {}};
    op.method = sim.newton().operating_point(SolvePoint{}, op.x);
    AcceptContext ac{Mode::kOperatingPoint, 0, kOperatingPointStep, true, op.x, op.ratings};
    for (auto& d : c.devices) d->accept(ac);
    for (OpAmpOutput* o : c.opamps) op.opamps.push_back(o->state(op.x));
    return op;
}

namespace {

class OpAnalysis : public Analysis {
public:
    const char* kind() const override { return "op"; }

    bool run(Simulation& sim, const AnalysisOutput& out) override {
        const OperatingPoint op = operating_point(sim);
        Circuit& c = sim.circuit();
        std::vector<std::pair<std::string, double>> rows;
        std::vector<std::string> lines;
        auto row = [&](const std::string& name, double v, const char* unit) {
            rows.push_back({name, v});
            lines.push_back("  " + name + std::string(name.size() < 22 ? 22 - name.size() : 1, ' ') + format_si(v, unit, 6));
        };
        for (size_t k = 0; k < c.netlist_nodes; ++k) row("V(" + c.node_names[k] + ")", op.x[k], "V");
        for (const Element& p : sim.netlist().parts)
            if (p.kind->letter == 'v') row("I(" + p.name + ")", c.find(p.name)->current(op.x), "A");
        for (size_t k = 0; k < op.opamps.size(); ++k) {
            const OpAmpState& s = op.opamps[k];
            const std::string& n = c.opamp_names[k];
            row(n + " output", s.vout, "V");
            row(n + " output current", s.iout, "A");
            row(n + " into in+", s.iin_plus, "A");
            row(n + " into in-", s.iin_minus, "A");
            row(n + " source Er", s.er, "V");
            row(n + " power |Er I|", s.power, "W");
        }
        out.print(std::string("Operating point (") + op_method_name(op.method) + "):\n");
        for (const std::string& l : lines) out.print(l + "\n");
        out.print("  (a source's current is the one it delivers out of its + terminal)\n");
        if (op.ratings.empty()) out.print("  rating texts: none\n");
        for (const RatingText& r : op.ratings) out.print("  " + c.opamp_names[r.opamp] + ": " + utf8(r.text) + "\n");

        const std::string csv = join_path(out.folder, out.stem + ".csv");
        std::string text = "quantity,value\n";
        for (const auto& [name, v] : rows) text += name + "," + format_number(v, 9) + "\n";
        if (!write_file(csv, text)) return false;
        out.print("Wrote " + csv + "\n");
        return true;
    }
};

}  // namespace

std::unique_ptr<Analysis> make_op_analysis() { return std::make_unique<OpAnalysis>(); }

}  // namespace ryxhost
