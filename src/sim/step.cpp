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

// What one call works on: the op-amp, the host's arrays of 80-bit values, the place of the
// source's values in them, the time step, and the host's variable for the source value.
struct StepCall {
    const OpAmp& amp;
    SolutionValues TabX, TabXMem, TabSource, TabPrev, TabTemp;
    int32_t NumX;
    const long double& DeltaT_s;
    void* ValSource;  // 80-bit: ten bytes are written

    // The previous output is found first, then the equation's members. `ratings`: the tests that
    // follow, whose operands must be tame as well.
    long double source_value(FpuGuard& fpu, const RatingInputs* ratings = nullptr) const {
        const EquationInputs in(amp, TabX, TabXMem, TabPrev.at(NumX));
        if (__builtin_expect(fpu.faults_unmasked(), 0)) mask_unless_tame(fpu, in, DeltaT_s, ratings);
        return EquAOp(in, DeltaT_s);
    }
};

// Codes 1 and 2: the source value handed back and kept, the output current kept beside it.
void compute_and_keep(const StepCall& c, FpuGuard& fpu) {
    const long double out = c.source_value(fpu);
    store_extended(c.ValSource, out);
    const void* current = c.TabX.at(c.NumX);
    copy_extended(c.TabXMem.at(c.NumX), current);
    c.TabSource.set(c.NumX, out);
}

// Code 5: the source value handed back and kept as the previous output of the next step, then the
// ratings checked.
void accept_step(const StepCall& c, FpuGuard& fpu, long double TempAmb_C, wchar_t* MesText, int32_t MesLen,
                 int16_t* CalState) {
    const RatingInputs ratings{c.amp, c.TabX, c.TabTemp, c.NumX, TempAmb_C};
    const long double out = c.source_value(fpu, &ratings);
    store_extended(c.ValSource, out);
    c.TabPrev.set(c.NumX, out);
    check_ratings(ratings, out, MesText, MesLen);
    *CalState = kCalStateStepAccepted;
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
        const StepCall call{amp,
                            SolutionValues(TabX),
                            SolutionValues(TabXMem),
                            SolutionValues(TabSource),
                            SolutionValues(TabPrev),
                            SolutionValues(TabTemp),
                            NumX,
                            DeltaT_s,
                            ValSource};
        switch (CalMode) {
            case kCalComputeSource: compute_and_keep(call, fpu); break;
            case kCalComputeSourceGiveCurrent:
                compute_and_keep(call, fpu);
                copy_extended(ValSource, call.TabX.at(NumX));
                break;
            case kCalZeroSource:
            case kCalZeroSourceAlso: store_extended(ValSource, 0.0L); break;
            case kCalAcceptStep: accept_step(call, fpu, TempAmb_C, MesText, MesLen, CalState); break;
            case kCalStatusOnly: *CalState = kCalStateStatusOnly; break;
            default: break;
        }
        return 0;
    });
}
