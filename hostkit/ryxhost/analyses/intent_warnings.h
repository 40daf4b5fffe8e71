// Warnings of netlists that are legal but surely not what was meant, each given once with the
// element and its line: an op-amp output on a node that an ideal voltage source holds (the usual
// sign of a pin-order mistake), supplies not symmetric about ground (the model clamps its output
// about the group's reference, ground), and an op-amp without a clamp (IDEAL) in a circuit whose
// result runs beyond 1 kV or whose Newton iterations fail again and again.
#pragma once
#include <string>
#include <vector>

#include "output/diagnostics.h"

namespace ryxhost {

class Simulation;

// The warnings that the circuit itself shows, before any analysis runs; `file` is the netlist's.
void warn_unintended_circuit(Simulation& sim, Diagnostics& d, const std::string& file);

// After an analysis: when the circuit has an op-amp without a clamp and a node of `x` beyond
// 1 kV, or the analysis has had `unconverged` points, once per run.
void warn_unclamped_result(Simulation& sim, Diagnostics& d, const std::string& file, double largest_volts,
                           long unconverged);

// The largest magnitude of the netlist's node voltages in `x`.
double largest_node_volts(Simulation& sim, const std::vector<double>& x);

}  // namespace ryxhost
