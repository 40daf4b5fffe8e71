// A structured exception that the library did not raise itself (an access violation on storage
// that the host passed, say, or a fault in a companion library) leaves an export without running
// its scoped clean-up. When the host's handler unwinds the export's stack, this frame of the
// system's exception chain releases the locks that the export took and gives the caller back its
// x87 control word, so that the library stays usable by every thread of the host.
#pragma once
#include <cstdint>

namespace ryx {

class UnwindGuard {
public:
    // `callers_control_word`: what the caller had before the library loaded its own.
    explicit UnwindGuard(uint16_t callers_control_word);
    ~UnwindGuard();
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
    Registration registration_;
    int32_t lock_depth_;  // this thread's hold count of LibLock on entry
    uint16_t control_word_;
};

}  // namespace ryx
