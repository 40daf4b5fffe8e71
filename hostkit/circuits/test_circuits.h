// Netlists of growing circuits that the benchmark times, the tests check and the comparison with
// another simulator runs: chains of inverting amplifiers, and op-amps that share their supplies
// as a user's larger circuit does (summing stages and active filters in turn).
#pragma once
#include <string>

namespace circuits {

// An op-amp line in the makers' pin order.
std::string opamp_line(const std::string& name, const std::string& in_plus, const std::string& in_minus,
                       const std::string& v_plus, const std::string& v_minus, const std::string& out,
                       const std::string& model);

// `opamps` inverting stages of gain -1 (10k, 10k) on rails of +-15 V, loaded by 10k, driven by the
// source `drive` (the text after "VIN o0 0 ") and run by the one analysis line `analysis`.
std::string chain_netlist(int opamps, const std::string& model, const std::string& drive, const std::string& analysis);

// `opamps` op-amps on shared rails of +-15 V, in turn a summing inverter of the two outputs before
// it (20k each, 10k feedback) and a unity-gain Sallen-Key low-pass (10k, 10k, 10 nF, 5 nF), each
// output loaded by 10k; VIN drives the first stages with `drive`; `analysis` is the analysis line.
std::string shared_supply_netlist(int opamps, const std::string& model, const std::string& drive,
                                  const std::string& analysis);

}  // namespace circuits
