// The number-text stand-in's exports: value <-> text in engineering notation, in x87 extended
// precision whatever control word the caller runs with.
#include <cstdint>
#include <cwchar>
#include <limits>
#include <string>

#include "engineering.h"
#include "host/fpu_guard.h"

namespace {

// The host passes one value field of a component: 16 characters, null-terminated only when
// shorter, so a full field is read no further than its end.
constexpr size_t kValueTextChars = 16;

}  // namespace

extern "C" {

// Writes `value` and a null into `buffer`: at most `length` characters before the null.
int32_t __stdcall FloatToStrRyx(long double value, wchar_t* buffer, int32_t length) {
    if (!buffer || length < 0) return 0;
    try {
        ryx::FpuGuard fpu;
        std::wstring text = numtext::format_engineering(value);
        if (text.size() > static_cast<size_t>(length)) text.resize(static_cast<size_t>(length));
        std::wmemcpy(buffer, text.c_str(), text.size() + 1);
        return static_cast<int32_t>(text.size());
    } catch (...) {
        return 0;
    }
}

// The number that `text` stands for, NaN when it is no number; returned in ST(0).
long double __stdcall StrRyxToFloat(const wchar_t* text) {
    long double value = std::numeric_limits<long double>::quiet_NaN();
    if (!text) return value;
    ryx::FpuGuard fpu;
    size_t chars = 0;
    while (chars < kValueTextChars && text[chars] != 0) ++chars;
    value = numtext::parse_engineering(std::wstring_view(text, chars));
    return value;
}

}  // extern "C"
