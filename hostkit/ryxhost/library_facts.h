// Every fact of the library's interface that the demo host relies on, in one place: the shape of
// an op-amp's group of solver records, the distances of its members from the own record, the
// operation codes of CalCompo, the names of the component's terminals, the parameter zone's
// slots as a person reads them, and the model figures that follow from the zone.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "model/records.h"

namespace ryxhost {

// The host's code for a component of the op-amp family (any code other than a plain element's).
constexpr uint32_t kOpAmpComponentCode = 0x4F504131u;
constexpr uint32_t kPlainElementCode = ryx::kPlainElementCode;

constexpr int kGroupSize = 15;
constexpr int kOwnRecord = 7;  // place of the op-amp's own record in its group

// Records whose values drive the output source, by distance from the own record: the
// differential input, then the first and second common-mode elements.
constexpr std::array<int, 3> kControlOffsets = {-6, -5, -2};

// CalCompo's operation codes that a solver uses: one iterate, one accepted point.
constexpr uint16_t kCalIterate = 1;
constexpr uint16_t kCalAccept = 5;

// Room for the rating texts of one CalCompo call.
constexpr size_t kMessageChars = 4096;

// The component's terminals: 0 +input, 1 -input, 2 output, 3 offset null (pin 1), 4 negative
// supply, 5 offset null (pin 5), 6 positive supply.
constexpr int kOpAmpTerminals = 7;
constexpr const char* kTerminalNames[kOpAmpTerminals] = {"in+", "in-", "out", "null1", "v-", "null5", "v+"};
enum Terminal { kInPlus = 0, kInMinus = 1, kOut = 2, kNull1 = 3, kSupplyMinus = 4, kNull5 = 5, kSupplyPlus = 6 };

struct ZoneField {
    int slot;
    const char* name;
    const char* unit;
};

// Slots 0 to 20 and 50, in slot order.
const std::vector<ZoneField>& zone_fields();

struct ModelFigures {
    double gain;         // open-loop DC gain A0, a plain ratio
    double gbw;          // Hz
    double corner;       // Fc = GBW / A0, Hz
    double rout;         // ohm
    double pole_farads;  // the group's output capacitor, 1 / (2 pi Fc Rout)
    double vsat;         // clamp of the internal source, V
    double swing_rate;   // fastest large-signal output swing near 0 V, 2 pi Fc Vsat, V/s
    double offset;       // input offset voltage added to the source, V
    double bias;         // input bias current, A
    double offset_current;  // input offset current, A
    double null_reference;  // offset-null reference voltage, V
};

ModelFigures model_figures(const ryx::TZonePar& zone);

}  // namespace ryxhost
