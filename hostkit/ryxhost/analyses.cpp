#include "analyses.h"

namespace ryxhost {

std::vector<std::unique_ptr<Analysis>> make_analyses(const Netlist& n, double step) {
    std::vector<std::unique_ptr<Analysis>> out;
    for (AnalysisSpec a : n.analyses) {
        switch (a.kind) {
            case AnalysisSpec::kOp: out.push_back(make_op_analysis()); break;
            case AnalysisSpec::kDc: out.push_back(make_dc_analysis(a)); break;
            case AnalysisSpec::kAc: out.push_back(make_ac_analysis(a)); break;
            case AnalysisSpec::kTran:
                if (step > 0) a.step = step;
                out.push_back(make_tran_analysis(a));
                break;
        }
    }
    return out;
}

}  // namespace ryxhost
