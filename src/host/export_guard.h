// What every export does around its body: x87 guard, and the library's range error turned into a
// structured exception for the host once every lock taken inside the body has been released
// (locks are scoped objects of the body) and the caller's control word is back. A structured
// exception from elsewhere finds the same clean-up in the unwind guard.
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
template <class Guard, class R, class F>
R run_guarded(R fallback, Guard&& make_guard, F&& body) {
    uint32_t code = 0;
    R result = fallback;
    {
        FpuGuard fpu = make_guard();
        UnwindGuard unwind(fpu.callers_control_word());
        try {
            result = body(fpu);
        } catch (const RangeError& e) {
            code = e.kind == RangeKind::Overflow ? kStatusIntegerOverflow : kStatusArrayBoundsExceeded;
        } catch (const std::bad_alloc&) {
            code = kStatusNoMemory;
        } catch (...) {
            code = kStatusArrayBoundsExceeded;
        }
    }
    if (code) raise_to_host(code);
    return result;
}
}  // namespace detail

template <class R, class F>
R run_export(R fallback, F&& body) {
    return detail::run_guarded(fallback, [] { return FpuGuard(); }, [&](FpuGuard&) { return body(); });
}

// For the solver's calls, which prove their operands tame and then compute under the caller's
// control word where it gives the same values (host/fpu_guard.h): the body receives the guard.
template <class R, class F>
R run_solver_export(R fallback, F&& body) {
    return detail::run_guarded(fallback, [] { return FpuGuard(FpuGuard::Deferred{}); }, body);
}

template <class F>
void run_export(F&& body) {
    run_export(0, [&] {
        body();
        return 0;
    });
}

}  // namespace ryx
