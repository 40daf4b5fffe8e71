/*
 * Finds the circuit node of every record end by merging ends that are connected. wire_group puts
 * record ends, terminals and ground into one disjoint-set structure, joins them as the records'
 * attachments and links say, and then gives each resulting class one node number. Inconsistent
 * records end in a WiringError instead of a partial result.
 */
#include "library/group_wiring.h"

#include <map>
#include <numeric>
#include <string>

namespace ryxhost {

namespace {

class DisjointSets {
public:
    explicit DisjointSets(int n) : parent_(static_cast<size_t>(n)) { std::iota(parent_.begin(), parent_.end(), 0); }
    // Each step points x at its grandparent, which shortens the path for later lookups; a root is
    // its own parent.
    int find(int x) {
        while (parent_[x] != x) x = parent_[x] = parent_[parent_[x]];
        return x;
    }
    // Joining two members of the same class only sets the root's parent to itself, so repeated or
    // mutual links do no harm.
    void join(int a, int b) { parent_[find(a)] = find(b); }

private:
    std::vector<int> parent_;
};

std::string where(int r, int t) { return "record " + std::to_string(r) + " end " + std::to_string(t); }

}  // namespace

std::vector<std::array<int, 2>> wire_group(const ryx::RComposant* rec, int count, const std::array<int, 7>& terminal_node,
                                           const std::function<int()>& new_node) {
    // Elements: the two ends of each record, then one anchor per terminal, then ground.
    const int terminals = static_cast<int>(terminal_node.size());
    // For 15 records and 7 terminals, ids 0 to 29 are record ends, 30 to 36 the terminal anchors
    // and 37 is ground, which makes 38 elements.
    const int first_anchor = 2 * count, ground_anchor = first_anchor + terminals;
    DisjointSets sets(ground_anchor + 1);
    auto end_id = [](int r, int t) { return 2 * r + t; };

    // Links name a record by rank, not by its index in the array, so a lookup is needed before
    // they can be followed.
    std::map<int, int> by_rank;
    for (int r = 0; r < count; ++r) by_rank[rec[r].RangCompo] = r;

    for (int r = 0; r < count; ++r) {
        const ryx::RComposant& x = rec[r];
        // Every later loop runs t up to RNbBorn and indexes two-element arrays with it, so other
        // counts must stop here.
        if (x.RNbBorn < 1 || x.RNbBorn > 2) throw WiringError(where(r, 0) + ": " + std::to_string(x.RNbBorn) + " ends");
        const bool reference = x.RComposant == ryx::kPlainElementCode && x.RNumCompo == ryx::kReference;
        for (int t = 0; t < x.RNbBorn; ++t) {
            const int term = x.RABorn[t];
            if (term >= terminals) throw WiringError(where(r, t) + " is attached to terminal " + std::to_string(term));
            // A non-negative entry is a terminal number; a negative one means the end is internal
            // and its link names the end it meets.
            if (term >= 0) {
                sets.join(end_id(r, t), first_anchor + term);
            } else {
                const ryx::TBorne& link = x.RBorne[t];
                auto target = by_rank.find(link.BR);
                if (target == by_rank.end())
                    throw WiringError(where(r, t) + " names rank " + std::to_string(link.BR) + ", outside its group");
                const ryx::RComposant& named = rec[target->second];
                if (link.Bi != named.RComposant)
                    throw WiringError(where(r, t) + " names rank " + std::to_string(link.BR) +
                                      " with a code that record " + std::to_string(target->second) + " does not carry");
                if (link.BVal >= named.RNbBorn)
                    throw WiringError(where(r, t) + " names end " + std::to_string(link.BVal) + " of a record with " +
                                      std::to_string(named.RNbBorn) + " ends");
                sets.join(end_id(r, t), end_id(target->second, link.BVal));
            }
            if (reference) sets.join(end_id(r, t), ground_anchor);
        }
    }

    // The node of each class: its anchor's, or a new internal one.
    std::map<int, int> node_of_class;
    // Anchors are numbered before any record end, so a class that reaches a terminal or ground
    // takes that node and never a new one.
    for (int a = 0; a < terminals + 1; ++a) {
        const int node = a < terminals ? terminal_node[a] : kGround;
        const int root = sets.find(first_anchor + a);
        auto [it, fresh] = node_of_class.emplace(root, node);
        // Two anchors may share a class if they carry the same node. A reference linked to a
        // terminal on node 4 would join 4 to ground's -1 and throws.
        if (!fresh && it->second != node)
            throw WiringError("the group's links join node " + std::to_string(it->second) + " to node " +
                              std::to_string(node));
    }
    // A one-ended record keeps kNoEnd as its second entry.
    std::vector<std::array<int, 2>> ends(static_cast<size_t>(count), {kNoEnd, kNoEnd});
    for (int r = 0; r < count; ++r)
        for (int t = 0; t < rec[r].RNbBorn; ++t) {
            const int root = sets.find(end_id(r, t));
            auto it = node_of_class.find(root);
            // new_node is called once per internal class, when its first end is met, so the
            // numbers it hands out have no gaps and follow record order.
            if (it == node_of_class.end()) it = node_of_class.emplace(root, new_node()).first;
            ends[r][t] = it->second;
        }
    return ends;
}

}  // namespace ryxhost
