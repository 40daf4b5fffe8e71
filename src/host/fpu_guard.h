// Runs the library's arithmetic at x87 extended precision with every exception masked, whatever
// control word the caller has, and leaves no status flag behind that could trap in the caller.
#pragma once
#include <cstdint>

namespace ryx {

class FpuGuard {
public:
    FpuGuard() {
        const uint16_t extended_all_masked = 0x037F;
        __asm__ __volatile__("fnstcw %0" : "=m"(saved_) : : "memory");
        __asm__ __volatile__("fnclex\n\tfldcw %0" : : "m"(extended_all_masked) : "memory");
    }
    ~FpuGuard() { __asm__ __volatile__("fnclex\n\tfldcw %0" : : "m"(saved_) : "memory"); }
    FpuGuard(const FpuGuard&) = delete;
    FpuGuard& operator=(const FpuGuard&) = delete;

private:
    uint16_t saved_;
};

}  // namespace ryx
