// What most tests stand on: RyxAop.dll loaded through the host kit, the host window, the two
// companion stand-ins (or one of their variants that lacks an operation) in the library table,
// the handshake, and model databases written into a folder of the test's own.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "delphi_array.h"
#include "host_window.h"
#include "lib_table.h"
#include "model/records.h"
#include "ryxaop_api.h"

namespace testkit {

// One model of a test database: the name (text field 1) and numeric fields 0 to n - 1.
struct Model {
    std::wstring name;
    std::vector<double> fields;
};

// A model with typical values in every field 0 to 20 (a general-purpose bipolar part).
Model typical_model(const std::wstring& name);

// The database file as the quenta.dll stand-in reads it.
std::string database_xml(const std::vector<Model>& models, int numeric_fields = 21);

class Harness {
public:
    explicit Harness(const wchar_t* quenta_dll = L"quenta.dll", const wchar_t* vardilo_dll = L"vardilo.dll");
    ~Harness();

    // PElectro with the host window, `lang` and a table naming both companions.
    void handshake(uint16_t lang = 9);
    // Writes the database into this harness's folder and points the database stand-in at it.
    void use_database(const std::vector<Model>& models, int numeric_fields = 21);
    void use_database_text(const std::string& xml);
    // Counts of the stand-in's calls since it was loaded: 0 LoadDB, 1 ReadPCharDB, 2 ReadNumDB, 3 CloseDB.
    int db_calls(int op) const;
    bool db_open() const;

    hostkit::RyxAop ryx;
    HMODULE quenta = nullptr;
    HMODULE vardilo = nullptr;
    hostkit::HostWindow window;
    hostkit::DelphiArray<ryx::TabLibDll> tablib;
    std::wstring folder;
};

// Whether another thread takes the library's lock (through SupImage of a null handle) at once.
bool lock_is_free(hostkit::RyxAop& ryx);

}  // namespace testkit
