// One op-amp placed and set up through the exports (the benchmark's fixture: component, zone,
// group of fifteen records and value arrays) with the host's variables of the calls that follow:
// the source value, the calculation state, the message text and the linear description. Every
// byte that the exports may write is part of its image, so that a test can restore the whole
// state before a call and compare all of it afterwards.
#pragma once
#include <cstdint>
#include <vector>

#include "support/op_amp_fixture.h"
#include "model/records.h"
#include "support/harness.h"

namespace testkit {

class OpAmpRun : public OpAmpFixture {
public:
    static constexpr int32_t kMessageChars = 400;

    explicit OpAmpRun(Harness& h) : OpAmpFixture(h), h_(h) {}

    // The exports on this op-amp; the parameters that break a call are the ones a test varies.
    uint8_t make(uint16_t lang, uint16_t NumCompo = 0);
    // InitParCompo from record 0 on, with the host's rank counter at `NbRang`.
    uint8_t init(uint16_t lang, uint16_t NumCompo = 0, uint16_t NbRang = 0);
    uint8_t cal(uint16_t mode, uint16_t lang, int32_t NumRCompo = kOwn);
    uint8_t opera(uint16_t lang, int32_t NumX = kNumX);
    // DonneCompo with the symbol; the handle handed out is the caller's to free.
    uint32_t donne();

    // The message buffer emptied.
    void clear_messages();
    std::vector<uint8_t> image() const;
    void restore(const std::vector<uint8_t>& image);

    std::vector<wchar_t> messages = std::vector<wchar_t>(kMessageChars + 1, L'\0');
    int32_t mes_len = kMessageChars;
    uint8_t val_source[10] = {};
    int16_t cal_state = 0;
    ryx::TTabCompoOp compo_op{};
    uint16_t ind_rcompo = 0, nb_rang = 0;
    long double TempAmb_C = 25, DeltaT_s = 1e-6L;

private:
    struct Region {
        uint8_t* data;
        size_t bytes;
    };
    std::vector<Region> regions() const;
    Harness& h_;
};

}  // namespace testkit
