// One operational amplifier as the computation finds it during a run: its own record in the
// solver's array, the component it belongs to, that component's parameter zone, and the other
// members of its group at their fixed distances from the own record.
#pragma once
#include <cstdint>

#include "model/checked.h"
#include "model/host_array.h"
#include "model/records.h"
#include "sim/group.h"

namespace ryx {

class OpAmp {
public:
    // TabRCompo[NumRCompo].AffiCompo names the component; its RPtr the zone. Both range-tested.
    OpAmp(HostVar* TabCompo, HostVar* TabRCompo, int32_t NumRCompo);

    int32_t component() const { return component_; }  // A, the index in TabCompo
    const AComposant& compo() const { return compo_; }
    const TZonePar& zone() const { return zone_; }
    double slot(int k) const { return zone_.Dpt[k]; }

    // The member's Indice: its place in the solution arrays, negative when it has no value.
    int16_t indice(GroupMember m) const { return records_[add<int32_t>(own_, distance_from_own(m))].Indice; }
    // The member's solution value in `values`, or 0 when it has none.
    long double value(GroupMember m, const ExtendedArray& values) const {
        const int16_t k = indice(m);
        return k >= 0 ? values.get(k) : 0.0L;
    }

private:
    HostArray<RComposant> records_;
    int32_t own_;
    int32_t component_;
    const AComposant& compo_;
    const TZonePar& zone_;
};

}  // namespace ryx
