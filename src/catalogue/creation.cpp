// Creation of a component, model change and re-opening: the type name, the model's numbers read
// from the database under the lock, and the parameter zone filled once the lock is released.
#include <cstdint>

#include "catalogue/model_record.h"
#include "catalogue/symbol.h"
#include "catalogue/zone_fill.h"
#include "host/channel.h"
#include "host/export_guard.h"
#include "host/library.h"
#include "model/host_array.h"
#include "model/records.h"

using namespace ryx;

namespace {

constexpr wchar_t kTypeName[] = L"Aop";

constexpr DatabaseErrors kMakeCompoErrors{ErrMakeCompoLoadDB, 0, ErrMakeCompoReadNum, ErrMakeCompoCloseDB};
constexpr DatabaseErrors kChangeCompoErrors{ErrChangeCompoLoadDB, 0, ErrChangeCompoReadNum, ErrChangeCompoCloseDB};

// "Aop" and nulls in all ten characters of RTypCompo.
void write_type_name(AComposant& compo) {
    for (int k = 0; k < kTypeNameLen; ++k) compo.RTypCompo[k] = k < 3 ? kTypeName[k] : L'\0';
}

enum class Symbol : bool { Keep, Write };

// What creation and model change share. Under the lock: `LangID` becomes the current language,
// the component's symbol (for a new component) and type name are written and its model's numbers
// read, the database closed. Then, the lock released, the zone that zone_of(compo) names is
// filled. False when a database operation is missing: the zone is then left alone.
template <class ZoneOf>
bool fill_from_model(HostVar* TabCompo, uint16_t NumCompo, HostVar* TabSimul, uint16_t LangID, Symbol symbol,
                     const DatabaseErrors& errors, ZoneOf zone_of) {
    LibLockGuard lock;
    lib().CurLangID = LangID;
    AComposant& compo = HostArray<AComposant>(TabCompo)[NumCompo];
    if (symbol == Symbol::Write) write_symbol(compo);
    write_type_name(compo);
    const auto fields = read_model_numbers(model_record(compo), errors);
    if (!fields || !close_database(errors)) return false;
    lock.release();
    TZonePar& zone = zone_of(compo);
    fill_zone(zone, *fields, compo, HostArray<double>(TabSimul));
    return true;
}

}  // namespace

// True when the zone was filled.
extern "C" uint8_t __stdcall MakeCompo(uint32_t /*not read*/, uint16_t NumCompo, HostVar* TabCompo,
                                       HostVar* /*TabLib, not read*/, HostVar* TabSimul, TZonePar* ZonePar,
                                       uint16_t LangID) {
    return run_export<uint8_t>(false, [&]() -> uint8_t {
        return fill_from_model(TabCompo, NumCompo, TabSimul, LangID, Symbol::Write, kMakeCompoErrors,
                               [&](const AComposant&) -> TZonePar& {
                                   return zone_at<TZonePar>(reinterpret_cast<uintptr_t>(ZonePar));
                               });
    });
}

// False when the zone was refilled: the opposite sense from MakeCompo.
extern "C" uint8_t __stdcall ChangeCompo(uint32_t /*not read*/, uint16_t NumCompo, uint16_t /*not read*/,
                                         HostVar* TabCompo, HostVar* /*TabLib, not read*/, HostVar* TabSimul,
                                         uint16_t LangID) {
    return run_export<uint8_t>(true, [&]() -> uint8_t {
        return !fill_from_model(TabCompo, NumCompo, TabSimul, LangID, Symbol::Keep, kChangeCompoErrors,
                                [](const AComposant& compo) -> TZonePar& { return zone_at<TZonePar>(compo.RPtr); });
    });
}

// Re-opening: ChangeCompo with the component index as both its second and third parameter.
extern "C" uint8_t __stdcall OpenCompo(uint32_t First, uint16_t NumCompo, HostVar* TabCompo, HostVar* TabLib,
                                       HostVar* TabSimul, uint16_t LangID) {
    return ChangeCompo(First, NumCompo, NumCompo, TabCompo, TabLib, TabSimul, LangID);
}

// Model change that keeps the current language: ChangeCompo with CurLangID as its language.
extern "C" uint8_t __stdcall NumChgCompo(uint32_t First, uint16_t NumCompo, uint16_t Third, HostVar* TabCompo,
                                         HostVar* TabLib, HostVar* TabSimul, uint8_t /*not read*/,
                                         int32_t /*not read*/, int32_t /*not read*/) {
    return ChangeCompo(First, NumCompo, Third, TabCompo, TabLib, TabSimul, lib().CurLangID);
}
