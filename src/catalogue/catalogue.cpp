// What the library offers as a whole: the catalogue text, the symbol, the family bitmap, the
// freeing of bitmaps, and the two fixed numbers the host asks for.
#include <cstdint>
#include <string>

#include "catalogue/catalogue_text.h"
#include "catalogue/model_record.h"
#include "catalogue/symbol.h"
#include "host/channel.h"
#include "host/companions.h"
#include "host/export_guard.h"
#include "host/library.h"
#include "host/messages.h"
#include "host/resources.h"
#include "model/host_array.h"
#include "model/records.h"
#include "model/text_buffer.h"

using namespace ryx;

namespace {
constexpr const wchar_t* kFamilyBitmap = L"LAOP";
constexpr int32_t kValueSlots = kValueTexts;  // the count of ADonne and ADonDll slots
}  // namespace

// The family entry, then "I" + name + ";" for every database record, cut at ListLen - 1 characters.
extern "C" void __stdcall GetCompo(wchar_t* ListText, int32_t ListLen, uint16_t LangID, uint16_t /*not read*/) {
    run_export([&] { write_catalogue(LangID, [&] { return TextBuffer::with_capacity(ListText, ListLen); }); });
}

// Without run_export: it stores fixed numbers into the host's record, computes nothing, needs no
// lock and raises nothing of its own.
extern "C" void __stdcall PointCompo(AComposant* Compo) { write_symbol(*Compo); }

// A new family bitmap for the host, which frees it through SupImage. It needs no lock, but runs
// under the export guard all the same: the system's bitmap loading does x87 arithmetic, which
// would trap under a host word that unmasks the precision exception.
extern "C" void __stdcall ImagCompo(int32_t /*not read*/, uint32_t* HImage, uint16_t /*not read*/) {
    run_export([&] { *HImage = load_own_bitmap(kFamilyBitmap); });
}

extern "C" void __stdcall SupImage(uint32_t* HImage) {
    run_export([&] {
        LibLockGuard lock;
        delete_graphics_object(*HImage);
        *HImage = 0;
    });
}

// The size of the parameter zone that the host allocates for each component. Without run_export:
// a constant.
extern "C" int32_t __stdcall AreaCompo(uint32_t, AComposant*, HostVar*, HostVar*) {
    return static_cast<int32_t>(sizeof(TZonePar));
}

// The count of value texts of a component. Without run_export: a constant.
extern "C" int32_t __stdcall RInCompo(uint32_t, AComposant*, HostVar*, HostVar*) { return kValueSlots; }
