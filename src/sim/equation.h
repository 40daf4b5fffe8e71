// The operational-amplifier equation: the value of the output source from the solution values at
// the inputs, with open-loop gain, offset, offset null, common-mode gain, output saturation and
// slew-rate limit. Used by the step computation and by the operation description alike.
#pragma once
#include "model/host_array.h"
#include "sim/op_amp.h"

namespace ryx {

// `TabX` holds the input values, `TabXMem` the offset-null element's; `prev` is the previous output
// (V) and `DeltaT_s` the time step, for the slew-rate limit.
long double EquAOp(const OpAmp& amp, const ExtendedArray& TabX, const ExtendedArray& TabXMem, long double prev,
                   long double DeltaT_s);

}  // namespace ryx
