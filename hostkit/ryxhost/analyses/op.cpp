// .op: the operating point, printed as a table and written as a CSV of quantity and value.
#include "analyses/analyses.h"
#include "output/summary.h"
#include "analyses/intent_warnings.h"
#include "analyses/model_limits.h"
#include "netlist/element_kinds.h"
#include "output/csv_writer.h"
#include "util/files.h"
#include "util/numbers.h"
#include "analyses/simulation.h"
#include "util/text_codec.h"

namespace ryxhost {

// Newton starts with every unknown at zero. When it does not converge, x holds where the solver
// left off while opamps and ratings stay empty, so a caller has to test reached(method) before it
// indexes opamps.
OperatingPoint operating_point(Simulation& sim) {
    Circuit& c = sim.circuit();
    OperatingPoint op{OpMethod::kNewton, std::vector<double>(c.unknowns(), 0.0), {}, {}};
    op.method = sim.newton().operating_point(SolvePoint{}, op.x);
    if (!reached(op.method)) return op;
    // Only a reached solution is accepted by the devices; the context hands them op.ratings to
    // fill, at time 0.
    AcceptContext ac{Mode::kOperatingPoint, 0, kOperatingPointStep, true, op.x, op.ratings};
    for (auto& d : c.devices) d->accept(ac);
    // Entry k belongs to op-amp k of the circuit: run() pairs it with opamp_names[k].
    for (OpAmpOutput* o : c.opamps) op.opamps.push_back(o->state(op.x));
    return op;
}

namespace {

class OpAnalysis : public Analysis {
public:
    const char* kind() const override { return "op"; }

    // A missing operating point goes to out.fail and still returns true; false comes only from
    // that branch, when its header-only CSV cannot be written.
    bool run(Simulation& sim, const AnalysisOutput& out) override {
        const OperatingPoint op = operating_point(sim);
        Circuit& c = sim.circuit();
        const std::string csv = join_path(out.folder, out.stem + ".csv");
        if (!reached(op.method)) {
            // No table: the last iterate is no operating point.
            out.fail("no operating point found " + sim.newton().last_failure().text());
            if (!write_file(csv, "quantity,value\n")) return false;
            out.print("Wrote " + csv + " (no rows)\n");
            return true;
        }
        if (out.diagnostics) warn_unclamped_result(sim, *out.diagnostics, out.netlist_file, largest_node_volts(sim, op.x), 0);
        std::vector<std::pair<std::string, double>> rows;
        std::vector<std::string> lines;
        // One call feeds both the CSV and the printed table, which keeps their rows in the same
        // order.
        auto row = [&](const std::string& name, double v, const char* unit) {
            rows.push_back({name, v});
            // Names are padded to 22 characters so that the values line up: "V(out)" has 6 and
            // gets 16 spaces, while a name of 22 or more still gets one.
            lines.push_back("  " + name + std::string(name.size() < 22 ? 22 - name.size() : 1, ' ') + (unit ? format_si(v, unit, 6) : format_number(v, 6)));
        };
        for (size_t k = 0; k < c.netlist_nodes; ++k) row("V(" + c.unknown_names[k] + ")", op.x[k], "V");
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
        // Solved once for two uses: the rows just below, which must join the list before it is
        // printed, and the notes further down.
        const std::vector<OffsetReading> offsets = offset_readings(sim, op.x);
        for (const OffsetRow& r : offset_rows(sim, offsets)) row(r.name, r.value, r.unit);
        out.print(std::string("Operating point (") + op_method_name(op.method) + "):\n");
        for (const std::string& l : lines) out.print(l + "\n");
        // An I(V1) probe counts the other way, positive into the source's first node.
        out.print("  (a source's current is the one it delivers out of its + terminal)\n");
        RatingLog ratings(c.opamp_names);
        // add() runs whatever the display setting, because the summary below reads the same log.
        for (const std::string& line : ratings.add(0, op.ratings))
            if (out.ratings == RatingDisplay::kAll) out.print("  " + line + "\n");
        show_rating_summary(out, ratings);
        if (out.notes) offset_notes(sim, offsets, *out.notes);

        std::string text = "quantity,value\n";
        for (const auto& [name, v] : rows) text += csv_field(name) + "," + format_number(v, 9) + "\n";
        write_file_checked(csv, text);
        out.print("Wrote " + csv + "\n");
        return true;
    }
};

}  // namespace

std::unique_ptr<Analysis> make_op_analysis() { return std::make_unique<OpAnalysis>(); }

}  // namespace ryxhost
