// The host kit's placed op-amp, under the tests' names.
#pragma once
#include "placed_op_amp.h"
#include "support/harness.h"

namespace testkit {
using hostkit::OpAmpFixture;
}  // namespace testkit
