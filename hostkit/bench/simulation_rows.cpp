// The solver's calls: both computations at every iteration of every step, and the set-up.
#include <cstdint>
#include <stdexcept>
#include <string>

#include "placed_op_amp.h"
#include "rows.h"

namespace bench {

using hostkit::OpAmpFixture;

namespace {

// Goals against the floor: the solver's calls at every iteration, the step's texts.
constexpr double kComputeGoal = 2.4;      // CalCompo operation 1
constexpr double kDescribeGoal = 2.3;     // CalOpera
constexpr double kAcceptGoal = 3;         // operation 5 without texts
constexpr double kUnmaskingGoal = 2.9;    // operation 1 under an unmasking word
constexpr double kTextsGoal = 15;         // operation 5 with three rating texts
constexpr uint16_t kEnglish = 9;
constexpr long double kTempAmb_C = 25;
constexpr long double kDeltaT_s = 1e-6L;

// Inputs that keep every rating, and inputs that exceed three of them (power, temperature and
// output current, the output being saturated).
constexpr long double kQuietVd_V = 5e-6L, kQuietIout_A = 0.001L;
constexpr long double kLoudVd_V = 1e-4L, kLoudIout_A = 0.1L;

struct Solver {
    OpAmpFixture& f;
    hostkit::Arr tablib;
    hostkit::Ext val_source = 0;
    int16_t cal_state = 0;
    wchar_t mes_text[1024] = {};
    ryx::TTabCompoOp compo_op{};
    uint16_t ind_rcompo = 0, nb_rang = 0;

    // One CalCompo of operation `mode`; the message buffer is emptied first, as the host does
    // once it has shown the texts.
    auto cal_compo(const hostkit::RyxAop& d, uint16_t mode) {
        return [this, fn = d.CalCompo, mode] {
            mes_text[0] = 0;
            fn(mode, f.tabcompo.ref(), f.tabrcompo.ref(), kEnglish, tablib, OpAmpFixture::kOwn, f.tabxmem.ref(),
               f.tabsource.ref(), &val_source, f.tabx.ref(), OpAmpFixture::kNumX, f.tabprev.ref(), f.tabtemp.ref(), 0,
               kTempAmb_C, kDeltaT_s, hostkit::kFalseWithGarbage, mes_text, 1023, nullptr, &cal_state, nullptr, 0);
        };
    }
    auto cal_opera(const hostkit::RyxAop& d) {
        return [this, fn = d.CalOpera] {
            fn(f.tabcompo.ref(), f.tabrcompo.ref(), f.tabx.ref(), f.tabxmem.ref(), kEnglish, tablib, OpAmpFixture::kOwn,
               0, &compo_op, OpAmpFixture::kNumX, 0, 0, 0, kDeltaT_s, L"", nullptr, nullptr, nullptr);
        };
    }
    // The group written again over itself from the host's value vector.
    auto init_par_compo(const hostkit::RyxAop& d) {
        return [this, fn = d.InitParCompo] {
            ind_rcompo = 0;
            nb_rang = 0;
            fn(0, 0, &ind_rcompo, f.tabcompo.ref(), f.tabrcompo.ref(), tablib, &nb_rang, f.tabsimul.ref(), kEnglish,
               f.tval.value(), hostkit::kTrueWithGarbage);
        };
    }
};

// The number of rating texts that one operation-5 step leaves in the message buffer, once the
// output has settled (its slew rate allows it half a volt per step).
int texts_of_one_step(Solver& s, const hostkit::RyxAop& lib) {
    for (int step = 0; step < 100; ++step) s.cal_compo(lib, 5)();
    int n = 0;
    for (const wchar_t* c = s.mes_text; *c; ++c) n += *c == L';';
    return n;
}

void expect_texts(Solver& s, const hostkit::RyxAop& lib, int expected) {
    if (texts_of_one_step(s, lib) != expected)
        throw std::runtime_error("the step does not exceed " + std::to_string(expected) + " ratings but " +
                                 std::to_string(texts_of_one_step(s, lib)));
}

// The x87 control word of a host that runs with zero-divide, overflow and invalid operation
// unmasked, held for the scope; the library must switch to its own and back at every call.
class HostControlWord {
public:
    explicit HostControlWord(uint16_t cw) {
        __asm__ __volatile__("fnstcw %0" : "=m"(saved_));
        set(cw);
    }
    ~HostControlWord() { set(saved_); }
    HostControlWord(const HostControlWord&) = delete;
    HostControlWord& operator=(const HostControlWord&) = delete;

private:
    static void set(uint16_t cw) { __asm__ __volatile__("fnclex\n\tfldcw %0" : : "m"(cw)); }
    uint16_t saved_;
};

constexpr uint16_t kUnmaskedHostControlWord = 0x1332;

// The same call made to the library and to the floor.
template <class Make>
CallRow row(const char* name, double goal, Make make, const hostkit::RyxAop& lib, const hostkit::RyxAop& floor) {
    return timed_row(name, goal, make(lib), make(floor));
}

}  // namespace

std::vector<CallRow> simulation_rows(hostkit::HostSetup& h, const hostkit::RyxAop& floor) {
    OpAmpFixture f(h);
    Solver s{f, h.tablib.ref()};
    const hostkit::RyxAop& lib = h.ryx;
    const auto operation_1 = [&](const hostkit::RyxAop& d) { return s.cal_compo(d, 1); };
    const auto operation_5 = [&](const hostkit::RyxAop& d) { return s.cal_compo(d, 5); };
    const auto cal_opera = [&](const hostkit::RyxAop& d) { return s.cal_opera(d); };
    const auto init_par_compo = [&](const hostkit::RyxAop& d) { return s.init_par_compo(d); };
    // The floor's CalCompo with the x87 contract's own cost: what no implementation can go below.
    hostkit::RyxAop contract = floor;
    contract.CalCompo = reinterpret_cast<hostkit::api::CalCompo>(
        reinterpret_cast<void*>(GetProcAddress(floor.module, "CalCompoContract")));
    if (!contract.CalCompo) throw std::runtime_error("ryxfloor.dll lacks CalCompoContract");
    std::vector<CallRow> rows;
    f.set_inputs(kQuietVd_V, kQuietIout_A);
    expect_texts(s, lib, 0);
    rows.push_back(row("floor + x87 contract (fnstcw, fnstsw, test)", 0, operation_1, contract, floor));
    rows.push_back(row("CalCompo, operation 1", kComputeGoal, operation_1, lib, floor));
    rows.push_back(row("CalCompo, operation 5, no rating exceeded", kAcceptGoal, operation_5, lib, floor));
    rows.push_back(row("CalOpera", kDescribeGoal, cal_opera, lib, floor));
    {
        const HostControlWord cw(kUnmaskedHostControlWord);
        rows.push_back(row("CalCompo, operation 1, host cw 0x1332", kUnmaskingGoal, operation_1, lib, floor));
    }
    f.set_inputs(kLoudVd_V, kLoudIout_A);
    expect_texts(s, lib, 3);
    rows.push_back(row("CalCompo, operation 5, 3 ratings exceeded", kTextsGoal, operation_5, lib, floor));
    rows.push_back(row("InitParCompo", 0, init_par_compo, lib, floor));
    return rows;
}

}  // namespace bench
