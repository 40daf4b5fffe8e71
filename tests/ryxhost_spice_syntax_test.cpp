// The demo host's netlists as SPICE users write them: the title line, inline comments, the
// makers' op-amp pin order, parameters and expressions, subcircuits, and the directives that
// name what is printed and measured.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <windows.h>

#include "analyses/analyses.h"
#include "analyses/fourier.h"
#include "analyses/measure.h"
#include "analyses/probes.h"
#include "analyses/simulation.h"
#include "library/session.h"
#include "netlist/element_kinds.h"
#include "netlist/expression.h"
#include "netlist/netlist.h"
#include "netlist/step_line.h"
#include "support/plain_simulation.h"
#include "support/program_run.h"
#include "util/files.h"
#include "util/text_codec.h"

using namespace ryxhost;

namespace {

// One session serves the whole test program: the local static is built on the first call and
// handed out by reference after that. Here only the five-hundred-op-amp test passes it on, because
// its op-amp model is named by an X line and not defined in the netlist text.
Session& session() {
    static Session s(Session::Options{});
    return s;
}

// A netlist line that must be refused, with what the refusal must say. Tests that compare through
// EXPECT_EQ hold the complete error text in says, file name and closing newline included; those
// that search with find hold only a telling fragment.
struct BadLine {
    const char* line;
    const char* says;
};

// Joins the errors in their order, one per line, so a comparison with the result also checks how
// many there are and that no other follows. An empty string therefore means the netlist was
// accepted. The name c.cir is merely the label handed to error_text, so the expected texts begin
// with it even when parse_netlist was given another file name.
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
        // For the starred case the expected title has lost the star and the blanks on both sides;
        // the other titles come back as written.
        EXPECT_EQ(r.netlist.title, c.title);
        ASSERT_EQ(r.netlist.warnings.size(), c.warned ? 1u : 0u) << c.first_line;
        if (c.warned) {
            EXPECT_EQ(r.netlist.warnings[0].line, 1);
            EXPECT_NE(r.netlist.warnings[0].text.find("is the title"), std::string::npos) << r.netlist.warnings[0].text;
        }
        // Only R1 and V1 of the lines below count, so a title such as "Vin in 0 1" must not have
        // added a third part.
        EXPECT_EQ(r.netlist.parts.size(), 2u) << c.first_line;
    }
}

// An included file has no title line: its first line is read.
TEST(TitleLine, IncludedFilesHaveNone) {
    // Answers any path with the same single line, so no file is needed on disk. That line is an
    // element, and it would be lost if an included file's first line were taken for a title.
    auto reader = [](const std::string&) { return std::optional<std::string>("R2 a 0 2k\n"); };
    const ParseResult r = parse_netlist("title\nR1 a 0 1k\nV1 a 0 1\n.include parts.inc\n.op\n", "top.cir", reader);
    EXPECT_EQ(errors_text(r), "");
    // R2 lands behind R1 and V1 because included text is read at the place of its .include line.
    ASSERT_EQ(r.netlist.parts.size(), 3u);
    EXPECT_EQ(r.netlist.parts[2].name, "R2");
}

// ';' starts a comment anywhere, '$' at a line's start or after a blank; within a word '$' is
// part of it.
TEST(Comments, InlineCommentsEndTheLine) {
    // R3 and R4 share the node b$c to show a dollar sign inside a word, while R2 has one after a
    // blank and another line starts with one. On the V1 line the semicolon touches the value and
    // must still end it.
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
    // Four resistors and the source: the line that is a comment from its start adds no part and no
    // error, so the source has index 4.
    ASSERT_EQ(r.netlist.parts.size(), 5u);
    EXPECT_DOUBLE_EQ(r.netlist.parts[1].value, 2e3);
    EXPECT_EQ(r.netlist.parts[2].b, "b$c");
    EXPECT_DOUBLE_EQ(r.netlist.parts[4].value, 1);
}


// ---------------------------------------------------------------------------------------------
// What is printed: .print, .save, .plot and .probe alike

TEST(Probes, PrintSavePlotAndTheirItems) {
    // Four directives feed one list. The items mix spellings, a node inside an instance (X1.n3), a
    // decibel form, a difference against ground and two repeats, so the check below covers how
    // each is brought to a common form.
    const ParseResult r = parse_netlist(
        "probes\nVin in 0 1\nR1 in mid 1k\nL1 mid out 1m\nR2 out 0 1k\n.subckt S a\nR1 a n3 1k\nR2 n3 0 1k\n.ends\nX1 out S\n"
        ".print tran v(mid) V(in, mid) I(Vin) i(L1) v(X1.n3)\n.plot ac vdb(out) v(in,0)\n.save all\n.probe out V(mid)\n.op\n");
    ASSERT_EQ(errors_text(r), "");
    // Probes keep the order of first mention and appear once: v(mid) becomes mid, vdb(out) becomes
    // out and v(in,0) becomes in, since ground adds nothing to a difference. The later "out
    // V(mid)" is already there, and .save all adds no entry of its own.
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
    // 2 V over 1k + 3k drives 0.5 mA, so mid sits at 1.5 V and 0.5 V drops across R1. E1 doubles
    // mid to 3 V and feeds 3 mA into Re; it senses mid without loading it, so the divider's
    // figures hold.
    const ParseResult r = parse_netlist("divider\nV1 in 0 2\nR1 in mid 1k\nR2 mid 0 3k\nE1 e 0 mid 0 2\nRe e 0 1k\n.op\n");
    ASSERT_EQ(errors_text(r), "");
    std::vector<ParseError> errors;
    auto sim = Simulation::build_plain(r.netlist, errors);
    ASSERT_TRUE(sim);
    const OperatingPoint op = operating_point(*sim);
    // The columns are bound to the circuit once and then read their values out of a solution
    // vector through of(). The same difference is asked for in both directions, so a swapped sign
    // cannot pass unnoticed.
    const std::vector<ProbeColumn> p = probe_columns(sim->circuit(), {"mid", "V(in,mid)", "V(mid,in)", "I(v1)", "I(e1)"});
    // gmin across every node shifts the figures by parts in 1e9.
    EXPECT_NEAR(p[0].of(op.x), 1.5, 1e-8);
    EXPECT_NEAR(p[1].of(op.x), 0.5, 1e-8);
    EXPECT_NEAR(p[2].of(op.x), -0.5, 1e-8);
    // Both sources deliver, so their currents come out negative: -0.5 mA for V1 and -3 mA for E1.
    EXPECT_NEAR(p[3].of(op.x), -0.5e-3, 1e-11);
    EXPECT_NEAR(p[4].of(op.x), -3e-3, 1e-11);
}

// ---------------------------------------------------------------------------------------------
// Expressions and parameters

TEST(Expressions, ArithmeticFunctionsAndScaleLetters) {
    // A stand-alone scope that knows two parameters, r1 = 10k and g = 4. Returning nullopt is how
    // a lookup says a name is unknown, which the q+1 case below relies on. R1*g finds "r1", so
    // names reach the lookup in lower case; pi is not answered here and still evaluates, so it is
    // the evaluator's own.
    const ExprScope scope{[](const std::string& name, std::string&) -> std::optional<double> {
                              if (name == "r1") return 10e3;
                              if (name == "g") return 4;
                              return std::nullopt;
                          },
                          {}};
    // Among the cases are the precedence rules that are easy to break: 2^3^2 groups from the
    // right, 2^9 = 512 and not 8^2 = 64, and -2^2 is -(2^2) = -4. In 1e3k the exponent and the
    // scale letter both apply, giving 1e6, and log is the natural logarithm, so log(exp(2)) is 2.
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
        // The tolerance is relative, with a floor of 1e-12 added so that a case whose value is 0,
        // such as tan(0), still has some room for rounding.
        EXPECT_NEAR(v.value, c.value, std::fabs(c.value) * 1e-6 + 1e-12) << c.text;
    }
    // Each text fails in a different way: with g = 4 the first divides by zero, q is not in the
    // scope, min(1) is one argument short and sqrt(-1) has no finite result. The message only has
    // to contain the fragment.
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
    // R1 uses rf and gain before their .param line, and f0 uses c1, which is set later on the same
    // line, so parameters cannot be settled strictly in reading order. Both ways of marking an
    // expression, braces and single quotes, are present.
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
    // 100k / 10 = 10k for R1, 100k / 2 = 50k for R2, 2 x 1n for C1 and -10 / 4 = -2.5 for the
    // source, whose AC magnitude takes an expression as well.
    EXPECT_DOUBLE_EQ(n.parts[0].value, 10e3);
    EXPECT_DOUBLE_EQ(n.parts[1].value, 50e3);
    EXPECT_DOUBLE_EQ(n.parts[2].value, 2e-9);
    EXPECT_DOUBLE_EQ(n.parts[3].value, -2.5);
    EXPECT_DOUBLE_EQ(n.parts[3].ac_magnitude, 10);
    // The stop time is 10 / f0 with f0 = 1/(2 pi rf c1), about 1592 Hz, which makes some 6.28 ms.
    // It passes through two levels of parameters before it reaches the .tran line.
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
        // V1 and .op come after the lines under test, so the unclosed brace in the last case must
        // not swallow them or raise further errors.
        const ParseResult e = parse_netlist(std::string("t\nR1 a 0 1k\n") + b.lines + "V1 a 0 1\n.op\n");
        EXPECT_EQ(errors_text(e), b.errors) << b.lines;
    }
}

// ---------------------------------------------------------------------------------------------
// Subcircuits

// Nested instances with parameters and their defaults: elements named by the instance path,
// inner nodes the instance's own, ground and the pins the caller's.
TEST(Subcircuits, NestedInstancesWithParameters) {
    // X1 gives only ra = 5k, so rb falls back on its default {ra} and takes this instance's 5k,
    // not the 1k of the definition. X2 gives ra = r2, which PAIR's own .param makes big*2 = 40k,
    // so a value on an X line is worked out in the scope of the body holding that line.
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
    // The elements XP must expand to, in order. Element names keep their case while node names
    // come out in lower case. The pins resolve to the caller's nodes: PAIR's a is in and its b is
    // out, whereas its inner node m becomes xp.m, shared by X1 and X2.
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
    // V1, the six elements of XP and R9.
    ASSERT_EQ(r.netlist.parts.size(), 8u);
    for (size_t k = 0; k < std::size(want); ++k) {
        // Index 0 is V1, which stands ahead of the XP line, so the expanded elements start at 1.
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
        // The outer R1 has the same name as the R1 in several bodies. They do not clash, because
        // an element from a body is named by its instance path, for example X1.R1.
        const ParseResult e = parse_netlist(std::string("t\nR1 a 0 1k\n") + b.lines + "V1 a 0 1\n.op\n");
        EXPECT_EQ(errors_text(e), b.errors) << b.lines;
    }
}

// A maker-style wrapper around a database model, placed 500 times, builds without a word; a
// subcircuit with a model's name shadows the model, with a warning.
TEST(Subcircuits, FiveHundredOpAmpsFromOneSubcircuit) {
    // The inverting input and the output of XU1 are both wired to the pin out, which makes each
    // instance a unity follower with a 10k load of its own.
    std::string text = "500 followers\n.subckt BUF in out vp vn\nXU1 in out vp vn out LM741\nRl out 0 10k\n.ends\n"
                       "Vp vp 0 15\nVn vn 0 -15\nVin in 0 1\n";
    // All instances share the input and the supplies, but each drives a separate node o1 to o500,
    // so no two outputs are tied together.
    for (int k = 1; k <= 500; ++k) text += "X" + std::to_string(k) + " in o" + std::to_string(k) + " vp vn BUF\n";
    text += ".op\n";
    std::vector<ParseError> errors;
    std::vector<NetlistWarning> warnings;
    auto sim = Simulation::from_text(session(), text, "c.cir", errors, 0, &warnings);
    EXPECT_TRUE(errors.empty()) << errors.size() << " errors, the first: " << (errors.empty() ? "" : errors[0].message);
    ASSERT_TRUE(sim);
    EXPECT_EQ(sim->netlist().opamps.size(), 500u);
    // Op-amps are kept in the order of their X lines and named by instance path, so the last index
    // belongs to X500.
    EXPECT_EQ(sim->netlist().opamps[499].name, "X500.XU1");
    EXPECT_TRUE(warnings.empty());

    // The subcircuit named LM741 holds a mere E source of gain 10, wired as a follower by X1. Its
    // supply pins go to ground, which does not matter because the body never uses them.
    const std::string shadow = "shadow\n.subckt LM741 p m vp vn o\nE1 o 0 p m 10\n.ends\nV1 in 0 1\nR1 in 0 1k\nX1 in o 0 0 o LM741\nR2 o 0 1k\n.op\n";
    // The errors are emptied before the vector is used again. The warnings are not, and since the
    // first build is expected to leave none, the single one counted below comes from this build.
    errors.clear();
    sim = Simulation::from_text(session(), shadow, "c.cir", errors, 0, &warnings);
    // The text after << is evaluated only when the check fails, so errors[0] is not touched while
    // the vector is empty.
    EXPECT_TRUE(errors.empty()) << errors[0].message;
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].line, 2);
    EXPECT_NE(warnings[0].text.find("X lines naming it take the subcircuit"), std::string::npos) << warnings[0].text;
    ASSERT_TRUE(sim);
    // With the name shadowed, X1 expands to the E source and no op-amp is placed at all.
    EXPECT_TRUE(sim->netlist().opamps.empty());
}

// ---------------------------------------------------------------------------------------------
// Measures and stepped runs

TEST(Measures, LinesAndTheirErrors) {
    // Accepted lines with the kind each must be read as. An empty signal means that trig is not
    // checked for that line, as for FIND with AT, the aggregates and PARAM.
    struct Good {
        const char* line;
        MeasureLine::Kind kind;
        const char* signal;  // the first signal's probe
    } good[] = {
        {".meas tran tr TRIG v(out) VAL=0.1 RISE=1 TARG v(out) VAL = 0.9 RISE=1", MeasureLine::kTrigTarg, "out"},
        {".measure tran t2 TRIG V(in) VAL=0 TD=1m CROSS=2 TARG v(a,b) VAL=1 FALL=LAST", MeasureLine::kTrigTarg, "in"},
        {".meas ac bw WHEN vdb(out)=-3 FALL=1", MeasureLine::kWhen, "out"},
        {".meas tran v5 FIND v(out) WHEN v(in)=v(out) CROSS=1", MeasureLine::kFindWhen, "in"},
        {".meas tran vend FIND i(V1) AT=2m", MeasureLine::kFindAt, ""},
        {".meas dc m MAX v(out) FROM=0 TO={2*1}", MeasureLine::kAggregate, ""},
        {".meas tran ratio PARAM='tr*2 + 1'", MeasureLine::kParam, ""},
    };
    for (const Good& g : good) {
        // A fresh MeasureLine and message for each line, so nothing read from one case can make
        // the next one pass.
        MeasureLine m;
        std::string why;
        EXPECT_TRUE(read_measure_line(g.line, m, why)) << g.line << " -> " << why;
        EXPECT_EQ(m.kind, g.kind) << g.line;
        if (*g.signal) {
            // For a WHEN measure the trig member carries the condition, not the quantity to be
            // found: in FIND v(out) WHEN v(in)=v(out) the expected probe is in. For vdb(out) it is
            // the bare node out.
            EXPECT_EQ(m.trig.signal.probe, g.signal) << g.line;
        }
    }
    // Refusals that need only the line itself: an unknown analysis, a trigger without its target
    // or level, a count of 0, two kinds of edge at once, a FIND without a place to look, and words
    // that do not belong.
    const BadLine bad[] = {
        {".meas noise x MAX v(a)", "the analysis 'noise' is not tran, ac or dc"},
        {".meas tran x TRIG v(a) VAL=1", "TARG is missing"},
        {".meas tran x TRIG v(a) RISE=1 TARG v(b) VAL=1", "VAL= is missing after v(a)"},
        {".meas tran x WHEN v(a)=1 RISE=0", "the count is a whole number from 1, or LAST"},
        {".meas tran x WHEN v(a)=1 RISE=1 FALL=1", "give one of RISE, FALL and CROSS"},
        {".meas tran x FIND v(a)", "FIND needs WHEN ... or AT="},
        {".meas tran x AVERAGE v(a)", "is not TRIG, FIND, WHEN"},
        {".meas tran x MAX out", "'out' is no signal"},
        {".meas tran x MAX v(a) FROM=1 SOMETIMES", "'SOMETIMES' is not understood here"},
    };
    for (const BadLine& b : bad) {
        MeasureLine m;
        std::string why;
        EXPECT_FALSE(read_measure_line(b.line, m, why)) << b.line;
        EXPECT_NE(why.find(b.says), std::string::npos) << b.line << " -> " << why;
    }
    // The netlist checks what a measure names.
    const ParseResult r = parse_netlist("t\nV1 a 0 1\nR1 a 0 1k\n.meas tran x MAX v(nowhere)\n.meas tran y MAX i(R1)\n.meas tran x MIN v(a)\n.op\n");
    EXPECT_EQ(errors_text(r),
              "c.cir:4: probed node 'nowhere' is not in the circuit\n"
              "c.cir:5: I(r1): a resistor has no branch current (V sources, inductors and voltage-output controlled sources have)\n"
              "c.cir:6: .meas x is defined twice\n");
}

// Crossings of a triangle 0 -> 2 -> 0 -> 2 at x = 0, 1, 2, 3: rising through 1 at 0.5 and 2.5,
// falling at 1.5.
TEST(Measures, CrossingsAndValuesOfASeries) {
    const std::vector<double> x = {0, 1, 2, 3}, y = {0, 2, 0, 2};
    // One search for a crossing of level 1. A count of -1 asks for the last crossing, as LAST
    // does, and a delay of -1 lies before the whole series and so excludes nothing.
    struct Case {
        MeasureCrossing::Direction d;
        int count;
        double delay;
        bool found;
        double at;
    } cases[] = {
        {MeasureCrossing::kRise, 1, -1, true, 0.5},  {MeasureCrossing::kRise, 2, -1, true, 2.5},
        {MeasureCrossing::kRise, 3, -1, false, 0},   {MeasureCrossing::kFall, 1, -1, true, 1.5},
        {MeasureCrossing::kCross, 2, -1, true, 1.5}, {MeasureCrossing::kCross, -1, -1, true, 2.5},
        {MeasureCrossing::kRise, 1, 0.6, true, 2.5}, {MeasureCrossing::kFall, 1, 1.6, false, 0},
    };
    // With a delay of 0.6 the rise at 0.5 no longer counts and the first one is at 2.5. With a
    // delay of 1.6 the only fall, at 1.5, is already past, so nothing is found.
    for (const Case& c : cases) {
        double at = -1;
        EXPECT_EQ(find_crossing(x, y, 1, c.d, c.count, c.delay, at), c.found) << c.d << " " << c.count << " " << c.delay;
        if (c.found) {
            EXPECT_DOUBLE_EQ(at, c.at) << c.d << " " << c.count;
        }
    }
    double v = 0;
    // Between samples the value is interpolated linearly: 2.25 lies a quarter of the way from 0 up
    // to 2, hence 0.5. At 3.5 the series has ended, and the call returns false instead of
    // extending the last segment.
    EXPECT_TRUE(value_at(x, y, 2.25, v));
    EXPECT_DOUBLE_EQ(v, 0.5);
    EXPECT_FALSE(value_at(x, y, 3.5, v));
}

// Step values are kept as text because one may be a model's name, as in the LM741 and TL071 case.
// Numbers are written out without scale letters, so 1k turns into "1000", and the parameter's name
// is put in lower case. For DEC with 2 points the factor is the square root of 10, giving five
// values from 1 to 100; OCT with 1 point doubles.
TEST(Steps, ValuesOfEachForm) {
    struct Case {
        const char* line;
        const char* parameter;
        std::vector<std::string> values;
    } cases[] = {
        {".step param r 1k 3k 1k", "r", {"1000", "2000", "3000"}},
        {".step PARAM R LIST 1k 4.7k 10k", "r", {"1000", "4700", "10000"}},
        {".step dec param f 1 100 2", "f", {"1", "3.1622776601683795", "10", "31.622776601683793", "100"}},
        {".step param c oct 1n 4n 1", "c", {"1e-09", "2e-09", "4e-09"}},
        {".step temp -25 75 50", "temp", {"-25", "25", "75"}},
        {".step param part list LM741 TL071", "part", {"LM741", "TL071"}},
    };
    for (const Case& c : cases) {
        StepLine st;
        std::string why;
        ASSERT_TRUE(read_step_line(c.line, st, why)) << c.line << " -> " << why;
        EXPECT_EQ(st.parameter, c.parameter) << c.line;
        EXPECT_EQ(st.values, c.values) << c.line;
    }
    // A run's value: a model's name in {part}, a number in an expression, the temperature.
    const std::string text = "t\n.param part=LM741 r=1k\nV1 a 0 1\nR1 a 0 {2*r}\nXU1 a 0 vp vn a {part}\nVp vp 0 15\nVn vn 0 -15\n.op\n";
    // The last argument is what one run of a stepped netlist supplies: its values take the place
    // of those on the .param line. With r = 5000 the resistor {2*r} becomes 10k, and temp sets the
    // temperature although no .temp line exists.
    const ParseResult run = parse_netlist(text, "", {}, {{"part", "TL071"}, {"r", "5000"}, {"temp", "75"}});
    ASSERT_EQ(errors_text(run), "");
    EXPECT_EQ(run.netlist.opamps[0].model, "TL071");
    EXPECT_DOUBLE_EQ(run.netlist.parts[1].value, 10e3);
    EXPECT_DOUBLE_EQ(run.netlist.temperature, 75);
    // The same text without overrides still yields its own .param value, so stepping changes the
    // run and not the netlist.
    EXPECT_EQ(parse_netlist(text).netlist.opamps[0].model, "LM741");

    // An increment of 0 would never reach the stop value. From 1 to 1e6 in steps of 1m there would
    // be about a thousand million runs, far over the limit, and a decade sweep cannot start at 0
    // because no factor leads away from it.
    const BadLine bad[] = {
        {".step param r 1k 3k 0", "the increment must lead from start to stop"},
        {".step param r 1k 3k", "expected '.step"},
        {".step r 1k 3k 1k", "expected '.step"},
        {".step param r 1 1e6 1m", "more than 1000 values"},
        {".step dec param r 0 10 3", "0 < start <= stop"},
        {".step param r list", "LIST needs values"},
    };
    for (const BadLine& b : bad) {
        StepLine st;
        std::string why;
        EXPECT_FALSE(read_step_line(b.line, st, why)) << b.line;
        EXPECT_NE(why.find(b.says), std::string::npos) << b.line << " -> " << why;
    }
}

// The path from GetTempPathW ends in a backslash, so callers append a name to it directly.
std::wstring temp_folder() {
    wchar_t tmp[MAX_PATH];
    GetTempPathW(MAX_PATH, tmp);
    return tmp;
}

// A stepped RC low-pass run by the program: per value of R its rise time (2.197 RC, backward
// Euler's lag aside), its -3 dB frequency, a measure that never holds left empty,
// a PARAM measure of an earlier one; one CSV per analysis with R's column and a block per value.
TEST(Steps, AFilterStepsItsResistorWithMeasures) {
    // The netlist and the output folder share one stem. The program names its output files after
    // the netlist, so the tests look for ryxhost-step.* inside the folder of that name.
    const std::string folder = utf8(temp_folder()) + "ryxhost-step";
    const std::string file = folder + ".cir";
    // The pulse rises at 0.1 ms and stays high past the 3 ms stop time, so v(out) only climbs.
    // Even for the slowest case, RC = 4k x 100n = 0.4 ms, more than seven time constants remain,
    // so the 0.9 level is reached. A level of 2 cannot be reached from a 1 V source, which makes
    // the measure named never fail on purpose.
    ASSERT_TRUE(write_file(file,
                           "Stepped RC low-pass\n.param r=1k c=100n\nVin in 0 PULSE(0 1 0.1m 1u 1u 5m 10m) AC 1\nR1 in out {r}\n"
                           "C1 out 0 {c}\n.step param r list 1k 2k 4k\n.tran 2u 3m\n.ac dec 50 10 100k\n"
                           ".meas tran trise TRIG v(out) VAL=0.1 RISE=1 TARG v(out) VAL=0.9 RISE=1\n"
                           ".meas tran never WHEN v(out)=2\n.meas ac f3db WHEN vdb(out)=-3 FALL=1\n"
                           ".meas ac tau PARAM='trise/ln(9)'\n"));
    const testkit::ProgramRun run = testkit::run_ryxhost(L"sim \"" + widen(file) + L"\" --out \"" + widen(folder) + L"\"");
    // A measure that finds nothing is reported in the output but does not fail the run: the exit
    // code stays 0.
    ASSERT_EQ(run.exit_code, 0u) << run.out;
    EXPECT_NE(run.out.find("never = (none: v(out) never crosses 2)"), std::string::npos) << run.out;
    const auto meas = read_file(folder + "/ryxhost-step.meas.csv");
    ASSERT_TRUE(meas);
    std::vector<std::vector<std::string>> rows;
    for (size_t at = 0; at < meas->size();) {
        const size_t end = meas->find('\n', at);
        std::vector<std::string> cells;
        const std::string line = meas->substr(at, end - at);
        // The loop runs while c <= line.size(), so a comma at the very end still yields a last
        // empty cell. An empty cell in the middle comes from two neighbouring commas, and that is
        // how the failed measure shows up in its column.
        for (size_t c = 0; c <= line.size();) {
            const size_t comma = std::min(line.find(',', c), line.size());
            cells.push_back(line.substr(c, comma - c));
            c = comma + 1;
        }
        rows.push_back(cells);
        at = end + 1;
    }
    // The header and one row for each of the three resistor values.
    ASSERT_EQ(rows.size(), 4u) << *meas;
    EXPECT_EQ(rows[0], (std::vector<std::string>{"r", "trise", "never", "f3db", "tau"}));
    const double r[] = {1e3, 2e3, 4e3};
    for (int k = 0; k < 3; ++k) {
        // For 1k this is 0.1 ms, so the 10 to 90 % rise time is ln(0.9/0.1) = ln 9 times that,
        // about 0.22 ms.
        const double rc = r[k] * 100e-9;
        ASSERT_EQ(rows[k + 1].size(), 5u);
        EXPECT_EQ(std::stod(rows[k + 1][0]), r[k]);
        EXPECT_NEAR(std::stod(rows[k + 1][1]), std::log(9.0) * rc, 0.03 * std::log(9.0) * rc) << k;
        EXPECT_EQ(rows[k + 1][2], "");
        // |H| = -3 dB (not -3.01) a little below 1/(2 pi RC).
        const double f3 = std::sqrt(std::pow(10, 0.3) - 1) / (2 * 3.14159265358979 * rc);
        // -3 dB means |H|^2 = 10^-0.3, so 2 pi f RC = sqrt(10^0.3 - 1) = 0.9976. For 1k this puts
        // the frequency near 1588 Hz, against 1592 Hz for the half-power point; the tolerance of
        // 0.1 % is narrow enough to tell the two apart.
        EXPECT_NEAR(std::stod(rows[k + 1][3]), f3, 1e-3 * f3) << k;
        // An .ac measure may use the result of a .tran measure of the same step: dividing the rise
        // time by ln 9 gives back the time constant.
        EXPECT_NEAR(std::stod(rows[k + 1][4]), std::stod(rows[k + 1][1]) / std::log(9.0), 1e-9) << k;
    }
    const auto tran = read_file(folder + "/ryxhost-step.tran.csv");
    ASSERT_TRUE(tran);
    EXPECT_EQ(tran->rfind("r,time,", 0), 0u) << tran->substr(0, 40);
    // Two blank lines separate the blocks of the steps, the mark by which gnuplot tells data sets
    // in one file apart. The third block starts again at time 0 with 4000 in the first column.
    EXPECT_NE(tran->find("\n\n\n4000,0,"), std::string::npos);
    const auto gp = read_file(folder + "/ryxhost-step.ac.gp");
    ASSERT_TRUE(gp);
    // The plot script loops over the indexes 0 to 2, one curve for each block of the CSV.
    EXPECT_NE(gp->find("for [i=0:2]"), std::string::npos) << *gp;
    // All steps share the one CSV, so no separate file for a step may exist.
    EXPECT_FALSE(read_file(folder + "/ryxhost-step.tran.step2.csv"));
}

// ---------------------------------------------------------------------------------------------
// Makers' model files: .lib sections, kinds this host lacks, diode parameters it does not model

TEST(ModelFiles, LibSectionsAndWholeFiles) {
    // The files are kept in memory under the paths the parser must ask for. In models.lib a .lib
    // with one word opens a section and one with two words pulls in a section of another file. The
    // section fast holds an Rbad whose value is no number, so reading a section that was not asked
    // for would show up as an error.
    std::map<std::string, std::string> files = {
        {"lib/models.lib",
         "* a maker's library\n.lib typ\n.model dtyp D(IS=2n)\n.lib corners.lib slow\n.endl typ\n"
         ".lib fast\n.model dfast D(IS=5n)\nRbad a b zz\n.endl\n"},
        {"lib/corners.lib", ".lib slow\nRslow a 0 1k\n.endl\n.lib other\nRother a 0 1k\n.endl\n"},
        {"lib/whole.lib", "Rw a 0 2k\n"},
    };
    auto reader = [&](const std::string& path) -> std::optional<std::string> {
        // A path that is not in the map yields nullopt, which the parser reports as a file it
        // cannot read.
        const auto it = files.find(path);
        return it == files.end() ? std::nullopt : std::optional<std::string>(it->second);
    };
    // Paths are taken relative to the file that names them: top.cir is in lib, so models.lib is
    // looked up as lib/models.lib, and so is corners.lib from within it. TYP finds the section typ
    // regardless of case, and .lib whole.lib without a section takes the entire file.
    const ParseResult r = parse_netlist("lib\nV1 a 0 1\n.lib models.lib TYP\n.lib whole.lib\nD1 a 0 dtyp\n.op\n", "lib/top.cir", reader);
    EXPECT_EQ(errors_text(r), "");
    ASSERT_EQ(r.netlist.diode_models.size(), 1u);
    EXPECT_EQ(r.netlist.diode_models[0].name, "dtyp");
    std::vector<std::string> names;
    for (const Element& p : r.netlist.parts) names.push_back(p.name);
    // Rslow arrives through the nested section slow and Rw from the whole file, each at the place
    // of its .lib line, ahead of D1. Neither Rbad nor Rother may appear.
    EXPECT_EQ(names, (std::vector<std::string>{"V1", "Rslow", "Rw", "D1"}));

    const ParseResult missing = parse_netlist("lib\nV1 a 0 1\nR1 a 0 1k\n.lib models.lib worst\n.op\n", "lib/top.cir", reader);
    // The message gives the resolved path of the library but the line of the netlist that asked
    // for it.
    EXPECT_EQ(errors_text(missing), "c.cir:4: .lib: lib/models.lib has no section worst\n");
    const ParseResult unread = parse_netlist("lib\nV1 a 0 1\nR1 a 0 1k\n.lib nowhere.lib typ\n.op\n", "lib/top.cir", reader);
    EXPECT_EQ(errors_text(unread), "c.cir:4: .lib: cannot read lib/nowhere.lib\n");
}

// Thirty transistors give one error line; models of kinds the host lacks are skipped with one
// warning; a diode parameter it does not model is one warning each, and the diode runs.
TEST(ModelFiles, KindsThisHostLacksSayItOnce) {
    std::string text = "transistors\nV1 a 0 1\nR1 a 0 1k\n";
    for (int k = 1; k <= 30; ++k) text += "Q" + std::to_string(k) + " a b" + std::to_string(k) + " 0 Q2N3904\n";
    text += "M1 a a 0 0 NCH\n.model Q2N3904 NPN(BF=300)\n.model Q2N3906 PNP(BF=200)\n.model NCH NMOS(VTO=1)\n.op\n";
    const ParseResult r = parse_netlist(text);
    // The letters come from element_letters(), so the expected text follows the host's own list
    // when an element kind is added.
    const std::string kinds = "(" + element_letters() + ", X and U are)";
    EXPECT_EQ(errors_text(r), "c.cir:4: Q1: a bipolar transistor (Q) is an element this host does not simulate " + kinds +
                                  "; 29 more lines of that kind\n"
                                  "c.cir:34: M1: a MOSFET (M) is an element this host does not simulate " + kinds + "\n");
    // NPN and PNP count as one kind, bipolar, so two such models and one MOSFET model are summed
    // up in a single warning.
    ASSERT_EQ(r.netlist.warnings.size(), 1u);
    EXPECT_EQ(r.netlist.warnings[0].text,
              ".model lines of kinds this host does not simulate were skipped: 1 MOSFET model, 2 bipolar transistor models");

    const ParseResult diode = parse_netlist(
        "1N4148\nV1 a 0 1\nR1 a b 1k\nD1 b 0 1N4148\n"
        ".model 1N4148 D(IS=4.352n N=1.906 BV=110 IBV=0.0001 RS=0.6458 CJO=7.048p VJ=0.869 M=0.03 FC=0.5 TT=3.48n)\n.op\n");
    EXPECT_EQ(errors_text(diode), "");
    ASSERT_EQ(diode.netlist.warnings.size(), 5u);
    EXPECT_EQ(diode.netlist.warnings[0].text, ".model 1N4148: parameter CJO is not modelled here and is ignored (IS, N, RS, BV, IBV, EG, XTI, TNOM are)");
    EXPECT_DOUBLE_EQ(diode.netlist.diode_models[0].is, 4.352e-9);
}

// ---------------------------------------------------------------------------------------------
// Sources and elements

// EXP and SFFM against their formulas; the .tran line's largest step is read and handed on.
TEST(Sources, ExpAndSffmWaveforms) {
    // Values worked out from the formulas. In the third case the rise has run 4 ms with a 1 ms
    // constant and the fall, from 3 ms on, 2 ms with a 2 ms constant: (1 - e^-4) - (1 - e^-1). At
    // 0.5 ms the first source has not started and is still at its initial value. The first SFFM
    // case has a modulation index of 0, so it is a plain sine, at its crest after a quarter
    // period: 1 + 2 = 3.
    struct Case {
        const char* source;
        double t, v;
    } cases[] = {
        {"EXP(0 1 1m 1m)", 0.5e-3, 0},
        {"EXP(0 1 1m 1m)", 2e-3, 1 - std::exp(-1.0)},
        {"EXP(0 1 1m 1m 3m 2m)", 5e-3, (1 - std::exp(-4.0)) - (1 - std::exp(-1.0))},
        {"EXP(2 -1 0 1m 1 1m)", 1e-3, 2 - 3 * (1 - std::exp(-1.0))},
        {"SFFM(1 2 1k 0 10)", 0.25e-3, 3},
        {"SFFM(0 1 1k 2 100)", 1e-3, std::sin(2 * 3.14159265358979 + 2 * std::sin(0.2 * 3.14159265358979))},
    };
    for (const Case& c : cases) {
        const ParseResult r = parse_netlist(std::string("w\nV1 a 0 ") + c.source + "\nR1 a 0 1\n.tran 1m 10m 0 10u\n");
        ASSERT_EQ(errors_text(r), "") << c.source;
        // The waveform is evaluated straight from the parsed source, without solving the circuit,
        // so the tight tolerance tests the formula alone.
        EXPECT_NEAR(r.netlist.parts[0].wave.at(c.t), c.v, 1e-9) << c.source << " at " << c.t;
        EXPECT_DOUBLE_EQ(r.netlist.analyses[0].tmax, 10e-6);
    }
    const BadLine bad[] = {
        {"V9 a 0 EXP(0 1 1m)", "exp takes 4 to 6 values, not 3"},
        {"V9 a 0 EXP(0 1 1m 0)", "EXP time constants must be above 0"},
        {"V9 a 0 EXP(0 1 2m 1m 1m)", "EXP needs 0 <= rise delay <= fall delay"},
        {"V9 a 0 SFFM(0 1 0 1 1)", "SFFM needs frequencies above 0"},
        {".tran 1m 10m 0 -1u", ".tran needs a largest step tmax above 0"},
        {".tran 1m 10m 0 1u 2u", "expected '.tran step stop [tstart [tmax]] [UIC]'"},
    };
    for (const BadLine& b : bad) {
        const ParseResult e = parse_netlist(std::string("t\nR1 a 0 1k\n") + b.line + "\nV1 a 0 1\n.op\n");
        EXPECT_NE(errors_text(e).find(b.says), std::string::npos) << b.line << " -> " << errors_text(e);
    }
}

// H: 1 V across 1 kohm through the sensing source Vs, 1 mA from its + to its -, gives
// transresistance times 1 mA; I(H1) is its branch current; in .ac the same ratio.
TEST(Sources, CurrentControlledVoltageSource) {
    struct Case {
        const char* netlist;
        // The voltage expected at out, except that 0 marks the last netlist, which has no node
        // out; the check below then looks at b instead.
        double volts;
    } cases[] = {
        {"V1 in 0 1\nR1 in a 1k\nVs a 0 0\nH1 out 0 Vs 2k\nR2 out 0 1k\n", 2},
        {"H1 out 0 Vs 2k\nV1 in 0 1\nR1 in a 1k\nVs 0 a 0\nR2 out 0 1k\n", -2},
        // H in the sensed loop: v = 1 - 1k I, I = v / 1k + ... with H adding r I in series.
        {"V1 in 0 1\nR1 in a 1k\nVs a b 0\nH1 b 0 Vs 1k\n", 0},
    };
    // The second netlist places H1 ahead of the source it senses, so that name must be resolved
    // after all lines are read. It also turns Vs round, which makes the sensed current and the
    // output negative.
    for (const auto& c : cases) {
        auto sim = testkit::plain(std::string(c.netlist) + ".op\n");
        ASSERT_TRUE(sim) << c.netlist;
        const OperatingPoint op = operating_point(*sim);
        const int out = sim->node(c.volts == 0 ? "b" : "out");
        const double v = op.x[static_cast<size_t>(out)];
        // In the loop, I = 1 V / (1k + 1k) and v(b) = 1k I = 0.5 V.
        EXPECT_NEAR(v, c.volts == 0 ? 0.5 : c.volts, 1e-7) << c.netlist;
    }
    auto sim = testkit::plain("V1 in 0 AC 1\nR1 in a 1k\nVs a 0 0\nH1 out 0 Vs 2k\nR2 out 0 1k\nC1 out 0 1u\n.ac lin 1 1 1\n");
    ASSERT_TRUE(sim);
    std::complex<double> v;
    const size_t out = static_cast<size_t>(sim->node("out"));
    // The frequency comes from the list passed here, 1 kHz, not from the .ac line. C1 across the
    // output must not change the result, because H1 fixes the voltage there: 1 mA x 2k = 2 V with
    // no phase shift.
    ac_sweep(*sim, {1e3}, [&](double, const std::vector<std::complex<double>>& x) { v = x[out]; });
    EXPECT_NEAR(std::abs(v - std::complex<double>(2, 0)), 0, 1e-8);
    // The sensed element must be a source with a branch current; naming the resistor R1 has to
    // give an error that mentions H1.
    const ParseResult bad = parse_netlist("t\nV1 a 0 1\nR1 a 0 1k\nH1 b 0 R1 1k\nR2 b 0 1k\n.op\n");
    EXPECT_NE(errors_text(bad).find("H1"), std::string::npos) << errors_text(bad);
}

// A switch with hysteresis on a triangle control of 2 V/ms up and down: on above VT + VH =
// 1.5 V (0.75 ms), off again below VT - VH = 0.5 V (1.75 ms); the crossings lie at or after
// those, within the 10 us of a print step.
TEST(Sources, VoltageControlledSwitchWithHysteresis) {
    const std::string folder = utf8(temp_folder()) + "ryxhost-switch";
    const std::string file = folder + ".cir";
    // Closed, the switch leaves 1000/1001 V on the load, and open about 1 mV, so v(out) passes 0.5
    // V once in each direction, at the moments the switch changes state.
    ASSERT_TRUE(write_file(file,
                           "switch\nVc c 0 PWL(0 0 1m 2 2m 0)\nRc c 0 1k\nV1 a 0 1\nS1 a out c 0 SMOD\nRl out 0 1k\n"
                           ".model SMOD SW(RON=1 ROFF=1meg VT=1 VH=0.5)\n.tran 10u 2m\n"
                           ".meas tran ton WHEN v(out)=0.5 RISE=1\n.meas tran toff WHEN v(out)=0.5 FALL=1\n"
                           ".meas tran von MAX v(out)\n"));
    const testkit::ProgramRun run = testkit::run_ryxhost(L"sim \"" + widen(file) + L"\" --out \"" + widen(folder) + L"\"");
    ASSERT_EQ(run.exit_code, 0u) << run.out;
    const auto meas = read_file(folder + "/ryxhost-switch.meas.csv");
    ASSERT_TRUE(meas);
    // Drops the header row; what is left is the single row of results, in the order of the .meas
    // lines.
    const std::string row = meas->substr(meas->find('\n') + 1);
    double ton = 0, toff = 0, von = 0;
    ASSERT_EQ(std::sscanf(row.c_str(), "%lf,%lf,%lf", &ton, &toff, &von), 3) << *meas;
    EXPECT_GE(ton, 0.75e-3);
    EXPECT_LT(ton, 0.76e-3);
    EXPECT_GE(toff, 1.75e-3);
    EXPECT_LT(toff, 1.76e-3);
    EXPECT_NEAR(von, 1000.0 / 1001, 1e-6);
    const BadLine bad[] = {
        {".model SX SW(RON=0)", "c.cir:4: .model SX: RON must be above 0\n"},
        {"S1 a b a 0 NOMODEL", "c.cir:4: S1: no .model nomodel SW(...) line\n"},
        {"S1 a b a 0", "c.cir:4: S1: expected 'S1 node+ node- control+ control- MODEL [ON|OFF]'\n"},
    };
    for (const BadLine& b : bad) {
        const ParseResult e = parse_netlist(std::string("t\nV1 a 0 1\nR1 a b 1k\n") + b.line + "\nR2 b 0 1k\n.op\n");
        EXPECT_EQ(errors_text(e), b.says) << b.line;
    }
}

// B: k V(a)^2, a current V(a)/1k + 1 mA into 1 kohm, 2 kohm times I(Vs); in .ac the slope at
// the operating point, d(k V^2)/dV = 2 k V = 4 at 1 V.
TEST(Sources, BehaviouralSources) {
    // The body covers the ways a B line can read the circuit: a node voltage with a parameter, in
    // braces, a current output and a branch current. B2 pushes its current from ground into ci, so
    // V(ci) is positive for a positive current, and Vs with 0 V serves only to measure the current
    // through Rss.
    const std::string body =
        ".param k=2\nR1 a 0 1k\nB1 sq 0 V={k*V(a)*V(a)}\nRs sq 0 1k\nB2 0 ci I=V(a)/1k + 1m\nRc ci 0 1k\nVs a s 0\nRss s 0 1k\n"
        "B3 cur 0 V=I(Vs)*2k\nRcur cur 0 1k\n";
    auto sim = testkit::plain("V1 a 0 DC 1 AC 1\n" + body + ".op\n");
    ASSERT_TRUE(sim);
    // The circuit is built again for each input. At -1 V the square gives +2 V, the offset of 1 mA
    // just cancels to 0 V at ci, and the current reading gives -2 V, so a lost sign or offset
    // would show.
    for (double v : {-1.0, 0.5, 1.0}) {
        sim = testkit::plain("V1 a 0 " + std::to_string(v) + "\n" + body + ".op\n");
        ASSERT_TRUE(sim);
        const OperatingPoint op = operating_point(*sim);
        auto at = [&](const char* n) { return op.x[static_cast<size_t>(sim->node(n))]; };
        EXPECT_NEAR(at("sq"), 2 * v * v, 1e-6) << v;
        EXPECT_NEAR(at("ci"), v + 1, 1e-6) << v;
        EXPECT_NEAR(at("cur"), 2 * v, 1e-6) << v;
    }
    sim = testkit::plain("V1 a 0 DC 1 AC 1\n" + body + ".ac lin 1 1k 1k\n");
    ASSERT_TRUE(sim);
    std::complex<double> sq, cur;
    // The small-signal run uses the slopes at the 1 V operating point, not the values: sq would be
    // 2 V in .op but has a slope of 4, while cur is linear and has 2 in both.
    ac_sweep(*sim, {1e3}, [&](double, const std::vector<std::complex<double>>& x) {
        sq = x[static_cast<size_t>(sim->node("sq"))];
        cur = x[static_cast<size_t>(sim->node("cur"))];
    });
    EXPECT_NEAR(std::abs(sq - std::complex<double>(4, 0)), 0, 1e-5);
    EXPECT_NEAR(std::abs(cur - std::complex<double>(2, 0)), 0, 1e-5);
    const BadLine bad[] = {
        {"B9 b 0 V={q*V(a)}", "c.cir:4: B9: unknown parameter 'q' (the expression reads time, top-level parameters, V(...) and I(...))\n"},
        {"B9 b 0 V=", "c.cir:4: B9: the expression is missing\n"},
        {"B9 b 0 X=V(a)", "c.cir:4: B9: expected 'B9 node+ node- V=expression|I=expression'\n"},
        {"B9 b 0 V=I(R1)", "c.cir:4: I(r1): a resistor has no branch current (V sources, inductors and voltage-output controlled sources have)\n"},
        {"B9 b 0 V=V(nowhere)", "c.cir:4: probed node 'nowhere' is not in the circuit\n"},
    };
    for (const BadLine& b : bad) {
        const ParseResult e = parse_netlist(std::string("t\nV1 a 0 1\nR1 a 0 1k\n") + b.line + "\nR2 b 0 1k\n.op\n");
        EXPECT_EQ(errors_text(e), b.says) << b.line;
    }
}

// ---------------------------------------------------------------------------------------------
// The diode's temperature

// 1 mA forward: at TNOM IS is the model's own, V = n Vt ln(1 + I/IS); away from it IS follows
// EG and XTI and the forward voltage falls by about 2 mV per kelvin.
TEST(DiodeTemperature, ForwardVoltageFallsAsItWarms) {
    // Builds and solves one diode circuit for each call and returns its forward voltage. ASSERT
    // macros cannot be used in a function that returns a value, so a failed build is recorded by
    // EXPECT_TRUE and 0 is returned in its place.
    auto forward = [](double celsius, const std::string& params) {
        auto sim = testkit::plain("I1 0 a 1m\nD1 a 0 dx\n.model dx D(" + params + ")\n.temp " + std::to_string(celsius) + "\n.op\n");
        EXPECT_TRUE(sim);
        if (!sim) return 0.0;
        return operating_point(*sim).x[static_cast<size_t>(sim->node("a"))];
    };
    const double vt27 = 8.617333262e-5 * 300.15;
    // With Vt = 25.86 mV and ln(1e11) = 25.33 the forward voltage is about 0.655 V.
    EXPECT_NEAR(forward(27, "IS=1e-14"), vt27 * std::log(1 + 1e-3 / 1e-14), 1e-6);
    // With TNOM equal to the circuit's temperature IS is not scaled, so only Vt changes and the
    // voltage is higher than at 27 C, about 0.705 V. This separates the effect of Vt from that of
    // IS.
    EXPECT_NEAR(forward(50, "IS=1e-14 TNOM=50"), 8.617333262e-5 * 323.15 * std::log(1 + 1e-3 / 1e-14), 1e-6);
    const double slope = (forward(75, "IS=1e-14") - forward(25, "IS=1e-14")) / 50;
    EXPECT_LT(slope, -1.5e-3);
    EXPECT_GT(slope, -2.5e-3);
    // Without the energy gap's term IS still rises as T^XTI, but far less: the slope turns positive.
    EXPECT_GT((forward(75, "IS=1e-14 EG=0.01 XTI=0") - forward(25, "IS=1e-14 EG=0.01 XTI=0")) / 50, 0);
}

// ---------------------------------------------------------------------------------------------
// Fourier analysis

// Over its last period: a sine's amplitude, phase and offset; a square wave's odd harmonics
// 4/(pi n), THD sqrt(1/9 + 1/25 + 1/49 + 1/81) = 42.87 % over the harmonics to the 9th.
TEST(Fourier, ComponentsAndDistortion) {
    // Three periods of 1 kHz with 10000 samples in each. The offset of 0.5, the amplitude of 2 and
    // the phase of 0.5 rad all differ, so one cannot pass for another.
    std::vector<double> t, sine, square;
    for (int k = 0; k <= 30000; ++k) {
        const double x = k * 1e-7;  // 3 ms at 0.1 us
        t.push_back(x);
        sine.push_back(0.5 + 2 * std::sin(2 * 3.14159265358979 * 1e3 * x + 0.5));
        // The position within the period, from 0 up to but not including 1; the square wave is +1
        // in the first half and -1 in the second.
        const double phase = std::fmod(x * 1e3, 1.0);
        square.push_back(phase < 0.5 ? 1 : -1);
    }
    const FourierResult s = fourier(t, sine, 1e3);
    ASSERT_EQ(s.error, "");
    EXPECT_NEAR(s.dc, 0.5, 1e-6);
    // harmonics[0] is the fundamental, so the nth harmonic is found at n - 1 in the checks below.
    // Phases are in degrees relative to a sine: 0.5 rad is 28.65 degrees.
    EXPECT_NEAR(s.harmonics[0].magnitude, 2, 1e-6);
    EXPECT_NEAR(s.harmonics[0].phase, 0.5 * 180 / 3.14159265358979, 1e-3);
    EXPECT_LT(s.thd, 1e-4);
    const FourierResult q = fourier(t, square, 1e3);
    for (int n : {1, 3, 5, 7, 9}) EXPECT_NEAR(q.harmonics[n - 1].magnitude, 4 / (3.14159265358979 * n), 0.01) << n;
    for (int n : {2, 4, 6, 8}) EXPECT_LT(q.harmonics[n - 1].magnitude, 0.01) << n;
    // The distortion is given in percent, and the sum stops at the 9th harmonic; with all odd
    // harmonics counted it would be higher, about 48 %.
    EXPECT_NEAR(q.thd, 42.87, 0.3);
    // One period of 100 Hz is 10 ms but the series covers only 3 ms, so an error is returned
    // instead of components.
    EXPECT_NE(fourier(t, sine, 100).error.find("shorter than one period"), std::string::npos);

    const ParseResult r = parse_netlist("t\nV1 a 0 SIN(0 1 1k)\nR1 a 0 1k\n.four 1k v(a) a I(V1)\n.tran 1u 2m\n");
    ASSERT_EQ(errors_text(r), "");
    ASSERT_EQ(r.netlist.fouriers.size(), 1u);
    // v(a) and a name the same node and still count as two signals: unlike the list of probes, a
    // .four line keeps its repeats.
    EXPECT_EQ(r.netlist.fouriers[0].signals.size(), 3u);
    const BadLine bad[] = {
        {".four 0 v(a)", "c.cir:4: .four needs a frequency above 0\n"},
        {".four 1k", "c.cir:4: expected '.four frequency signal ...'\n"},
        {".four 1k vdb(a)", "c.cir:4: .four: 'vdb(a)' is a small-signal quantity; a transient's signal is V(...) or I(...)\n"},
        {".four 1k v(nowhere)", "c.cir:4: probed node 'nowhere' is not in the circuit\n"},
    };
    for (const BadLine& b : bad) {
        const ParseResult e = parse_netlist(std::string("t\nV1 a 0 1\nR1 a 0 1k\n") + b.line + "\n.tran 1u 2m\n");
        EXPECT_EQ(errors_text(e), b.says) << b.line;
    }
}

// ---------------------------------------------------------------------------------------------
// Small-signal transfer function

std::map<std::string, double> quantities(const std::string& csv) {
    std::map<std::string, double> out;
    // Starts behind the header row and reads one name and one value from each row. Names contain
    // blanks, as in "input resistance", so only the comma separates the two.
    for (size_t at = csv.find('\n') + 1; at < csv.size();) {
        const size_t end = csv.find('\n', at), comma = csv.find(',', at);
        out[csv.substr(at, comma - at)] = std::stod(csv.substr(comma + 1, end - comma - 1));
        at = end + 1;
    }
    return out;
}

// A divider of 1k and 3k from Vin with a 1 mA source into its middle, and an E stage of gain -2
// into 1k and 1k: gain, input and output resistances against their values on paper.
TEST(TransferFunction, GainAndResistancesOfADivider) {
    const std::string folder = utf8(temp_folder()) + "ryxhost-tf";
    const std::string file = folder + ".cir";
    // Four .tf lines in one netlist give four result files: the first has no number and the others
    // are numbered from 2 in the order of the lines.
    ASSERT_TRUE(write_file(file,
                           "tf\nVin in 0 1\nR1 in x 1k\nR2 x 0 3k\nIin 0 x 1m\nE1 e 0 x 0 -2\nRo e out 1k\nRl out 0 1k\n"
                           ".tf V(x) Vin\n.tf V(x) Iin\n.tf V(out,x) Vin\n.tf I(Vin) Vin\n"));
    const testkit::ProgramRun run = testkit::run_ryxhost(L"sim \"" + widen(file) + L"\" --out \"" + widen(folder) + L"\"");
    ASSERT_EQ(run.exit_code, 0u) << run.out;
    // For Vin the gain is 3k / 4k = 0.75 and the input resistance 4k; E1 only senses x and does
    // not load it. For Iin, gain, input and output are all 1k parallel to 3k = 750 ohm, since Vin
    // at rest is a short circuit.
    struct Want {
        const char* csv;
        double gain, input, output;  // output < 0: none
    } want[] = {
        // Vin sees R1 + R2 (the current source is open); x sees R1 || R2.
        {"ryxhost-tf.tf.csv", 0.75, 4e3, 750},
        {"ryxhost-tf.tf2.csv", 750, 750, 750},
        // v(out) = -2 v(x) / 2, so v(out) - v(x) = -2 v(x) = -1.5 Vin. A unit current into out
        // and out of x: v(x) = -750, e = 1500, v(out) = (1500 + 1000) / 2 = 1250, difference 2000.
        {"ryxhost-tf.tf3.csv", -1.5, 4e3, 2000},
        {"ryxhost-tf.tf4.csv", -1 / 4e3, 4e3, -1},
    };
    for (const Want& w : want) {
        const auto text = read_file(folder + "/" + w.csv);
        ASSERT_TRUE(text) << w.csv;
        const std::map<std::string, double> q = quantities(*text);
        // at() throws if a quantity is not in the file, so a row left out fails the test instead
        // of being compared as 0.
        EXPECT_NEAR(q.at("transfer function"), w.gain, 1e-6 * std::fabs(w.gain)) << w.csv;
        EXPECT_NEAR(q.at("input resistance"), w.input, 1e-6 * w.input) << w.csv;
        // An output that is a current has no output resistance. The row must then be absent, not
        // zero or empty.
        if (w.output >= 0) EXPECT_NEAR(q.at("output resistance"), w.output, 1e-6 * w.output) << w.csv;
        else EXPECT_EQ(q.count("output resistance"), 0u) << w.csv;
    }
    const BadLine bad[] = {
        {".tf V(x) R1", "c.cir:5: .tf: 'r1' is not a V or I source of the circuit\n"},
        {".tf V(x)", "c.cir:5: expected '.tf V(node)|V(a,b)|I(Vname) SOURCE'\n"},
        {".tf vdb(x) Vin", "c.cir:5: .tf: 'vdb(x)' is no output\n"},
        {".tf V(nowhere) Vin", "c.cir:5: probed node 'nowhere' is not in the circuit\n"},
    };
    for (const BadLine& b : bad) {
        const ParseResult e = parse_netlist(std::string("t\nVin in 0 1\nR1 in x 1k\nR2 x 0 3k\n") + b.line + "\n");
        EXPECT_EQ(errors_text(e), b.says) << b.line;
    }
}

}  // namespace
