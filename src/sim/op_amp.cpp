#include "sim/op_amp.h"

#include "model/checked.h"

namespace ryx {

namespace {

const AComposant& component_at(HostVar* TabCompo, int32_t A) { return HostArray<AComposant>(TabCompo)[A]; }

}  // namespace

OpAmp::OpAmp(HostVar* TabCompo, HostVar* TabRCompo, int32_t NumRCompo)
    : records_(TabRCompo),
      own_(NumRCompo),
      component_(records_[NumRCompo].AffiCompo),
      compo_(component_at(TabCompo, component_)),
      zone_(zone_at<const TZonePar>(compo_.RPtr)) {}

}  // namespace ryx
