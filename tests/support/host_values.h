// What tests read back from the host's side of a call, worked out without the library's code: the
// structured exceptions of its range error, an 80-bit value the library wrote, a bitmap's size,
// and the pole capacitance the group must hold for a zone.
#pragma once
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "model/records.h"

namespace testkit {

// Outcomes of a call: it returned, or the library's range error left it.
constexpr uint32_t kReturned = 0;
constexpr uint32_t kRangeCheck = 0xC000008Cu;  // STATUS_ARRAY_BOUNDS_EXCEEDED
constexpr uint32_t kOverflow = 0xC0000095u;    // STATUS_INTEGER_OVERFLOW

// An exception code as "0x" and eight hex digits, for failure messages.
inline std::string hex(uint32_t code) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(code));
    return text;
}

// The 80-bit value at p (ten bytes, any alignment).
inline long double read_ext(const void* p) {
    long double v = 0;
    std::memcpy(&v, p, 10);
    return v;
}

// Width and height of a bitmap; 0 x 0 when the handle names none.
inline std::pair<LONG, LONG> bitmap_size(uint32_t handle) {
    BITMAP bm = {};
    if (!GetObjectW(reinterpret_cast<HGDIOBJ>(static_cast<uintptr_t>(handle)), sizeof bm, &bm)) return {0, 0};
    return {bm.bmWidth, bm.bmHeight};
}

// The group's pole capacitor for zone z: Fc = GBW (slot 20, MHz) / Avol (slot 11, V/mV), then
// C = 1 / ((2 pi Fc) Rout (slot 8)), in 80 bits as the set-up computes it.
inline double pole_capacitance(const ryx::TZonePar& z) {
    const long double Fc = (static_cast<long double>(z.Dpt[20]) * 1000000.0L) / (z.Dpt[11] * 1000.0L);
    return static_cast<double>(1.0L / ((6.283185307179586477L * Fc) * z.Dpt[8]));
}

}  // namespace testkit
