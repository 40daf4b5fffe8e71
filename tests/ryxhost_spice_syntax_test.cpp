// The demo host's netlists as SPICE users write them: the title line, inline comments, the
// makers' op-amp pin order, parameters and expressions, subcircuits, and the directives that
// name what is printed and measured.
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "analyses/analyses.h"
#include "analyses/probes.h"
#include "analyses/simulation.h"
#include "library/session.h"
#include "netlist/expression.h"
#include "netlist/netlist.h"

using namespace ryxhost;

namespace {

Session& session() {
    static Session s(Session::Options{});
    return s;
}

struct BadLine {
    const char* line;
    const char* says;
};

std::string errors_text(const ParseResult& r) {
    std::string out;
    for (const ParseError& e : r.errors) out += error_text("c.cir", e) + "\n";
    return out;
}

// ---------------------------------------------------------------------------------------------
// The title line and comments

// Line 1 of the netlist is its title whatever it reads; a title that reads like an element or a
// directive is taken as the title all the same, with one warning.
TEST(TitleLine, TheFirstLineIsTheTitle) {
    struct Case {
        const char* first_line;
        const char* title;
        bool warned;
    } cases[] = {
        {"Inverting amplifier", "Inverting amplifier", false},
        {"Inverting amplifier of gain -10, LM741 model", "Inverting amplifier of gain -10, LM741 model", false},
        {"* a comment as title  ", "a comment as title", false},
        {"", "", false},
        {"R1 a 0 1k", "R1 a 0 1k", true},
        {"Vin in 0 1", "Vin in 0 1", true},
        {"XU1 a b vp vn out LM741", "XU1 a b vp vn out LM741", true},
        {".tran 1m 10m", ".tran 1m 10m", true},
    };
    for (const Case& c : cases) {
        const ParseResult r = parse_netlist(std::string(c.first_line) + "\nR1 a 0 1k\nV1 a 0 1\n.op\n");
        EXPECT_EQ(errors_text(r), "") << c.first_line;
        EXPECT_EQ(r.netlist.title, c.title);
        ASSERT_EQ(r.netlist.warnings.size(), c.warned ? 1u : 0u) << c.first_line;
        if (c.warned) {
            EXPECT_EQ(r.netlist.warnings[0].line, 1);
            EXPECT_NE(r.netlist.warnings[0].text.find("is the title"), std::string::npos) << r.netlist.warnings[0].text;
        }
        EXPECT_EQ(r.netlist.parts.size(), 2u) << c.first_line;
    }
}

// An included file has no title line: its first line is read.
TEST(TitleLine, IncludedFilesHaveNone) {
    auto reader = [](const std::string&) { return std::optional<std::string>("R2 a 0 2k\n"); };
    const ParseResult r = parse_netlist("title\nR1 a 0 1k\nV1 a 0 1\n.include parts.inc\n.op\n", "top.cir", reader);
    EXPECT_EQ(errors_text(r), "");
    ASSERT_EQ(r.netlist.parts.size(), 3u);
    EXPECT_EQ(r.netlist.parts[2].name, "R2");
}

// ';' starts a comment anywhere, '$' at a line's start or after a blank; within a word '$' is
// part of it.
TEST(Comments, InlineCommentsEndTheLine) {
    const ParseResult r = parse_netlist(
        "title\n"
        "R1 a 0 1k ; a comment\n"
        "R2 a 0 2k $ another\n"
        "R3 a b$c 3k\n"
        "R4 b$c 0 4k\n"
        "$ a whole line\n"
        "V1 a 0 1;no blank needed\n"
        ".op\n");
    ASSERT_EQ(errors_text(r), "");
    ASSERT_EQ(r.netlist.parts.size(), 5u);
    EXPECT_DOUBLE_EQ(r.netlist.parts[1].value, 2e3);
    EXPECT_EQ(r.netlist.parts[2].b, "b$c");
    EXPECT_DOUBLE_EQ(r.netlist.parts[4].value, 1);
}


// ---------------------------------------------------------------------------------------------
// What is printed: .print, .save, .plot and .probe alike

TEST(Probes, PrintSavePlotAndTheirItems) {
    const ParseResult r = parse_netlist(
        "probes\nVin in 0 1\nR1 in mid 1k\nL1 mid out 1m\nR2 out 0 1k\n.subckt S a\nR1 a n3 1k\nR2 n3 0 1k\n.ends\nX1 out S\n"
        ".print tran v(mid) V(in, mid) I(Vin) i(L1) v(X1.n3)\n.plot ac vdb(out) v(in,0)\n.save all\n.probe out V(mid)\n.op\n");
    ASSERT_EQ(errors_text(r), "");
    EXPECT_EQ(r.netlist.probes, (std::vector<std::string>{"mid", "V(in,mid)", "I(vin)", "I(l1)", "x1.n3", "out", "in"}));
    const BadLine bad[] = {
        {".print tran I(R1)", "c.cir:4: I(r1): a resistor has no branch current (V sources, inductors and voltage-output controlled sources have)\n"},
        {".probe I(Vx)", "c.cir:4: I(vx): no element vx in the circuit\n"},
        {".probe V(in,mid,out)", "c.cir:4: .probe 'V(in,mid,out)' is neither a node, V(node), V(node,node) nor I(element)\n"},
        {".save I(a,b)", "c.cir:4: .save 'I(a,b)' is neither a node, V(node), V(node,node) nor I(element)\n"},
        {".plot tran", "c.cir:4: expected '.plot node ...'\n"},
        {".print V(in,nowhere)", "c.cir:4: probed node 'nowhere' is not in the circuit\n"},
    };
    for (const BadLine& b : bad) {
        const ParseResult e = parse_netlist(std::string("t\nVin in 0 1\nR1 in mid 1k\n") + b.line + "\nR2 mid 0 1k\n.op\n");
        EXPECT_EQ(errors_text(e), b.says) << b.line;
    }
}

// A difference and a branch current from a solved divider: SPICE's sign, the current into the
// source's + terminal, is negative where the source delivers.
TEST(Probes, DifferencesAndBranchCurrentsOfASolution) {
    const ParseResult r = parse_netlist("divider\nV1 in 0 2\nR1 in mid 1k\nR2 mid 0 3k\nE1 e 0 mid 0 2\nRe e 0 1k\n.op\n");
    ASSERT_EQ(errors_text(r), "");
    std::vector<ParseError> errors;
    auto sim = Simulation::build_plain(r.netlist, errors);
    ASSERT_TRUE(sim);
    const OperatingPoint op = operating_point(*sim);
    const std::vector<ProbeColumn> p = probe_columns(sim->circuit(), {"mid", "V(in,mid)", "V(mid,in)", "I(v1)", "I(e1)"});
    // gmin across every node shifts the figures by parts in 1e9.
    EXPECT_NEAR(p[0].of(op.x), 1.5, 1e-8);
    EXPECT_NEAR(p[1].of(op.x), 0.5, 1e-8);
    EXPECT_NEAR(p[2].of(op.x), -0.5, 1e-8);
    EXPECT_NEAR(p[3].of(op.x), -0.5e-3, 1e-11);
    EXPECT_NEAR(p[4].of(op.x), -3e-3, 1e-11);
}

// ---------------------------------------------------------------------------------------------
// Expressions and parameters

TEST(Expressions, ArithmeticFunctionsAndScaleLetters) {
    const ExprScope scope{[](const std::string& name, std::string&) -> std::optional<double> {
                              if (name == "r1") return 10e3;
                              if (name == "g") return 4;
                              return std::nullopt;
                          },
                          {}};
    struct Case {
        const char* text;
        double value;
    } cases[] = {
        {"1+2*3", 7},           {"(1+2)*3", 9},        {"2^3^2", 512},        {"2**3", 8},
        {"-2^2", -4},           {"- -3", 3},           {"10k/4", 2500},       {"1meg", 1e6},
        {"2.5e-3", 2.5e-3},     {"1e3k", 1e6},         {"R1*g", 40e3},
        {"sqrt(g)", 2},         {"exp(0)+ln(1)", 1},   {"log(exp(2))", 2},    {"log10(1k)", 3},
        {"abs(-3)", 3},         {"min(2,g)", 2},       {"max(2, g)", 4},      {"pow(2,10)", 1024},
        {"sin(pi/2)", 1},       {"cos(0)", 1},         {"tan(0)", 0},         {"atan(1)*4", 3.14159265358979},
        {"1/(2*pi*r1*1.5915494n)", 10e3},
    };
    for (const Case& c : cases) {
        const ExprValue v = evaluate_text(c.text, scope);
        EXPECT_EQ(v.error, "") << c.text;
        EXPECT_NEAR(v.value, c.value, std::fabs(c.value) * 1e-6 + 1e-12) << c.text;
    }
    struct Bad {
        const char* text;
        const char* says;
    } bad[] = {
        {"1/(g-4)", "division by zero"}, {"q+1", "unknown parameter 'q'"}, {"foo(1)", "unknown function 'foo'"},
        {"(1+2", "')' is missing"},     {"1+", "ends where a value"},      {"min(1)", "min takes 2 arguments"},
        {"2 3", "unexpected '3'"},      {"sqrt(-1)", "sqrt(...) has no finite value"},
    };
    for (const Bad& b : bad) {
        const ExprValue v = evaluate_text(b.text, scope);
        EXPECT_NE(v.error.find(b.says), std::string::npos) << b.text << " -> " << v.error;
    }
}

// .param values reach every value in braces, in any order of the lines; errors name the
// parameter and its line.
TEST(Parameters, ValuesInBracesAndTheirErrors) {
    const ParseResult r = parse_netlist(
        "params\n"
        "R1 a 0 {rf/gain}\n"
        ".param rf=100k gain = 10\n"
        ".param half='rf/2' f0={1/(2*pi*rf*c1)} c1=1n\n"
        "R2 a 0 {half}\n"
        "C1 a 0 {c1*2}\n"
        "V1 a 0 {-gain/4} AC {gain}\n"
        ".tran {1/f0/100} {10/f0}\n");
    ASSERT_EQ(errors_text(r), "");
    const Netlist& n = r.netlist;
    EXPECT_DOUBLE_EQ(n.parts[0].value, 10e3);
    EXPECT_DOUBLE_EQ(n.parts[1].value, 50e3);
    EXPECT_DOUBLE_EQ(n.parts[2].value, 2e-9);
    EXPECT_DOUBLE_EQ(n.parts[3].value, -2.5);
    EXPECT_DOUBLE_EQ(n.parts[3].ac_magnitude, 10);
    EXPECT_NEAR(n.stop, 10 * 2 * 3.14159265358979 * 100e3 * 1e-9, 1e-12);
    EXPECT_DOUBLE_EQ(n.parameters.at("gain"), 10);

    struct Bad {
        const char* lines;
        const char* errors;
    } bad[] = {
        {"R2 a 0 {q*2}\n", "c.cir:3: {q*2}: unknown parameter 'q'\n"},
        {".param a={b+1} b={a}\nR2 a 0 {a}\n",
         "c.cir:4: {a}: parameter 'a' (line 3): parameter 'b' (line 3): parameter 'a' depends on itself\n"},
        {".param z=0\nR2 a 0 {1/z}\n", "c.cir:4: {1/z}: division by zero\n"},
        {".param k=1/(0)\nR2 a 0 {k}\n", "c.cir:4: {k}: parameter 'k' (line 3): division by zero\n"},
        {".param x\n", "c.cir:3: .param: expected name=value, not 'x'\n"},
        {"R2 a 0 {1k\n", "c.cir:3: '{' without its '}'\n"},
    };
    for (const Bad& b : bad) {
        const ParseResult e = parse_netlist(std::string("t\nR1 a 0 1k\n") + b.lines + "V1 a 0 1\n.op\n");
        EXPECT_EQ(errors_text(e), b.errors) << b.lines;
    }
}

// ---------------------------------------------------------------------------------------------
// Subcircuits

// Nested instances with parameters and their defaults: elements named by the instance path,
// inner nodes the instance's own, ground and the pins the caller's.
TEST(Subcircuits, NestedInstancesWithParameters) {
    const ParseResult r = parse_netlist(
        "subcircuits\n"
        ".param big=20k\n"
        ".subckt DIV top mid params: ra=1k rb={ra}\n"
        "Ra top mid {ra}\n"
        "Rb mid inner {rb}\n"
        "Rg inner 0 1\n"
        ".ends DIV\n"
        ".subckt PAIR a b\n"
        ".param r2=big*2\n"
        "X1 a m DIV ra=5k\n"
        "X2 m b DIV params: ra=r2 rb=7\n"
        ".ends\n"
        "V1 in 0 1\n"
        "XP in out PAIR\n"
        "R9 out 0 1k\n"
        ".op\n");
    ASSERT_EQ(errors_text(r), "");
    struct Want {
        const char* name;
        const char* a;
        const char* b;
        double value;
    } want[] = {
        {"XP.X1.Ra", "in", "xp.m", 5e3},          {"XP.X1.Rb", "xp.m", "xp.x1.inner", 5e3},
        {"XP.X1.Rg", "xp.x1.inner", "0", 1},      {"XP.X2.Ra", "xp.m", "out", 40e3},
        {"XP.X2.Rb", "out", "xp.x2.inner", 7},    {"XP.X2.Rg", "xp.x2.inner", "0", 1},
    };
    ASSERT_EQ(r.netlist.parts.size(), 8u);
    for (size_t k = 0; k < std::size(want); ++k) {
        const Element& p = r.netlist.parts[k + 1];
        EXPECT_EQ(p.name, want[k].name);
        EXPECT_EQ(p.a, want[k].a) << p.name;
        EXPECT_EQ(p.b, want[k].b) << p.name;
        EXPECT_DOUBLE_EQ(p.value, want[k].value) << p.name;
        EXPECT_EQ(p.line, 4 + static_cast<int>(k % 3)) << p.name;  // the body's line
    }
}

// Errors of definitions and instances; an error inside a body names the body's line and the
// instance, once however many instances there are.
TEST(Subcircuits, ErrorsNameTheBodyLineAndTheInstance) {
    struct Bad {
        const char* lines;
        const char* errors;
    } bad[] = {
        {".subckt S a b\nR5 a 0 1k\n", "c.cir:3: .subckt S has no .ends\n"},
        {".ends\n", "c.cir:3: .ends without a .subckt\n"},
        {".subckt S a b\nR1 a b 1k\n.ends\nX1 a S\n", "c.cir:6: X1: .subckt S (line 3) has 2 pins, the line gives 1\n"},
        {".subckt S a b\nR1 a b 1k\n.ends\nX1 a 0 S q=1\n", "c.cir:6: X1: .subckt S has no parameter 'q'\n"},
        {".subckt S a b\nR1 a b 1q\n.ends\nX1 a 0 S\nX2 a 0 S\nX3 a 0 S\n",
         "c.cir:4: resistance '1q' is not a number (in X1)\n"},
        {".subckt S a b\nR1 a b {w}\n.ends\nX1 a 0 S\nX2 a 0 S\n", "c.cir:4: {w}: unknown parameter 'w' (in X1)\n"},
        {".subckt S a b\nX1 a b S\n.ends\nX1 a 0 S\n", "c.cir:4: X1.X1.X1.X1.X1.X1.X1.X1.X1.X1.X1.X1.X1.X1.X1.X1.X1.X1.X1.X1.X1: subcircuits nested more than 20 deep (does S hold itself?) (in X1.X1.X1.X1.X1.X1.X1.X1.X1.X1.X1.X1.X1.X1.X1.X1.X1.X1.X1.X1)\n"},
        {".subckt S a b\n.tran 1m 1\n.ends\nX1 a 0 S\n",
         "c.cir:4: .tran is not allowed inside a .subckt (only elements, X lines, .param and .model) (in X1)\n"},
        {"X1 a 0 LM741 gain=2\n", "c.cir:3: X1: 'LM741' is no .subckt, so it takes no parameters\n"},
    };
    for (const Bad& b : bad) {
        const ParseResult e = parse_netlist(std::string("t\nR1 a 0 1k\n") + b.lines + "V1 a 0 1\n.op\n");
        EXPECT_EQ(errors_text(e), b.errors) << b.lines;
    }
}

// A maker-style wrapper around a database model, placed 500 times, builds without a word; a
// subcircuit with a model's name shadows the model, with a warning.
TEST(Subcircuits, FiveHundredOpAmpsFromOneSubcircuit) {
    std::string text = "500 followers\n.subckt BUF in out vp vn\nXU1 in out vp vn out LM741\nRl out 0 10k\n.ends\n"
                       "Vp vp 0 15\nVn vn 0 -15\nVin in 0 1\n";
    for (int k = 1; k <= 500; ++k) text += "X" + std::to_string(k) + " in o" + std::to_string(k) + " vp vn BUF\n";
    text += ".op\n";
    std::vector<ParseError> errors;
    std::vector<NetlistWarning> warnings;
    auto sim = Simulation::from_text(session(), text, "c.cir", errors, 0, &warnings);
    EXPECT_TRUE(errors.empty()) << errors.size() << " errors, the first: " << (errors.empty() ? "" : errors[0].message);
    ASSERT_TRUE(sim);
    EXPECT_EQ(sim->netlist().opamps.size(), 500u);
    EXPECT_EQ(sim->netlist().opamps[499].name, "X500.XU1");
    EXPECT_TRUE(warnings.empty());

    const std::string shadow = "shadow\n.subckt LM741 p m vp vn o\nE1 o 0 p m 10\n.ends\nV1 in 0 1\nR1 in 0 1k\nX1 in o 0 0 o LM741\nR2 o 0 1k\n.op\n";
    errors.clear();
    sim = Simulation::from_text(session(), shadow, "c.cir", errors, 0, &warnings);
    EXPECT_TRUE(errors.empty()) << errors[0].message;
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].line, 2);
    EXPECT_NE(warnings[0].text.find("X lines naming it take the subcircuit"), std::string::npos) << warnings[0].text;
    ASSERT_TRUE(sim);
    EXPECT_TRUE(sim->netlist().opamps.empty());
}

}  // namespace
