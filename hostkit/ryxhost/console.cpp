#include "console.h"

#include <windows.h>

namespace ryxhost {

namespace {

void write_all(DWORD which, const std::string& text) {
    static const bool utf8_console = SetConsoleOutputCP(CP_UTF8) != 0;
    (void)utf8_console;
    HANDLE h = GetStdHandle(which);
    if (h == nullptr || h == INVALID_HANDLE_VALUE) return;
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0) {
        DWORD done = 0;
        if (!WriteFile(h, p, static_cast<DWORD>(left), &done, nullptr) || done == 0) return;
        p += done;
        left -= done;
    }
}

}  // namespace

void print_out(const std::string& utf8_text) { write_all(STD_OUTPUT_HANDLE, utf8_text); }
void print_err(const std::string& utf8_text) { write_all(STD_ERROR_HANDLE, utf8_text); }

}  // namespace ryxhost
