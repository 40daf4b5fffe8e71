// PrintCompo: the printable listing, one line per call, rebuilt from the catalogue text at every
// call: the heading with the family name, one line per model, and the library's identity line.
#include <cstdint>
#include <string>
#include <vector>

#include "host/export_guard.h"
#include "host/library.h"
#include "model/host_array.h"
#include "model/range_error.h"
#include "model/text_buffer.h"

// The catalogue text of this library, written by its catalogue export.
extern "C" void __stdcall GetCompo(wchar_t* ListText, int32_t ListLen, uint16_t LangID, uint16_t);

using namespace ryx;

namespace {

constexpr int32_t kCatalogueChars = 300000;
constexpr wchar_t kHeading[] = L"Components RyxAop: ";

std::wstring catalogue_text() {
    std::vector<wchar_t> scratch(kCatalogueChars, L'\0');
    GetCompo(scratch.data(), kCatalogueChars, lib().CurLangID, 0);
    size_t n = 0;
    while (n < scratch.size() && scratch[n] != 0) ++n;
    return std::wstring(scratch.data(), n);
}

// One line per entry closed by ";", its kind letter dropped; the first entry is the heading.
// Text after the last ";" is no entry.
std::vector<std::wstring> listing_lines(const std::wstring& catalogue) {
    std::vector<std::wstring> lines;
    for (size_t start = 0, end; (end = catalogue.find(L';', start)) != std::wstring::npos; start = end + 1) {
        const std::wstring entry = end > start ? catalogue.substr(start + 1, end - start - 1) : std::wstring();
        lines.push_back(lines.empty() ? kHeading + entry + L":" : entry);
    }
    return lines;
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
        lib().CurLangID = LangID;
        const std::vector<std::wstring> lines = listing_lines(catalogue_text());
        const int32_t N = static_cast<int32_t>(lines.size());
        if (LineNum > N) {
            *EndList = 1;
            return 0;
        }
        if (LineNum < 0) index_error();
        const bool model_or_heading = LineNum < N;
        TextBuffer::with_capacity(LineText, LineLen).assign(model_or_heading ? lines[LineNum] : identity_line());
        store_extended(LineCode1, model_or_heading && LineNum == 0 ? kLineCodeHeading : kLineCodeOther);
        store_extended(LineCode2, kLineCode2);
        *EndList = 0;
        return 0;
    });
}
