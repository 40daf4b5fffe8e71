// Host-side dynamic arrays in the memory form a Delphi-style host uses: the variable holds the
// address of element 0 (null when empty), the 32-bit length lies just before it, a reference
// count before that. Elements are `Stride` bytes apart.
#pragma once
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace hostkit {

template <class T, size_t Stride = sizeof(T)>
class DelphiArray {
public:
    explicit DelphiArray(size_t n = 0) { resize(n); }
    DelphiArray(const DelphiArray&) = delete;
    DelphiArray& operator=(const DelphiArray&) = delete;

    // Replaces the array by n zero-filled elements (n = 0: the null variable).
    void resize(size_t n) {
        count_ = n;
        storage_.reset();
        var_ = nullptr;
        if (n == 0) return;
        const size_t bytes = 8 + n * Stride + 8;
        storage_.reset(new uint64_t[(bytes + 7) / 8]());
        auto* base = reinterpret_cast<uint8_t*>(storage_.get());
        const int32_t refcount = -1, length = static_cast<int32_t>(n);
        std::memcpy(base, &refcount, 4);
        std::memcpy(base + 4, &length, 4);
        var_ = base + 8;
    }
    size_t size() const { return count_; }
    // What the host passes for "array by reference": the address of its variable.
    void** ref() { return &var_; }
    // What it passes for "array by value": the variable's content.
    void* value() const { return var_; }
    uint8_t* bytes(size_t i) const {
        if (i >= count_) throw std::out_of_range("DelphiArray index");
        return static_cast<uint8_t*>(var_) + i * Stride;
    }
    T& operator[](size_t i) { return *reinterpret_cast<T*>(bytes(i)); }
    const T& operator[](size_t i) const { return *reinterpret_cast<const T*>(bytes(i)); }

private:
    std::unique_ptr<uint64_t[]> storage_;
    void* var_ = nullptr;
    size_t count_ = 0;
};

// Array of 80-bit extended values, packed 10 bytes apart.
class ExtArray {
public:
    explicit ExtArray(size_t n = 0) : a_(n) {}
    void resize(size_t n) { a_.resize(n); }
    size_t size() const { return a_.size(); }
    void** ref() { return a_.ref(); }
    long double get(size_t i) const {
        long double v = 0;
        std::memcpy(&v, a_.bytes(i), 10);
        return v;
    }
    void set(size_t i, long double v) { std::memcpy(a_.bytes(i), &v, 10); }
    uint8_t* bytes(size_t i) const { return a_.bytes(i); }

private:
    DelphiArray<uint8_t, 10> a_;
};

}  // namespace hostkit
