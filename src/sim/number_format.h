// Numbers in rating texts, in the pattern "0.00e-0": one digit, the decimal separator, two digits,
// the letter e and the exponent without leading zeros, with a minus sign only where negative.
#pragma once
#include <string>

namespace ryx {

// The value rounded to three significant digits from its exact extended value, halves away from
// zero: 123.45 gives 1.23e2, -0.0004567 gives -4.57e-4, 0 gives 0.00e0, 9.996 gives 1.00e1.
// Infinities and NaN, which have no digits, give INF, -INF and NAN.
std::wstring scientific_text(long double value, wchar_t decimal_separator);

}  // namespace ryx
