// Numbers as a netlist writes them (engineering suffixes, an optional unit) and as the host
// prints them (locale-free, shortest round-trip or a fixed number of significant digits).
#pragma once
#include <optional>
#include <string>

namespace ryxhost {

// "10k", "2.2uF", "1meg", "-5V", "1e-3", "100ms": the value, or nothing when the text is no number.
std::optional<double> parse_number(const std::string& text);
// Why parse_number gives no number for `text`: "is not a number", or, for a number written
// right whose value is not finite ("1e400", "1e300t"), that it lies beyond the range.
std::string number_fault(const std::string& text);
// True when `text` is written as a number, whether or not its value is finite.
bool written_as_number(const std::string& text);

// Locale-free text of a number with `digits` significant digits (0: shortest exact form).
std::string format_number(double v, int digits = 0);

// A value with an SI prefix and unit, e.g. "12.09 V", "2.25 mA", "91.1 kHz".
std::string format_si(double v, const char* unit, int digits = 4);
// As format_si, with exactly `digits` significant digits, trailing zeros kept: "25.0 mA".
std::string format_si_exact(double v, const char* unit, int digits = 3);

}  // namespace ryxhost
