// The circuits the demo host's rows time (test_circuits.h), and where the benchmark finds its files.
#pragma once
#include <string>

#include "test_circuits.h"

namespace bench {

// The folder of bench.exe, where the build puts the shipped database.
std::wstring program_folder();

// Writes chain_<n>_<analysis>.cir and shared_<n>_<analysis>.cir into `folder` (which must
// exist): the circuits of the benchmark's rows with one analysis each (op, dc, ac, tran).
bool write_netlists(const std::string& folder);

using circuits::chain_netlist;
using circuits::shared_supply_netlist;

}  // namespace bench
