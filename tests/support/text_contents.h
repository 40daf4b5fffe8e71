// Every character of a guarded host text buffer, the null and what lies behind it included, so
// that a test sees each character the library wrote; and the fill that marks the unwritten ones.
#pragma once
#include <cstring>
#include <string>
#include <vector>

#include "support/sweep.h"

namespace testkit {

constexpr wchar_t kTextFill = 0xA5A5;  // no text of the tests holds it

inline std::wstring contents(const GuardedText& buf) {
    const std::vector<uint8_t> bytes = buf.image();
    std::wstring chars(bytes.size() / sizeof(wchar_t), L'\0');
    if (!chars.empty()) std::memcpy(&chars[0], bytes.data(), chars.size() * sizeof(wchar_t));
    return chars;
}

}  // namespace testkit
