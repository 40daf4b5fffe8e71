// Bitmaps handed out and given back: the process's count of live GDI objects follows every bitmap
// that ImagCompo or DonneCompo hands out, and long runs of either with SupImage leave it flat.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <functional>

#include "support/harness.h"
#include "support/process_resources.h"
#include "support/stopwatch.h"

using testkit::Harness;

namespace {

// Under Wine one bitmap from the library's resources costs 120 to 180 us (a display device
// context is made for it), and DonneCompo also reads the database file: 250 to 400 us a cycle.
// This program therefore runs on its own, beside the others.
constexpr int kCycles = 100000;

class GdiObjects : public ::testing::Test {
protected:
    void SetUp() override {
        h.use_database({testkit::typical_model(L"OPA")});  // one model, bitmap 1: a small file to read
        h.handshake(9);
    }
    uint32_t family_bitmap() {
        uint32_t handle = 0;
        h.ryx.ImagCompo(0, &handle, 0);
        return handle;
    }
    Harness h;
};

// The count itself is checked first: every bitmap handed out is one object more, every SupImage
// one less.
TEST_F(GdiObjects, CountFollowsTheBitmapsHandedOut) {
    const long before = testkit::gdi_object_count();
    ASSERT_GT(before, 0) << "no way to count the process's GDI objects here";
    uint32_t handles[16];
    for (uint32_t& handle : handles) handle = family_bitmap();
    EXPECT_EQ(testkit::gdi_object_count(), before + 16);
    for (uint32_t& handle : handles) h.ryx.SupImage(&handle);
    EXPECT_EQ(testkit::gdi_object_count(), before);
}

TEST_F(GdiObjects, BitmapCyclesLeaveTheCountFlat) {
    ryx::AComposant compo{};  // model 0, the database's record 1
    const struct {
        const char* name;
        std::function<uint32_t()> hand_out;
    } cases[] = {
        {"ImagCompo", [&] { return family_bitmap(); }},
        {"DonneCompo",
         [&] {
             uint32_t handle = 0;
             h.ryx.DonneCompo(&handle, &compo, hostkit::kTrueWithGarbage);
             return handle;
         }},
    };
    for (const auto& c : cases) {
        for (int k = 0; k < 10; ++k) {  // the first calls load what GDI keeps for good
            uint32_t handle = c.hand_out();
            h.ryx.SupImage(&handle);
        }
        const long before = testkit::gdi_object_count();
        int no_bitmap = 0, still_alive = 0;
        const testkit::Stopwatch clock;
        for (int k = 0; k < kCycles; ++k) {
            uint32_t handle = c.hand_out();
            const uint32_t given = handle;
            no_bitmap += given == 0;
            h.ryx.SupImage(&handle);
            still_alive += handle != 0 || GetObjectType(reinterpret_cast<HGDIOBJ>(static_cast<uintptr_t>(given))) != 0;
        }
        const long after = testkit::gdi_object_count();
        std::printf("%s+SupImage: %d cycles in %.1f s, GDI objects %ld before, %ld after\n", c.name, kCycles,
                    clock.seconds(), before, after);
        EXPECT_EQ(after, before) << c.name;
        EXPECT_EQ(no_bitmap, 0) << c.name;
        EXPECT_EQ(still_alive, 0) << c.name << ": bitmaps that SupImage left";
    }
}

}  // namespace
