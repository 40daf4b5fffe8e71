// A value that few elements have, kept in a block of its own where it is set and nowhere
// else: one pointer in each element, which reads as the type's default value where unset.
#pragma once
#include <memory>
#include <utility>

namespace ryxhost {

template <class T>
class OutOfLine {
public:
    OutOfLine() = default;
    OutOfLine(const OutOfLine& o) : p_(o.p_ ? std::make_unique<T>(*o.p_) : nullptr) {}
    OutOfLine(OutOfLine&&) noexcept = default;
    OutOfLine& operator=(const OutOfLine& o) {
        p_ = o.p_ ? std::make_unique<T>(*o.p_) : nullptr;
        return *this;
    }
    OutOfLine& operator=(OutOfLine&&) noexcept = default;
    OutOfLine& operator=(const T& v) {
        set() = v;
        return *this;
    }

    const T& get() const { return p_ ? *p_ : kUnset; }
    operator const T&() const { return get(); }
    const T* operator->() const { return &get(); }
    // The value to be written, its block taken now.
    T& set() {
        if (!p_) p_ = std::make_unique<T>();
        return *p_;
    }

private:
    static inline const T kUnset{};  // made before main(), so before any thread reads it
    std::unique_ptr<T> p_;
};

}  // namespace ryxhost
