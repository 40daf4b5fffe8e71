// Value checking: an operational amplifier has no value to check, so the values text is only
// reduced to its complete fields, each closed by ";".
#include <cstdint>

#include "host/export_guard.h"
#include "host/library.h"
#include "model/host_array.h"

using namespace ryx;

namespace {

// Where the rewritten text ends: the complete fields of the first ValLen characters (up to the
// null when the text is shorter), each with its ";", are a prefix of the text itself; -1 when
// there is no field. A single field that reaches ValLen characters is cut to ValLen - 1.
int32_t rewritten_length(const wchar_t* text, int32_t ValLen) {
    int32_t end = -1, fields = 0;
    for (int32_t k = 0; k < ValLen && text[k] != 0; ++k) {
        if (text[k] == L';') {
            end = k + 1;
            ++fields;
        }
    }
    return fields == 1 && end == ValLen ? ValLen - 1 : end;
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
        const int32_t end = rewritten_length(ValText, ValLen);
        if (end >= 0) ValText[end] = 0;
    });
}
