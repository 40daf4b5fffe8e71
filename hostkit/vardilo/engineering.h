// Numbers as an electronics user writes them: "4.7k", "100n", "-2.2m", "1.5".
#pragma once
#include <string>
#include <string_view>

namespace numtext {

// Up to 4 significant digits, trailing zeros dropped, an engineering prefix from p to T; values
// outside that range in exponent form ("1.5e-15", "2e18"); "NaN", "Inf", "-Inf".
std::wstring format_engineering(long double value);

// A number with an optional prefix right after it, blanks around it allowed; NaN when the text
// is no number.
long double parse_engineering(std::wstring_view text);

}  // namespace numtext
