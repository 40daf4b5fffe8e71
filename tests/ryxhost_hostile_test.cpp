// The demo host under hostile input: numbers at the ends of the double range, netlists with odd
// bytes, line ends and names, values that would break the solver, output that cannot be
// written, and runs that would never end. Each must end in a result or in a clear error at its
// line, never in a crash, a hang, memory in the output or a silently wrong answer.
#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "analyses/simulation.h"
#include "library/session.h"
#include "netlist/netlist.h"
#include "util/files.h"
#include "util/numbers.h"
#include "util/text_codec.h"

using namespace ryxhost;

namespace {

// ---------------------------------------------------------------------------------------------
// Number text over the whole double range

// A value back from "<mantissa> <prefix><unit>".
double read_si(const std::string& text, const std::string& unit) {
    const size_t blank = text.find(' ');
    EXPECT_NE(blank, std::string::npos) << text;
    const double mantissa = std::strtod(text.substr(0, blank).c_str(), nullptr);
    std::string rest = text.substr(blank + 1);
    EXPECT_GE(rest.size(), unit.size()) << text;
    EXPECT_EQ(rest.substr(rest.size() - unit.size()), unit) << text;
    rest.resize(rest.size() - unit.size());
    static const struct {
        const char* name;
        double factor;
    } kPrefixes[] = {{"", 1}, {"G", 1e9}, {"M", 1e6}, {"k", 1e3}, {"m", 1e-3}, {"u", 1e-6}, {"n", 1e-9}, {"p", 1e-12}, {"f", 1e-15}};
    for (const auto& p : kPrefixes)
        if (rest == p.name) return mantissa * p.factor;
    ADD_FAILURE() << "no prefix in '" << text << "'";
    return NAN;
}

// Short, printable, and the value it stands for.
void expect_sound_text(const std::string& text, double v, double rel, const std::string& unit, const char* form) {
    ASSERT_LT(text.size(), 40u) << form << " of " << v;
    for (char c : text) ASSERT_TRUE(c >= 0x20 && c < 0x7F) << form << " of " << v << " holds byte " << int(c);
    const double back = unit.empty() && std::string(form) == "number" ? std::strtod(text.c_str(), nullptr) : read_si(text, unit);
    if (std::isnan(v)) {
        EXPECT_TRUE(std::isnan(back)) << form << ": " << text;
    } else if (std::isinf(v)) {
        EXPECT_EQ(back, v) << form << ": " << text;
    } else if (std::isinf(back)) {
        // Rounded to the digits asked for, the largest values may read as infinity.
        EXPECT_GT(std::fabs(v) * (1 + rel), std::numeric_limits<double>::max()) << form << ": " << text;
    } else if (std::fabs(v) >= 1e-15) {
        EXPECT_LE(std::fabs(back - v), rel * std::fabs(v)) << form << " of " << v << ": " << text;
    }
}

TEST(NumberText, EveryDoubleIsWrittenInFewPrintableCharacters) {
    std::vector<double> values = {0.0, -0.0, std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                                  std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::max(),
                                  std::numeric_limits<double>::lowest(), std::numeric_limits<double>::min(),
                                  std::numeric_limits<double>::denorm_min(), 1e80, -1e80, 999.96e9, 999.96, 1e12, 1e-15, 1e-16};
    // Every binary exponent, with seeded significands and both signs.
    std::mt19937_64 rng(80);
    for (uint64_t exponent = 0; exponent < 2047; ++exponent)
        for (int k = 0; k < 4; ++k) {
            const uint64_t bits = (exponent << 52) | (rng() & ((uint64_t{1} << 52) - 1)) | (k % 2 ? uint64_t{1} << 63 : 0);
            double v;
            std::memcpy(&v, &bits, sizeof v);
            values.push_back(v);
        }
    for (double v : values) {
        expect_sound_text(format_number(v), v, 0, "", "number");
        for (int digits : {3, 9, 17, 40}) expect_sound_text(format_number(v, digits), v, 0.51 * std::pow(10.0, 1 - std::min(digits, 17)),
                                                              "", "number");
        for (int digits : {1, 3, 4, 17}) {
            // Scaled by a prefix, a value gains a rounding of its own.
            const double rel = 0.51 * std::pow(10.0, 1 - digits) + 1e-15;
            expect_sound_text(format_si(v, "V", digits), v, rel, "V", "format_si");
            expect_sound_text(format_si_exact(v, "Hz", digits), v, rel, "Hz", "format_si_exact");
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Netlist lines

Session& session() {
    static Session s(Session::Options{});
    return s;
}

std::string temp_folder() {
    wchar_t tmp[MAX_PATH];
    GetTempPathW(MAX_PATH, tmp);
    const std::string folder = utf8(tmp) + "ryxhost-hostile";
    make_folders(folder);
    return folder;
}

// Every error of `text` (from the file c.cir in the temporary folder) as the terminal shows it.
std::string errors_of(const std::string& text) {
    const std::string path = temp_folder() + "/c.cir";
    std::vector<ParseError> errors;
    const auto sim = Simulation::from_text(session(), text, path, errors);
    std::string out;
    for (const ParseError& e : errors) {
        std::string line = error_text(path, e);
        // The folder's name is left out, so that the cases read as written.
        for (size_t at; (at = line.find(temp_folder() + "/")) != std::string::npos;) line.erase(at, temp_folder().size() + 1);
        out += line + "\n";
    }
    EXPECT_EQ(sim == nullptr, !errors.empty()) << out;
    return out;
}

struct LineCase {
    const char* netlist;
    const char* errors;  // every one, in the order of reading
};

TEST(HostileLines, EachIsAnErrorAtItsLineOrReadAsMeant) {
    ASSERT_TRUE(write_file(temp_folder() + "/ended.inc", "R2 a 0 1k\n.end\nR3 zz 0 1k\n"));
    ASSERT_TRUE(write_file(temp_folder() + "/binary.inc", std::string("R2 a 0 1k\0\1\n", 12)));
    ASSERT_TRUE(write_file(temp_folder() + "/bad.inc", "R2 a 0 1q\n"));
    const LineCase cases[] = {
        // An empty quoted name is no node, whatever the element.
        {"* t\nV1 a 0 1\nR1 a \"\" 1k\n.op\n", "c.cir:3: R1: word 3 is empty (\"\"); nodes, elements and models need a name\n"},
        {"* t\nR1 a 0 1k\nV1 \"\" a 1\n.op\n", "c.cir:3: V1: word 2 is empty (\"\"); nodes, elements and models need a name\n"},
        {"* t\nV1 a 0 1\nR1 a 0 1k\nC1 a \"\" 1u\n.op\n", "c.cir:4: C1: word 3 is empty (\"\"); nodes, elements and models need a name\n"},
        {"* t\nV1 a 0 1\nR1 a 0 1k\nE1 b \"\" a 0 2\nR2 b 0 1k\n.op\n",
         "c.cir:4: E1: word 3 is empty (\"\"); nodes, elements and models need a name\n"},
        // A value whose scale takes it beyond the doubles is refused as 1e400 is.
        {"* t\nV1 a 0 1e300t\nR1 a 0 1k\n.op\n",
         "c.cir:2: source parameter '1e300t' lies beyond the range of numbers (magnitudes up to 1.8e308)\n"},
        {"* t\nV1 a 0 1e400\nR1 a 0 1k\n.op\n", "c.cir:2: source parameter '1e400' lies beyond the range of numbers (magnitudes up to 1.8e308)\n"},
        {"* t\nV1 a 0 AC 1e300t\nR1 a 0 1k\n.op\n", "c.cir:2: AC magnitude '1e300t' lies beyond the range of numbers (magnitudes up to 1.8e308)\n"},
        {"* t\nV1 a 0 1\nR1 a 0 1k\n.temp 1e300t\n.op\n", "c.cir:4: temperature '1e300t' lies beyond the range of numbers (magnitudes up to 1.8e308)\n"},
        {"* t\nV1 a 0 1\nR1 a 0 infk\n.op\n", "c.cir:3: resistance 'infk' is not a number\n"},
        // Values whose conductance is not finite, and diode parameters outside their physical range.
        {"* t\nV1 a 0 1\nR1 a 0 1e-315\n.op\n", "c.cir:3: R1: resistance 1e-315 is below 1e-300, whose conductance is not finite\n"},
        {"* t\nV1 a 0 1\nR1 a b 1k\nD1 b 0 dx\n.model dx D(N=1e-300)\n.op\n", "c.cir:5: .model dx: N = 1e-300 lies outside 0.1 to 100\n"},
        {"* t\nV1 a 0 1\nR1 a b 1k\nD1 b 0 dx\n.model dx D(RS=1e-315)\n.op\n",
         "c.cir:5: .model dx: RS = 1e-315 lies outside 1e-300 to 1e+12 ohm\n"},
        {"* t\nV1 a 0 1\nR1 a b 1k\nD1 b 0 dx\n.model dx D(RS=0 IS=1e-20 BV=1e13)\n.op\n",
         "c.cir:5: .model dx: BV = 1e13 lies outside 0.001 to 1e+12 V\n"},
        // Source levels beyond what double precision holds beside a circuit's volts.
        {"* t\nV1 a 0 SIN(0 1e19 50)\nR1 a 0 1k\n.op\n",
         "c.cir:2: V1: SIN offset + amplitude lies beyond 1e+12 (V or A), where double precision loses the circuit's own values\n"},
        {"* t\nV1 a 0 1e13\nR1 a 0 1k\n.op\n",
         "c.cir:2: V1: the DC value lies beyond 1e+12 (V or A), where double precision loses the circuit's own values\n"},
        {"* t\nV1 a 0 PWL(-1e300 0 1 1)\nR1 a 0 1k\n.op\n", "c.cir:2: V1: PWL times must not be negative\n"},
        // A period shorter than the edges as they are used (a rise or fall of 0 lasts 1 ps).
        {"* t\nV1 a 0 PULSE(0 1 0 0 0 0 1e-15)\nR1 a 0 1k\n.op\n",
         "c.cir:2: V1: PULSE period 1e-15 s is shorter than rise + width + fall = 2e-12 s (a rise or fall given as 0 lasts 1e-12 s)\n"},
        // Byte-order mark, line ends of every system, a '+' line with nothing to continue.
        {"\xEF\xBB\xBF* title\nV1 a 0 1\nR1 a 0 1k\n.op\n", ""},
        {"* cr only\rV1 a 0 1\rR1 a 0 1k\r.op\r", ""},
        {"* mixed\r\nV1 a 0 1\rR1 a 0\n+ 1k\r\n.op", ""},
        {"* t\n+ R1 a 0 1k\nV1 a 0 1\n.op\n",
         "c.cir:2: a '+' line continues the statement before it, and there is none; read as a statement of its own\n"},
        {"* t\nV1 a 0 1\rR1 a 0 1x\r.op\r", "c.cir:3: resistance '1x' is not a number\n"},
        // An .end in an included file ends that file only; its binary bytes are refused as the netlist's are.
        {"* t\nV1 a 0 1\n.include ended.inc\n.op\n", ""},
        {"* t\nV1 a 0 1\nR1 a 0 1k\n.include binary.inc\n.op\n", "c.cir:4: .include: binary.inc is not a text file (byte 0x00 at offset 9)\n"},
        // Errors in the order of reading: an included file's at its .include line.
        {"* t\nV1 a 0 1\n.include bad.inc\nR1 a 0 1z\n.op\n", "bad.inc:1: resistance '1q' is not a number\nc.cir:4: resistance '1z' is not a number\n"},
    };
    for (const LineCase& c : cases) EXPECT_EQ(errors_of(c.netlist), c.errors) << c.netlist;
}

}  // namespace
