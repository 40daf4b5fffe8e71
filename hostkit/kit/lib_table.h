// The host's table of loaded libraries (dynamic array of TabLibDll).
#pragma once
#include <windows.h>

#include <string>
#include <utility>
#include <vector>

#include "delphi_array.h"
#include "model/records.h"

namespace hostkit {

struct LibEntry {
    std::wstring name;  // up to 17 characters; exactly 17 leaves no null
    uint32_t handle;
};

inline void fill_lib_table(DelphiArray<ryx::TabLibDll>& table, const std::vector<LibEntry>& entries) {
    table.resize(entries.size());
    for (size_t k = 0; k < entries.size(); ++k) {
        ryx::TabLibDll& e = table[k];
        for (size_t c = 0; c < 17 && c < entries[k].name.size(); ++c) e.Name[c] = entries[k].name[c];
        e.Handle = entries[k].handle;
    }
}

inline uint32_t handle_of(HMODULE m) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(m)); }

}  // namespace hostkit
