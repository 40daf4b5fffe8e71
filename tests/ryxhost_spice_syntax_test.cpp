// The demo host's netlists as SPICE users write them: the title line, inline comments, the
// makers' op-amp pin order, parameters and expressions, subcircuits, and the directives that
// name what is printed and measured.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "netlist/netlist.h"

using namespace ryxhost;

namespace {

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

}  // namespace
