// The information text of one component: its model name and the corner frequency of its
// open-loop response, "Name; Fc=<f>Hz;". Runs without the lock, but for the moment it takes to
// set the current language.
#include <cstdint>
#include <string>
#include <vector>

#include "catalogue/model_record.h"
#include "host/channel.h"
#include "host/companions.h"
#include "host/export_guard.h"
#include "host/library.h"
#include "model/host_array.h"
#include "model/open_loop.h"
#include "model/records.h"
#include "model/text_buffer.h"
#include "model/zone_slots.h"

using namespace ryx;

namespace {

constexpr int32_t kNumberTextChars = 5000;  // the 10000-byte buffer handed to FloatToStrRyx

constexpr DatabaseErrors kErrors{ErrInfoCompoLoadDB, ErrInfoCompoReadText, ErrInfoCompoReadNum, ErrInfoCompoCloseDB};

// The model's corner frequency from its numeric fields; a gain of 0 is not guarded.
long double model_corner_frequency_Hz(const std::vector<double>& fields) {
    const long double GBW_MHz = field(fields, kGBW_MHz);
    const long double Avol_V_per_mV = field(fields, kAvol_V_per_mV);
    return corner_frequency_Hz(GBW_MHz, Avol_V_per_mV);
}

// The value as the number-text library writes it, from a zero-filled buffer with a spare null.
std::wstring number_text(FloatToStrRyxFn to_text, long double value) {
    std::vector<wchar_t> buffer(kNumberTextChars + 1, L'\0');
    to_text(value, buffer.data(), kNumberTextChars);
    return std::wstring(buffer.data());
}

}  // namespace

extern "C" void __stdcall InfoCompo(uint32_t /*not read*/, uint16_t NumCompo, uint16_t /*not read*/,
                                    HostVar* TabCompo, HostVar* /*TabLib, not read*/,
                                    HostVar* /*TabSimul, not read*/, wchar_t* InfoText, int32_t InfoLen,
                                    uint16_t LangID) {
    run_export([&] {
        set_current_language(LangID);
        LoadDBFn load = find_LoadDB(kErrors.load);
        if (!load) return;
        const int32_t numeric_fields = load_database(load).numeric_fields;
        ReadPCharDBFn read_text = find_ReadPCharDB(kErrors.read_text);
        if (!read_text) return;
        const int32_t record = model_record(HostArray<AComposant>(TabCompo)[NumCompo]);
        const FieldText name = read_text_field(read_text, record, kModelNameField);
        ReadNumDBFn read_num = find_ReadNumDB(kErrors.read_num);
        if (!read_num) return;
        const std::vector<double> fields = read_numeric_fields(read_num, record, numeric_fields);
        if (!close_database(kErrors)) return;

        TextBuffer info = TextBuffer::with_capacity(InfoText, InfoLen);
        info.assign(name.view());
        info.append(L";");
        FloatToStrRyxFn to_text = find_FloatToStrRyx(ErrInfoCompoFloatToStr);
        if (!to_text) return;
        info.append(L" Fc=" + number_text(to_text, model_corner_frequency_Hz(fields)) + L"Hz;");
    });
}
