// The lines of a netlist's text as written on any system: a UTF-8 byte-order mark at its start
// skipped, and CR, LF and CRLF each ending a line.
#pragma once
#include <string_view>

namespace ryxhost {

class LineReader {
public:
    explicit LineReader(std::string_view text);
    // The next line, without its end; false after the last one.
    bool next(std::string_view& line);
    // The number of the line last given, from 1.
    int number() const { return number_; }

private:
    std::string_view text_;
    size_t at_ = 0;
    int number_ = 0;
};

}  // namespace ryxhost
