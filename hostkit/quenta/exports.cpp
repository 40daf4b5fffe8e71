// The database stand-in's exports. LoadDB reads the whole file into memory; the reads answer
// from there until CloseDB or the next LoadDB. A file that holds the very same bytes as the last
// one read is not parsed again: the same bytes make the same database, and a listing of
// thousands of models loads its file once per line. Three more exports serve the host kit's
// tests: the folder of the database file, a count of every call and whether data is loaded.
#include <windows.h>
#include <shlwapi.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "database.h"
#include "file_bytes.h"
#include "host/fpu_guard.h"

namespace {

enum Operation { kLoadDB, kReadPCharDB, kReadNumDB, kCloseDB, kOperations };

// The text buffer holds 255 bytes: 126 UTF-16 characters and the null.
constexpr size_t kTextMaxChars = 126;

std::wstring program_folder() {
    std::wstring path(32768, L'\0');
    DWORD length = GetModuleFileNameW(nullptr, &path[0], static_cast<DWORD>(path.size()));
    path.resize(length);
    size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

struct State {
    State() : folder(program_folder()) { InitializeCriticalSection(&lock); }
    ~State() { DeleteCriticalSection(&lock); }

    CRITICAL_SECTION lock;
    std::wstring folder;
    std::shared_ptr<const quenta::Database> db;  // the loaded database; null when none is
    std::string last_bytes;                      // the last file that read as a database,
    std::shared_ptr<const quenta::Database> last_db;  // and what it read as
    int32_t calls[kOperations] = {};
};

State state;

// Holds the state's lock for the rest of an export.
class Locked {
public:
    Locked() { EnterCriticalSection(&state.lock); }
    ~Locked() { LeaveCriticalSection(&state.lock); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
};

std::wstring path_in_folder(const wchar_t* file) {
    if (!PathIsRelativeW(file) || state.folder.empty()) return file;
    wchar_t last = state.folder.back();
    return state.folder + (last == L'\\' || last == L'/' ? L"" : L"\\") + file;
}

const quenta::Database kNoDatabase;

const quenta::Database& loaded() { return state.db ? *state.db : kNoDatabase; }

const quenta::Record* record_at(int32_t record) {
    const std::vector<quenta::Record>& records = loaded().records;
    if (record < 1 || static_cast<size_t>(record) > records.size()) return nullptr;
    return &records[static_cast<size_t>(record) - 1];
}

// The first `kTextMaxChars` characters at most, never half of a surrogate pair.
size_t cut_length(const std::wstring& text) {
    if (text.size() <= kTextMaxChars) return text.size();
    bool splits_pair = text[kTextMaxChars - 1] >= 0xD800 && text[kTextMaxChars - 1] <= 0xDBFF;
    return splits_pair ? kTextMaxChars - 1 : kTextMaxChars;
}

void release() { state.db.reset(); }

// The database in the file, or null; the last one read when the file holds the same bytes.
std::shared_ptr<const quenta::Database> database_in(const std::wstring& path) {
    std::optional<std::string> bytes = quenta::read_file_bytes(path);
    if (!bytes) return nullptr;
    if (state.last_db && *bytes == state.last_bytes) return state.last_db;
    std::optional<quenta::Database> db = quenta::read_database(*bytes);
    if (!db) return nullptr;
    state.last_db = std::make_shared<const quenta::Database>(std::move(*db));
    state.last_bytes = std::move(*bytes);
    return state.last_db;
}

}  // namespace

extern "C" {

// Loads `file` from the database folder: the count of records, and the count of numeric fields of
// a record into `numeric_fields`; 0 and 0 when the file is missing or no database.
int32_t __stdcall LoadDB(const wchar_t* file, int32_t* numeric_fields) {
    Locked locked;
    ++state.calls[kLoadDB];
    release();
    try {
        ryx::FpuGuard fpu;
        if (file) state.db = database_in(path_in_folder(file));
    } catch (...) {
        release();
    }
    if (numeric_fields) *numeric_fields = loaded().numeric_fields;
    return static_cast<int32_t>(loaded().records.size());
}

// Text field `field` of `record`, null-terminated UTF-16, into the 255-byte buffer; leaves the
// buffer untouched when there is no such field.
int32_t __stdcall ReadPCharDB(int32_t record, int32_t field, void* buffer255) {
    Locked locked;
    ++state.calls[kReadPCharDB];
    const quenta::Record* r = record_at(record);
    if (!r || !buffer255) return 0;
    auto text = r->texts.find(field);
    if (text == r->texts.end()) return 0;
    size_t length = cut_length(text->second);
    const wchar_t null = 0;
    auto* bytes = static_cast<uint8_t*>(buffer255);
    std::memcpy(bytes, text->second.data(), length * sizeof(wchar_t));
    std::memcpy(bytes + length * sizeof(wchar_t), &null, sizeof null);
    return 1;
}

// Numeric fields 0 to `highest_index` of `record` into first[0..highest_index]; a field that the
// record lacks leaves its element untouched. Returns the count written.
int32_t __stdcall ReadNumDB(int32_t record, double* first, int32_t highest_index) {
    Locked locked;
    ++state.calls[kReadNumDB];
    const quenta::Record* r = record_at(record);
    if (!r || !first) return 0;
    int32_t written = 0;
    for (const auto& [n, value] : r->numbers) {
        if (n > highest_index) break;
        std::memcpy(first + n, &value, sizeof value);
        ++written;
    }
    return written;
}

int32_t __stdcall CloseDB() {
    Locked locked;
    ++state.calls[kCloseDB];
    bool was_open = state.db != nullptr;
    release();
    return was_open ? 1 : 0;
}

// The folder in which LoadDB finds its file; null or empty: the folder of the host program.
void __stdcall SetDBFolder(const wchar_t* folder) {
    Locked locked;
    state.folder = folder && *folder ? std::wstring(folder) : program_folder();
}

// Calls since the stand-in was loaded: 0 LoadDB, 1 ReadPCharDB, 2 ReadNumDB, 3 CloseDB; -1 for
// any other `op`.
int32_t __stdcall DBCallCount(int32_t op) {
    Locked locked;
    return op >= 0 && op < kOperations ? state.calls[op] : -1;
}

// 1 from a LoadDB that read a database until CloseDB or the next LoadDB, else 0.
int32_t __stdcall DBIsOpen() {
    Locked locked;
    return state.db ? 1 : 0;
}

}  // extern "C"
