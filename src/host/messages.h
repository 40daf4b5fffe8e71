// The table of localised messages: string-table identifier = language x 1000 + message number.
#pragma once
#include <cstdint>
#include <string_view>

namespace ryx {

// Message numbers of the table.
enum Message : uint16_t {
    MsgFamily = 0,          // "P" + family name + ";"
    MsgSupplyFaulty = 20,   // tail of the supply test
    MsgOffsetFaulty = 21,   // tail of the offset test
    MsgDestroyedV = 113,    // tail of the three input-voltage tests
    MsgDestroyedP = 130,    // tail of the power test
    MsgDestroyedI = 131,    // tail of the output-current test
    MsgDestroyedTp = 132,   // tail of the temperature test
    MsgHeadAop = 136,       // head of the power, temperature, current, supply and offset tests
    MsgHeadDiff = 137,      // head of the differential-input test
    MsgHeadPlus = 138,      // head of the + input test
    MsgHeadMinus = 139,     // head of the - input test
};

bool is_supported_language(uint16_t lang);

// The text of message n in the current language. An unsupported current language becomes English
// (and stays so); a message without a text gives an empty text. The text is the library's own
// read-only resource, valid while the library is loaded; each is looked up once and kept, so the
// caller must hold LibLock.
std::wstring_view MesLangID(uint16_t n);

}  // namespace ryx
