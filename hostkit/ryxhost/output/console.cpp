/*
 * Writes bytes to the process's standard handles and draws a progress line on standard error that
 * a carriage return lets the next one overwrite. update() counts each call but draws only now and
 * then, and clear() blanks the line. Both rely on width_, the widest line drawn since the last
 * clear, to cover old characters.
 */
#include "output/console.h"

#include <windows.h>

#include <algorithm>
#include <cmath>

#include "util/numbers.h"

namespace ryxhost {

namespace {

void write_all(DWORD which, const std::string& text) {
    // A static's initialiser runs once, so the code page is set at the first write only.
    static const bool utf8_console = SetConsoleOutputCP(CP_UTF8) != 0;
    (void)utf8_console;
    HANDLE h = GetStdHandle(which);
    if (h == nullptr || h == INVALID_HANDLE_VALUE) return;
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0) {
        DWORD done = 0;
        // WriteFile may take only part of the text, so the loop goes on from there; a failure or a
        // write of nothing drops the rest instead of looping forever.
        if (!WriteFile(h, p, static_cast<DWORD>(left), &done, nullptr) || done == 0) return;
        p += done;
        left -= done;
    }
}

}  // namespace

namespace {

bool error_is_terminal() {
    HANDLE h = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    // The NUL device is a character device too, so the file type alone does not prove a console;
    // GetConsoleMode fails on it.
    return h != nullptr && h != INVALID_HANDLE_VALUE && GetFileType(h) == FILE_TYPE_CHAR && GetConsoleMode(h, &mode);
}

}  // namespace

ProgressLine::ProgressLine(double stop, const char* unit)
    : shown_(error_is_terminal()), stop_(stop), unit_(unit), started_ms_(GetTickCount64()) {}

ProgressLine::~ProgressLine() { clear(); }

void ProgressLine::clear() {
    if (shown_ && width_) print_err("\r" + std::string(width_, ' ') + "\r");
    width_ = 0;
}

void ProgressLine::update(double reached) {
    ++points_;
    // The clock is read only at every 256th point, to keep the cost per point small.
    if (!shown_ || (points_ & 255) != 0) return;
    const unsigned long long now = GetTickCount64();
    // The half second's wait also keeps `seconds` at 0.5 or more for the division below.
    if (now - last_ms_ < 250 || now - started_ms_ < 500) return;
    last_ms_ = now;
    const double seconds = static_cast<double>(now - started_ms_) / 1000;
    const double percent = stop_ > 0 ? 100 * reached / stop_ : 0;
    std::string line = "t = " + format_si(reached, unit_) + " of " + format_si(stop_, unit_) + " (" +
                       format_number(percent, 3) + "%), " + std::to_string(std::llround(static_cast<double>(points_) / seconds)) + " points/s";
    // Measured before padding: after a line of 45 characters, one of 40 gets 5 blanks.
    const size_t shown = line.size();
    if (line.size() < width_) line += std::string(width_ - line.size(), ' ');
    width_ = std::max(width_, shown);
    print_err("\r" + line);
}

void print_out(const std::string& utf8_text) { write_all(STD_OUTPUT_HANDLE, utf8_text); }
void print_err(const std::string& utf8_text) { write_all(STD_ERROR_HANDLE, utf8_text); }

}  // namespace ryxhost
