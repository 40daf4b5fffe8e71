// Numbers in rating texts, in the pattern "0.00e-0": one digit, the decimal separator, two digits,
// the letter e and the exponent without leading zeros, with a minus sign only where negative.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace ryx {

struct ExtendedParts;

// The value rounded to three significant digits from its exact extended value, halves away from
// zero: 123.45 gives 1.23e2, -0.0004567 gives -4.57e-4, 0 gives 0.00e0, 9.996 gives 1.00e1.
// Infinities and NaN, which have no digits, give INF, -INF and NAN. The text is built on the
// stack: the longest is "-1.23e-4951".
class NumberText {
public:
    // One scaling by an exact power of ten where that decides the digits, else the exact value's
    // decimal expansion.
    NumberText(long double value, wchar_t decimal_separator);
    // Always from the decimal expansion of the exact value.
    static NumberText exact(long double value, wchar_t decimal_separator);

    std::wstring_view view() const { return std::wstring_view(chars_, length_); }

private:
    NumberText() = default;
    void put(wchar_t c) { chars_[length_++] = c; }
    // The digits kept (100 to 999) and the power of ten of the first one.
    void put_scientific(bool negative, int kept, int exponent, wchar_t decimal_separator);
    // INF, -INF, NAN or 0.00e0 for the values without significant digits; false for the others.
    bool put_special(const ExtendedParts& parts, wchar_t decimal_separator);
    void put_exact(const ExtendedParts& parts, wchar_t decimal_separator);

    wchar_t chars_[16];
    uint8_t length_ = 0;
};

inline std::wstring scientific_text(long double value, wchar_t decimal_separator) {
    return std::wstring(NumberText(value, decimal_separator).view());
}

}  // namespace ryx
