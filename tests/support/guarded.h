// Host storage placed against an inaccessible page, so that a library that reads or writes one
// byte beyond the storage (or, in the other placement, one byte before it) faults at once with an
// access violation instead of passing unnoticed. Each piece of storage can be copied whole, so a
// test can compare every byte of it before and after a call.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace testkit {

// Which side of the storage touches the inaccessible page.
enum class Guard { After, Before };

class GuardedBlock {
public:
    GuardedBlock(size_t bytes, Guard side);
    ~GuardedBlock();
    GuardedBlock(const GuardedBlock&) = delete;
    GuardedBlock& operator=(const GuardedBlock&) = delete;

    uint8_t* data() const { return data_; }
    size_t size() const { return size_; }
    std::vector<uint8_t> image() const { return std::vector<uint8_t>(data_, data_ + size_); }

private:
    void* region_ = nullptr;
    uint8_t* data_ = nullptr;
    size_t size_ = 0;
};

// One record or value of the host's, by reference.
template <class T>
class Guarded {
public:
    explicit Guarded(Guard side) : block_(sizeof(T), side) {}
    T* get() const { return reinterpret_cast<T*>(block_.data()); }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    uint8_t* bytes() const { return block_.data(); }
    std::vector<uint8_t> image() const { return block_.image(); }

private:
    GuardedBlock block_;
};

// A host dynamic array (reference count, length, elements `Stride` bytes apart) whose storage
// touches the inaccessible page; with no elements its variable is null and nothing is allocated.
template <class T, size_t Stride = sizeof(T)>
class GuardedArray {
public:
    GuardedArray(size_t n, Guard side) : count_(n) {
        if (n == 0) return;
        block_.reset(new GuardedBlock(8 + n * Stride, side));
        const int32_t refcount = -1, length = static_cast<int32_t>(n);
        std::memcpy(block_->data(), &refcount, 4);
        std::memcpy(block_->data() + 4, &length, 4);
        var_ = block_->data() + 8;
    }
    size_t size() const { return count_; }
    void** ref() { return &var_; }
    void* value() const { return var_; }
    uint8_t* bytes(size_t i) const { return static_cast<uint8_t*>(var_) + i * Stride; }
    T& operator[](size_t i) const { return *reinterpret_cast<T*>(bytes(i)); }
    // Every byte of the array's storage, its header included; empty for the null variable.
    std::vector<uint8_t> image() const { return block_ ? block_->image() : std::vector<uint8_t>(); }

private:
    std::unique_ptr<GuardedBlock> block_;
    void* var_ = nullptr;
    size_t count_ = 0;
};

// An array of 80-bit extended values, packed 10 bytes apart.
class GuardedExtArray : public GuardedArray<uint8_t, 10> {
public:
    using GuardedArray::GuardedArray;
    long double get(size_t i) const {
        long double v = 0;
        std::memcpy(&v, bytes(i), 10);
        return v;
    }
    void set(size_t i, long double v) { std::memcpy(bytes(i), &v, 10); }
};

}  // namespace testkit
