#include "support/process_resources.h"

#include <windows.h>
#define PSAPI_VERSION 2  // GetProcessMemoryInfo from kernel32: no import library needed
#include <psapi.h>

#include <cstdint>

namespace testkit {

namespace {

// Wine answers GetGuiResources with 0 and ERROR_CALL_NOT_IMPLEMENTED. Its GDI keeps every object
// of the process in one handle table, which the process environment block names at offset 0x94
// (GdiSharedHandleTable): 65536 entries of 24 bytes, an entry with a non-zero type holding a live
// object. Counting those entries counts the process's GDI objects. (On Windows the table is
// laid out differently and shared by the session; there GetGuiResources answers instead.)
struct WineGdiEntry {
    uint64_t object;
    uint32_t owner;
    uint16_t unique;
    uint8_t type;
    uint8_t flags;
    uint64_t user;
};
static_assert(sizeof(WineGdiEntry) == 24, "Wine's GDI handle entry");
constexpr size_t kWineGdiEntries = 0x10000;

const WineGdiEntry* wine_gdi_table() {
    const uint8_t* peb;
    __asm__("movl %%fs:0x30, %0" : "=r"(peb));
    const void* table;
    __builtin_memcpy(&table, peb + 0x94, sizeof table);
    return static_cast<const WineGdiEntry*>(table);
}

long count_wine_gdi_table() {
    const WineGdiEntry* table = wine_gdi_table();
    if (!table) return -1;
    long live = 0;
    for (size_t k = 0; k < kWineGdiEntries; ++k) live += table[k].type != 0;
    return live;
}

}  // namespace

long gdi_object_count() {
    SetLastError(0);
    const DWORD counted = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
    if (counted != 0) return static_cast<long>(counted);
    if (GetLastError() != ERROR_CALL_NOT_IMPLEMENTED) return 0;
    return count_wine_gdi_table();
}

size_t private_bytes() {
    // Wine leaves PrivateUsage at 0; its PagefileUsage counts the process's anonymous pages, resident
    // or swapped out. On Windows PagefileUsage is the commit charge, the same figure as PrivateUsage.
    PROCESS_MEMORY_COUNTERS_EX counters = {};
    counters.cb = sizeof counters;
    if (!GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                              sizeof counters))
        return 0;
    return counters.PrivateUsage != 0 ? counters.PrivateUsage : counters.PagefileUsage;
}

}  // namespace testkit
