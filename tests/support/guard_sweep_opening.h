// The opening that every guard-page sweep executable shares: the helpers' names it uses, the
// sweep's figures printed at its end, and the sweep instantiated on each side of the storage
// (the inaccessible page after it, then before it). Included once, by the test file itself.
#pragma once
#include <gtest/gtest.h>

#include "support/harness.h"
#include "support/sweep.h"
#include "support/sweep_records.h"

using hostkit::kFalseWithGarbage;
using hostkit::kTrueWithGarbage;
using ryx::TabLibDll;
using testkit::bad_indexes;
using testkit::chars_span;
using testkit::Guard;
using testkit::Guarded;
using testkit::GuardedArray;
using testkit::GuardedBlock;
using testkit::GuardedOpAmps;
using testkit::GuardedText;
using testkit::GuardSweep;
using testkit::Harness;
using testkit::kRangeCheck;
using testkit::kReturned;
using testkit::Span;
using testkit::Storage;

namespace {

const ::testing::Environment* const kSweepFigures = ::testing::AddGlobalTestEnvironment(new testkit::SweepFigures);

INSTANTIATE_TEST_SUITE_P(EachSide, GuardSweep, testkit::kBothSides, testkit::side_param_name);

}  // namespace
