#include "support/sweep.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <cstring>
#include <sstream>

#include "seh.h"

namespace testkit {

namespace {

int g_calls[2] = {0, 0};

int side_index(Guard side) { return side == Guard::After ? 0 : 1; }

}  // namespace

const char* side_name(Guard side) { return side == Guard::After ? "After" : "Before"; }

void Storage::add_image(const std::string& name, Image image, std::vector<Span> may_write) {
    pieces_.push_back(Piece{name, std::move(image), std::move(may_write), {}});
}

Storage::Piece& Storage::find(const std::string& name) {
    for (Piece& p : pieces_)
        if (p.name == name) return p;
    throw std::runtime_error("no piece of storage named " + name);
}

void Storage::allow(const std::string& name, const std::vector<Span>& spans) {
    Piece& p = find(name);
    p.may_write.insert(p.may_write.end(), spans.begin(), spans.end());
}

void Storage::copy_all() {
    for (Piece& p : pieces_) p.before = p.image();
}

std::string Storage::stray_writes() const {
    std::ostringstream out;
    for (const Piece& p : pieces_) {
        const std::vector<uint8_t> after = p.image();
        if (after.size() != p.before.size()) {
            out << p.name << ": size changed; ";
            continue;
        }
        // The gaps between the allowed spans must compare equal; only a gap that differs is
        // looked at byte by byte.
        std::vector<Span> spans = p.may_write;
        std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.offset < b.offset; });
        spans.push_back({after.size(), 0});
        size_t first = after.size(), count = 0, gap = 0;
        for (const Span& s : spans) {
            const size_t gap_end = std::min(s.offset, after.size());
            if (gap < gap_end && std::memcmp(&after[gap], &p.before[gap], gap_end - gap) != 0) {
                for (size_t b = gap; b < gap_end; ++b) {
                    if (after[b] == p.before[b]) continue;
                    if (first == after.size()) first = b;
                    ++count;
                }
            }
            gap = std::max(gap, s.offset + s.size);
        }
        if (count) out << p.name << ": " << count << " byte(s) changed, the first at image offset " << first << "; ";
    }
    return out.str();
}

GuardedText::GuardedText(size_t chars, Guard side, wchar_t fill) : block_(chars * sizeof(wchar_t), side) {
    for (size_t k = 0; k < chars; ++k) data()[k] = fill;
}

std::wstring GuardedText::text() const {
    size_t n = 0;
    while (n < chars() && data()[n] != 0) ++n;
    return std::wstring(data(), n);
}

void GuardedText::set(const std::wstring& t) {
    if (t.size() >= chars()) throw std::runtime_error("text does not fit its buffer");
    std::copy(t.begin(), t.end(), data());
    data()[t.size()] = 0;
}

void sweep_call(hostkit::RyxAop& ryx, Guard side, Storage& storage, uint32_t expected,
                const std::function<void()>& call) {
    ++g_calls[side_index(side)];
    storage.copy_all();
    const uint32_t code = hostkit::catch_seh([&] { call(); });
    EXPECT_EQ(hex(code), hex(expected)) << (code == 0xC0000005u ? "access violation" : "outcome");
    const std::string stray = storage.stray_writes();
    EXPECT_TRUE(stray.empty()) << stray;
    EXPECT_TRUE(lock_is_free(ryx)) << "LibLock still taken";
}

void GuardSweep::SetUp() {
    h.use_database({typical_model(L"X1"), typical_model(L"TL081")});
    h.handshake(9);
}

std::string side_param_name(const ::testing::TestParamInfo<Guard>& info) { return side_name(info.param); }

int calls_tried(Guard side) { return g_calls[side_index(side)]; }

void SweepFigures::TearDown() {
    const int after = calls_tried(Guard::After), before = calls_tried(Guard::Before);
    std::printf("guard-page sweep: %d calls, %d with the guard page after the storage, %d with it before\n",
                after + before, after, before);
}

}  // namespace testkit
