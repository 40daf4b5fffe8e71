#include "circuit/singular_report.h"

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <set>

#include "util/text_codec.h"

namespace ryxhost {

namespace {

// Circuits up to this many unknowns are searched with a dense factorization (about a second).
constexpr int kMostSearched = 1200;

std::string place(const DcBranch& b) {
    return b.who + " at " + (b.file.empty() ? std::string("line ") : b.file + ":") + std::to_string(b.line);
}

// The unknown that the matrix leaves free: the largest entry of a vector of its null space.
int free_unknown(const Circuit& c, const RealSystem& m) {
    const int n = m.size();
    Eigen::MatrixXd dense = Eigen::MatrixXd::Zero(n, n);
    const auto& entries = c.pattern.entries();
    for (size_t h = 0; h < entries.size(); ++h) dense(entries[h].first, entries[h].second) += m.values()[h];
    Eigen::FullPivLU<Eigen::MatrixXd> lu(dense);
    const Eigen::MatrixXd kernel = lu.kernel();
    if (kernel.cols() == 0 || kernel.norm() == 0) return -1;
    Eigen::Index k = 0;
    kernel.col(0).cwiseAbs().maxCoeff(&k);
    return static_cast<int>(k);
}

}  // namespace

std::string singular_report(const Circuit& c, const RealSystem& m) {
    const std::string plain = "the circuit's matrix is singular";
    if (m.size() > kMostSearched) return plain + " (a loop of voltage sources, or a node without a DC path?)";
    const int k = free_unknown(c, m);
    if (k < 0) return plain;
    const size_t u = static_cast<size_t>(k);
    std::vector<std::string> on;
    std::set<std::string> seen;
    auto add = [&](const DcBranch& b) {
        if (seen.insert(b.who).second) on.push_back(place(b));
    };
    std::string what;
    if (c.is_node[u]) {
        what = "node '" + c.unknown_names[u] + "'";
        for (const DcBranch& b : c.dc_branches)
            if (b.a == k || b.b == k) add(b);
    } else {
        // A branch current: the element it belongs to.
        what = "the branch current " + c.unknown_names[u];
        for (const auto& d : c.devices)
            if (d->branch() == k)
                for (const DcBranch& b : c.dc_branches)
                    if (lower(b.who) == lower(d->name())) add(b);
    }
    std::string list;
    for (size_t i = 0; i < on.size() && i < 8; ++i) list += (i ? ", " : "") + on[i];
    if (on.size() > 8) list += " and " + std::to_string(on.size() - 8) + " more";
    return plain + " at " + what + (list.empty() ? std::string() : " (" + list + (on.size() == 1 ? " lies" : " lie") + " on it)") +
           ": an element there leaves it undetermined (a source driving its own input, a value far beyond the others?)";
}

}  // namespace ryxhost
