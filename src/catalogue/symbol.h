// The schematic symbol of an operational amplifier: the top view of an 8-pin package, 32 x 36
// pixels, with seven terminals that carry their package pin numbers.
#pragma once
#include <cstdint>

#include "model/records.h"
#include "ryxaop/interface.h"

namespace ryx {

// Writes BX, BY, RNbBorn and PosX, PosY, BBtr of RBorne[0..6]; nothing else of the record.
void write_symbol(AComposant& compo);

}  // namespace ryx
