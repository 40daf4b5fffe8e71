// CalOpera: the op-amp's own record described to the solver as a voltage source, the equation's
// value, behind 0.01 ohm; every other element of the description is absent.
#include <cstdint>

#include "host/export_guard.h"
#include "host/library.h"
#include "model/host_array.h"
#include "model/records.h"
#include "sim/equation.h"
#include "sim/op_amp.h"

using namespace ryx;

namespace {

constexpr double kSeriesResistance_Ohm = 0.01;
constexpr int32_t kNoLink = -1;

// Every element absent; the padding between fields stays as the host left it.
void clear_description(TTabCompoOp& op) {
    op.R = op.C = op.L = op.Er = op.Ir = op.Ej = op.Ij = op.Fq = 0;
    op.TypeLien = 0;
    op.Beta1 = op.Beta2 = 0;
    op.Lien1 = op.Lien2 = kNoLink;
}

// Under the caller's control word only when the equation's operands are tame.
__attribute__((noinline)) void mask_unless_tame(FpuGuard& fpu, const EquationInputs& in, const long double& DeltaT_s) {
    if (!in.tame(&DeltaT_s)) fpu.mask_all();
}

}  // namespace

extern "C" uint8_t __stdcall CalOpera(HostVar* TabCompo, HostVar* TabRCompo, HostVar* TabX, HostVar* TabXMem,
                                      uint16_t LangID, HostVar* /*TabLib*/, int32_t NumRCompo, int32_t /*not read*/,
                                      TTabCompoOp* CompoOp, int32_t NumX, int32_t /*not read*/,
                                      long double /*not read*/, long double /*not read*/, long double DeltaT_s,
                                      const wchar_t* /*not read*/, HostVar* /*not read*/, HostVar* /*not read*/,
                                      HostVar* /*not read*/) {
    return run_locked_solver_export<uint8_t>(0, [&](FpuGuard& fpu) -> uint8_t {
        const OpAmp amp(TabCompo, TabRCompo, NumRCompo);
        lib().CurLangID = LangID;
        clear_description(*CompoOp);
        const SolutionValues x(TabX);
        // The previous output is found first, then the equation's members; tame operands keep the
        // value far inside the 64-bit range, so that its rounding cannot overflow either.
        const EquationInputs in(amp, x, SolutionValues(TabXMem), x.at(NumX));
        if (__builtin_expect(fpu.faults_unmasked(), 0)) mask_unless_tame(fpu, in, DeltaT_s);
        CompoOp->Er = static_cast<double>(EquAOp(in, DeltaT_s));
        CompoOp->R = kSeriesResistance_Ohm;
        return 0;
    });
}
