// The rating texts' number text: the scaling by one exact power of ten against the decimal
// expansion of the exact value, on a few million seeded values: every binary exponent around the
// range where the scaling decides the digits, a sample of all others, values whose digits lie
// exactly halfway or as near to halfway as an extended value gets, and their neighbours a few
// units in the last place away, subnormal, unnormal
// and special values, the largest and smallest extended values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "sim/number_format.h"

namespace {

long double extended(uint64_t significand, uint16_t sign_exponent) {
    long double v = 0;
    std::memcpy(&v, &significand, 8);
    std::memcpy(reinterpret_cast<uint8_t*>(&v) + 8, &sign_exponent, 2);
    return v;
}

// The value `steps` units in the last place away (within its binade).
long double ulps_away(long double v, int steps) {
    uint64_t significand;
    std::memcpy(&significand, &v, 8);
    uint16_t se;
    std::memcpy(&se, reinterpret_cast<uint8_t*>(&v) + 8, 2);
    return extended(significand + static_cast<uint64_t>(static_cast<int64_t>(steps)), se);
}

class NumberTextComparison {
public:
    void check(long double v) {
        const std::wstring_view fast = sample_fast(v);
        const ryx::NumberText exact = ryx::NumberText::exact(v, L'.');
        ++count_;
        if (fast != exact.view() && failures_.size() < 10) {
            char hex[64];
            uint64_t significand;
            uint16_t se;
            std::memcpy(&significand, &v, 8);
            std::memcpy(&se, reinterpret_cast<uint8_t*>(&v) + 8, 2);
            std::snprintf(hex, sizeof hex, "%04x:%016llx", se, static_cast<unsigned long long>(significand));
            failures_.push_back(std::string(hex) + " gives " + narrow(fast) + ", exactly " + narrow(exact.view()));
        }
    }
    long count() const { return count_; }
    const std::vector<std::string>& failures() const { return failures_; }

private:
    std::wstring_view sample_fast(long double v) {
        fast_ = ryx::NumberText(v, L'.');
        return fast_.view();
    }
    static std::string narrow(std::wstring_view w) { return std::string(w.begin(), w.end()); }
    ryx::NumberText fast_ = ryx::NumberText(0, L'.');
    long count_ = 0;
    std::vector<std::string> failures_;
};

TEST(NumberText, ScalingGivesTheDigitsOfTheExactValue) {
    constexpr uint32_t kSeed = 4951;
    std::mt19937_64 rng(kSeed);
    NumberTextComparison c;
    const auto random_normal = [&](int binary_exponent) {
        const uint16_t sign = (rng() & 1) ? 0x8000 : 0;
        return extended(rng() | uint64_t{1} << 63, static_cast<uint16_t>(sign | (16383 + binary_exponent)));
    };
    // Every binary exponent from below to above the range where one exact power of ten scales
    // the value to three digits (about 1e-25 to 1e30).
    for (int b = -140; b <= 140; ++b)
        for (int k = 0; k < 7000; ++k) c.check(random_normal(b));
    // A sample of the others, the exact routine being slow far out.
    for (int k = 0; k < 400; ++k) c.check(random_normal(static_cast<int>(rng() % 32765) - 16382));
    // Binary fractions with few significant bits: many have three or four significant decimal
    // digits, some lie exactly halfway between two three-digit values (1.125, 999.5, 0.0625);
    // with their neighbours a few units in the last place away.
    for (int k = 0; k < 120000; ++k) {
        const long double v = std::ldexp(static_cast<long double>(rng() % 4096 | 1), static_cast<int>(rng() % 80) - 50);
        for (int steps = -3; steps <= 3; ++steps) c.check(ulps_away(v, steps));
    }
    // Halfway values with large exponents: (2n + 1) / 2 x 10^e = (2n + 1) x 5^e x 2^(e - 1).
    for (int n = 100; n < 1000; ++n)
        for (int e = 0; e <= 22; ++e) {
            const long double v = std::ldexp(static_cast<long double>(2 * n + 1) * std::pow(5.0L, e), e - 1);
            for (int steps = -2; steps <= 2; ++steps) c.check(ulps_away(v, steps));
        }
    // The extended values nearest to halfway values that have no exact form, (2n + 1) / 2 x 10^e
    // for e from -27 to 27: the scaled value lands within a unit in the last place of the
    // halfway point, on either side.
    long double power = 1;
    for (int e = 1; e <= 27; ++e) {
        power *= 10;
        for (int k = 0; k < 2000; ++k) {
            const long double odd = static_cast<long double>(2 * (100 + rng() % 900) + 1);
            for (long double v : {odd / (2 * power), odd * power / 2})
                for (int steps = -3; steps <= 3; ++steps) c.check(ulps_away(v, steps));
        }
    }
    // Subnormal, pseudo-denormal, unnormal and special values, and the ends of the range.
    for (int k = 0; k < 100; ++k) {
        c.check(extended(rng() >> 1, 0));
        c.check(extended(rng() | uint64_t{1} << 63, 0));
        c.check(extended(rng() >> 1, static_cast<uint16_t>(1 + rng() % 0x7FFE)));
    }
    for (long double v : {0.0L, -0.0L, std::numeric_limits<long double>::max(), -std::numeric_limits<long double>::max(),
                          std::numeric_limits<long double>::min(), std::numeric_limits<long double>::denorm_min(),
                          std::numeric_limits<long double>::infinity(), -std::numeric_limits<long double>::infinity(),
                          std::numeric_limits<long double>::quiet_NaN(), 1e-25L, 1e30L, 999.5L, 99.95L, 0.001L})
        c.check(v);
    std::printf("%ld values compared (seed %u)\n", c.count(), kSeed);
    EXPECT_TRUE(c.failures().empty()) << ::testing::PrintToString(c.failures());
}

}  // namespace
