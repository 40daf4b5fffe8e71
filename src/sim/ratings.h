// The absolute maximum ratings of one op-amp, checked after a step: one text for each rating that
// is exceeded, appended to the host's message buffer in the order of the tests. The temperature of
// the component is updated on the way.
#pragma once
#include <cstdint>

#include "model/host_array.h"
#include "sim/op_amp.h"

namespace ryx {

// What one step hands to the rating tests.
struct StepResult {
    const OpAmp& amp;
    const ExtendedArray& TabX;
    const ExtendedArray& TabTemp;  // one temperature per component, degC
    int32_t NumX;                  // the source's place in TabX: its output current, A
    long double source_V;          // the value just computed for the output source
    long double TempAmb_C;
};

// The host buffer holds a text of at most MesLen characters plus its null; a negative MesLen is
// the library's range error at the first text to append.
void check_ratings(const StepResult& step, wchar_t* MesText, int32_t MesLen);

}  // namespace ryx
