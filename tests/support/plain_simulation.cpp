#include "support/plain_simulation.h"

#include <gtest/gtest.h>

#include <vector>

namespace testkit {

std::unique_ptr<ryxhost::Simulation> plain(const std::string& netlist) {
    const ryxhost::ParseResult parsed = ryxhost::parse_netlist("* plain circuit\n" + netlist);
    for (const ryxhost::ParseError& e : parsed.errors) ADD_FAILURE() << "line " << e.line << ": " << e.message;
    std::vector<ryxhost::ParseError> errors;
    auto sim = ryxhost::Simulation::build_plain(parsed.netlist, errors);
    for (const ryxhost::ParseError& e : errors) ADD_FAILURE() << e.message;
    return sim;
}

std::unique_ptr<ryxhost::Simulation> library_sim(ryxhost::Session& session, const std::string& netlist) {
    const ryxhost::ParseResult parsed = ryxhost::parse_netlist(netlist);
    for (const ryxhost::ParseError& e : parsed.errors) ADD_FAILURE() << "line " << e.line << ": " << e.message;
    std::vector<ryxhost::ParseError> errors;
    auto sim = ryxhost::Simulation::build(session, parsed.netlist, errors);
    for (const ryxhost::ParseError& e : errors) ADD_FAILURE() << e.message;
    return sim;
}

}  // namespace testkit
