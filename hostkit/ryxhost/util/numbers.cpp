#include "util/numbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "util/text_codec.h"

namespace ryxhost {

namespace {

struct Scale {
    const char* suffix;
    double factor;
};
// Longest first, so that "meg" wins over "m" and "mil" is not read as milli.
constexpr Scale kScales[] = {{"meg", 1e6}, {"t", 1e12}, {"g", 1e9}, {"k", 1e3}, {"m", 1e-3},
                             {"u", 1e-6},  {"n", 1e-9}, {"p", 1e-12}, {"f", 1e-15}};
constexpr const char* kUnits[] = {"", "v", "a", "f", "h", "hz", "ohm", "s"};

bool is_unit(const std::string& rest) {
    return std::find_if(std::begin(kUnits), std::end(kUnits), [&](const char* u) { return rest == u; }) !=
           std::end(kUnits);
}

}  // namespace

namespace {

// The value that `lower_text` writes, infinite where its digits or scale take it beyond the
// range; nothing when it is written wrong. "inf" and "nan" are no numbers of a netlist.
std::optional<double> written_value(const std::string& s) {
    if (s.empty()) return std::nullopt;
    const char* begin = s.c_str();
    char* end = nullptr;
    const double mantissa = std::strtod(begin, &end);
    if (end == begin || std::isnan(mantissa)) return std::nullopt;
    if (std::find_if(begin, static_cast<const char*>(end), [](char c) { return std::isalpha(static_cast<unsigned char>(c)) && c != 'e'; }) != end)
        return std::nullopt;
    const std::string rest(end);
    // A scale letter comes before a unit, as in SPICE: "1f" is a femto-something, "1uf" a microfarad.
    for (const Scale& sc : kScales) {
        const std::string suf = sc.suffix;
        if (rest.compare(0, suf.size(), suf) == 0 && is_unit(rest.substr(suf.size()))) return mantissa * sc.factor;
    }
    if (is_unit(rest)) return mantissa;
    return std::nullopt;
}

}  // namespace

std::optional<double> parse_number(const std::string& text) {
    const std::optional<double> v = written_value(lower(text));
    return v && std::isfinite(*v) ? v : std::nullopt;
}

bool written_as_number(const std::string& text) { return written_value(lower(text)).has_value(); }

std::string number_fault(const std::string& text) {
    return written_value(lower(text)) ? "lies beyond the range of numbers (magnitudes up to 1.8e308)" : "is not a number";
}

namespace {

// Most significant digits a double carries; more would only print its binary expansion.
constexpr int kMostDigits = 17;

// The text to_chars wrote, or nothing when it did not fit.
std::optional<std::string> written(const char* buf, std::to_chars_result res) {
    if (res.ec != std::errc{}) return std::nullopt;
    return std::string(buf, static_cast<size_t>(res.ptr - buf));
}

}  // namespace

std::string format_number(double v, int digits) {
    // The general form of at most 17 digits is at most 24 characters long for every double.
    char buf[64];
    const int d = std::min(digits, kMostDigits);
    const auto res = d > 0 ? std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, d)
                           : std::to_chars(buf, buf + sizeof buf, v);
    return written(buf, res).value_or("?");
}

namespace {

struct Prefix {
    double factor;
    const char* name;
};
constexpr Prefix kPrefixes[] = {{1e9, "G"}, {1e6, "M"}, {1e3, "k"}, {1, ""},     {1e-3, "m"},
                                {1e-6, "u"}, {1e-9, "n"}, {1e-12, "p"}, {1e-15, "f"}};

// The prefix that brings a value to 1 ... 999; none for 0 and values that are not finite.
const Prefix& prefix_of(double v) {
    const double mag = std::fabs(v);
    if (!(mag > 0) || !std::isfinite(mag)) return kPrefixes[3];
    for (const Prefix& p : kPrefixes)
        if (mag >= p.factor * (1 - 1e-12)) return p;
    return kPrefixes[std::size(kPrefixes) - 1];
}

}  // namespace

std::string format_si_exact(double v, const char* unit, int digits) {
    if (std::fabs(v) < 1e-15) v = 0;
    const Prefix* p = &prefix_of(v);
    // Digits before the point of the value as it reads after rounding (999.96 at three digits
    // reads 1000, which the next prefix writes 1.00).
    auto whole_digits = [&](double x) {
        if (x == 0 || !std::isfinite(x)) return 1;
        // Rounded, the largest doubles read as infinity: they have 309 digits.
        const double rounded = std::fabs(std::strtod(format_number(x, digits).c_str(), nullptr));
        return std::isfinite(rounded) ? static_cast<int>(std::floor(std::log10(rounded))) + 1 : 309;
    };
    double scaled = v / p->factor;
    if (whole_digits(scaled) > 3 && p != &kPrefixes[0]) scaled = v / (--p)->factor;
    // Beyond the largest prefix the fixed form grows with the value: the general form instead.
    if (whole_digits(scaled) > 3) return format_number(v, digits) + " " + unit;
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, scaled, std::chars_format::fixed,
                                   std::clamp(digits - whole_digits(scaled), 0, kMostDigits));
    return written(buf, res).value_or(format_number(v, digits)) + " " + p->name + unit;
}

std::string format_si(double v, const char* unit, int digits) {
    // Below a femto-unit a value is rounding noise around 0.
    if (std::fabs(v) < 1e-15) v = 0;
    const Prefix& chosen = prefix_of(v);
    // Beyond the largest prefix, the value as it stands: "1e+80 V", not "1e+71 GV".
    if (std::fabs(v) >= 1e12) return format_number(v, digits) + " " + unit;
    return format_number(v / chosen.factor, digits) + " " + chosen.name + unit;
}

}  // namespace ryxhost
