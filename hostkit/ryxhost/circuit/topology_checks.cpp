#include "circuit/topology_checks.h"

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

// Branches by node (ground at 0, node k at k + 1), for finding the paths of a forest.
using Adjacency = std::vector<std::vector<size_t>>;

// The branches of the path from `from` to `to` in the forest `adjacency`, in netlist order.
std::vector<size_t> path_between(const std::vector<DcBranch>& all, const Adjacency& adjacency, int from, int to) {
    std::vector<std::pair<int, size_t>> came_from(adjacency.size(), {kNoEnd, 0});  // previous node, branch
    std::queue<int> open;
    came_from[static_cast<size_t>(from + 1)] = {from, 0};
    open.push(from);
    while (!open.empty() && came_from[static_cast<size_t>(to + 1)].first == kNoEnd) {
        const int n = open.front();
        open.pop();
        for (size_t t : adjacency[static_cast<size_t>(n + 1)]) {
            const int other = all[t].a == n ? all[t].b : all[t].a;
            if (came_from[static_cast<size_t>(other + 1)].first != kNoEnd) continue;
            came_from[static_cast<size_t>(other + 1)] = {n, t};
            open.push(other);
        }
    }
    std::vector<size_t> out;
    for (int n = to; n != from && came_from[static_cast<size_t>(n + 1)].first != kNoEnd;) {
        out.push_back(came_from[static_cast<size_t>(n + 1)].second);
        n = came_from[static_cast<size_t>(n + 1)].first;
    }
    std::sort(out.begin(), out.end());
    return out;
}

bool is_inductor(const DcBranch& b) { return std::tolower(static_cast<unsigned char>(b.who[0])) == 'l'; }

// The loops of voltage-fixing elements: a spanning forest of them, and each one that would close a
// loop in it, named with the path it closes (the first few; the rest counted).
void voltage_loops(const Circuit& c, std::vector<ParseError>& errors) {
    constexpr size_t kMostNamed = 10;
    NodeSets sets(c.unknowns());
    Adjacency adjacency(c.unknowns() + 1);
    std::vector<size_t> closing;
    for (size_t k = 0; k < c.dc_branches.size(); ++k) {
        const DcBranch& b = c.dc_branches[k];
        if (b.role != ElementKind::kFixesVoltageAtDc) continue;
        if (!sets.join(b.a, b.b)) {
            closing.push_back(k);
            continue;
        }
        adjacency[static_cast<size_t>(b.a + 1)].push_back(k);
        adjacency[static_cast<size_t>(b.b + 1)].push_back(k);
    }
    for (size_t n = 0; n < closing.size() && n < kMostNamed; ++n) {
        const DcBranch& b = c.dc_branches[closing[n]];
        std::string loop;
        bool inductor = is_inductor(b);
        for (size_t t : path_between(c.dc_branches, adjacency, b.a, b.b)) {
            loop += ", " + at(c.dc_branches[t]);
            inductor = inductor || is_inductor(c.dc_branches[t]);
        }
        errors.push_back({b.line,
                          b.who + " closes a loop of voltage sources" + (inductor ? " and inductors" : "") + " with " +
                              loop.substr(2) + ", whose voltages cannot all hold at DC",
                          b.file});
    }
    if (closing.size() > kMostNamed) {
        const DcBranch& b = c.dc_branches[closing[kMostNamed]];
        const size_t more = closing.size() - kMostNamed - 1;
        errors.push_back({b.line,
                          b.who + (more ? " and " + std::to_string(more) + " more after it close loops" : " closes a loop") +
                              " of voltage sources too",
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
        islands[static_cast<size_t>(island_of[root])].nodes.push_back(c.unknown_names[k]);
    }
    if (islands.empty()) return;
    for (const DcBranch& b : c.dc_branches)
        for (int end : {b.a, b.b}) {
            if (end < 0) continue;
            const long i = island_of[sets.find(end)];
            if (i >= 0 && !islands[static_cast<size_t>(i)].first) islands[static_cast<size_t>(i)].first = &b;
        }
    constexpr size_t kMostNamed = 5, kMostIslands = 10;
    for (size_t n = 0; n < islands.size() && n < kMostIslands; ++n) {
        const Island& i = islands[n];
        std::string names;
        for (size_t k = 0; k < i.nodes.size() && k < kMostNamed; ++k) names += (k ? ", '" : "'") + i.nodes[k] + "'";
        if (i.nodes.size() > kMostNamed) names += " and " + std::to_string(i.nodes.size() - kMostNamed) + " more";
        const std::string what = (i.nodes.size() == 1 ? "node " : "nodes ") + names +
                                 (i.nodes.size() == 1 ? " has" : " have") +
                                 " no DC path to ground (only capacitors, current sources or controlling inputs reach " +
                                 (i.nodes.size() == 1 ? "it)" : "them)");
        errors.push_back({i.first ? i.first->line : 0, (i.first ? i.first->who + ": " : std::string()) + what,
                          i.first ? std::string(i.first->file) : std::string()});
    }
    if (islands.size() > kMostIslands) {
        const Island& i = islands[kMostIslands];
        errors.push_back({i.first ? i.first->line : 0,
                          std::to_string(islands.size() - kMostIslands) + " more sets of nodes, from node '" + i.nodes[0] +
                              "' on, have no DC path to ground either",
                          i.first ? std::string(i.first->file) : std::string()});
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
