// The numbers of RyxAop.dll's interface that a host must know besides the records: the symbol's
// terminals, the group of solver records that stands for one op-amp, CalCompo's operation codes
// and states, and the window messages of the host channel. The library, the host kit and the
// tests all read them here.
#pragma once
#include <cstdint>

namespace ryx {

// Terminals of the op-amp symbol (AComposant.RBorne), with the package pin each one carries.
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

struct TerminalName {
    const char* name;  // as a netlist names the pin
    uint8_t pin;       // package pin number
};
constexpr TerminalName kTerminalNames[kSymbolTerminals] = {
    {"in+", 3}, {"in-", 2}, {"out", 6}, {"null1", 1}, {"v-", 4}, {"null5", 5}, {"v+", 7},
};

// The code of a plain circuit element of the host in RComposant.RComposant.
constexpr uint32_t kPlainElementCode = 0x2E808424u;

// InitParCompo writes fifteen consecutive solver records for one op-amp; the one at place 7 is
// the op-amp's own record, the one that CalCompo and CalOpera are called for.
constexpr int kGroupSize = 15;
constexpr int kOwnPlace = 7;

// Where the computation finds the members whose values it reads: their distance from the own
// record in the solver's record array.
enum MemberDistance : int {
    kToDiffInput = -6,         // the differential input resistor
    kToFirstCommonMode = -5,   // the + input's common-mode resistor
    kToSecondCommonMode = -2,  // the - input's common-mode resistor
    kToSupply = 4,             // the supply resistor
    kToOffsetNull = 5,         // the first offset-null resistor
};

// CalCompo's operation codes.
enum CalOperation : uint16_t {
    kCalComputeSource = 1,             // the source value kept, the output current beside it
    kCalComputeSourceGiveCurrent = 2,  // as 1, then the output current handed back
    kCalZeroSource = 3,
    kCalZeroSourceAlso = 4,
    kCalAcceptStep = 5,                // the source value kept as previous output; ratings checked
    kCalStatusOnly = 6,
};

// What CalCompo writes into CalState for operations 5 and 6.
constexpr int16_t kCalStateStepAccepted = 1;
constexpr int16_t kCalStateStatusOnly = 4;

// The host channel's window messages (WM_USER + 4 to + 6) and the buffer size asked for.
enum HostChannelMessage : uint32_t {
    kMsgTakeText = 1028,   // the text in the buffer is ready (wParam: the buffer)
    kMsgGetBuffer = 1029,  // the host hands out a text buffer (the answer)
    kMsgRelease = 1030,    // the buffer is released (wParam: the buffer)
};
constexpr uint32_t kBufferRequestChars = 10000;  // wParam of kMsgGetBuffer

}  // namespace ryx
