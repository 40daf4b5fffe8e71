// The schematic symbol of an operational amplifier: the top view of an 8-pin package, 32 x 36
// pixels, with seven terminals that carry their package pin numbers.
#pragma once
#include <cstdint>

#include "model/records.h"

namespace ryx {

// Terminal indexes (AComposant.RBorne) that the other areas rely on.
enum SymbolTerminal : int {
    kNonInverting = 0,
    kInverting = 1,
    kOutput = 2,
    kOffsetNullA = 3,
    kNegativeSupply = 4,
    kOffsetNullB = 5,
    kPositiveSupply = 6,
};

constexpr int kSymbolTerminals = 7;

// Writes BX, BY, RNbBorn and PosX, PosY, BBtr of RBorne[0..6]; nothing else of the record.
void write_symbol(AComposant& compo);

}  // namespace ryx
