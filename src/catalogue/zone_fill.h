// The parameter zone of one component, filled from its model's numeric fields: the same rule for
// creation and for model change.
#pragma once
#include <vector>

#include "model/host_array.h"
#include "model/records.h"

namespace ryx {

// Slots 0 to 20 receive numeric fields 0 to 20, except slot 4, which receives the input offset
// corrected for the ambient temperature TabSimul[0] (0 when both offset-null terminals are in
// use); slot 50 receives the common-mode gain. Slots 21 to 49 are not touched. Fewer than 21
// fields or an empty TabSimul is the library's range error (the zone may then be partly written).
void fill_zone(TZonePar& zone, const std::vector<double>& fields, const AComposant& compo,
               const HostArray<double>& TabSimul);

}  // namespace ryx
