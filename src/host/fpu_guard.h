// Runs the library's arithmetic at x87 extended precision with every exception masked, whatever
// control word the caller has, and leaves no status flag behind that could trap in the caller.
// The control word is loaded only when the caller's differs: a load costs as much as the
// arithmetic of a whole solver call. The caller's pending flags cannot trap under the masked word
// and are cleared with the library's own on the way out.
#pragma once
#include <cstdint>

namespace ryx {

class FpuGuard {
public:
    FpuGuard() {
        __asm__ __volatile__("fnstcw %0" : "=m"(saved_) : : "memory");
        if (saved_ != kExtendedAllMasked) __asm__ __volatile__("fldcw %0" : : "m"(kExtendedAllMasked) : "memory");
    }
    ~FpuGuard() {
        __asm__ __volatile__("fnclex" : : : "memory");
        if (saved_ != kExtendedAllMasked) __asm__ __volatile__("fldcw %0" : : "m"(saved_) : "memory");
    }
    // The caller's control word, as saved on entry.
    uint16_t callers_control_word() const { return saved_; }

    FpuGuard(const FpuGuard&) = delete;
    FpuGuard& operator=(const FpuGuard&) = delete;

private:
    static constexpr uint16_t kExtendedAllMasked = 0x037F;
    uint16_t saved_;
};

}  // namespace ryx
