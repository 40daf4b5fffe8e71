#include "host/messages.h"

#include <windows.h>

#include <array>
#include <cstddef>

#include "host/library.h"
#include "host/module.h"

namespace ryx {

namespace {

// The message numbers of every language, in the order of the cache's columns.
constexpr uint16_t kMessages[] = {MsgFamily,     MsgSupplyFaulty, MsgOffsetFaulty, MsgDestroyedV,
                                  MsgDestroyedP, MsgDestroyedI,   MsgDestroyedTp,  MsgHeadAop,
                                  MsgHeadDiff,   MsgHeadPlus,     MsgHeadMinus};
constexpr int kMessageCount = sizeof kMessages / sizeof kMessages[0];

// Where each language and each message number has its row and column: 1 + the index, 0 for none.
template <size_t N, size_t M>
constexpr std::array<uint8_t, N> slots_of(const uint16_t (&keys)[M]) {
    std::array<uint8_t, N> slots{};
    for (size_t k = 0; k < M; ++k) slots[keys[k]] = static_cast<uint8_t>(k + 1);
    return slots;
}
constexpr auto kLanguageSlots = slots_of<64>(kLanguages);
constexpr auto kMessageSlots = slots_of<256>(kMessages);

int language_index(uint16_t lang) { return lang < kLanguageSlots.size() ? kLanguageSlots[lang] - 1 : -1; }
int message_index(uint16_t n) { return n < kMessageSlots.size() ? kMessageSlots[n] - 1 : -1; }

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
        lib().CurLangID = kFallbackLanguage;
        lang = language_index(kFallbackLanguage);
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
