#include <cmath>

#include "decimal.h"
#include "engineering.h"
#include "prefixes.h"

namespace numtext {

namespace {

constexpr int kSignificantDigits = 4;
constexpr long double kLowestMantissa = 1000.0L;   // 10^(digits - 1)
constexpr long double kMantissaLimit = 10000.0L;   // 10^digits

// A positive finite value rounded to 4 significant digits: mantissa in [1000, 9999] and the
// power of ten of its first digit.
struct Rounded {
    long double mantissa;
    int exponent;
};

Rounded round_significant(long double magnitude) {
    int exponent = static_cast<int>(std::floor(std::log10(magnitude)));
    long double mantissa = std::round(scale10(magnitude, kSignificantDigits - 1 - exponent));
    // log10 may miss by one next to a power of ten.
    if (mantissa < kLowestMantissa) {
        --exponent;
        mantissa = std::round(scale10(magnitude, kSignificantDigits - 1 - exponent));
    }
    if (mantissa >= kMantissaLimit) {
        ++exponent;
        mantissa = std::round(scale10(magnitude, kSignificantDigits - 1 - exponent));
    }
    return {mantissa, exponent};
}

int floor_div(int a, int b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Decimal digits of an integer, written here rather than through the C runtime's printf family.
std::wstring integer_text(long long n) {
    if (n < 0) return L"-" + integer_text(-n);
    std::wstring text;
    do {
        text.insert(text.begin(), static_cast<wchar_t>(L'0' + n % 10));
        n /= 10;
    } while (n != 0);
    return text;
}

// The mantissa's digits with `integer_digits` of them before the point, trailing zeros dropped.
std::wstring digits_text(long double mantissa, int integer_digits) {
    std::wstring digits = integer_text(static_cast<long long>(mantissa));
    std::wstring text = digits.substr(0, static_cast<size_t>(integer_digits));
    std::wstring fraction = digits.substr(static_cast<size_t>(integer_digits));
    fraction.erase(fraction.find_last_not_of(L'0') + 1);
    if (!fraction.empty()) text += L"." + fraction;
    return text;
}

}  // namespace

std::wstring format_engineering(long double value) {
    if (std::isnan(value)) return L"NaN";
    if (std::isinf(value)) return value < 0 ? L"-Inf" : L"Inf";
    if (value == 0) return L"0";

    std::wstring sign = value < 0 ? L"-" : L"";
    Rounded r = round_significant(std::fabs(value));
    int group = floor_div(r.exponent, 3) * 3;
    if (group == 0) return sign + digits_text(r.mantissa, r.exponent + 1);
    if (const Prefix* p = prefix_by_exponent(group))
        return sign + digits_text(r.mantissa, r.exponent - group + 1) + p->symbol;
    return sign + digits_text(r.mantissa, 1) + L"e" + integer_text(r.exponent);
}

}  // namespace numtext
