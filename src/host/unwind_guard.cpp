#include "host/unwind_guard.h"

#include <windows.h>

namespace ryx {

extern "C" EXCEPTION_DISPOSITION __cdecl ryx_unwind_handler(EXCEPTION_RECORD* record, void* frame, CONTEXT*, void*) {
    if (record->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND))
        reinterpret_cast<const UnwindGuard*>(frame)->unwind();
    return ExceptionContinueSearch;
}

void* const kUnwindHandler = reinterpret_cast<void*>(&ryx_unwind_handler);

void UnwindGuard::unwind() const {
    release_lock_to_depth(lock_depth_);
    __asm__ __volatile__("fnclex\n\tfldcw %0" : : "m"(control_word_) : "memory");
}

}  // namespace ryx
