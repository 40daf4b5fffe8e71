#include "support/catalogue_oracle.h"

#include <cstdint>

namespace testkit {

namespace {
constexpr size_t kNameMaxChars = 126;
constexpr size_t kListingCatalogueChars = 300000 - 1;
bool is_high_surrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }
}  // namespace

std::wstring served_name(const std::wstring& stored) {
    if (stored.size() <= kNameMaxChars) return stored;
    const bool splits_pair = is_high_surrogate(stored[kNameMaxChars - 1]);
    return stored.substr(0, splits_pair ? kNameMaxChars - 1 : kNameMaxChars);
}

std::wstring catalogue_text(const std::vector<std::wstring>& stored_names) {
    std::wstring text = L"PAmpli Op;";
    for (const std::wstring& name : stored_names) text += L"I" + served_name(name) + L";";
    return text;
}

std::vector<std::wstring> listing_lines(const std::wstring& catalogue) {
    std::wstring rest = catalogue.substr(0, kListingCatalogueChars);
    std::vector<std::wstring> lines;
    for (size_t semicolon; (semicolon = rest.find(L';')) != std::wstring::npos; rest.erase(0, semicolon + 1)) {
        std::wstring entry = rest.substr(0, semicolon);
        if (!entry.empty()) entry.erase(0, 1);
        lines.push_back(lines.empty() ? L"Components RyxAop: " + entry + L":" : entry);
    }
    return lines;
}

std::wstring identity_line(hostkit::RyxAop& ryx) {
    uint8_t texts[5][256] = {};
    ryx.Identity(texts[0], 255, texts[1], 255, texts[2], 255, texts[3], 255, texts[4], 255);
    std::wstring line;
    for (int k : {4, 1, 2, 3, 0}) {
        if (!line.empty()) line += L' ';
        line.append(texts[k] + 1, texts[k] + 1 + texts[k][0]);
    }
    return line;
}

std::wstring cut_to(const std::wstring& text, int capacity) {
    return text.substr(0, capacity < 1 ? 0 : static_cast<size_t>(capacity - 1));
}

}  // namespace testkit
