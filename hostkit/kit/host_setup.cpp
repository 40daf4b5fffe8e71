#include "host_setup.h"

#include <cstdio>
#include <string>

#include "lib_table.h"

namespace hostkit {

namespace {

using SetDBFolderFn = void(__stdcall*)(const wchar_t*);
using DBCallCountFn = int32_t(__stdcall*)(int32_t);
using DBIsOpenFn = int32_t(__stdcall*)();

template <class Fn>
Fn find(HMODULE module, const char* name) {
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

std::string narrow(const wchar_t* name) {
    std::string s;
    for (const wchar_t* c = name; *c; ++c) s += static_cast<char>(*c < 0x80 ? *c : '?');
    return s;
}

HMODULE load(const wchar_t* name) {
    HMODULE m = LoadLibraryW(name);
    if (!m) throw SetupFault(narrow(name) + " is not beside the program or does not load");
    return m;
}

}  // namespace

HostSetup::HostSetup(const wchar_t* quenta_dll, const wchar_t* vardilo_dll, const wchar_t* library) : ryx(library) {
    if (!ryx.module) throw SetupFault(narrow(library) + " is not beside the program or does not load");
    quenta = load(quenta_dll);
    vardilo = load(vardilo_dll);
}

HostSetup::~HostSetup() {
    if (folder.empty()) return;
    const std::wstring file = folder + L"\\DBAOp.xml";
    DeleteFileW(file.c_str());
    RemoveDirectoryW(folder.c_str());
}

const char* HostSetup::missing_export() const {
#define RYX_MISSING(name) \
    if (!ryx.name) return #name;
    RYX_EXPORTS(RYX_MISSING)
#undef RYX_MISSING
    return nullptr;
}

void HostSetup::handshake(uint16_t lang, uint32_t app) {
    fill_lib_table(tablib, {{L"vardilo.dll", handle_of(vardilo)}, {L"quenta.dll", handle_of(quenta)}});
    ryx.PElectro(app, window.handle(), lang, tablib.ref(), L"");
}

bool HostSetup::set_database_folder(const std::wstring& db_folder) const {
    auto set_folder = find<SetDBFolderFn>(quenta, "SetDBFolder");
    if (!set_folder) return false;
    set_folder(db_folder.c_str());
    return true;
}

void HostSetup::make_folder() {
    static int counter = 0;
    wchar_t tmp[MAX_PATH];
    GetTempPathW(MAX_PATH, tmp);
    folder = std::wstring(tmp) + L"ryxtest-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
             std::to_wstring(++counter);
    CreateDirectoryW(folder.c_str(), nullptr);
}

void HostSetup::use_database_text(const std::string& xml) {
    if (folder.empty()) make_folder();
    const std::wstring file = folder + L"\\DBAOp.xml";
    FILE* f = _wfopen(file.c_str(), L"wb");
    if (!f) throw SetupFault("cannot write the test database");
    fwrite(xml.data(), 1, xml.size(), f);
    fclose(f);
    if (!set_database_folder(folder)) throw SetupFault("the database stand-in has no SetDBFolder");
}

void HostSetup::use_database(const std::vector<Model>& models, int numeric_fields) {
    use_database_text(database_xml(models, numeric_fields));
}

int HostSetup::db_calls(int op) const {
    auto count = find<DBCallCountFn>(quenta, "DBCallCount");
    return count ? count(op) : -1;
}

bool HostSetup::db_open() const {
    auto open = find<DBIsOpenFn>(quenta, "DBIsOpen");
    return open && open() != 0;
}

}  // namespace hostkit
