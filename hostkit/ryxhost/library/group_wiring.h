// Where the ends of a group's solver records lie. An end attached to a component terminal lies
// on that terminal's node; an internal end lies on the node of the end that its link names,
// followed through chains; the reference element joins its node to ground. Ends that reach
// neither a terminal nor the reference share a new internal node.
#pragma once
#include <array>
#include <functional>
#include <stdexcept>
#include <vector>

#include "model/records.h"

namespace ryxhost {

constexpr int kGround = -1;  // the node of ground, in every node list
constexpr int kNoEnd = -2;  // the second end of a one-ended record

struct WiringError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Nodes of end 0 and end 1 of each of the `count` records. `terminal_node[t]` is the node of
// component terminal t; `new_node()` hands out a fresh internal node.
std::vector<std::array<int, 2>> wire_group(const ryx::RComposant* records, int count,
                                           const std::array<int, 7>& terminal_node,
                                           const std::function<int()>& new_node);

}  // namespace ryxhost
