// The caller's side of the x87 control and status words, as a host sees them around a call.
#pragma once
#include <cstdint>

namespace testkit {

inline uint16_t control_word() {
    uint16_t cw;
    __asm__ __volatile__("fnstcw %0" : "=m"(cw));
    return cw;
}
inline uint16_t status_word() {
    uint16_t sw;
    __asm__ __volatile__("fnstsw %0" : "=m"(sw));
    return sw;
}
// Clears pending flags, then loads `cw` (e.g. 0x1332: zero-divide, overflow, invalid unmasked).
inline void set_control_word(uint16_t cw) { __asm__ __volatile__("fnclex\n\tfldcw %0" : : "m"(cw)); }

}  // namespace testkit
