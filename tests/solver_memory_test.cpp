// A long run of the solver's calls, rating texts into a full message buffer included, leaves the
// process's private memory where it started.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <cwchar>

#include "support/harness.h"
#include "support/op_amp_run.h"
#include "support/process_resources.h"
#include "support/stopwatch.h"

using testkit::Harness;

namespace {

constexpr int kSolverCalls = 1000000;
constexpr int kWarmUpCalls = 20000;
// A leak of one heap block per call would add megabytes; the heap's own bookkeeping stays far below this.
constexpr size_t kMemoryNoise_bytes = 256 * 1024;

TEST(SolverMemory, MillionCallsLeavePrivateMemoryFlat) {
    Harness h;
    h.use_database({testkit::typical_model(L"OPA")});
    h.handshake(9);
    testkit::OpAmpRun amp(h);
    amp.set_inputs(1e-4L, 0.1L);  // power, temperature and output current beyond their limits
    const int32_t full = testkit::OpAmpRun::kMessageChars;
    auto step = [&](int k) { amp.cal(k % 2 == 0 ? 1 : 5, 9); };  // operation 5 appends the rating texts
    for (int k = 0; k < kWarmUpCalls; ++k) step(k);
    ASSERT_EQ(std::wcslen(amp.messages.data()), size_t(full)) << "the message buffer fills up";

    const size_t before = testkit::private_bytes();
    ASSERT_GT(before, 0u) << "no way to measure the process's private memory here";
    const testkit::Stopwatch clock;
    for (int k = 0; k < kSolverCalls; ++k) step(k);
    const size_t after = testkit::private_bytes();
    std::printf("CalCompo (operations 1 and 5, full message buffer): %d calls in %.1f s, private memory %zu KiB "
                "before, %zu KiB after\n",
                kSolverCalls, clock.seconds(), before / 1024, after / 1024);
    EXPECT_LE(after, before + kMemoryNoise_bytes);
    EXPECT_EQ(std::wcslen(amp.messages.data()), size_t(full));
}

}  // namespace
