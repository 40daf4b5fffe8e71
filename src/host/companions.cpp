#include "host/companions.h"

#include <windows.h>

#include <cstring>

#include "host/channel.h"
#include "host/library.h"
#include "model/range_error.h"

namespace ryx {

namespace {

template <class Fn>
Fn find(uint32_t module, const char* name, int error_number) {
    FARPROC proc = GetProcAddress(reinterpret_cast<HMODULE>(static_cast<uintptr_t>(module)), name);
    if (!proc) {
        send_error(error_number);
        return nullptr;
    }
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(proc));
}

}  // namespace

LoadDBFn find_LoadDB(int e) { return find<LoadDBFn>(lib().HDBLib, "LoadDB", e); }
ReadPCharDBFn find_ReadPCharDB(int e) { return find<ReadPCharDBFn>(lib().HDBLib, "ReadPCharDB", e); }
ReadNumDBFn find_ReadNumDB(int e) { return find<ReadNumDBFn>(lib().HDBLib, "ReadNumDB", e); }
CloseDBFn find_CloseDB(int e) { return find<CloseDBFn>(lib().HDBLib, "CloseDB", e); }
FloatToStrRyxFn find_FloatToStrRyx(int e) { return find<FloatToStrRyxFn>(lib().HNumLib, "FloatToStrRyx", e); }
StrRyxToFloatFn find_StrRyxToFloat(int e) { return find<StrRyxToFloatFn>(lib().HNumLib, "StrRyxToFloat", e); }

DatabaseCounts load_database(LoadDBFn load) {
    DatabaseCounts counts;
    counts.records = load(kDatabaseFile, &counts.numeric_fields);
    return counts;
}

FieldText read_text_field(ReadPCharDBFn read, int32_t record, int32_t field) {
    // Zero-filled, one spare byte: a name of 126 characters always ends inside the buffer.
    alignas(4) uint8_t buffer[kNameBufferBytes + 1] = {};
    read(record, field, buffer);
    FieldText text;
    std::memcpy(text.chars, buffer, sizeof text.chars);
    text.chars[kNameMaxChars] = 0;
    return text;
}

std::vector<double> read_numeric_fields(ReadNumDBFn read, int32_t record, int32_t count) {
    if (count < 1) index_error();
    std::vector<double> list(static_cast<size_t>(count), 0.0);
    read(record, list.data(), count - 1);
    return list;
}

}  // namespace ryx
