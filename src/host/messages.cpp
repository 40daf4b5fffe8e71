#include "host/messages.h"

#include <windows.h>

#include "host/library.h"
#include "host/module.h"

namespace ryx {

namespace {
constexpr uint16_t kLanguages[] = {1, 4, 7, 9, 10, 12, 13, 16, 17, 22, 25, 33, 57};
constexpr uint16_t kEnglish = 9;
}  // namespace

bool is_supported_language(uint16_t lang) {
    for (uint16_t l : kLanguages)
        if (l == lang) return true;
    return false;
}

std::wstring_view MesLangID(uint16_t n) {
    if (!is_supported_language(lib().CurLangID)) lib().CurLangID = kEnglish;
    const UINT id = static_cast<UINT>(lib().CurLangID) * 1000u + n;
    const wchar_t* text = nullptr;
    // With a length of 0, LoadStringW hands out the resource's own read-only text, blanks included.
    int len = LoadStringW(static_cast<HINSTANCE>(own_module()), id, reinterpret_cast<LPWSTR>(&text), 0);
    if (len <= 0 || !text) return std::wstring_view();
    return std::wstring_view(text, static_cast<size_t>(len));
}

}  // namespace ryx
