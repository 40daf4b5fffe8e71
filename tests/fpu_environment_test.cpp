// The caller's floating-point environment around every export: the x87 control word comes back
// as the caller had it, no exception flag is left pending that the caller's word unmasks and no
// register in use, on the way out with a result and with the range error alike, under the control
// word of an older host (invalid operation, zero-divide and overflow unmasked), of a host at 53-bit
// precision, of one that unmasks everything but precision and of one that unmasks precision alone
// (which nearly every computation raises); what the export writes is the same under each.
// Database values that divide by zero or overflow go through creation, information, set-up and
// computation as infinities and NaN, never as an exception into the host.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "model/zone_slots.h"
#include "seh.h"
#include "support/harness.h"
#include "support/host_values.h"
#include "support/op_amp_run.h"
#include "support/x87.h"

using testkit::Harness;
using testkit::Model;

namespace {

using testkit::kOverflow;
using testkit::kRangeCheck;
constexpr uint16_t kOlderHost = 0x1332;  // 64-bit precision; invalid, zero-divide, overflow unmasked
constexpr uint16_t kNarrowHost = 0x027F;  // 53-bit precision, every exception masked
constexpr uint16_t kOnlyPrecisionMasked = 0x1320;
constexpr uint16_t kPrecisionUnmasked = 0x131F;  // every exception masked but precision
constexpr uint16_t kTestsOwn = 0x037F;
constexpr uint16_t kExceptionFlags = 0x3F;

// What one call left of the caller's environment.
struct FpuOutcome {
    uint32_t code;     // the structured exception that left the call, 0 for none
    uint16_t callers;  // the control word as the processor reads it back before the call
    uint16_t after;
    uint16_t status;
    uint16_t tags;  // 0xFFFF: every x87 register empty
};

// The tag word of the x87 environment (FNSTENV masks every exception afterwards, so it is read last).
uint16_t tag_word() {
    uint16_t env[14];
    __asm__ __volatile__("fnstenv %0" : "=m"(env));
    return env[4];
}

FpuOutcome under_control_word(uint16_t cw, const std::function<void()>& call) {
    FpuOutcome o{};
    testkit::set_control_word(cw);
    o.callers = testkit::control_word();
    o.code = hostkit::catch_seh([&] { call(); });
    o.after = testkit::control_word();
    o.status = testkit::status_word();
    o.tags = tag_word();
    testkit::set_control_word(kTestsOwn);
    return o;
}

void expect_environment_kept(const FpuOutcome& o, uint32_t expected_code) {
    EXPECT_EQ(o.code, expected_code);
    EXPECT_EQ(o.after, o.callers) << "control word";
    // A flag that the caller's word masks never traps and may stay.
    EXPECT_EQ(o.status & kExceptionFlags & ~o.callers, 0)
        << "exception flags left for the caller, status " << std::hex << o.status;
    EXPECT_EQ(o.tags, 0xFFFF) << "x87 registers left in use";
}

Model with_fields(Model m, const std::vector<std::pair<int, double>>& fields) {
    for (const auto& f : fields) m.fields[static_cast<size_t>(f.first)] = f.second;
    return m;
}

class FpuEnvironment : public ::testing::Test {
protected:
    void SetUp() override {
        testkit::set_control_word(kTestsOwn);
        h.use_database(models);
        h.handshake(9);
    }
    void TearDown() override { testkit::set_control_word(kTestsOwn); }

    std::vector<Model> models{testkit::typical_model(L"OPA"), testkit::typical_model(L"OPB")};
    Harness h;
};

TEST_F(FpuEnvironment, EveryExportKeepsTheCallersControlWordAndLeavesNoFlag) {
    testkit::OpAmpRun amp(h);
    amp.set_inputs(1e-4L, 0.1L);  // operation 5 writes rating texts
    constexpr int32_t kChars = 300;
    wchar_t text[kChars];
    uint8_t identity[5][256];
    uint32_t bitmap = 0;
    uint8_t code1[10], code2[10], end_list = 0;
    auto info = [&](int32_t len) {
        h.ryx.InfoCompo(0, 0, 0, amp.tabcompo.ref(), h.tablib.ref(), amp.tabsimul.ref(), text, len, 9);
    };
    auto print = [&](int32_t len) {
        h.ryx.PrintCompo(nullptr, text, len, 1, 9, h.tablib.ref(), reinterpret_cast<long double*>(code1),
                         reinterpret_cast<long double*>(code2), &end_list, 0);
    };
    auto change = [&](uint16_t num) {
        h.ryx.ChangeCompo(0, num, 0, amp.tabcompo.ref(), h.tablib.ref(), amp.tabsimul.ref(), 9);
    };
    auto num_chg = [&](uint16_t num) {
        h.ryx.NumChgCompo(0, num, 0, amp.tabcompo.ref(), h.tablib.ref(), amp.tabsimul.ref(), 1, 0, 0);
    };
    auto open = [&](uint16_t num) { h.ryx.OpenCompo(0, num, amp.tabcompo.ref(), h.tablib.ref(), amp.tabsimul.ref(), 9); };
    const struct {
        const char* name;  // the export, then what the call breaks
        uint32_t code;
        std::function<void()> call;
        int numeric_fields = 21;  // of the database during the call
    } calls[] = {
        {"PElectro", 0, [&] { h.handshake(9); }},
        {"Identity", 0,
         [&] {
             h.ryx.Identity(identity[0], 255, identity[1], 255, identity[2], 255, identity[3], 255, identity[4], 255);
         }},
        {"GetTypOp", 0, [&] { h.ryx.GetTypOp(); }},
        {"GetValCompo", 0, [&] { h.ryx.GetValCompo(text, 0, 0, 12); }},
        {"GetCompo", 0, [&] { h.ryx.GetCompo(text, kChars, 9, 0); }},
        {"GetCompo: no capacity", kRangeCheck, [&] { h.ryx.GetCompo(text, 0, 9, 0); }},
        {"PointCompo", 0, [&] { h.ryx.PointCompo(&amp.tabcompo[0]); }},
        {"ImagCompo", 0, [&] { h.ryx.ImagCompo(0, &bitmap, 0); }},
        {"SupImage: the family bitmap", 0, [&] { h.ryx.SupImage(&bitmap); }},
        {"AreaCompo", 0, [&] { h.ryx.AreaCompo(0, &amp.tabcompo[0], h.tablib.ref(), amp.tabsimul.ref()); }},
        {"RInCompo", 0, [&] { h.ryx.RInCompo(0, &amp.tabcompo[0], h.tablib.ref(), amp.tabsimul.ref()); }},
        {"MakeCompo", 0, [&] { amp.make(9); }},
        {"MakeCompo: component beyond TabCompo", kRangeCheck, [&] { amp.make(9, 1); }},
        {"MakeCompo: 20 numeric fields", kRangeCheck, [&] { amp.make(9); }, 20},
        {"ChangeCompo", 0, [&] { change(0); }},
        {"ChangeCompo: component beyond TabCompo", kRangeCheck, [&] { change(1); }},
        {"NumChgCompo", 0, [&] { num_chg(0); }},
        {"NumChgCompo: component beyond TabCompo", kRangeCheck, [&] { num_chg(1); }},
        {"OpenCompo", 0, [&] { open(0); }},
        {"OpenCompo: component beyond TabCompo", kRangeCheck, [&] { open(1); }},
        {"DonneCompo", 0, [&] { bitmap = amp.donne(); }},
        {"SupImage: the model bitmap", 0, [&] { h.ryx.SupImage(&bitmap); }},
        {"DonneCompo: no numeric field", kRangeCheck, [&] { bitmap = amp.donne(); }, 0},
        {"CtlValCompo", 0,
         [&] {
             std::wcscpy(text, L"1k;2k;3k;");
             h.ryx.CtlValCompo(text, 5, 0, 9, amp.tabcompo.ref(), 0, 0);
         }},
        {"InfoCompo", 0, [&] { info(kChars); }},
        {"InfoCompo: no capacity", kRangeCheck, [&] { info(0); }},
        {"InitParCompo", 0, [&] { amp.init(9); }},
        {"InitParCompo: component beyond TabCompo", kRangeCheck, [&] { amp.init(9, 1); }},
        {"InitParCompo: ranks beyond 65535", kOverflow, [&] { amp.init(9, 0, 65535); }},
        {"CalCompo: operation 1", 0, [&] { amp.cal(1, 9); }},
        {"CalCompo: operation 5 with rating texts", 0,
         [&] {
             amp.clear_messages();
             amp.cal(5, 9);
             ASSERT_NE(amp.messages[0], 0);
         }},
        {"CalCompo: own record beyond TabRCompo", kRangeCheck, [&] { amp.cal(1, 9, 15); }},
        {"CalOpera", 0, [&] { amp.opera(9); }},
        {"CalOpera: NumX beyond TabX", kRangeCheck, [&] { amp.opera(9, 15); }},
        {"PrintCompo", 0, [&] { print(kChars); }},
        {"PrintCompo: no capacity", kRangeCheck, [&] { print(0); }},
    };
    // Each call starts from the same host storage; what it writes must not depend on the caller's
    // control word either: the library computes at extended precision whatever the caller's is.
    const std::vector<uint8_t> start = amp.image();
    auto reset = [&] {
        amp.restore(start);
        std::fill(std::begin(text), std::end(text), L'#');
        std::memset(identity, 0xEE, sizeof identity);
        std::memset(code1, 0xEE, sizeof code1);
        std::memset(code2, 0xEE, sizeof code2);
        end_list = 0xEE;
    };
    auto host_storage = [&] {
        std::vector<uint8_t> bytes = amp.image();
        for (const auto& piece : {std::make_pair(reinterpret_cast<const uint8_t*>(text), sizeof text),
                                  {&identity[0][0], sizeof identity}, {code1, sizeof code1}, {code2, sizeof code2},
                                  {&end_list, sizeof end_list}})
            bytes.insert(bytes.end(), piece.first, piece.first + piece.second);
        return bytes;
    };
    std::vector<std::vector<uint8_t>> written;  // under the test's own control word
    std::set<std::string> exports;
    for (uint16_t cw : {kTestsOwn, kOlderHost, kNarrowHost, kOnlyPrecisionMasked, kPrecisionUnmasked}) {
        for (size_t k = 0; k < std::size(calls); ++k) {
            const auto& c = calls[k];
            SCOPED_TRACE(std::string(c.name) + ", control word " + std::to_string(cw));
            exports.insert(std::string(c.name).substr(0, std::string(c.name).find(':')));
            reset();
            if (c.numeric_fields != 21) h.use_database(models, c.numeric_fields);
            const FpuOutcome o = under_control_word(cw, c.call);
            if (c.numeric_fields != 21) h.use_database(models);
            EXPECT_EQ(o.callers & 0x1F3F, cw & 0x1F3F) << "the control word in force";
            expect_environment_kept(o, c.code);
            if (cw == kTestsOwn) {
                written.push_back(host_storage());
            } else {
                EXPECT_TRUE(host_storage() == written[k]) << "what the call wrote depends on the control word";
            }
        }
    }
    EXPECT_EQ(exports.size(), 21u);
    std::printf("%zu calls of the %zu exports under each of 5 control words\n", std::size(calls), exports.size());
    EXPECT_TRUE(h.window.texts().empty());
    EXPECT_TRUE(testkit::lock_is_free(h.ryx));
}

// Database values whose arithmetic divides by zero or overflows, through the road of one op-amp:
// creation, the information text, the set-up and both computations. Each call returns normally with
// the caller's environment intact; what it stores is the infinity, NaN or value that its rules give.
TEST_F(FpuEnvironment, DatabaseValuesThatDivideByZeroOrOverflowRaiseNothing) {
    using namespace ryx;
    const long double kOutOfExtendedRange = 1e4700L;  // times the gain, beyond the 80-bit range
    const struct {
        const char* name;
        std::vector<std::pair<int, double>> fields;
        long double Vd_V, Iout_A;
        // The classes of what is stored: common-mode gain (zone slot 50), pole capacitance (the
        // group's last record), source value (CalCompo operation 1), component temperature
        // (operation 5), source of the linear description (CalOpera, a 64-bit value).
        int Acm, pole, source, temperature, Er;
    } cases[] = {
        {"gain 0", {{kAvol_V_per_mV, 0}}, 1e-4L, 0.1L, FP_ZERO, FP_ZERO, FP_NORMAL, FP_NORMAL, FP_NORMAL},
        {"output resistance 0", {{kRout_Ohm, 0}}, 1e-4L, 0.1L, FP_NORMAL, FP_INFINITE, FP_NORMAL, FP_NORMAL, FP_NORMAL},
        {"gain-bandwidth 0", {{kGBW_MHz, 0}}, 1e-4L, 0.1L, FP_NORMAL, FP_INFINITE, FP_NORMAL, FP_NORMAL, FP_NORMAL},
        {"gain and gain-bandwidth 0", {{kAvol_V_per_mV, 0}, {kGBW_MHz, 0}}, 1e-4L, 0.1L, FP_ZERO, FP_NAN, FP_NORMAL,
         FP_NORMAL, FP_NORMAL},
        {"gain-bandwidth 1e300", {{kGBW_MHz, 1e300}}, 1e-4L, 0.1L, FP_NORMAL, FP_NORMAL, FP_NORMAL, FP_NORMAL,
         FP_NORMAL},
        {"gain-bandwidth 1e300 over a gain of 1e-300: corner frequency beyond 64 bits",
         {{kGBW_MHz, 1e300}, {kAvol_V_per_mV, 1e-300}}, 1e-4L, 0.1L, FP_NORMAL, FP_ZERO, FP_NORMAL, FP_NORMAL,
         FP_NORMAL},
        {"common-mode rejection of -7000 dB: common-mode gain beyond 64 bits, output clamped",
         {{kCMRR_dB, -7000}}, 1e-4L, 0.1L, FP_INFINITE, FP_NORMAL, FP_NORMAL, FP_NORMAL, FP_NORMAL},
        {"gain 1e300 unclamped: output beyond 64 bits",
         {{kAvol_V_per_mV, 1e300}, {kVsat_V, 0}, {kSR_V_per_us, 0}}, 1e9L, 0.1L, FP_NORMAL, FP_NORMAL, FP_NORMAL,
         FP_NORMAL, FP_INFINITE},
        {"gain 1e300 unclamped: output beyond 80 bits, no current",
         {{kAvol_V_per_mV, 1e300}, {kVsat_V, 0}, {kSR_V_per_us, 0}}, kOutOfExtendedRange, 0, FP_NORMAL, FP_NORMAL,
         FP_INFINITE, FP_NAN, FP_INFINITE},
    };
    using FloatToStrRyxFn = int32_t(__stdcall*)(long double, wchar_t*, int32_t);
    const auto number_text = reinterpret_cast<FloatToStrRyxFn>(
        reinterpret_cast<void*>(GetProcAddress(h.vardilo, "FloatToStrRyx")));
    ASSERT_NE(number_text, nullptr);

    for (const auto& c : cases) {
        const Model model = with_fields(testkit::typical_model(L"X1"), c.fields);
        h.use_database({model});
        testkit::OpAmpRun amp(h);
        amp.set_inputs(c.Vd_V, c.Iout_A);
        // The information text's corner frequency, GBW x 1e6 / (Avol x 1000) in 80 bits.
        const long double Fc_Hz = static_cast<long double>(model.fields[kGBW_MHz]) * 1000000.0L /
                                  (static_cast<long double>(model.fields[kAvol_V_per_mV]) * 1000.0L);
        wchar_t fc_text[64] = {};
        number_text(Fc_Hz, fc_text, 63);
        const std::vector<uint8_t> start = amp.image();
        std::vector<uint8_t> first_written;  // under the first control word
        for (uint16_t cw : {kOlderHost, kNarrowHost, kPrecisionUnmasked}) {
            SCOPED_TRACE(std::string(c.name) + ", control word " + std::to_string(cw));
            std::vector<wchar_t> info(200, L'#');
            amp.restore(start);
            const struct {
                const char* call;
                std::function<void()> run;
            } road[] = {
                {"MakeCompo", [&] { amp.make(9); }},
                {"InfoCompo",
                 [&] {
                     h.ryx.InfoCompo(0, 0, 0, amp.tabcompo.ref(), h.tablib.ref(), amp.tabsimul.ref(), info.data(),
                                     200, 9);
                 }},
                {"InitParCompo", [&] { amp.init(9); }},
                {"CalCompo, operation 1", [&] { amp.cal(1, 9); }},
                {"CalCompo, operation 5", [&] { amp.cal(5, 9); }},
                {"CalOpera", [&] { amp.opera(9); }},
            };
            for (const auto& step : road) {
                SCOPED_TRACE(step.call);
                expect_environment_kept(under_control_word(cw, step.run), 0);
                if (std::string(step.call) == "CalCompo, operation 1") {
                    long double source = 0;
                    std::memcpy(&source, amp.val_source, 10);
                    EXPECT_EQ(std::fpclassify(source), c.source);
                }
            }
            EXPECT_EQ(std::fpclassify(amp.zone.Dpt[kAcm]), c.Acm) << "common-mode gain";
            EXPECT_EQ(std::wstring(info.data()), L"X1; Fc=" + std::wstring(fc_text) + L"Hz;");
            EXPECT_EQ(std::fpclassify(amp.tabrcompo[14].RDonne[0]), c.pole) << "pole capacitance";
            EXPECT_EQ(amp.tabrcompo[8].RDonne[0], model.fields[kRout_Ohm]) << "output resistance";
            EXPECT_EQ(std::fpclassify(amp.tabtemp.get(0)), c.temperature) << "component temperature";
            EXPECT_EQ(std::fpclassify(amp.compo_op.Er), c.Er) << "source of the description";
            EXPECT_EQ(amp.compo_op.R, 0.01);
            std::vector<uint8_t> written = amp.image();
            written.insert(written.end(), reinterpret_cast<const uint8_t*>(info.data()),
                           reinterpret_cast<const uint8_t*>(info.data() + info.size()));
            if (first_written.empty()) first_written = written;
            EXPECT_TRUE(written == first_written) << "what the road wrote depends on the control word";
        }
    }
    std::printf("%zu database cases through 6 calls under each of 3 control words\n", std::size(cases));
    EXPECT_TRUE(h.window.texts().empty());
}

}  // namespace
