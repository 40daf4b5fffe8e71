// What a host does before its first call of RyxAop.dll: the library and its two companions
// loaded (the stand-ins, or one of their variants that lacks an operation), a message-only window
// for the host channel, the library table naming both companions, and PElectro. The test harness,
// the demo host and the benchmark all start from it.
#pragma once
#include <windows.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "delphi_array.h"
#include "host_window.h"
#include "model/records.h"
#include "model_database.h"
#include "ryxaop_api.h"

namespace hostkit {

// A library that is missing or does not load.
struct SetupFault : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class HostSetup {
public:
    // Loads the three libraries by name (from the program's folder); a SetupFault names the first
    // one that does not load.
    explicit HostSetup(const wchar_t* quenta_dll = L"quenta.dll", const wchar_t* vardilo_dll = L"vardilo.dll",
                       const wchar_t* library = L"RyxAop.dll");
    ~HostSetup();
    HostSetup(const HostSetup&) = delete;
    HostSetup& operator=(const HostSetup&) = delete;

    // The first of the 21 exports that the library lacks, or null when it has them all.
    const char* missing_export() const;

    // The library table naming both companions, then PElectro with the application handle
    // `app`, the host window and `lang`.
    void handshake(uint16_t lang = 9, uint32_t app = kDefaultApp);

    // Points the database stand-in at the DBAOp.xml of `folder`; false when it cannot be pointed.
    bool set_database_folder(const std::wstring& folder) const;
    // Writes DBAOp.xml into a folder of this set-up's own (made at the first call, removed with
    // the set-up) and points the database stand-in at it.
    void use_database(const std::vector<Model>& models, int numeric_fields = kZoneFields);
    void use_database_text(const std::string& xml);
    // Counts of the stand-in's calls since it was loaded: 0 LoadDB, 1 ReadPCharDB, 2 ReadNumDB, 3 CloseDB.
    int db_calls(int op) const;
    bool db_open() const;

    static constexpr uint32_t kDefaultApp = 0x1234;  // an application handle the library only keeps

    RyxAop ryx;
    HMODULE quenta = nullptr;
    HMODULE vardilo = nullptr;
    HostWindow window;
    DelphiArray<ryx::TabLibDll> tablib;
    std::wstring folder;  // of use_database; empty until then

private:
    void make_folder();
};

}  // namespace hostkit
