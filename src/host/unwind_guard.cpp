#include "host/unwind_guard.h"

#include <windows.h>

#include <cstddef>

#include "host/library.h"

namespace ryx {

namespace {

void* exception_chain() {
    void* head;
    __asm__ __volatile__("movl %%fs:0, %0" : "=r"(head));
    return head;
}
void set_exception_chain(void* head) { __asm__ __volatile__("movl %0, %%fs:0" : : "r"(head) : "memory"); }

}  // namespace

extern "C" EXCEPTION_DISPOSITION __cdecl ryx_unwind_handler(EXCEPTION_RECORD* record, void* frame, CONTEXT*, void*) {
    if (record->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND))
        reinterpret_cast<const UnwindGuard*>(frame)->unwind();
    return ExceptionContinueSearch;
}

UnwindGuard::UnwindGuard(uint16_t callers_control_word)
    : lock_depth_(lock_depth_of_this_thread()), control_word_(callers_control_word) {
    static_assert(offsetof(UnwindGuard, registration_) == 0, "the handler receives the registration's address");
    registration_.prev = static_cast<Registration*>(exception_chain());
    registration_.handler = reinterpret_cast<void*>(&ryx_unwind_handler);
    set_exception_chain(&registration_);
}

UnwindGuard::~UnwindGuard() { set_exception_chain(registration_.prev); }

void UnwindGuard::unwind() const {
    release_lock_to_depth(lock_depth_);
    __asm__ __volatile__("fnclex\n\tfldcw %0" : : "m"(control_word_) : "memory");
}

}  // namespace ryx
