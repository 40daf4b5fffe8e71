#include "analyses/analyses.h"

namespace ryxhost {

std::vector<std::unique_ptr<Analysis>> make_analyses(const Netlist& n, double step) {
    std::vector<std::unique_ptr<Analysis>> out;
    for (AnalysisDirective a : n.analyses) {
        switch (a.kind) {
            case AnalysisDirective::kOp: out.push_back(make_op_analysis()); break;
            case AnalysisDirective::kDc: out.push_back(make_dc_analysis(a)); break;
            case AnalysisDirective::kAc: out.push_back(make_ac_analysis(a)); break;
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

void AnalysisOutput::warn(const std::string& kind, const std::string& where, const std::string& text) const {
    if (diagnostics) diagnostics->warn(kind, where, text);
    else print("Warning: " + (where.empty() ? std::string() : where + ": ") + text + "\n");
}

}  // namespace ryxhost
