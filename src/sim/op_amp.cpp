#include "sim/op_amp.h"

namespace ryx {

const long double kNoValue = 0.0L;

}  // namespace ryx
