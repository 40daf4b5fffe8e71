#include "util/values.h"

#include <algorithm>
#include <new>

namespace ryxhost {

Values::Values(std::initializer_list<double> values) {
    reserve(values.size());
    for (const double x : values) push_back(x);
}

Values::Values(const Values& o) {
    reserve(o.size());
    for (const double x : o) push_back(x);
}

Values& Values::operator=(const Values& o) {
    if (this != &o) {
        Values copy(o);
        *this = std::move(copy);
    }
    return *this;
}

Values& Values::operator=(Values&& o) noexcept {
    std::swap(v_, o.v_);
    return *this;
}

Values::~Values() {
    if (v_) ::operator delete(head());
}

void Values::reserve(size_t room) {
    if (room == 0 || (v_ && head()->room >= room)) return;
    void* block = ::operator new(sizeof(Head) + room * sizeof(double));
    Head* h = static_cast<Head*>(block);
    double* v = reinterpret_cast<double*>(h + 1);
    const size_t n = size();
    std::copy(begin(), end(), v);
    h->size = static_cast<std::uint32_t>(n);
    h->room = static_cast<std::uint32_t>(room);
    if (v_) ::operator delete(head());
    v_ = v;
}

void Values::push_back(double x) {
    const size_t n = size();
    if (!v_ || head()->room == n) reserve(std::max<size_t>(4, 2 * n));
    v_[n] = x;
    head()->size = static_cast<std::uint32_t>(n + 1);
}

void Values::resize(size_t n, double x) {
    reserve(n);
    while (size() < n) push_back(x);
    if (v_) head()->size = static_cast<std::uint32_t>(n);
}

}  // namespace ryxhost
