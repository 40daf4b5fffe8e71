#include "support/op_amp_run.h"

#include <algorithm>
#include <cstring>

#include "solver_calls.h"

namespace testkit {

uint8_t OpAmpRun::make(uint16_t lang, uint16_t NumCompo) {
    return h_.ryx.MakeCompo(0, NumCompo, tabcompo.ref(), h_.tablib.ref(), tabsimul.ref(), &zone, lang);
}

uint8_t OpAmpRun::init(uint16_t lang, uint16_t NumCompo, uint16_t NbRang) {
    ind_rcompo = 0;
    nb_rang = NbRang;
    return h_.ryx.InitParCompo(0, NumCompo, &ind_rcompo, tabcompo.ref(), tabrcompo.ref(), h_.tablib.ref(), &nb_rang,
                               tabsimul.ref(), lang, tval.value(), hostkit::kTrueWithGarbage);
}

uint8_t OpAmpRun::cal(uint16_t mode, uint16_t lang, int32_t NumRCompo) {
    hostkit::CalCompoCall call{mode,          tabcompo.ref(),  tabrcompo.ref(),
                               lang,          h_.tablib.ref(), NumRCompo,
                               tabxmem.ref(), tabsource.ref(), reinterpret_cast<long double*>(val_source),
                               tabx.ref(),    kNumX,           tabprev.ref(),
                               tabtemp.ref(), TempAmb_C,       DeltaT_s,
                               messages.data(), mes_len,       &cal_state};
    call.boolean = hostkit::kFalseWithGarbage;
    return hostkit::cal_compo(h_.ryx, call);
}

uint8_t OpAmpRun::opera(uint16_t lang, int32_t NumX) {
    return h_.ryx.CalOpera(tabcompo.ref(), tabrcompo.ref(), tabx.ref(), tabxmem.ref(), lang, h_.tablib.ref(), kOwn, 0,
                           &compo_op, NumX, 0, 0, 0, DeltaT_s, L"", nullptr, nullptr, nullptr);
}

uint32_t OpAmpRun::donne() {
    uint32_t handle = 0;
    h_.ryx.DonneCompo(&handle, &tabcompo[0], hostkit::kTrueWithGarbage);
    return handle;
}

void OpAmpRun::clear_messages() { std::fill(messages.begin(), messages.end(), L'\0'); }

std::vector<OpAmpRun::Region> OpAmpRun::regions() const {
    OpAmpRun& r = const_cast<OpAmpRun&>(*this);
    auto ext = [](const hostkit::ExtArray& a) { return Region{a.bytes(0), a.size() * 10}; };
    auto var = [](auto& v) { return Region{reinterpret_cast<uint8_t*>(&v), sizeof v}; };
    return {
        {tabcompo.bytes(0), tabcompo.size() * sizeof(ryx::AComposant)},
        {tabrcompo.bytes(0), tabrcompo.size() * sizeof(ryx::RComposant)},
        var(r.zone),
        ext(tabx), ext(tabxmem), ext(tabsource), ext(tabprev), ext(tabtemp),
        {reinterpret_cast<uint8_t*>(r.messages.data()), messages.size() * sizeof(wchar_t)},
        var(r.val_source), var(r.cal_state), var(r.compo_op), var(r.ind_rcompo), var(r.nb_rang),
    };
}

std::vector<uint8_t> OpAmpRun::image() const {
    std::vector<uint8_t> bytes;
    for (const Region& r : regions()) bytes.insert(bytes.end(), r.data, r.data + r.bytes);
    return bytes;
}

void OpAmpRun::restore(const std::vector<uint8_t>& image) {
    size_t at = 0;
    for (const Region& r : regions()) {
        std::memcpy(r.data, image.data() + at, r.bytes);
        at += r.bytes;
    }
}

}  // namespace testkit
