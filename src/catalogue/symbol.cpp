#include "catalogue/symbol.h"

namespace ryx {

namespace {

constexpr uint16_t kSymbolWidth = 32;   // pixels, the width of the package bitmap
constexpr uint16_t kSymbolHeight = 36;  // pixels

struct TerminalPlace {
    int16_t PosX;  // pixels from the left edge
    int16_t PosY;  // pixels from the top edge, downwards
    uint8_t pin;   // package pin number shown beside the terminal
};

// Pins 1 to 4 down the left edge, 7, 6, 5 down the right edge; pin 8 has no terminal.
constexpr TerminalPlace kPlaces[kSymbolTerminals] = {
    {0, 22, 3},   // kNonInverting
    {0, 14, 2},   // kInverting
    {31, 22, 6},  // kOutput
    {0, 6, 1},    // kOffsetNullA
    {0, 30, 4},   // kNegativeSupply
    {31, 30, 5},  // kOffsetNullB
    {31, 14, 7},  // kPositiveSupply
};

}  // namespace

void write_symbol(AComposant& compo) {
    compo.BX = kSymbolWidth;
    compo.BY = kSymbolHeight;
    compo.RNbBorn = kSymbolTerminals;
    for (int k = 0; k < kSymbolTerminals; ++k) {
        compo.RBorne[k].PosX = kPlaces[k].PosX;
        compo.RBorne[k].PosY = kPlaces[k].PosY;
        compo.RBorne[k].BBtr = kPlaces[k].pin;
    }
}

}  // namespace ryx
