// The guard-page sweep's tools: the host storage of one call with the bytes that the call may
// change, one call made inside the host's exception frame and judged by its outcome, by every
// byte of that storage and by the library's lock, and the count of calls tried on each side.
#pragma once
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include "ryxaop_api.h"
#include "support/guarded.h"
#include "support/harness.h"
#include "support/host_values.h"

namespace testkit {

const char* side_name(Guard side);

// Bytes [offset, offset + size) of a piece of storage, as its image() counts them.
struct Span {
    size_t offset;
    size_t size;
};

// Span `field` (offset and size within one element) of element i of a host array; the image of
// an array starts with its 8-byte header.
template <size_t Stride>
Span element_span(size_t i, Span field = {0, Stride}) {
    return {8 + i * Stride + field.offset, field.size};
}

// Every piece of host storage that a call is given, each with the spans of its image that the
// call may change. A copy of each is taken before the call and compared after it.
class Storage {
public:
    using Image = std::function<std::vector<uint8_t>()>;

    // Anything with image(): GuardedBlock, Guarded<T>, GuardedArray<T, Stride>, GuardedText.
    template <class Piece>
    void add(const std::string& name, const Piece& piece, std::vector<Span> may_write = {}) {
        add_image(name, [&piece] { return piece.image(); }, std::move(may_write));
    }
    // Further spans that the piece `name` may change.
    void allow(const std::string& name, const std::vector<Span>& spans);

    void copy_all();
    // Each piece with bytes changed outside its spans, and where; empty when there is none.
    std::string stray_writes() const;

private:
    void add_image(const std::string& name, Image image, std::vector<Span> may_write);
    struct Piece {
        std::string name;
        Image image;
        std::vector<Span> may_write;
        std::vector<uint8_t> before;
    };
    Piece& find(const std::string& name);
    std::vector<Piece> pieces_;
};

// A host text buffer of `chars` UTF-16 characters against the guard page, every character
// `fill`. With 0 characters its address is the first inaccessible byte (After: any access at or
// beyond it faults) or the first byte after the inaccessible page (Before: any access before it
// faults).
class GuardedText {
public:
    GuardedText(size_t chars, Guard side, wchar_t fill = L'#');
    wchar_t* data() const { return reinterpret_cast<wchar_t*>(block_.data()); }
    size_t chars() const { return block_.size() / sizeof(wchar_t); }
    // The text up to its null, or every character when it has none.
    std::wstring text() const;
    void set(const std::wstring& t);  // t and its null; t.size() < chars()
    std::vector<uint8_t> image() const { return block_.image(); }

private:
    GuardedBlock block_;
};

// Span of the first n characters of a text buffer.
inline Span chars_span(size_t n) { return {0, n * sizeof(wchar_t)}; }

// The indexes that the sweep tries against an array of `count` elements: -1 as the parameter's
// type carries it, the count, the count + 1 and 65535, and for signed types their two extremes;
// each value once.
template <class T>
std::vector<T> bad_indexes(int64_t count) {
    std::vector<int64_t> wide = {-1, count, count + 1, 65535};
    if (std::is_signed<T>::value) {
        wide.push_back(std::numeric_limits<T>::max());
        wide.push_back(std::numeric_limits<T>::min());
    }
    std::vector<T> out;
    for (int64_t v : wide) {
        const T t = static_cast<T>(v);
        bool seen = false;
        for (T o : out) seen = seen || o == t;
        if (!seen) out.push_back(t);
    }
    return out;
}

// One call of the sweep: every piece of `storage` copied, `call` made inside the host's
// exception frame; its outcome must be `expected`, never an access violation; no byte may
// change outside the spans allowed; and LibLock must be free afterwards. Counts the call.
void sweep_call(hostkit::RyxAop& ryx, Guard side, Storage& storage, uint32_t expected,
                const std::function<void()>& call);

// The number of calls tried so far on each side.
int calls_tried(Guard side);

// The sweep's fixture: the library with both companions, a database of two models (X1, TL081)
// and the handshake made. Each test runs once with the guard page after the storage and once
// with it before:
//   INSTANTIATE_TEST_SUITE_P(EachSide, GuardSweep, kBothSides, side_param_name);
class GuardSweep : public ::testing::TestWithParam<Guard> {
protected:
    void SetUp() override;
    Guard side() const { return GetParam(); }
    void sweep(Storage& storage, uint32_t expected, const std::function<void()>& call) {
        sweep_call(h.ryx, side(), storage, expected, call);
    }
    Harness h;
};
inline const auto kBothSides = ::testing::Values(Guard::After, Guard::Before);
std::string side_param_name(const ::testing::TestParamInfo<Guard>& info);

// Prints the calls tried, in all and on each side, once, when the executable ends.
class SweepFigures : public ::testing::Environment {
public:
    void TearDown() override;
};

}  // namespace testkit
