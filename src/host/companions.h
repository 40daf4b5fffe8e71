// Typed lookups and calls of the host's companion libraries. Each operation is looked up by name
// in the module handle held at that moment, just before each use; a failed lookup sends the call
// site's error text and hands back nothing, so that the export can end there.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ryx {

// quenta.dll, the database library.
using LoadDBFn = int32_t(__stdcall*)(const wchar_t* file, int32_t* numeric_fields);
using ReadPCharDBFn = int32_t(__stdcall*)(int32_t record, int32_t field, void* buffer255);
using ReadNumDBFn = int32_t(__stdcall*)(int32_t record, double* first, int32_t highest_index);
using CloseDBFn = int32_t(__stdcall*)();
// vardilo.dll, the number-text library.
using FloatToStrRyxFn = int32_t(__stdcall*)(long double value, wchar_t* buffer, int32_t length);
using StrRyxToFloatFn = long double(__stdcall*)(const wchar_t* text);

// Null when missing, after sending error `error_number`.
LoadDBFn find_LoadDB(int error_number);
ReadPCharDBFn find_ReadPCharDB(int error_number);
ReadNumDBFn find_ReadNumDB(int error_number);
CloseDBFn find_CloseDB(int error_number);
FloatToStrRyxFn find_FloatToStrRyx(int error_number);
StrRyxToFloatFn find_StrRyxToFloat(int error_number);

constexpr const wchar_t* kDatabaseFile = L"DBAOp.xml";

struct DatabaseCounts {
    int32_t records = 0;
    int32_t numeric_fields = 0;
};

// LoadDB("DBAOp.xml"): the record count and the number of numeric fields of a record.
DatabaseCounts load_database(LoadDBFn load);

// The database writes a text field into a buffer of 255 bytes: 126 characters and the null.
constexpr int kNameBufferBytes = 255;
constexpr int kNameMaxChars = 126;

// A text field as the database hands it over: at most 126 characters, ended by a null.
struct FieldText {
    wchar_t chars[kNameMaxChars + 1];
    std::wstring_view view() const { return std::wstring_view(chars); }
};

// Text field `field` of `record`, read into a zero-filled 255-byte buffer: empty when the database
// writes nothing.
FieldText read_text_field(ReadPCharDBFn read, int32_t record, int32_t field);

// A list of `count` zeros filled with numeric fields 0 to count - 1 of `record`. A list without an
// element has no first element to hand over: the library's range error.
std::vector<double> read_numeric_fields(ReadNumDBFn read, int32_t record, int32_t count);

}  // namespace ryx
