// Library state, LibLock, the load notifications and the handshake exports.
#include "host/library.h"

#include <windows.h>

#include <cstddef>
#include <cstring>
#include <cwchar>

#include "host/export_guard.h"
#include "host/module.h"
#include "model/host_array.h"
#include "model/records.h"

namespace ryx {

LibState g_lib_state;
CRITICAL_SECTION g_lib_lock;
static_assert(offsetof(CRITICAL_SECTION, RecursionCount) == kRecursionCountOffset &&
                  sizeof(CRITICAL_SECTION::RecursionCount) == sizeof(int32_t),
              "the recursion count where host/lib_lock.h reads it");

namespace {
HMODULE g_module = nullptr;
}  // namespace

void* own_module() { return g_module; }

void set_current_language(uint16_t LangID) {
    LibLockGuard lock;
    lib().CurLangID = LangID;
}

int32_t lock_depth_of_this_thread() {
    // Only the owner's own id can match: another thread's changes to the fields cannot make it so.
    const bool owned = reinterpret_cast<uintptr_t>(g_lib_lock.OwningThread) == GetCurrentThreadId();
    return owned ? g_lib_lock.RecursionCount : 0;
}

void release_lock_to_depth(int32_t depth) {
    for (int32_t held = lock_depth_of_this_thread(); held > depth; --held) LeaveCriticalSection(&g_lib_lock);
}

void TraiterDll(int32_t reason) {
    switch (reason) {
        case DLL_PROCESS_ATTACH: InitializeCriticalSection(&g_lib_lock); break;
        case DLL_PROCESS_DETACH: DeleteCriticalSection(&g_lib_lock); break;
        default: break;
    }
}

void raise_to_host(uint32_t code) {
    RaiseException(code, EXCEPTION_NONCONTINUABLE, 0, nullptr);
    __builtin_unreachable();
}

namespace {

// The library table names a library by its file name, up to its first null or all 17 characters,
// compared after turning ASCII capitals into small letters.
bool names_library(const TabLibDll& entry, const wchar_t* wanted) {
    wchar_t name[18] = {};
    for (int k = 0; k < 17 && entry.Name[k] != 0; ++k) {
        wchar_t c = entry.Name[k];
        name[k] = (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c;
    }
    return std::wcscmp(name, wanted) == 0;
}

// Copies one identity text into a length-prefixed 8-bit text of at most (limit & 255) characters.
void put_short_string(uint8_t* dest, int32_t limit, const char* text) {
    size_t n = std::strlen(text);
    size_t max = static_cast<uint8_t>(limit);
    if (n > max) n = max;
    dest[0] = static_cast<uint8_t>(n);
    std::memcpy(dest + 1, text, n);
}

}  // namespace

const char* const kIdentityTexts[5] = {
    "Composant Ampli Op",
    "Kto",
    "V16.0",
    "www.ryxaop.example",
    "RyxAop",
};

}  // namespace ryx

using namespace ryx;

// No export: the system's load notification, before and after any export can run.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) g_module = instance;
    TraiterDll(static_cast<int32_t>(reason));
    return TRUE;
}

extern "C" void __stdcall PElectro(uint32_t AppHandle, uint32_t MainWnd, uint16_t LangID, HostVar* TabLib,
                                   const wchar_t* /*not read*/) {
    run_export([&] {
        LibLockGuard lock;
        HostArray<TabLibDll> table(TabLib);
        for (int32_t k = 0; k < table.size(); ++k) {
            const TabLibDll& entry = table[k];
            if (entry.Handle == 0) break;
            if (names_library(entry, L"vardilo.dll")) lib().HNumLib = entry.Handle;
            if (names_library(entry, L"quenta.dll")) lib().HDBLib = entry.Handle;
        }
        lib().AppHandle = AppHandle;
        lib().HostWnd = MainWnd;
        lib().CurLangID = LangID;
    });
}

// Without run_export: it copies fixed texts, computes nothing, takes no lock and raises nothing.
extern "C" void __stdcall Identity(uint8_t* Text1, int32_t Len1, uint8_t* Text2, int32_t Len2, uint8_t* Text3,
                                   int32_t Len3, uint8_t* Text4, int32_t Len4, uint8_t* Text5, int32_t Len5) {
    put_short_string(Text1, Len1, kIdentityTexts[0]);
    put_short_string(Text2, Len2, kIdentityTexts[1]);
    put_short_string(Text3, Len3, kIdentityTexts[2]);
    put_short_string(Text4, Len4, kIdentityTexts[3]);
    put_short_string(Text5, Len5, kIdentityTexts[4]);
}

// Without run_export: a constant.
extern "C" uint16_t __stdcall GetTypOp() { return 2; }

// Without run_export: it computes nothing and raises nothing.
extern "C" void __stdcall GetValCompo(wchar_t* /*not read*/, int32_t /*not read*/, int32_t /*not read*/,
                                      uint16_t LangID) {
    set_current_language(LangID);
}
