// Eight threads calling the exports that take the library's lock, each on an op-amp of its own in
// a language of its own, some of them running into the range error between their calls: no call
// waits for ever, every result is the one the same call gives on one thread, byte for byte, and
// the lock is free at the end. InfoCompo and PrintCompo take no lock and are the host's to keep
// apart from other calls, so they are not among them.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "model/zone_slots.h"
#include "seh.h"
#include "support/harness.h"
#include "support/op_amp_run.h"
#include "support/stopwatch.h"

using testkit::Harness;
using testkit::Model;

namespace {

constexpr int kThreads = 8;
constexpr double kRunSeconds = 2.5;
constexpr DWORD kJoinTimeout_ms = 30000;
constexpr uint16_t kLanguages[kThreads] = {9, 12, 7, 10, 16, 13, 4, 1};
constexpr int32_t kListChars = 200;

enum Export { kGetCompo, kMakeCompo, kInitParCompo, kCalCompo, kCalOpera, kDonneCompo, kSupImage, kExports };
const char* const kExportNames[kExports] = {"GetCompo", "MakeCompo", "InitParCompo", "CalCompo",
                                            "CalOpera", "DonneCompo", "SupImage"};

struct Worker;

// One call of a thread: the export's result byte (0 for none).
struct Step {
    const char* name;
    Export exported;
    uint8_t (*run)(Worker&);
};

// What a call left: the exception that ended it and every byte of the thread's host storage.
struct Outcome {
    uint32_t code;
    std::vector<uint8_t> bytes;
    bool operator==(const Outcome& o) const { return code == o.code && bytes == o.bytes; }
};

// The bytes of a bitmap: its size, format and pixels.
void append_bitmap(std::vector<uint8_t>& out, uint32_t handle) {
    const HBITMAP bitmap = reinterpret_cast<HBITMAP>(static_cast<uintptr_t>(handle));
    BITMAP bm = {};
    if (!GetObjectW(bitmap, sizeof bm, &bm)) return;
    std::vector<uint8_t> bits(static_cast<size_t>(bm.bmWidthBytes) * static_cast<size_t>(bm.bmHeight));
    GetBitmapBits(bitmap, static_cast<LONG>(bits.size()), bits.data());
    const int32_t shape[] = {bm.bmWidth, bm.bmHeight, bm.bmBitsPixel};
    out.insert(out.end(), reinterpret_cast<const uint8_t*>(shape), reinterpret_cast<const uint8_t*>(shape + 3));
    out.insert(out.end(), bits.begin(), bits.end());
}

struct RunControl {
    HANDLE start = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    testkit::Stopwatch clock;
    ~RunControl() { CloseHandle(start); }
};

// One thread's op-amp, catalogue buffer and language, its calls, and what it counted.
struct Worker {
    Worker(Harness& harness, int index, uint16_t model) : h(harness), amp(harness), lang(kLanguages[index]) {
        amp.tabcompo[0].RNumCompo = model;
        amp.make(lang);
        amp.init(lang);
        amp.set_inputs(1e-5L * (index + 1), 0.01L * (index + 1));  // from no rating exceeded to three
        initial = amp.image();
    }

    Outcome perform(const Step& s) {
        amp.restore(initial);
        list.assign(kListChars, L'#');
        bitmap = 0;
        uint8_t result = 0xEE;
        Outcome o{hostkit::catch_seh([&] { result = s.run(*this); }), amp.image()};
        const auto* text = reinterpret_cast<const uint8_t*>(list.data());
        o.bytes.insert(o.bytes.end(), text, text + list.size() * sizeof(wchar_t));
        o.bytes.push_back(result);
        if (bitmap != 0) {
            append_bitmap(o.bytes, bitmap);
            h.ryx.SupImage(&bitmap);
            ++calls[kSupImage];
            o.bytes.push_back(bitmap == 0);
        }
        ++calls[s.exported];
        texts += (list[0] != L'#') + (amp.messages[0] != 0);  // a catalogue, rating texts
        return o;
    }

    static DWORD WINAPI thread(void* self) {
        Worker& w = *static_cast<Worker*>(self);
        WaitForSingleObject(w.run->start, INFINITE);
        do {  // every call at least once, then until the time is up
            for (size_t k = 0; k < w.steps.size(); ++k) {
                w.current = static_cast<LONG>(k);
                const Outcome o = w.perform(*w.steps[k]);
                w.range_errors += o.code != 0;
                if (!(o == w.expected[k]) && w.mismatches++ == 0)
                    w.first_mismatch = std::string(w.steps[k]->name) + " in cycle " + std::to_string(w.cycles);
            }
            ++w.cycles;
        } while (w.run->clock.seconds() < kRunSeconds);
        w.current = -1;
        return 0;
    }

    Harness& h;
    testkit::OpAmpRun amp;
    uint16_t lang;
    std::vector<uint8_t> initial;
    std::vector<wchar_t> list;
    uint32_t bitmap = 0;
    std::vector<const Step*> steps;
    std::vector<Outcome> expected;  // each step's outcome on one thread
    const RunControl* run = nullptr;

    // Written by the thread alone, read once it has ended.
    long calls[kExports] = {};
    long cycles = 0, range_errors = 0, texts = 0, mismatches = 0;
    std::string first_mismatch;
    volatile LONG current = -1;  // the step under way, -1 when none
};

const Step kCalls[] = {
    {"GetCompo", kGetCompo,
     [](Worker& w) -> uint8_t {
         w.h.ryx.GetCompo(w.list.data(), kListChars, w.lang, 0);
         return 0;
     }},
    {"MakeCompo", kMakeCompo, [](Worker& w) { return w.amp.make(w.lang); }},
    {"InitParCompo", kInitParCompo, [](Worker& w) { return w.amp.init(w.lang); }},
    {"CalCompo operation 1", kCalCompo, [](Worker& w) { return w.amp.cal(1, w.lang); }},
    {"CalCompo operation 5", kCalCompo, [](Worker& w) { return w.amp.cal(5, w.lang); }},
    {"CalOpera", kCalOpera, [](Worker& w) { return w.amp.opera(w.lang); }},
    {"DonneCompo", kDonneCompo,
     [](Worker& w) -> uint8_t {
         w.bitmap = w.amp.donne();
         return 0;
     }},
};

const Step kRangeErrors[] = {
    {"CalCompo, own record beyond TabRCompo", kCalCompo, [](Worker& w) { return w.amp.cal(1, w.lang, 15); }},
    {"InitParCompo, ranks beyond 65535", kInitParCompo, [](Worker& w) { return w.amp.init(w.lang, 0, 65535); }},
    {"MakeCompo, component beyond TabCompo", kMakeCompo, [](Worker& w) { return w.amp.make(w.lang, 1); }},
    {"GetCompo, no capacity", kGetCompo,
     [](Worker& w) -> uint8_t {
         w.h.ryx.GetCompo(w.list.data(), 0, w.lang, 0);
         return 0;
     }},
    {"CalOpera, NumX beyond TabX", kCalOpera, [](Worker& w) { return w.amp.opera(w.lang, 15); }},
};

// Waits for every thread while the host window answers what is sent to it; false on time-out.
bool join(std::vector<HANDLE> threads, DWORD timeout_ms) {
    const DWORD until = GetTickCount() + timeout_ms;
    while (!threads.empty()) {
        const DWORD now = GetTickCount();
        if (static_cast<LONG>(until - now) <= 0) return false;
        const DWORD n = static_cast<DWORD>(threads.size());
        const DWORD r = MsgWaitForMultipleObjects(n, threads.data(), FALSE, until - now, QS_ALLINPUT);
        if (r < WAIT_OBJECT_0 + n) {
            threads.erase(threads.begin() + (r - WAIT_OBJECT_0));
        } else if (r == WAIT_OBJECT_0 + n) {
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        } else {
            return false;
        }
    }
    return true;
}

Model model(const wchar_t* name, double bitmap_number, double Avol_V_per_mV, double Vos_V) {
    Model m = testkit::typical_model(name);
    m.fields[ryx::kBitmapNumber] = bitmap_number;
    m.fields[ryx::kAvol_V_per_mV] = Avol_V_per_mV;
    m.fields[ryx::kVos_V] = Vos_V;
    return m;
}

TEST(Concurrency, EightThreadsGetTheirSingleThreadedResultsAndLeaveTheLockFree) {
    Harness h;
    h.use_database({model(L"OPA", 1, 200, 0.001), model(L"OPB", 14, 100, 0.002), model(L"OPC", 1, 50, -0.001),
                    model(L"OPD", 14, 400, 0.0005)});
    h.handshake(9);

    std::vector<std::unique_ptr<Worker>> workers;
    RunControl run;
    for (int k = 0; k < kThreads; ++k) {
        workers.emplace_back(new Worker(h, k, static_cast<uint16_t>(k % 4)));
        Worker& w = *workers.back();
        w.run = &run;
        // Odd threads run into a range error after each of their calls.
        for (size_t c = 0; c < std::size(kCalls); ++c) {
            w.steps.push_back(&kCalls[c]);
            if (k % 2 == 1) w.steps.push_back(&kRangeErrors[c % std::size(kRangeErrors)]);
        }
        for (const Step* s : w.steps) {
            w.expected.push_back(w.perform(*s));
            const bool breaks = s >= std::begin(kRangeErrors) && s < std::end(kRangeErrors);
            EXPECT_EQ(w.expected.back().code != 0, breaks) << s->name << " on one thread";
        }
        std::fill(std::begin(w.calls), std::end(w.calls), 0L);
        w.texts = 0;
    }
    ASSERT_FALSE(testing::Test::HasFailure());
    ASSERT_TRUE(testkit::lock_is_free(h.ryx)) << "the lock stays taken after the calls on one thread";

    std::vector<HANDLE> threads;
    for (auto& w : workers) {
        threads.push_back(CreateThread(nullptr, 0, &Worker::thread, w.get(), 0, nullptr));
        ASSERT_NE(threads.back(), nullptr);
    }
    run.clock.restart();
    SetEvent(run.start);
    if (!join(threads, kJoinTimeout_ms)) {
        std::fprintf(stderr, "DEADLOCK: threads still running %u ms after the start:\n", unsigned(kJoinTimeout_ms));
        for (size_t k = 0; k < workers.size(); ++k) {
            const LONG at = workers[k]->current;
            if (at >= 0) std::fprintf(stderr, "  thread %u in %s\n", unsigned(k), workers[k]->steps[size_t(at)]->name);
        }
        std::fflush(stderr);
        TerminateProcess(GetCurrentProcess(), 3);  // a thread may hold the lock: nothing could end cleanly
    }
    const double seconds = run.clock.seconds();
    for (HANDLE t : threads) CloseHandle(t);

    long calls[kExports] = {}, total = 0, range_errors = 0, texts = 0;
    for (size_t k = 0; k < workers.size(); ++k) {
        const Worker& w = *workers[k];
        EXPECT_EQ(w.mismatches, 0) << "thread " << k << ", first in " << w.first_mismatch;
        EXPECT_GE(w.cycles, 1) << "thread " << k;
        for (int e = 0; e < kExports; ++e) calls[e] += w.calls[e];
        range_errors += w.range_errors;
        texts += w.texts;
    }
    std::string per_export;
    for (int e = 0; e < kExports; ++e) {
        per_export += std::string(e ? ", " : "") + kExportNames[e] + " " + std::to_string(calls[e]);
        total += calls[e];
        EXPECT_GT(calls[e], 0) << kExportNames[e];
    }
    std::printf("%d threads for %.1f s: %ld calls (%s), %ld of them range errors; %ld texts\n", kThreads, seconds,
                total, per_export.c_str(), range_errors, texts);
    EXPECT_GT(range_errors, 0);
    EXPECT_GT(texts, 0);
    EXPECT_TRUE(h.window.texts().empty()) << "no error text reaches the host";
    EXPECT_FALSE(h.db_open());
    EXPECT_TRUE(testkit::lock_is_free(h.ryx));
}

}  // namespace
