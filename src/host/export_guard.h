// What every export does around its body: x87 guard, and the library's range error turned into a
// structured exception for the host once every lock taken inside the body has been released
// (locks are scoped objects of the body, or of the guard itself for the solver's calls) and the
// caller's control word is back. A structured exception from elsewhere finds the same clean-up in
// the unwind guard.
#pragma once
#include <cstdint>
#include <new>

#include "host/fpu_guard.h"
#include "host/unwind_guard.h"
#include "model/range_error.h"

namespace ryx {

// Raises the structured exception that the host maps to its range-check or overflow error.
[[noreturn]] void raise_to_host(uint32_t code);

constexpr uint32_t kStatusArrayBoundsExceeded = 0xC000008Cu;
constexpr uint32_t kStatusIntegerOverflow = 0xC0000095u;
constexpr uint32_t kStatusNoMemory = 0xC0000017u;

namespace detail {
// The body's range error turned into the code of its structured exception, 0 when it returns.
template <class R, class F>
uint32_t run_body(R& result, F&& body) {
    try {
        result = body();
    } catch (const RangeError& e) {
        return e.kind == RangeKind::Overflow ? kStatusIntegerOverflow : kStatusArrayBoundsExceeded;
    } catch (const std::bad_alloc&) {
        return kStatusNoMemory;
    } catch (...) {
        return kStatusArrayBoundsExceeded;
    }
    return 0;
}

template <class Guard, class R, class F>
R run_guarded(R fallback, Guard&& make_guard, F&& body) {
    R result = fallback;
    uint32_t code;
    {
        FpuGuard fpu = make_guard();
        UnwindGuard unwind(fpu.callers_control_word());
        code = run_body(result, [&] { return body(fpu); });
    }
    if (code) raise_to_host(code);
    return result;
}
}  // namespace detail

template <class R, class F>
R run_export(R fallback, F&& body) {
    return detail::run_guarded(fallback, [] { return FpuGuard(); }, [&](FpuGuard&) { return body(); });
}

// For the solver's calls, which hold LibLock for the whole call, prove their operands tame and
// then compute under the caller's control word where it gives the same values (host/fpu_guard.h):
// the body receives the guard. The lock is taken here, before the unwind frame, which then reads
// the depth it must release to from the lock itself; it is released before the range error leaves.
template <class R, class F>
R run_locked_solver_export(R fallback, F&& body) {
    R result = fallback;
    uint32_t code;
    {
        FpuGuard fpu{FpuGuard::Deferred{}};
        LibLockGuard lock;
        UnwindGuard unwind(fpu.callers_control_word(), lock.depth() - 1);
        code = detail::run_body(result, [&] { return body(fpu); });
    }
    if (__builtin_expect(code != 0, 0)) raise_to_host(code);
    return result;
}

template <class F>
void run_export(F&& body) {
    run_export(0, [&] {
        body();
        return 0;
    });
}

}  // namespace ryx
