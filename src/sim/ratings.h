// The absolute maximum ratings of one op-amp, checked after a step: one text for each rating that
// is exceeded, appended to the host's message buffer in the order of the tests. The temperature of
// the component is updated on the way.
#pragma once
#include <cstdint>

#include "sim/op_amp.h"

namespace ryx {

// What the rating tests read besides the value just computed for the output source.
struct RatingInputs {
    const OpAmp& amp;
    const SolutionValues& TabX;
    const SolutionValues& TabTemp;  // one temperature per component, degC
    int32_t NumX;                   // the source's place in TabX: its output current, A
    long double TempAmb_C;

    // Every operand of the tests tame (sim/op_amp.h), as far as it can be found without a range
    // error; one that cannot be found stops the tests before any arithmetic on it.
    bool tame() const;
};

// The host buffer holds a text of at most MesLen characters plus its null; a negative MesLen is
// the library's range error at the first text to append.
void check_ratings(const RatingInputs& in, long double source_V, wchar_t* MesText, int32_t MesLen);

}  // namespace ryx
