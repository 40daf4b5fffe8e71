// A netlist without op-amps, laid out and solved without the library; every error of its lines
// or its layout a test failure. `netlist` is the lines after the title line.
#pragma once
#include <memory>
#include <string>

#include "analyses/simulation.h"
#include "library/session.h"

namespace testkit {

std::unique_ptr<ryxhost::Simulation> plain(const std::string& netlist);

// A netlist with op-amps, its first line its title, laid out through the library of `session`;
// every error of its lines or its layout a test failure.
std::unique_ptr<ryxhost::Simulation> library_sim(ryxhost::Session& session, const std::string& netlist);

}  // namespace testkit
