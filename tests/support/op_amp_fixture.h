// One placed op-amp as the host's solver holds it during a run: its component and parameter
// zone made by MakeCompo, its group of fifteen solver records written by InitParCompo, each record
// given a place in the value arrays, and the value arrays themselves.
#pragma once
#include <cstdint>

#include "delphi_array.h"
#include "model/records.h"
#include "support/harness.h"

namespace testkit {

class OpAmpFixture {
public:
    static constexpr int kOwn = 7;      // the own record's index in TabRCompo
    static constexpr int kNumX = kOwn;  // the own record's place in the value arrays

    // Model 0 of the harness's database, placed as component 0.
    explicit OpAmpFixture(Harness& h);

    // The inputs of the next steps: differential input voltage (V) and output current (A).
    void set_inputs(long double Vd_V, long double Iout_A);

    hostkit::DelphiArray<ryx::AComposant> tabcompo{1};
    hostkit::DelphiArray<ryx::RComposant> tabrcompo{15};
    hostkit::DelphiArray<double> tabsimul{1};
    hostkit::DelphiArray<double> tval{1};
    hostkit::ExtArray tabx{15}, tabxmem{15}, tabsource{15}, tabprev{15}, tabtemp{1};
    ryx::TZonePar zone{};
};

}  // namespace testkit
