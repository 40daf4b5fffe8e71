#include "support/op_amp_fixture.h"

#include <stdexcept>

namespace testkit {

namespace {
// Distances from the own record of the members whose values the computation reads.
constexpr int kDiffInput = -6, kFirstCommonMode = -5, kSecondCommonMode = -2, kSupply = 4, kOffsetNull = 5;
}  // namespace

OpAmpFixture::OpAmpFixture(Harness& h) {
    tabsimul[0] = 25;
    tabcompo[0].RComposant = 0x4F504131u;
    tabcompo[0].RPtr = reinterpret_cast<uintptr_t>(&zone);
    if (!h.ryx.MakeCompo(0, 0, tabcompo.ref(), h.tablib.ref(), tabsimul.ref(), &zone, 9))
        throw std::runtime_error("MakeCompo failed");
    uint16_t first = 0, rank = 0;
    if (!h.ryx.InitParCompo(0, 0, &first, tabcompo.ref(), tabrcompo.ref(), h.tablib.ref(), &rank, tabsimul.ref(), 9,
                            tval.value(), 1))
        throw std::runtime_error("InitParCompo failed");
    // Every record has a value of its own, at its own index.
    for (int r = 0; r < 15; ++r) tabrcompo[r].Indice = static_cast<int16_t>(r);
    tabx.set(kOwn + kSupply, 30);         // the two rails of +-15 V
    tabxmem.set(kOwn + kOffsetNull, 15);  // offset null at the null reference: no offset term
    tabx.set(kOwn + kFirstCommonMode, 0.5);
    tabx.set(kOwn + kSecondCommonMode, 0.5);
    set_inputs(0, 0);
}

void OpAmpFixture::set_inputs(long double Vd_V, long double Iout_A) {
    tabx.set(kOwn + kDiffInput, Vd_V);
    tabx.set(kNumX, Iout_A);
}

}  // namespace testkit
