#include "circuit_checks.h"

#include <algorithm>
#include <cctype>
#include <numeric>
#include <queue>
#include <string>

namespace ryxhost {

namespace {

// Nodes as sets joined by elements; ground is set 0, node k is set k + 1.
class NodeSets {
public:
    explicit NodeSets(size_t nodes) : parent_(nodes + 1) { std::iota(parent_.begin(), parent_.end(), 0); }
    size_t find(int node) {
        size_t x = static_cast<size_t>(node + 1);
        while (parent_[x] != x) x = parent_[x] = parent_[parent_[x]];
        return x;
    }
    // False when the two were joined already.
    bool join(int a, int b) {
        const size_t ra = find(a), rb = find(b);
        if (ra == rb) return false;
        parent_[std::max(ra, rb)] = std::min(ra, rb);  // ground stays the root of its set
        return true;
    }

private:
    std::vector<size_t> parent_;
};

std::string at(const DcBranch& b) {
    return b.who + " (" + (b.file.empty() ? std::string("line ") : b.file + ":") + std::to_string(b.line) + ")";
}

// The voltage-fixing branches of the path from `from` to `to` through the branches `tree`
// (indices into `all`), which form a forest; found only once a loop is known.
std::vector<size_t> path_between(const std::vector<DcBranch>& all, const std::vector<size_t>& tree, int from, int to) {
    std::queue<int> open;
    std::vector<int> seen{from};
    std::vector<std::pair<int, std::pair<int, size_t>>> parent;  // node -> (previous node, branch)
    open.push(from);
    while (!open.empty()) {
        const int n = open.front();
        open.pop();
        if (n == to) break;
        for (size_t t : tree) {
            const DcBranch& b = all[t];
            const int other = b.a == n ? b.b : b.b == n ? b.a : kNoEnd;
            if (other == kNoEnd || std::find(seen.begin(), seen.end(), other) != seen.end()) continue;
            seen.push_back(other);
            parent.push_back({other, {n, t}});
            open.push(other);
        }
    }
    std::vector<size_t> out;
    for (int n = to; n != from;) {
        const auto it = std::find_if(parent.begin(), parent.end(), [&](const auto& p) { return p.first == n; });
        if (it == parent.end()) break;
        out.push_back(it->second.second);
        n = it->second.first;
    }
    std::sort(out.begin(), out.end());
    return out;
}

void voltage_loops(const Circuit& c, std::vector<ParseError>& errors) {
    NodeSets sets(c.unknowns());
    std::vector<size_t> tree;
    for (size_t k = 0; k < c.dc_branches.size(); ++k) {
        const DcBranch& b = c.dc_branches[k];
        if (b.role != ElementKind::kFixesVoltageAtDc) continue;
        if (sets.join(b.a, b.b)) {
            tree.push_back(k);
            continue;
        }
        std::string loop;
        bool inductor = std::tolower(static_cast<unsigned char>(b.who[0])) == 'l';
        for (size_t t : path_between(c.dc_branches, tree, b.a, b.b)) {
            loop += ", " + at(c.dc_branches[t]);
            inductor = inductor || std::tolower(static_cast<unsigned char>(c.dc_branches[t].who[0])) == 'l';
        }
        errors.push_back({b.line,
                          b.who + " closes a loop of voltage sources" + (inductor ? " and inductors" : "") + " with " +
                              loop.substr(2) + ", whose voltages cannot all hold at DC",
                          b.file});
    }
}

void floating_nodes(const Circuit& c, std::vector<ParseError>& errors) {
    NodeSets sets(c.unknowns());
    for (const DcBranch& b : c.dc_branches)
        if (b.role != ElementKind::kOpenAtDc) sets.join(b.a, b.b);
    // Each set cut off from ground, with its nodes, and the first element that touches it.
    struct Island {
        std::vector<std::string> nodes;
        const DcBranch* first = nullptr;
    };
    std::vector<long> island_of(c.unknowns() + 1, -1);
    std::vector<Island> islands;
    for (size_t k = 0; k < c.wired_nodes; ++k) {
        const size_t root = sets.find(static_cast<int>(k));
        if (root == 0) continue;
        if (island_of[root] < 0) {
            island_of[root] = static_cast<long>(islands.size());
            islands.push_back({});
        }
        islands[static_cast<size_t>(island_of[root])].nodes.push_back(c.node_names[k]);
    }
    if (islands.empty()) return;
    for (const DcBranch& b : c.dc_branches)
        for (int end : {b.a, b.b}) {
            if (end < 0) continue;
            const long i = island_of[sets.find(end)];
            if (i >= 0 && !islands[static_cast<size_t>(i)].first) islands[static_cast<size_t>(i)].first = &b;
        }
    constexpr size_t kMostNamed = 5;
    for (const Island& i : islands) {
        std::string names;
        for (size_t k = 0; k < i.nodes.size() && k < kMostNamed; ++k) names += (k ? ", '" : "'") + i.nodes[k] + "'";
        if (i.nodes.size() > kMostNamed) names += " and " + std::to_string(i.nodes.size() - kMostNamed) + " more";
        const std::string what = (i.nodes.size() == 1 ? "node " : "nodes ") + names +
                                 (i.nodes.size() == 1 ? " has" : " have") +
                                 " no DC path to ground (only capacitors, current sources or controlling inputs reach " +
                                 (i.nodes.size() == 1 ? "it)" : "them)");
        errors.push_back({i.first ? i.first->line : 0, (i.first ? i.first->who + ": " : std::string()) + what,
                          i.first ? i.first->file : std::string()});
    }
}

}  // namespace

std::vector<ParseError> circuit_errors(const Circuit& c) {
    std::vector<ParseError> errors;
    voltage_loops(c, errors);
    floating_nodes(c, errors);
    return errors;
}

}  // namespace ryxhost
