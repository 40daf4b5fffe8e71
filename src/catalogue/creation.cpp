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

// "Aop" and nulls in all ten characters of RTypCompo.
void write_type_name(AComposant& compo) {
    for (int k = 0; k < kTypeNameLen; ++k) compo.RTypCompo[k] = k < 3 ? kTypeName[k] : L'\0';
}

// The model's numbers, the database read and closed; nothing when one operation is missing.
std::optional<std::vector<double>> read_and_close(const AComposant& compo, int load_error, int read_error,
                                                  int close_error) {
    auto fields = read_model_numbers(model_record(compo), load_error, read_error);
    if (!fields || !close_database(close_error)) return std::nullopt;
    return fields;
}

}  // namespace

// True when the zone was filled.
extern "C" uint8_t __stdcall MakeCompo(uint32_t /*not read*/, uint16_t NumCompo, HostVar* TabCompo,
                                       HostVar* /*TabLib, not read*/, HostVar* TabSimul, TZonePar* ZonePar,
                                       uint16_t LangID) {
    return run_export<uint8_t>(false, [&]() -> uint8_t {
        LibLockGuard lock;
        lib().CurLangID = LangID;
        AComposant& compo = HostArray<AComposant>(TabCompo)[NumCompo];
        write_symbol(compo);
        write_type_name(compo);
        const auto fields = read_and_close(compo, ErrMakeCompoLoadDB, ErrMakeCompoReadNum, ErrMakeCompoCloseDB);
        if (!fields) return false;
        lock.release();
        TZonePar& zone = zone_at<TZonePar>(reinterpret_cast<uintptr_t>(ZonePar));
        fill_zone(zone, *fields, compo, HostArray<double>(TabSimul));
        return true;
    });
}

// False when the zone was refilled: the opposite sense from MakeCompo.
extern "C" uint8_t __stdcall ChangeCompo(uint32_t /*not read*/, uint16_t NumCompo, uint16_t /*not read*/,
                                         HostVar* TabCompo, HostVar* /*TabLib, not read*/, HostVar* TabSimul,
                                         uint16_t LangID) {
    return run_export<uint8_t>(true, [&]() -> uint8_t {
        LibLockGuard lock;
        lib().CurLangID = LangID;
        AComposant& compo = HostArray<AComposant>(TabCompo)[NumCompo];
        write_type_name(compo);
        const auto fields =
            read_and_close(compo, ErrChangeCompoLoadDB, ErrChangeCompoReadNum, ErrChangeCompoCloseDB);
        if (!fields) return true;
        lock.release();
        fill_zone(zone_at<TZonePar>(compo.RPtr), *fields, compo, HostArray<double>(TabSimul));
        return false;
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
