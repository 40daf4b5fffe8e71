// The table of localised messages: string-table identifier = language x 1000 + message number.
#pragma once
#include <cstdint>
#include <string_view>

#include "ryxaop/message_table.h"

namespace ryx {

bool is_supported_language(uint16_t lang);

// The text of message n in the current language. An unsupported current language becomes English
// (and stays so); a message without a text gives an empty text. The text is the library's own
// read-only resource, valid while the library is loaded; each is looked up once and kept, so the
// caller must hold LibLock.
std::wstring_view MesLangID(uint16_t n);

}  // namespace ryx
