// Runs the library's arithmetic at x87 extended precision, rounding to nearest, with no exception
// that could trap inside the library, and gives the caller back its own control word with no
// exception pending that the caller's word unmasks, so that nothing traps in the caller either.
// Flags that the caller's word masks may stay set: a masked flag never traps, and a host that
// changes its control word clears the flags before it loads the new one.
//
// Both steps are made only where needed, since each costs more than the arithmetic of a whole
// solver call: the library's word is loaded only when the caller's differs from it, and the flags
// are cleared only when one of them is pending and unmasked by the caller's word.
#pragma once
#include <cstdint>

namespace ryx {

class FpuGuard {
public:
    // The library's word is loaded at once unless the caller's is the library's.
    FpuGuard() : saved_(stored_control_word()) {
        if (saved_ != kExtendedAllMasked) load_library_word();
    }

    // For a routine that proves its own operands: the library's word is loaded at once only when
    // the caller's word would round differently or could trap on an exact operation on tame
    // operands (denormal, underflow or precision unmasked). Otherwise the routine runs under the
    // caller's word and calls mask_all() before any arithmetic on operands it cannot prove tame
    // whenever faults_unmasked().
    struct Deferred {};
    explicit FpuGuard(Deferred) : saved_(stored_control_word()) {
        if ((saved_ & kSameArithmeticBits) != kSameArithmetic) load_library_word();
    }

    // A flag that the caller's word unmasks can only have been raised under the library's word:
    // under the caller's the library computes nothing that could raise one (Deferred), and a
    // caller that masks all six exceptions has none that it unmasks. Otherwise the status word is
    // not even read (reading it waits for every x87 operation still in flight).
    ~FpuGuard() {
        if (!loaded_) return;
        if ((saved_ & kExceptionBits) != kExceptionBits) {
            uint16_t status;
            __asm__ __volatile__("fnstsw %0" : "=m"(status) : : "memory");
            if (status & ~saved_ & kExceptionBits) __asm__ __volatile__("fnclex" : : : "memory");
        }
        __asm__ __volatile__("fldcw %0" : : "m"(saved_) : "memory");
    }

    // True while the caller's word is in force and unmasks invalid operation, zero-divide or
    // overflow: the arithmetic that follows must not be able to raise one of them.
    bool faults_unmasked() const { return !loaded_ && (saved_ & kFaultBits) != kFaultBits; }
    // The library's word from here on.
    void mask_all() {
        if (!loaded_) load_library_word();
    }

    // The caller's control word, as saved on entry.
    uint16_t callers_control_word() const { return saved_; }

    FpuGuard(const FpuGuard&) = delete;
    FpuGuard& operator=(const FpuGuard&) = delete;

private:
    static uint16_t stored_control_word() {
        uint16_t cw;
        __asm__ __volatile__("fnstcw %0" : "=m"(cw) : : "memory");
        return cw;
    }
    void load_library_word() {
        __asm__ __volatile__("fldcw %0" : : "m"(kExtendedAllMasked) : "memory");
        loaded_ = true;
    }

    static constexpr uint16_t kExtendedAllMasked = 0x037F;
    static constexpr uint16_t kExceptionBits = 0x003F;  // the six flags, and their six mask bits
    static constexpr uint16_t kFaultBits = 0x000D;      // invalid operation, zero-divide, overflow
    // Rounding and precision control, and the masks of denormal, underflow and precision: round
    // to nearest at 64 bits with those three masked computes exactly as the library's word.
    static constexpr uint16_t kSameArithmeticBits = 0x0F32;
    static constexpr uint16_t kSameArithmetic = 0x0332;
    uint16_t saved_;
    bool loaded_ = false;
};

}  // namespace ryx
