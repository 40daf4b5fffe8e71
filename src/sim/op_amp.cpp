#include "sim/op_amp.h"

#include "model/checked.h"

namespace ryx {

const long double kNoValue = 0.0L;

namespace {

const AComposant& component_at(HostVar* TabCompo, int32_t A) { return HostArray<AComposant>(TabCompo)[A]; }

// The group's first and last members, by their distance from the own record.
constexpr int kFirstDistance = distance_from_own(kOffsetCurrentSource);
constexpr int kLastDistance = distance_from_own(kPoleCapacitor);

}  // namespace

OpAmp::OpAmp(HostVar* TabCompo, HostVar* TabRCompo, int32_t NumRCompo)
    : records_(TabRCompo),
      own_(NumRCompo),
      component_(records_[NumRCompo].AffiCompo),
      compo_(component_at(TabCompo, component_)),
      zone_(zone_at<const TZonePar>(compo_.RPtr)),
      own_record_(&records_[NumRCompo]),
      // NumRCompo is inside the array, so neither bound can overflow.
      group_inside_(NumRCompo + kFirstDistance >= 0 && NumRCompo < records_.size() - kLastDistance) {}

}  // namespace ryx
