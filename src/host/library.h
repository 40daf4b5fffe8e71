// The library-wide state and its single lock.
#pragma once
#include <cstdint>

#include "host/lib_lock.h"

namespace ryx {

struct LibState {
    uint16_t CurLangID = 0;  // current language, a primary language identifier
    uint32_t HostWnd = 0;    // the host's main window: where error texts go
    uint32_t HNumLib = 0;    // vardilo.dll, the host's number-text library
    uint32_t HDBLib = 0;     // quenta.dll, the host's database library
    uint32_t AppHandle = 0;  // the host's application handle, kept as the library's application window
};

// The one instance, defined in host/library.cpp; inline, as every solver call sets the language.
extern LibState g_lib_state;
inline LibState& lib() { return g_lib_state; }

// `LangID` made the current language, under LibLock, for an export that holds no lock of its own.
void set_current_language(uint16_t LangID);

// The five identity texts, in the order of Identity's parameters: description, author's initials,
// version, web address, library name.
extern const char* const kIdentityTexts[5];

// How many times this thread holds LibLock; and releasing it down to such a count, for an export
// that a structured exception unwinds (host/unwind_guard.h).
int32_t lock_depth_of_this_thread();
void release_lock_to_depth(int32_t depth);

// The load notification handler: 1 creates the lock, 0 deletes it, other reasons do nothing.
void TraiterDll(int32_t reason);

}  // namespace ryx
