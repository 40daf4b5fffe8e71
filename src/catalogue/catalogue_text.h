// The catalogue text: the family entry of the current language, then "I" + name + ";" for every
// database record, into a caller's buffer (GetCompo) or a text of the library's own (the listing).
#pragma once
#include <cstdint>
#include <string_view>

#include "catalogue/model_record.h"
#include "host/channel.h"
#include "host/companions.h"
#include "host/library.h"
#include "host/messages.h"

namespace ryx {

// The catalogue's error numbers, for GetCompo and the listing alike.
constexpr DatabaseErrors kCatalogueErrors{ErrGetCompoLoadDB, ErrGetCompoReadText, 0, ErrGetCompoCloseDB};

// Under LibLock: `LangID` becomes the current language, then make_text() gives the text to fill
// (a TextBuffer, whose capacity is tested as it is made, once the family entry has been looked
// up; or a reference to a TextString) and the catalogue is written into it, cut at its limit.
template <class MakeText>
void write_catalogue(uint16_t LangID, MakeText make_text) {
    LibLockGuard lock;
    lib().CurLangID = LangID;
    const std::wstring_view family = MesLangID(MsgFamily);
    auto&& list = make_text();
    list.assign(family);
    LoadDBFn load = find_LoadDB(kCatalogueErrors.load);
    if (!load) return;
    const int32_t records = load_database(load).records;
    ReadPCharDBFn read = find_ReadPCharDB(kCatalogueErrors.read_text);
    if (!read) return;
    for (int32_t n = 1; n <= records; ++n) {
        list.append(L"I");
        list.append(read_text_field(read, n, kModelNameField).view());
        list.append(L";");
    }
    close_database(kCatalogueErrors);
}

}  // namespace ryx
