// CalCompo: what the host's solver asks of an op-amp during a run, by operation code.
#include <cstdint>

#include "host/export_guard.h"
#include "host/library.h"
#include "model/host_array.h"
#include "sim/equation.h"
#include "sim/op_amp.h"
#include "sim/ratings.h"
#include "ryxaop/interface.h"

using namespace ryx;

namespace {

// Under the caller's control word only when the operands of the equation (and those of the
// rating tests that follow) are tame; out of line, as a host whose word needs the test is rare.
__attribute__((noinline)) void mask_unless_tame(FpuGuard& fpu, const EquationInputs& in, const long double& DeltaT_s,
                                                const RatingInputs* ratings) {
    if (!in.tame(&DeltaT_s) || (ratings && !ratings->tame())) fpu.mask_all();
}

// The equation's value for one call: the previous output is found first, then the equation's
// members. `ratings`: the tests that follow, whose operands must be tame as well. Inline in each
// operation, which builds only the arrays that it uses.
__attribute__((always_inline)) inline long double source_value(FpuGuard& fpu, const OpAmp& amp,
                                                               const SolutionValues& TabX,
                                                               const SolutionValues& TabXMem, const void* prev,
                                                               const long double& DeltaT_s,
                                                               const RatingInputs* ratings) {
    const EquationInputs in(amp, TabX, TabXMem, prev);
    if (__builtin_expect(fpu.faults_unmasked(), 0)) mask_unless_tame(fpu, in, DeltaT_s, ratings);
    return EquAOp(in, DeltaT_s);
}

}  // namespace

extern "C" uint8_t __stdcall CalCompo(uint16_t CalMode, HostVar* TabCompo, HostVar* TabRCompo, uint16_t LangID,
                                      HostVar* /*TabLib*/, int32_t NumRCompo, HostVar* TabXMem, HostVar* TabSource,
                                      void* ValSource, HostVar* TabX, int32_t NumX, HostVar* TabPrev,
                                      HostVar* TabTemp, long double /*not read*/, long double TempAmb_C,
                                      long double DeltaT_s, uint8_t /*not read*/, wchar_t* MesText, int32_t MesLen,
                                      HostVar* /*not read*/, int16_t* CalState, HostVar* /*not read*/,
                                      int32_t /*not read*/) {
    return run_locked_solver_export<uint8_t>(0, [&](FpuGuard& fpu) -> uint8_t {
        lib().CurLangID = LangID;
        const OpAmp amp(TabCompo, TabRCompo, NumRCompo);
        switch (CalMode) {
            // The source value handed back and kept, the output current kept beside it; code 2
            // then hands the current back.
            case kCalComputeSource:
            case kCalComputeSourceGiveCurrent: {
                const SolutionValues x(TabX), xmem(TabXMem), source(TabSource), prev(TabPrev);
                const long double out = source_value(fpu, amp, x, xmem, prev.at(NumX), DeltaT_s, nullptr);
                store_extended(ValSource, out);
                const void* current = x.at(NumX);
                copy_extended(xmem.at(NumX), current);
                source.set(NumX, out);
                if (CalMode == kCalComputeSourceGiveCurrent) copy_extended(ValSource, x.at(NumX));
                break;
            }
            // The source value handed back and kept as the previous output of the next step,
            // then the ratings checked.
            case kCalAcceptStep: {
                const SolutionValues x(TabX), xmem(TabXMem), prev(TabPrev), temp(TabTemp);
                const RatingInputs ratings{amp, x, temp, NumX, TempAmb_C};
                const long double out = source_value(fpu, amp, x, xmem, prev.at(NumX), DeltaT_s, &ratings);
                store_extended(ValSource, out);
                uint8_t* const prev_at = prev.at(NumX);
                store_extended(prev_at, out);
                check_ratings(ratings, out, prev_at, MesText, MesLen);
                *CalState = kCalStateStepAccepted;
                break;
            }
            case kCalZeroSource:
            case kCalZeroSourceAlso: store_extended(ValSource, 0.0L); break;
            case kCalStatusOnly: *CalState = kCalStateStatusOnly; break;
            default: break;
        }
        return 0;
    });
}
