// Every fact of the library's interface that the demo host relies on, in one place: the shape of
// an op-amp's group of solver records, the distances of its members from the own record, the
// operation codes of CalCompo, the names of the component's terminals, the parameter zone's
// slots as a person reads them, and the model figures that follow from the zone.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "model/records.h"
#include "model/zone_slots.h"
#include "placed_op_amp.h"
#include "ryxaop/interface.h"

namespace ryxhost {

// The host's code for a component of the op-amp family (any code other than a plain element's).
using hostkit::kOpAmpComponentCode;
constexpr uint32_t kPlainElementCode = ryx::kPlainElementCode;

constexpr int kGroupSize = ryx::kGroupSize;
constexpr int kOwnRecord = ryx::kOwnPlace;  // place of the op-amp's own record in its group
// Places of the output element (Rout) and the pole capacitor in the group, and the series
// resistance that CalOpera gives the own record's source: together they set the pole as simulated.
constexpr int kOutputElement = 8;
constexpr int kPoleCapacitor = 14;
constexpr double kOwnSeriesOhms = 0.01;

// Records whose values drive the output source, by distance from the own record: the
// differential input, then the first and second common-mode elements.
constexpr std::array<int, 3> kControlOffsets = {ryx::kToDiffInput, ryx::kToFirstCommonMode, ryx::kToSecondCommonMode};

// CalCompo's operation codes that a solver uses: one iterate, one accepted point.
constexpr uint16_t kCalIterate = ryx::kCalComputeSource;
constexpr uint16_t kCalAccept = ryx::kCalAcceptStep;

// Room for the rating texts of one CalCompo call.
constexpr size_t kMessageChars = 4096;

// The component's terminals and the names a netlist gives them.
constexpr int kOpAmpTerminals = ryx::kSymbolTerminals;
constexpr std::array<const char*, kOpAmpTerminals> kTerminalNames = {
    ryx::kTerminalNames[0].name, ryx::kTerminalNames[1].name, ryx::kTerminalNames[2].name, ryx::kTerminalNames[3].name,
    ryx::kTerminalNames[4].name, ryx::kTerminalNames[5].name, ryx::kTerminalNames[6].name};
enum Terminal {
    kInPlus = ryx::kNonInverting,
    kInMinus = ryx::kInverting,
    kOut = ryx::kOutput,
    kNull1 = ryx::kOffsetNullA,
    kSupplyMinus = ryx::kNegativeSupply,
    kNull5 = ryx::kOffsetNullB,
    kSupplyPlus = ryx::kPositiveSupply
};

struct ZoneField {
    int slot;
    const char* name;
    const char* unit;
};

// The slots the library fills, in slot order, as the zone table describes them.
const std::vector<ZoneField>& zone_fields();

struct ModelFigures {
    double gain;         // open-loop DC gain A0, a plain ratio
    double gbw;          // Hz
    double corner;       // Fc = GBW / A0, Hz
    double rout;         // ohm
    double pole_farads;  // the group's output capacitor, 1 / (2 pi Fc Rout)
    double vsat;         // clamp of the internal source, V
    double swing_rate;   // fastest large-signal output swing near 0 V, 2 pi Fc Vsat, V/s
    double slew_rate;    // the source's largest change per second, V/s; 0: no slew limit
    double offset;       // input offset voltage added to the source, V (at the ambient temperature)
    double drift;        // its temperature drift, V per degree C
    double bias;         // input bias current, A
    double offset_current;  // input offset current, A
    double null_reference;  // offset-null reference voltage, V
};

ModelFigures model_figures(const ryx::TZonePar& zone);
// The figures as the group the library wrote simulates them: the pole of its capacitor behind
// the output element and the own record's series resistance (for a model whose Rout is not large
// against that resistance, such as IDEAL's 1 mohm, well below GBW / A0), and the 0 dB frequency
// A0 times that pole. `group` is the op-amp's fifteen records.
ModelFigures group_figures(const ryx::TZonePar& zone, const ryx::RComposant* group);

}  // namespace ryxhost
