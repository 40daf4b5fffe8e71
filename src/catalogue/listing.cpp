// PrintCompo: the printable listing, one line per call, rebuilt from the catalogue text at every
// call: the heading with the family name, one line per model, and the library's identity line.
#include <cstdint>
#include <string>
#include <string_view>

#include "catalogue/catalogue_text.h"
#include "host/export_guard.h"
#include "host/library.h"
#include "model/host_array.h"
#include "model/range_error.h"
#include "model/text_buffer.h"

using namespace ryx;

namespace {

constexpr int32_t kCatalogueChars = 300000;
constexpr wchar_t kHeading[] = L"Components RyxAop: ";

// The catalogue text as the catalogue export writes it into a buffer of kCatalogueChars
// characters: at most kCatalogueChars - 1 of them. It is collected in a text that grows with it
// rather than in a buffer of that size, which would cost the allocation of 600,000 bytes per line.
std::wstring catalogue_text(uint16_t LangID) {
    TextString text(kCatalogueChars - 1);
    write_catalogue(LangID, [&]() -> TextString& { return text; });
    return text.text();
}

// The catalogue's entries, each closed by ";" and opened by its kind letter: how many there are,
// and entry `wanted` without its kind letter. Text after the last ";" is no entry.
struct Entries {
    int32_t count = 0;
    std::wstring_view wanted;
};

Entries find_entry(std::wstring_view catalogue, int32_t wanted) {
    Entries entries;
    for (size_t start = 0, end; (end = catalogue.find(L';', start)) != std::wstring_view::npos; start = end + 1) {
        if (entries.count == wanted && end > start) entries.wanted = catalogue.substr(start + 1, end - start - 1);
        ++entries.count;
    }
    return entries;
}

// The library name, the author's initials, the version, the web address and the description.
std::wstring identity_line() {
    constexpr int kOrder[] = {4, 1, 2, 3, 0};
    std::wstring line;
    for (int k : kOrder) {
        if (!line.empty()) line += L' ';
        for (const char* c = kIdentityTexts[k]; *c; ++c) line += static_cast<wchar_t>(static_cast<unsigned char>(*c));
    }
    return line;
}

constexpr long double kLineCodeHeading = -1;
constexpr long double kLineCodeOther = 0;
constexpr long double kLineCode2 = -1;

}  // namespace

// LineCode1 and LineCode2 are 80-bit variables of the host's (ten bytes written); EndList a
// Boolean byte.
extern "C" uint8_t __stdcall PrintCompo(HostVar* /*not read*/, wchar_t* LineText, int32_t LineLen, int32_t LineNum,
                                        uint16_t LangID, HostVar* /*TabLib*/, void* LineCode1, void* LineCode2,
                                        uint8_t* EndList, uint16_t /*not read*/) {
    return run_export<uint8_t>(0, [&]() -> uint8_t {
        const std::wstring catalogue = catalogue_text(LangID);
        const Entries entries = find_entry(catalogue, LineNum);
        const int32_t N = entries.count;  // the heading and one line per model
        if (LineNum > N) {
            *EndList = 1;
            return 0;
        }
        if (LineNum < 0) index_error();
        TextBuffer line = TextBuffer::with_capacity(LineText, LineLen);
        if (LineNum == 0 && N > 0) {
            line.assign(kHeading);
            line.append(entries.wanted);
            line.append(L":");
        } else {
            line.assign(LineNum < N ? std::wstring_view(entries.wanted) : std::wstring_view(identity_line()));
        }
        store_extended(LineCode1, LineNum == 0 && N > 0 ? kLineCodeHeading : kLineCodeOther);
        store_extended(LineCode2, kLineCode2);
        *EndList = 0;
        return 0;
    });
}
