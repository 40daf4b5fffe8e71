// The package bitmap of one model: numeric field 0 of its record, the bitmap number, names the
// resource "AOP" + that number, so that the models share the package drawings.
#include <charconv>
#include <cstdint>
#include <string>

#include "catalogue/model_record.h"
#include "catalogue/symbol.h"
#include "host/channel.h"
#include "host/export_guard.h"
#include "host/library.h"
#include "host/locale.h"
#include "host/resources.h"
#include "model/records.h"
#include "model/zone_slots.h"

using namespace ryx;

namespace {

constexpr DatabaseErrors kErrors{ErrDonneCompoLoadDB, 0, ErrDonneCompoReadNum, ErrDonneCompoCloseDB};

// "AOP" + the bitmap number in its shortest decimal form (1 -> AOP1, 14 -> AOP14). A number with
// a fraction is written with the user's decimal separator and names no resource.
std::wstring bitmap_name(double bitmap_number) {
    char digits[32];
    const auto end = std::to_chars(digits, digits + sizeof digits, bitmap_number).ptr;
    std::wstring name = L"AOP";
    for (const char* c = digits; c != end; ++c) name += *c == '.' ? decimal_separator() : static_cast<wchar_t>(*c);
    return name;
}

}  // namespace

extern "C" void __stdcall DonneCompo(uint32_t* HImage, AComposant* Compo, uint8_t WithSymbol) {
    run_export([&] {
        LibLockGuard lock;
        const auto fields = read_model_numbers(model_record(*Compo), kErrors);
        if (!fields) return;
        *HImage = load_own_bitmap(bitmap_name(field(*fields, kBitmapNumber)).c_str());
        if (WithSymbol != 0) write_symbol(*Compo);
        close_database(kErrors);
    });
}
