#include "catalogue/symbol.h"

namespace ryx {

namespace {

constexpr uint16_t kSymbolWidth = 32;   // pixels, the width of the package bitmap
constexpr uint16_t kSymbolHeight = 36;  // pixels

struct TerminalPlace {
    int16_t PosX;  // pixels from the left edge
    int16_t PosY;  // pixels from the top edge, downwards
};

// Each terminal beside its package pin (kTerminalNames): pins 1 to 4 down the left edge, 7, 6, 5
// down the right edge; pin 8 has no terminal.
constexpr TerminalPlace kPlaces[kSymbolTerminals] = {
    {0, 22},   // kNonInverting, pin 3
    {0, 14},   // kInverting, pin 2
    {31, 22},  // kOutput, pin 6
    {0, 6},    // kOffsetNullA, pin 1
    {0, 30},   // kNegativeSupply, pin 4
    {31, 30},  // kOffsetNullB, pin 5
    {31, 14},  // kPositiveSupply, pin 7
};

}  // namespace

void write_symbol(AComposant& compo) {
    compo.BX = kSymbolWidth;
    compo.BY = kSymbolHeight;
    compo.RNbBorn = kSymbolTerminals;
    for (int k = 0; k < kSymbolTerminals; ++k) {
        compo.RBorne[k].PosX = kPlaces[k].PosX;
        compo.RBorne[k].PosY = kPlaces[k].PosY;
        compo.RBorne[k].BBtr = kTerminalNames[k].pin;
    }
}

}  // namespace ryx
