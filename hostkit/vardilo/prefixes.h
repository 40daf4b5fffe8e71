// The engineering prefixes that the number-text stand-in writes and reads.
#pragma once

namespace numtext {

struct Prefix {
    wchar_t symbol;
    int exponent;  // power of ten
};

// Capital M is mega, small m milli. Where two symbols share an exponent, the first one is written.
constexpr Prefix kPrefixes[] = {
    {L'p', -12}, {L'n', -9}, {L'u', -6}, {L'\u00B5', -6}, {L'm', -3},
    {L'k', 3},   {L'M', 6},  {L'G', 9},  {L'T', 12},
};

inline const Prefix* prefix_by_symbol(wchar_t symbol) {
    for (const Prefix& p : kPrefixes)
        if (p.symbol == symbol) return &p;
    return nullptr;
}

inline const Prefix* prefix_by_exponent(int exponent) {
    for (const Prefix& p : kPrefixes)
        if (p.exponent == exponent) return &p;
    return nullptr;
}

}  // namespace numtext
