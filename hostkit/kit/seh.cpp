#include "seh.h"

#include <windows.h>

namespace hostkit {

namespace {

// An exception registration record on the stack, with room for the way back.
struct Frame {
    Frame* prev;
    void* handler;
    void* jump[5];  // __builtin_setjmp buffer
    uint32_t code;
};

Frame* read_fs0() {
    Frame* f;
    __asm__ __volatile__("movl %%fs:0, %0" : "=r"(f));
    return f;
}
void write_fs0(Frame* f) { __asm__ __volatile__("movl %0, %%fs:0" : : "r"(f) : "memory"); }

extern "C" EXCEPTION_DISPOSITION __cdecl hostkit_seh_handler(EXCEPTION_RECORD* rec, void* establisher, CONTEXT*,
                                                             void*) {
    if (rec->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND)) return ExceptionContinueSearch;
    Frame* frame = static_cast<Frame*>(establisher);
    frame->code = rec->ExceptionCode;
    // Unwind the frames above ours, take ours off the chain and resume after the call.
    RtlUnwind(frame, nullptr, rec, nullptr);
    write_fs0(frame->prev);
    __builtin_longjmp(frame->jump, 1);
}

}  // namespace

__attribute__((noinline)) uint32_t call_catching_seh(SehBody body, void* context) {
    volatile Frame frame;
    frame.code = 0;
    frame.handler = reinterpret_cast<void*>(&hostkit_seh_handler);
    frame.prev = read_fs0();
    if (__builtin_setjmp(const_cast<void**>(frame.jump)) == 0) {
        write_fs0(const_cast<Frame*>(&frame));
        body(context);
        write_fs0(frame.prev);
    }
    return frame.code;
}

}  // namespace hostkit
