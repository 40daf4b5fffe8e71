#include "analyses/analyses.h"

#include "output/summary.h"

namespace ryxhost {

std::vector<std::unique_ptr<Analysis>> make_analyses(const Netlist& n, double step) {
    std::vector<std::unique_ptr<Analysis>> out;
    for (AnalysisDirective a : n.analyses) {
        switch (a.kind) {
            case AnalysisDirective::kOp: out.push_back(make_op_analysis()); break;
            case AnalysisDirective::kDc: out.push_back(make_dc_analysis(a)); break;
            case AnalysisDirective::kAc: out.push_back(make_ac_analysis(a)); break;
            case AnalysisDirective::kTf: out.push_back(make_tf_analysis(a)); break;
            case AnalysisDirective::kTran:
                if (step > 0) a.step = step;
                out.push_back(make_tran_analysis(a));
                break;
        }
    }
    return out;
}

}  // namespace ryxhost

namespace ryxhost {

void show_rating_summary(const AnalysisOutput& out, const RatingLog& ratings) {
    if (!ratings.distinct()) {
        out.print("Rating texts: none\n");
        return;
    }
    const std::vector<std::string> lines = ratings.rating_lines();
    if (out.ratings == RatingDisplay::kNone) {
        out.print("Rating texts: " + std::to_string(lines.size()) + " ratings exceeded (--ratings summary names them)\n");
        return;
    }
    out.print("Rating texts:\n");
    for (const std::string& line : lines) out.print(line + "\n");
}

void AnalysisOutput::warn(const std::string& kind, const std::string& where, const std::string& text) const {
    if (diagnostics) diagnostics->warn(kind, where, text);
    else print("Warning: " + (where.empty() ? std::string() : where + ": ") + text + "\n");
}

}  // namespace ryxhost
