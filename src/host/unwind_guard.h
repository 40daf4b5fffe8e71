// A structured exception that the library did not raise itself (an access violation on storage
// that the host passed, say, or a fault in a companion library) leaves an export without running
// its scoped clean-up. When the host's handler unwinds the export's stack, this frame of the
// system's exception chain releases the locks that the export took and gives the caller back its
// x87 control word, so that the library stays usable by every thread of the host.
#pragma once
#include <cstddef>
#include <cstdint>

#include "host/library.h"

namespace ryx {

// The frame's handler, for the system's exception chain.
extern void* const kUnwindHandler;

class UnwindGuard {
public:
    // `callers_control_word`: what the caller had before the library loaded its own.
    explicit UnwindGuard(uint16_t callers_control_word)
        : UnwindGuard(callers_control_word, lock_depth_of_this_thread()) {}
    // `lock_depth`: how many times this thread held LibLock when the export was entered, for an
    // export that takes the lock before the frame and so knows it without asking for its thread.
    UnwindGuard(uint16_t callers_control_word, int32_t lock_depth)
        : lock_depth_(lock_depth), control_word_(callers_control_word) {
        static_assert(offsetof(UnwindGuard, registration_) == 0, "the handler receives the registration's address");
        registration_.prev = exception_chain();
        registration_.handler = kUnwindHandler;
        set_exception_chain(&registration_);
    }
    ~UnwindGuard() { set_exception_chain(registration_.prev); }
    UnwindGuard(const UnwindGuard&) = delete;
    UnwindGuard& operator=(const UnwindGuard&) = delete;

    // Called by the exception chain while an exception unwinds this frame.
    void unwind() const;

private:
    // The system's registration record: the previous record, then the handler. It must come first:
    // the handler receives its address.
    struct Registration {
        Registration* prev;
        void* handler;
    };
    static Registration* exception_chain() {
        Registration* head;
        __asm__ __volatile__("movl %%fs:0, %0" : "=r"(head));
        return head;
    }
    static void set_exception_chain(Registration* head) {
        __asm__ __volatile__("movl %0, %%fs:0" : : "r"(head) : "memory");
    }

    Registration registration_;
    int32_t lock_depth_;  // this thread's hold count of LibLock on entry
    uint16_t control_word_;
};

}  // namespace ryx
