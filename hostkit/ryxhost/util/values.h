// Numbers in one block of their own, as a vector of them but one pointer wide where a vector is
// three: its length and room lie in front of the numbers. For what many objects hold and few
// fill (an element's waveform parameters).
#pragma once
#include <cstddef>
#include <cstdint>
#include <initializer_list>

namespace ryxhost {

class Values {
public:
    Values() = default;
    Values(std::initializer_list<double> values);
    Values(const Values& o);
    Values(Values&& o) noexcept : v_(o.v_) { o.v_ = nullptr; }
    Values& operator=(const Values& o);
    Values& operator=(Values&& o) noexcept;
    ~Values();

    size_t size() const { return v_ ? head()->size : 0; }
    bool empty() const { return size() == 0; }
    double operator[](size_t k) const { return v_[k]; }
    double& operator[](size_t k) { return v_[k]; }
    const double* begin() const { return v_; }
    const double* end() const { return v_ + size(); }

    void push_back(double x);
    // Makes it `n` long, new places holding `x`.
    void resize(size_t n, double x);

private:
    struct Head {
        std::uint32_t size, room;
    };
    static_assert(sizeof(Head) == sizeof(double), "the numbers after the head stay aligned");
    Head* head() const { return reinterpret_cast<Head*>(v_) - 1; }
    void reserve(size_t room);

    double* v_ = nullptr;
};

}  // namespace ryxhost
