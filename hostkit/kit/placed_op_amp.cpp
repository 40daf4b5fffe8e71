#include "placed_op_amp.h"

#include <stdexcept>

namespace hostkit {

OpAmpFixture::OpAmpFixture(HostSetup& h) {
    tabsimul[0] = 25;
    tabcompo[0].RComposant = kOpAmpComponentCode;
    tabcompo[0].RPtr = reinterpret_cast<uintptr_t>(&zone);
    if (!h.ryx.MakeCompo(0, 0, tabcompo.ref(), h.tablib.ref(), tabsimul.ref(), &zone, 9))
        throw std::runtime_error("MakeCompo failed");
    uint16_t first = 0, rank = 0;
    if (!h.ryx.InitParCompo(0, 0, &first, tabcompo.ref(), tabrcompo.ref(), h.tablib.ref(), &rank, tabsimul.ref(), 9,
                            tval.value(), 1))
        throw std::runtime_error("InitParCompo failed");
    // Every record has a value of its own, at its own index.
    for (int r = 0; r < ryx::kGroupSize; ++r) tabrcompo[r].Indice = static_cast<int16_t>(r);
    tabx.set(kOwn + ryx::kToSupply, 30);         // the two rails of +-15 V
    tabxmem.set(kOwn + ryx::kToOffsetNull, 15);  // offset null at the null reference: no offset term
    tabx.set(kOwn + ryx::kToFirstCommonMode, 0.5);
    tabx.set(kOwn + ryx::kToSecondCommonMode, 0.5);
    set_inputs(0, 0);
}

void OpAmpFixture::set_inputs(long double Vd_V, long double Iout_A) {
    tabx.set(kOwn + ryx::kToDiffInput, Vd_V);
    tabx.set(kNumX, Iout_A);
}

}  // namespace hostkit
