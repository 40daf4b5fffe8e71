// Storage that the host gets wrong beyond what the library can test: a parameter-zone address or
// a reference that points at no memory. The access violation is the host's to receive, like any
// fault in its own code; once its handler has unwound the export, the library's lock is free for
// every thread and the caller has its own x87 control word back.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "seh.h"
#include "support/guarded.h"
#include "support/harness.h"
#include "support/op_amp_run.h"
#include "support/x87.h"

using testkit::Guard;
using testkit::GuardedBlock;
using testkit::Harness;

namespace {

constexpr uint32_t kAccessViolation = 0xC0000005u;

class HostFaults : public ::testing::Test {
protected:
    void SetUp() override {
        h.use_database({testkit::typical_model(L"OPA")});
        h.handshake(9);
    }
    Harness h;
    GuardedBlock nowhere{0, Guard::After};  // its address is the first byte of a no-access page
    uint32_t nowhere_address() const { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(nowhere.data())); }
};

TEST_F(HostFaults, AccessViolationInsideAnExportLeavesTheLockAndControlWordToTheHost) {
    testkit::OpAmpRun amp(h);
    auto* no_handle = reinterpret_cast<uint32_t*>(nowhere.data());
    auto* no_compo = reinterpret_cast<ryx::AComposant*>(nowhere.data());
    const struct {
        const char* name;
        bool zone_nowhere;  // RPtr of the component points at no memory
        std::function<void()> call;
    } cases[] = {
        {"CalCompo", true, [&] { amp.cal(1, 9); }},
        {"CalOpera", true, [&] { amp.opera(9); }},
        {"InitParCompo", true, [&] { amp.init(9); }},
        {"ChangeCompo", true,
         [&] { h.ryx.ChangeCompo(0, 0, 0, amp.tabcompo.ref(), h.tablib.ref(), amp.tabsimul.ref(), 9); }},
        {"DonneCompo", false, [&] { h.ryx.DonneCompo(no_handle, no_compo, 1); }},
        {"SupImage", false, [&] { h.ryx.SupImage(no_handle); }},
    };
    const uint32_t zone = static_cast<uint32_t>(amp.tabcompo[0].RPtr);
    for (uint16_t host_cw : {uint16_t(0x1332), uint16_t(0x027F)}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", host control word " + std::to_string(host_cw));
            amp.tabcompo[0].RPtr = c.zone_nowhere ? nowhere_address() : zone;
            testkit::set_control_word(host_cw);
            const uint16_t callers = testkit::control_word();
            const uint32_t code = hostkit::catch_seh([&] { c.call(); });
            const uint16_t after = testkit::control_word();
            testkit::set_control_word(0x037F);
            EXPECT_EQ(code, kAccessViolation);
            EXPECT_EQ(after, callers);
            EXPECT_TRUE(testkit::lock_is_free(h.ryx));
        }
    }
}

}  // namespace
