// Writes UTF-8 text to standard output or standard error as raw bytes, so that texts in any of
// the library's languages reach a pipe or a terminal under Wine unchanged.
#pragma once
#include <cstddef>
#include <string>

namespace ryxhost {

void print_out(const std::string& utf8_text);
void print_err(const std::string& utf8_text);

// A line on standard error that follows a long run, "t = 1.2 ms of 10 ms (12%), 3400 points/s",
// rewritten in place at most a few times a second; nothing at all when standard error is not a
// terminal (a pipe or a file). The line is cleared when the run ends.
class ProgressLine {
public:
    ProgressLine(double stop, const char* unit);
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;
    void update(double reached);
    // Takes the line off the terminal, before other text is written there; the next update
    // draws it again.
    void clear();

private:
    bool shown_;
    double stop_;
    const char* unit_;
    unsigned long long started_ms_, last_ms_ = 0;
    unsigned long long points_ = 0;
    size_t width_ = 0;
};

}  // namespace ryxhost
