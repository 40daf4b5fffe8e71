// One placed op-amp as the host's solver holds it during a run: its component and parameter
// zone made by MakeCompo, its group of fifteen solver records written by InitParCompo, each record
// given a place in the value arrays, and the value arrays themselves.
#pragma once
#include <cstdint>

#include "delphi_array.h"
#include "host_setup.h"
#include "model/records.h"
#include "ryxaop/interface.h"

namespace hostkit {

// The host's code for a component of the op-amp family (any code other than a plain element's).
constexpr uint32_t kOpAmpComponentCode = 0x4F504131u;

class OpAmpFixture {
public:
    static constexpr int kOwn = ryx::kOwnPlace;  // the own record's index in TabRCompo
    static constexpr int kNumX = kOwn;           // the own record's place in the value arrays

    // Model 0 of the set-up's database, placed as component 0.
    explicit OpAmpFixture(HostSetup& h);

    // The inputs of the next steps: differential input voltage (V) and output current (A).
    void set_inputs(long double Vd_V, long double Iout_A);

    DelphiArray<ryx::AComposant> tabcompo{1};
    DelphiArray<ryx::RComposant> tabrcompo{ryx::kGroupSize};
    DelphiArray<double> tabsimul{1};
    DelphiArray<double> tval{1};
    ExtArray tabx{ryx::kGroupSize}, tabxmem{ryx::kGroupSize}, tabsource{ryx::kGroupSize}, tabprev{ryx::kGroupSize},
        tabtemp{1};
    ryx::TZonePar zone{};
};

}  // namespace hostkit
