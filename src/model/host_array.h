// Checked views of the host's dynamic arrays. The host's variable holds the address of element 0,
// or null for an empty array; the 32-bit element count lies in the four bytes before element 0.
// The library never resizes an array and tests every index against that count before using it.
#pragma once
#include <cstdint>
#include <cstring>

#include "model/range_error.h"

namespace ryx {

// What the host passes for "array by reference": the address of its array variable.
using HostVar = void*;

namespace detail {
inline int32_t host_count(const void* first) {
    if (!first) return 0;
    int32_t n;
    std::memcpy(&n, static_cast<const uint8_t*>(first) - 4, sizeof n);
    return n < 0 ? 0 : n;
}
inline void* deref(const HostVar* var) { return var ? *var : nullptr; }
}  // namespace detail

// Array of records or of naturally laid-out values (doubles, integers).
template <class T>
class HostArray {
public:
    explicit HostArray(const HostVar* var) : HostArray(detail::deref(var), 0) {}
    // An array passed by value: the content of the host's variable.
    static HostArray by_value(const void* first) { return HostArray(const_cast<void*>(first), 0); }

    int32_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    void check(int64_t i) const {
        if (i < 0 || i >= count_) index_error();
    }
    T& operator[](int64_t i) const {
        check(i);
        return data_[i];
    }

private:
    HostArray(void* first, int) : data_(static_cast<T*>(first)), count_(detail::host_count(first)) {}
    T* data_;
    int32_t count_;
};

// 80-bit extended values in the x87 format, packed 10 bytes apart.
constexpr int kExtendedBytes = 10;

// The x87 loads and stores an 80-bit value in place at any address (fldt / fstpt): no copy
// through the stack, which the processor cannot forward to the 10-byte load.
typedef long double unaligned_extended __attribute__((aligned(1), may_alias));
inline long double load_extended(const void* p) { return *static_cast<const unaligned_extended*>(p); }
inline void store_extended(void* p, long double v) { *static_cast<unaligned_extended*>(p) = v; }

class ExtendedArray {
public:
    explicit ExtendedArray(const HostVar* var)
        : data_(static_cast<uint8_t*>(detail::deref(var))), count_(detail::host_count(data_)) {}

    int32_t size() const { return count_; }
    void check(int64_t i) const {
        if (i < 0 || i >= count_) index_error();
    }
    long double get(int64_t i) const {
        check(i);
        return load_extended(data_ + i * kExtendedBytes);
    }
    void set(int64_t i, long double v) const {
        check(i);
        store_extended(data_ + i * kExtendedBytes, v);
    }

private:
    uint8_t* data_;
    int32_t count_;
};

// A component's parameter zone, from the low 32 bits of AComposant.RPtr. A null address is the
// library's range error rather than a fault inside the host.
template <class Zone>
Zone& zone_at(uint64_t rptr) {
    const uint32_t address = static_cast<uint32_t>(rptr);
    if (address == 0) index_error();
    return *reinterpret_cast<Zone*>(static_cast<uintptr_t>(address));
}

}  // namespace ryx
