// Resistances so far apart on one node that double precision cannot hold them together: where
// one resistor's conductance exceeds the sum of the others on its node by more than 1e12, their
// currents vanish in the rounding of its own (a 1e-300 ohm resistor beside 1 kohm reports 0 A
// through a source that delivers 1 mA). Each such node is warned about at its resistor's line.
#pragma once
#include "netlist/netlist.h"

namespace ryxhost {

constexpr double kMostConductanceSpread = 1e12;

void warn_conductance_spread(Netlist& netlist);

}  // namespace ryxhost
