// Value checking: an operational amplifier has no value to check, so the values text is only
// reduced to its complete fields, each closed by ";".
#include <cstdint>
#include <string>
#include <vector>

#include "host/export_guard.h"
#include "host/library.h"
#include "model/host_array.h"
#include "model/text_buffer.h"

using namespace ryx;

namespace {

// The first ValLen characters of the text, or the text up to its null when shorter.
std::wstring leading_text(const wchar_t* text, int32_t ValLen) {
    std::wstring s;
    for (int32_t k = 0; k < ValLen && text[k] != 0; ++k) s += text[k];
    return s;
}

// The fields closed by ";", in order; what follows the last ";" is no field.
std::vector<std::wstring> closed_fields(const std::wstring& s) {
    std::vector<std::wstring> fields;
    size_t start = 0;
    for (size_t end = s.find(L';'); end != std::wstring::npos; end = s.find(L';', start)) {
        fields.push_back(s.substr(start, end - start));
        start = end + 1;
    }
    return fields;
}

}  // namespace

// The first field is cut at ValLen - 1 characters; later fields keep the whole text within ValLen
// characters. A text without a closed field is left exactly as it was.
extern "C" void __stdcall CtlValCompo(wchar_t* ValText, int32_t ValLen, int32_t /*not read*/, uint16_t LangID,
                                      HostVar* /*TabCompo, not read*/, uint16_t /*not read*/,
                                      uint16_t /*not read*/) {
    run_export([&] {
        LibLockGuard lock;
        lib().CurLangID = LangID;
        const std::vector<std::wstring> fields = closed_fields(leading_text(ValText, ValLen));
        if (fields.empty()) return;
        TextBuffer::with_capacity(ValText, ValLen).assign(fields[0] + L";");
        TextBuffer rest = TextBuffer::appending(ValText, ValLen);
        for (size_t k = 1; k < fields.size(); ++k) rest.append(fields[k] + L";");
    });
}
