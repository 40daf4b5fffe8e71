// Decimal numbers read and scaled in x87 extended precision, independent of the user's regional
// settings: '.' is always the decimal point. Shared by the number-text and the database stand-ins.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace numtext {

// A decimal number as written: ±digits × 10^exponent, with at most 19 significant digits kept.
struct Decimal {
    bool negative = false;
    uint64_t digits = 0;
    int exponent = 0;

    // The number times 10^extra_exponent, rounded once where the scaling allows it.
    long double value(int extra_exponent = 0) const;
};

// x × 10^exponent, in steps of powers of ten that long double holds exactly.
long double scale10(long double x, int exponent);

// Reads [sign] digits [. digits] [e|E [sign] digits] from the start of `text`, at least one digit
// before the exponent. Returns the count of characters read, 0 when no number starts there.
size_t read_decimal(std::wstring_view text, Decimal& number);

// `text` without the blanks (space, tab, CR, LF) around it.
std::wstring_view trim_blanks(std::wstring_view text);

// The whole of `text`, blanks around it allowed: a decimal number, or NaN, Inf, Infinity with an
// optional sign, in any letter case. False for anything else.
bool parse_real(std::wstring_view text, long double& value);

}  // namespace numtext
