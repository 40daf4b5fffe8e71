#include <limits>

#include "decimal.h"
#include "engineering.h"
#include "prefixes.h"

namespace numtext {

long double parse_engineering(std::wstring_view text) {
    constexpr long double kNoNumber = std::numeric_limits<long double>::quiet_NaN();
    text = trim_blanks(text);
    long double plain;  // a number without prefix, NaN or Inf
    if (parse_real(text, plain)) return plain;

    Decimal number;
    size_t used = read_decimal(text, number);
    // Exactly one character may follow the number: its prefix.
    if (used == 0 || used + 1 != text.size()) return kNoNumber;
    const Prefix* prefix = prefix_by_symbol(text[used]);
    return prefix ? number.value(prefix->exponent) : kNoNumber;
}

}  // namespace numtext
