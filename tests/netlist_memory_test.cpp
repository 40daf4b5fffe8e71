// Reading a netlist holds a small multiple of its text: a flat netlist of resistors and one
// built from many instances of a small subcircuit, each of a few megabytes, read in this
// process while every heap block it takes is counted.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "netlist/netlist.h"

namespace {

// The bytes of the heap blocks alive, and the most alive at once since the last reset. Each block
// carries its size in front, so that its release is counted too.
size_t g_live = 0, g_peak = 0;
constexpr size_t kHeader = 16;  // keeps the block aligned as operator new promises

void* counted_new(size_t size) {
    auto* block = static_cast<unsigned char*>(std::malloc(size + kHeader));
    if (!block) throw std::bad_alloc();
    *reinterpret_cast<size_t*>(block) = size;
    g_live += size;
    if (g_live > g_peak) g_peak = g_live;
    return block + kHeader;
}

void counted_delete(void* p) {
    if (!p) return;
    auto* block = static_cast<unsigned char*>(p) - kHeader;
    g_live -= *reinterpret_cast<size_t*>(block);
    std::free(block);
}

}  // namespace

void* operator new(size_t size) { return counted_new(size); }
void* operator new[](size_t size) { return counted_new(size); }
void operator delete(void* p) noexcept { counted_delete(p); }
void operator delete[](void* p) noexcept { counted_delete(p); }
void operator delete(void* p, size_t) noexcept { counted_delete(p); }
void operator delete[](void* p, size_t) noexcept { counted_delete(p); }

namespace {

constexpr size_t kNetlistBytes = 3 << 20;
// The netlist read holds 80 to 85 bytes an element: 56 the element itself, the rest its names'
// texts, each held once with its length, and their index of four bytes a slot, a quarter to a
// half of the slots empty. The flat netlist has an element every 22 bytes of its text, so that
// it holds under 4 times its text; the instance netlist, three elements to a line of 32 bytes,
// about 8 times. Reading holds less than the text beside that (the heap's bytes at the most,
// above what was held before and what the netlist read holds): each statement waits as a view of
// the text, 20 bytes, and the checks' tables take a few bytes a node. A copy of the text while
// reading is one more.
constexpr double kMostReadingPerTextByte = 1.0;

// A ladder of resistors from a 1 V source: each section a series and a shunt resistor.
std::string flat_netlist(size_t bytes) {
    std::string t = "* ladder\nV1 n0 0 1\n";
    t.reserve(bytes + 64);
    for (int k = 1; t.size() < bytes; ++k) {
        const std::string a = std::to_string(k - 1), b = std::to_string(k);
        t += "RS" + b + " n" + a + " n" + b + " 1k\nRP" + b + " n" + b + " 0 1k\n";
    }
    return t + ".op\n.end\n";
}

// A chain of instances of a three-element cell with a parameter.
std::string instance_netlist(size_t bytes) {
    std::string t = "* cells\nV1 n0 0 1\n.param rv=1k\n.subckt cell a b params: r=1\nR1 a m {r}\nR2 m b {r}\nC1 m 0 1n\n.ends\n";
    t.reserve(bytes + 64);
    int k = 1;
    for (; t.size() < bytes; ++k) t += "X" + std::to_string(k) + " n" + std::to_string(k - 1) + " n" + std::to_string(k) + " cell r={rv}\n";
    return t + "RL n" + std::to_string(k - 1) + " 0 1k\n.op\n.end\n";
}

struct Case {
    const char* name;
    std::string (*make)(size_t);
    size_t parts_per_kib;  // at least, so that a netlist read short shows
    double most_per_text_byte;  // the heap's bytes at the most, above what was held before
};

TEST(NetlistMemory, ReadingHoldsASmallMultipleOfTheText) {
    const Case cases[] = {{"flat resistors", flat_netlist, 40, 4.5}, {"subcircuit instances", instance_netlist, 60, 9.0}};
    const char* const scale = std::getenv("RYX_NETLIST_MEMORY_MB");  // a larger netlist, for measuring by hand
    const size_t bytes = scale ? static_cast<size_t>(std::atof(scale) * (1 << 20)) : kNetlistBytes;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = c.make(bytes);
        g_peak = g_live;
        const size_t before = g_live;
        size_t parts = 0, held = 0;
        {
            const ryxhost::ParseResult r = ryxhost::parse_netlist(text);
            ASSERT_TRUE(r.errors.empty()) << r.errors[0].line << ": " << r.errors[0].message;
            parts = r.netlist.parts.size();
            held = g_live - before;
        }
        const double per_byte = double(g_peak - before) / double(text.size());
        const double reading_per_byte = double(g_peak - before - held) / double(text.size());
        std::printf("%s: %.1f MB of text, %zu elements, heap at the most %.1f MB above before (%.1f times the text), "
                    "%.1f MB held by the netlist read, %.1f times the text beside it\n",
                    c.name, text.size() / 1e6, parts, (g_peak - before) / 1e6, per_byte, held / 1e6, reading_per_byte);
        EXPECT_GE(parts, c.parts_per_kib * (text.size() >> 10));
        EXPECT_LT(per_byte, c.most_per_text_byte);
        EXPECT_LT(reading_per_byte, kMostReadingPerTextByte);
    }
}

}  // namespace
