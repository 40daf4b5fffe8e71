// Overflow-checked integer arithmetic and narrowing, failing with the library's range error.
#pragma once
#include <cstdint>
#include <limits>
#include <type_traits>

#include "model/range_error.h"

namespace ryx {

// Narrows a value to T; a value outside T's range is an overflow.
template <class T, class V>
T narrow(V v) {
    static_assert(std::is_integral_v<T> && std::is_integral_v<V>, "integers only");
    using Wide = std::conditional_t<std::is_signed_v<V>, int64_t, uint64_t>;
    const Wide w = static_cast<Wide>(v);
    if constexpr (std::is_signed_v<V>) {
        if (w < static_cast<int64_t>(std::numeric_limits<T>::min()) ||
            (w > 0 && static_cast<uint64_t>(w) > static_cast<uint64_t>(std::numeric_limits<T>::max())))
            overflow_error();
    } else {
        if (w > static_cast<uint64_t>(std::numeric_limits<T>::max())) overflow_error();
    }
    return static_cast<T>(v);
}

// a + b in 64 bits, narrowed to T.
template <class T>
T add(int64_t a, int64_t b) {
    return narrow<T>(a + b);
}

}  // namespace ryx
