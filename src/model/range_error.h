// The library's range error: a failed index test or integer-overflow test. It is a C++ exception
// inside the library; the export boundary turns it into the host's structured exception.
#pragma once
#include <cstdint>

namespace ryx {

enum class RangeKind : uint8_t { Index, Overflow };

struct RangeError {
    RangeKind kind;
};

[[noreturn]] inline void index_error() { throw RangeError{RangeKind::Index}; }
[[noreturn]] inline void overflow_error() { throw RangeError{RangeKind::Overflow}; }

}  // namespace ryx
