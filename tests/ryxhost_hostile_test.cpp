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

#include "util/numbers.h"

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

}  // namespace
