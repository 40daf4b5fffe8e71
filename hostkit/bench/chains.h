// The circuits the demo host's rows time: chains of inverting amplifiers of gain -1.
#pragma once
#include <string>

namespace bench {

// The folder of bench.exe, where the build puts the shipped database.
std::wstring program_folder();

// `opamps` inverting stages of gain -1 (10k, 10k) on rails of +-15 V, loaded by 10k, driven by the
// source `drive` (the text after "VIN o0 0 ") and run by the one analysis line `analysis`.
std::string chain_netlist(int opamps, const std::string& model, const std::string& drive, const std::string& analysis);

}  // namespace bench
