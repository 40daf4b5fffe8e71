// What makes a laid-out circuit unsolvable at DC, found from its elements before any solve and
// reported at the lines they came from: a loop of voltage sources (and inductors, which are
// shorts at DC), and nodes that no resistor, diode, inductor or source joins to ground.
#pragma once
#include <vector>

#include "circuit/circuit.h"
#include "netlist/netlist.h"

namespace ryxhost {

std::vector<ParseError> circuit_errors(const Circuit& circuit);

}  // namespace ryxhost
