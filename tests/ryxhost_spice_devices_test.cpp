// SPICE's initial guesses and device models as the demo host reads them: .nodeset choosing among
// a circuit's stable states, .dc TEMP, and the diode's junction and diffusion charges.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "analyses/analyses.h"
#include "analyses/simulation.h"
#include "library/session.h"
#include "netlist/netlist.h"
#include "support/plain_simulation.h"

using namespace ryxhost;

namespace {

Session& session() {
    static Session s(Session::Options{});
    return s;
}

std::unique_ptr<Simulation> library_sim(const std::string& netlist) {
    const ParseResult parsed = parse_netlist(netlist);
    for (const ParseError& e : parsed.errors) ADD_FAILURE() << "line " << e.line << ": " << e.message;
    std::vector<ParseError> errors;
    auto sim = Simulation::build(session(), parsed.netlist, errors);
    for (const ParseError& e : errors) ADD_FAILURE() << e.message;
    return sim;
}

std::string errors_text(const ParseResult& r) {
    std::string out;
    for (const ParseError& e : r.errors) out += error_text("c.cir", e) + "\n";
    return out;
}

// An inverting Schmitt trigger (TL071 at +/-15 V, thresholds +/-1.226 V, outputs +/-13.49 V)
// with its input at 0 V, between the thresholds: both clamps are operating points, and the
// .nodeset guess picks which one the operating point lands on.
const std::string kSchmitt =
    "* Schmitt trigger\nVin in 0 0\nR1 plus 0 10k\nR2 out plus 100k\nXU1 plus in vp vn out TL071\n"
    "Vp vp 0 15\nVn vn 0 -15\n";
constexpr double kHigh = 13.4908;

TEST(Nodeset, PicksTheSchmittTriggersState) {
    struct Case {
        const char* nodeset;
        double out;
    };
    const Case cases[] = {
        {".nodeset V(out)=13", kHigh},
        {".nodeset V(out)=-13", -kHigh},
        {".nodeset v(out)=5", kHigh},
        {".nodeset V(out)=-5", -kHigh},
        {".nodeset V(plus)=1.2", kHigh},
        {".nodeset V(plus)=-1.2 V(in)=0", -kHigh},
    };
    for (const Case& c : cases) {
        auto sim = library_sim(kSchmitt + c.nodeset + "\n.op\n.end\n");
        ASSERT_TRUE(sim);
        const OperatingPoint op = operating_point(*sim);
        ASSERT_TRUE(reached(op.method)) << c.nodeset;
        EXPECT_NEAR(op.x[static_cast<size_t>(sim->node("out"))], c.out, 1e-3) << c.nodeset;
        // Released: the held node is the circuit's own again (the divider's tenth of the output).
        EXPECT_NEAR(op.x[static_cast<size_t>(sim->node("plus"))], c.out / 11, 1e-3) << c.nodeset;
    }
}

TEST(Nodeset, BadLinesAndTheirMessages) {
    struct BadLine {
        const char* line;
        const char* says;
    };
    const BadLine bad[] = {
        {".nodeset", "c.cir:4: expected '.nodeset V(node)=value ...'\n"},
        {".nodeset V(a)", "c.cir:4: expected '.nodeset V(node)=value ...'\n"},
        {".nodeset V(a)=1 V(b)", "c.cir:4: expected '.nodeset V(node)=value ...'\n"},
        {".nodeset V(0)=1", "c.cir:4: .nodeset cannot set the ground node\n"},
        {".nodeset V(a)=volts", "c.cir:4: node voltage guess 'volts' is not a number\n"},
        {".nodeset V(nowhere)=1", "c.cir:4: .nodeset node 'nowhere' is not in the circuit\n"},
    };
    for (const auto& b : bad) {
        const ParseResult e = parse_netlist(std::string("t\nV1 a 0 1\nR1 a 0 1k\n") + b.line + "\n.op\n");
        EXPECT_EQ(errors_text(e), b.says) << b.line;
    }
}

}  // namespace
