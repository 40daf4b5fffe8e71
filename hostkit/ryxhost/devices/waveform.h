// The value over time of an independent source: DC, PULSE, SIN, PWL, EXP or SFFM, with the
// parameters in SPICE's order.
#pragma once
#include <string>
#include <vector>

#include "util/values.h"

namespace ryxhost {

struct Waveform {
    enum Kind { kDc, kPulse, kSin, kPwl, kExp, kSffm } kind = kDc;
    // DC: {value}. PULSE: {v1, v2, delay, rise, fall, width, period}. SIN: {offset, amplitude,
    // frequency, delay, damping, phase in degrees}. PWL: time, value pairs with rising times.
    // EXP: {v1, v2, rise delay, rise time constant, fall delay, fall time constant}: from v1
    // towards v2 after the rise delay, back towards v1 after the fall delay (none when left
    // out; its time constant defaults to the rise's). SFFM: {offset, amplitude, carrier
    // frequency, modulation index, signal frequency}: offset + amplitude sin(2 pi fc t + mdi
    // sin(2 pi fs t)).
    Values p;  // one pointer: every element of a netlist holds a waveform, few of them a shape

    double at(double t) const;
    // Appends the times in (from, to) at which the value has a corner: a PULSE's and a PWL's
    // breakpoints, a SIN's start.
    void corners(double from, double to, std::vector<double>& out) const;
};

struct WaveformShape {
    const char* name;
    Waveform::Kind kind;
    size_t min_params;
    size_t max_params;  // 0: any even count (PWL)
};

// The largest level of a source, volts or amperes: beyond it, double precision cannot hold the
// circuit's own volts beside it.
constexpr double kMostSourceLevel = 1e12;
// "<what> lies beyond 1e12 (V or A), ...".
std::string level_fault(const std::string& what);

// The shapes a netlist may name, and the number of parameters each takes.
const WaveformShape* find_shape(const std::string& lower_name);

// Completes the optional parameters of a shape with their defaults; an empty text when the
// parameters are acceptable, else what is wrong with them.
std::string complete_waveform(Waveform& w);

}  // namespace ryxhost
