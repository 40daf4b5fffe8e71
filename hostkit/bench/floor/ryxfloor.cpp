// The floor of the interface: exports with the same names and argument bytes as the measured
// exports of RyxAop.dll that only enter and leave a critical section, as every locked export must.
// A call of one of them costs what any implementation of the export costs at the least.
#include <windows.h>

#include <cstdint>

namespace {

CRITICAL_SECTION g_lock;

uint8_t lock_and_leave() {
    EnterCriticalSection(&g_lock);
    LeaveCriticalSection(&g_lock);
    return 0;
}

using Arr = void**;
using Ext = long double;

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) InitializeCriticalSection(&g_lock);
    if (reason == DLL_PROCESS_DETACH) DeleteCriticalSection(&g_lock);
    return TRUE;
}

extern "C" uint8_t __stdcall CalCompo(uint16_t, Arr, Arr, uint16_t, Arr, int32_t, Arr, Arr, Ext*, Arr, int32_t, Arr,
                                      Arr, Ext, Ext, Ext, uint8_t, wchar_t*, int32_t, Arr, int16_t*, Arr, int32_t) {
    return lock_and_leave();
}

// CalCompo's floor with the least that the x87 contract adds to it: the caller's control word
// read, the pending flags tested against the exceptions it unmasks (none are pending here).
extern "C" uint8_t __stdcall CalCompoContract(uint16_t, Arr, Arr, uint16_t, Arr, int32_t, Arr, Arr, Ext*, Arr, int32_t,
                                              Arr, Arr, Ext, Ext, Ext, uint8_t, wchar_t*, int32_t, Arr, int16_t*, Arr,
                                              int32_t) {
    uint16_t control, status;
    __asm__ __volatile__("fnstcw %0" : "=m"(control));
    lock_and_leave();
    __asm__ __volatile__("fnstsw %0" : "=m"(status));
    if (status & ~control & 0x3F) __asm__ __volatile__("fnclex");
    return 0;
}

extern "C" uint8_t __stdcall CalOpera(Arr, Arr, Arr, Arr, uint16_t, Arr, int32_t, int32_t, void*, int32_t, int32_t, Ext,
                                      Ext, Ext, const wchar_t*, Arr, Arr, Arr) {
    return lock_and_leave();
}

extern "C" uint8_t __stdcall InitParCompo(uint32_t, uint16_t, uint16_t*, Arr, Arr, Arr, uint16_t*, Arr, uint16_t,
                                          const void*, uint8_t) {
    return lock_and_leave();
}

extern "C" uint8_t __stdcall MakeCompo(uint32_t, uint16_t, Arr, Arr, Arr, void*, uint16_t) { return lock_and_leave(); }

extern "C" void __stdcall GetCompo(wchar_t*, int32_t, uint16_t, uint16_t) { lock_and_leave(); }

// The listing takes no lock of its own; the catalogue read inside each of its calls does.
extern "C" uint8_t __stdcall PrintCompo(Arr, wchar_t*, int32_t, int32_t, uint16_t, Arr, Ext*, Ext*, uint8_t*,
                                        uint16_t) {
    return lock_and_leave();
}

extern "C" void __stdcall CtlValCompo(wchar_t*, int32_t, int32_t, uint16_t, Arr, uint16_t, uint16_t) {
    lock_and_leave();
}
