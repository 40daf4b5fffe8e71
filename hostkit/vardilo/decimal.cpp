#include "decimal.h"

#include <array>
#include <cmath>
#include <cwctype>
#include <limits>

namespace numtext {

namespace {

// 10^0 to 10^27: 5^27 < 2^64, so each is exact in the 64-bit mantissa.
constexpr int kExactPowers = 27;

constexpr std::array<long double, kExactPowers + 1> exact_powers() {
    std::array<long double, kExactPowers + 1> p{};
    p[0] = 1.0L;
    for (int k = 1; k <= kExactPowers; ++k) p[k] = p[k - 1] * 10.0L;
    return p;
}
constexpr auto kPowers = exact_powers();

// Far beyond the range of long double (about 10^±4951 with subnormals): larger exponents only
// saturate to zero or infinity.
constexpr int kExponentLimit = 100000;

bool is_digit(wchar_t c) { return c >= L'0' && c <= L'9'; }

bool equals_ignoring_case(std::wstring_view text, std::wstring_view lower) {
    if (text.size() != lower.size()) return false;
    for (size_t i = 0; i < text.size(); ++i)
        if (std::towlower(text[i]) != lower[i]) return false;
    return true;
}

}  // namespace

long double scale10(long double x, int exponent) {
    if (x == 0 || !std::isfinite(x)) return x;
    while (exponent > kExactPowers && std::isfinite(x)) {
        x *= kPowers[kExactPowers];
        exponent -= kExactPowers;
    }
    while (exponent < -kExactPowers && x != 0) {
        x /= kPowers[kExactPowers];
        exponent += kExactPowers;
    }
    if (!std::isfinite(x) || x == 0) return x;
    return exponent >= 0 ? x * kPowers[exponent] : x / kPowers[-exponent];
}

long double Decimal::value(int extra_exponent) const {
    long double magnitude = scale10(static_cast<long double>(digits), exponent + extra_exponent);
    return negative ? -magnitude : magnitude;
}

size_t read_decimal(std::wstring_view text, Decimal& number) {
    constexpr int kMaxDigits = 19;  // below 2^64
    Decimal d;
    size_t i = 0;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) d.negative = text[i++] == L'-';

    int significant = 0;
    bool any_digit = false;
    auto take_digits = [&](bool fraction) {
        for (; i < text.size() && is_digit(text[i]); ++i) {
            any_digit = true;
            if (significant < kMaxDigits) {
                d.digits = d.digits * 10 + static_cast<uint64_t>(text[i] - L'0');
                if (d.digits != 0) ++significant;
                if (fraction) --d.exponent;
            } else if (!fraction) {
                ++d.exponent;  // a dropped integer digit still counts for the magnitude
            }
        }
    };
    take_digits(false);
    if (i < text.size() && text[i] == L'.') {
        ++i;
        take_digits(true);
    }
    if (!any_digit) return 0;

    // An exponent counts only when digits follow the 'e' (and its sign).
    if (i < text.size() && (text[i] == L'e' || text[i] == L'E')) {
        size_t j = i + 1;
        bool negative_exponent = false;
        if (j < text.size() && (text[j] == L'+' || text[j] == L'-')) negative_exponent = text[j++] == L'-';
        if (j < text.size() && is_digit(text[j])) {
            int e = 0;
            for (; j < text.size() && is_digit(text[j]); ++j)
                if (e < kExponentLimit) e = e * 10 + (text[j] - L'0');
            d.exponent += negative_exponent ? -e : e;
            i = j;
        }
    }
    number = d;
    return i;
}

std::wstring_view trim_blanks(std::wstring_view text) {
    constexpr std::wstring_view kBlanks = L" \t\r\n";
    size_t first = text.find_first_not_of(kBlanks);
    if (first == std::wstring_view::npos) return std::wstring_view();
    size_t last = text.find_last_not_of(kBlanks);
    return text.substr(first, last - first + 1);
}

bool parse_real(std::wstring_view text, long double& value) {
    text = trim_blanks(text);
    std::wstring_view unsigned_text = text;
    bool negative = false;
    if (!text.empty() && (text[0] == L'+' || text[0] == L'-')) {
        negative = text[0] == L'-';
        unsigned_text = text.substr(1);
    }
    if (equals_ignoring_case(unsigned_text, L"nan")) {
        value = std::numeric_limits<long double>::quiet_NaN();
        return true;
    }
    if (equals_ignoring_case(unsigned_text, L"inf") || equals_ignoring_case(unsigned_text, L"infinity")) {
        value = negative ? -std::numeric_limits<long double>::infinity() : std::numeric_limits<long double>::infinity();
        return true;
    }
    Decimal d;
    size_t used = read_decimal(text, d);
    if (used == 0 || used != text.size()) return false;
    value = d.value();
    return true;
}

}  // namespace numtext
