#include "host/messages.h"

#include <windows.h>

#include "host/library.h"
#include "host/module.h"

namespace ryx {

namespace {
constexpr uint16_t kLanguages[] = {1, 4, 7, 9, 10, 12, 13, 16, 17, 22, 25, 33, 57};
constexpr uint16_t kEnglish = 9;
constexpr int kLanguageCount = sizeof kLanguages / sizeof kLanguages[0];

// The message numbers of every language, in the order of the cache's columns.
constexpr uint16_t kMessages[] = {MsgFamily,     MsgSupplyFaulty, MsgOffsetFaulty, MsgDestroyedV,
                                  MsgDestroyedP, MsgDestroyedI,   MsgDestroyedTp,  MsgHeadAop,
                                  MsgHeadDiff,   MsgHeadPlus,     MsgHeadMinus};
constexpr int kMessageCount = sizeof kMessages / sizeof kMessages[0];

int language_index(uint16_t lang) {
    for (int k = 0; k < kLanguageCount; ++k)
        if (kLanguages[k] == lang) return k;
    return -1;
}

int message_index(uint16_t n) {
    for (int k = 0; k < kMessageCount; ++k)
        if (kMessages[k] == n) return k;
    return -1;
}

// With a length of 0, LoadStringW hands out the resource's own read-only text, blanks included.
std::wstring_view load_text(UINT id) {
    const wchar_t* text = nullptr;
    int len = LoadStringW(static_cast<HINSTANCE>(own_module()), id, reinterpret_cast<LPWSTR>(&text), 0);
    if (len <= 0 || !text) return std::wstring_view();
    return std::wstring_view(text, static_cast<size_t>(len));
}

// The texts of each language's messages, looked up on first use: the string resources do not
// change while the library is loaded. Read and filled under LibLock, which every caller holds.
struct CachedText {
    std::wstring_view text;
    bool looked_up = false;
};
CachedText g_texts[kLanguageCount][kMessageCount];

}  // namespace

bool is_supported_language(uint16_t lang) { return language_index(lang) >= 0; }

std::wstring_view MesLangID(uint16_t n) {
    int lang = language_index(lib().CurLangID);
    if (lang < 0) {
        lib().CurLangID = kEnglish;
        lang = language_index(kEnglish);
    }
    const UINT id = static_cast<UINT>(lib().CurLangID) * 1000u + n;
    const int message = message_index(n);
    if (message < 0) return load_text(id);
    CachedText& cached = g_texts[lang][message];
    if (!cached.looked_up) {
        cached.text = load_text(id);
        cached.looked_up = true;
    }
    return cached.text;
}

}  // namespace ryx
