// What a singular matrix says about its circuit: the unknown (a node's voltage or an element's
// branch current) whose value the equations leave free, and the elements on it with their lines,
// so that the user can find the element at fault (a source driving its own input, a value far
// beyond the others).
#pragma once
#include <string>

#include "circuit/circuit.h"
#include "solver/sparse_system.h"

namespace ryxhost {

// "the circuit's matrix is singular at node 'b' (R1 at line 2, E1 at line 3 lie on it)"; for a
// circuit too large to search, the message without an unknown.
std::string singular_report(const Circuit& circuit, const RealSystem& matrix);

}  // namespace ryxhost
