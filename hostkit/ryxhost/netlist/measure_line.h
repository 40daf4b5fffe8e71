// A `.meas` line as SPICE writes it, read into what it asks for:
//   .meas tran|ac|dc NAME TRIG sig VAL=v [RISE|FALL|CROSS=n|LAST] [TD=t] TARG sig VAL=v [RISE|FALL|CROSS=n] [TD=t]
//   .meas ... NAME FIND sig WHEN sig=v|sig=sig [RISE|FALL|CROSS=n] [TD=t]
//   .meas ... NAME WHEN sig=v [RISE|FALL|CROSS=n] [TD=t]
//   .meas ... NAME FIND sig AT=x
//   .meas ... NAME MAX|MIN|PP|AVG|RMS|INTEG sig [FROM=x] [TO=x]
//   .meas ... NAME PARAM='expression of earlier measures and parameters'
// A signal is V(node), V(a,b), I(element), or in .ac VDB/VM/VP(node) (dB, magnitude, phase).
#pragma once
#include <limits>
#include <string>
#include <vector>

namespace ryxhost {

struct MeasureSignal {
    std::string probe;  // as a probe reads: "out", "V(a,b)", "I(v1)"
    enum Part { kValue, kDb, kMagnitude, kPhase } part = kValue;
    std::string text;   // as written
};

// Where a signal crosses a level (or another signal): the n-th rising, falling or any crossing,
// or the last one (n = -1), after time (or frequency) `delay`.
struct MeasureCrossing {
    MeasureSignal signal;
    bool against_signal = false;
    MeasureSignal other;  // when against_signal
    std::string level;    // the value's expression, evaluated against the netlist's parameters
    enum Direction { kRise, kFall, kCross } direction = kCross;
    int count = 1;
    std::string delay;  // expression; empty: 0
};

struct MeasureLine {
    std::string analysis;  // "tran", "ac" or "dc"
    std::string name;      // lower case
    enum Kind { kTrigTarg, kFindWhen, kWhen, kFindAt, kAggregate, kParam } kind = kWhen;
    MeasureCrossing trig, targ;  // trig: also the condition of WHEN
    MeasureSignal find;          // FIND, and the aggregate's signal
    std::string at, from, to;    // expressions; empty: not given (FROM, TO: the whole sweep)
    enum Aggregate { kMax, kMin, kPp, kAvg, kRms, kInteg } aggregate = kMax;
    std::string expression;      // PARAM
    int line = 0;
    std::string file;
};

// The line's words after `.meas`; `error` says why when it cannot be read.
bool read_measure_line(const std::string& text, MeasureLine& out, std::string& error);

// One signal as a measure or a .four line writes it: V(node), V(a,b), I(element), VDB/VM/VP(node),
// or a bare node name.
bool read_signal(const std::string& word, MeasureSignal& out, std::string& error);

// The nodes and elements the line's signals name.
std::vector<MeasureSignal> signals_of(const MeasureLine& m);

}  // namespace ryxhost
