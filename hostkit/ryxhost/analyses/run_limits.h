// The most a run of the demo host may ask for, so that every run ends in a time and a file size
// that a user waits for: beyond them a netlist or command line is refused at its line.
#pragma once
#include <stdexcept>
#include <string>

namespace ryxhost {

// A run that reached one of the limits below while it ran: it stops, its output so far kept.
struct RunStopped : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Rows of one transient's CSV (from its start time to its stop time).
constexpr double kMostTransientRows = 1e8;
// Steps of a transient taken at a fixed step, from 0 to the stop time.
constexpr double kMostFixedSteps = 1e8;
// Accepted time points of a transient that chooses its own steps: a run that reaches it stops
// with an error, its rows up to there kept.
constexpr long long kMostAcceptedPoints = 200000000;
// Corners of the sources' waveforms taken inside one step; beyond them the step ends at its
// multiple without stopping at the rest (each was a time point of its own).
constexpr int kMostCornersPerStep = 1000;
// A CSV expected to be larger than this many bytes is announced at the start of its run.
constexpr double kLargeCsvBytes = 1e9;

// What makes a transient of this step, stop and start time too large ("more than 1e8 steps
// (1e+09)"), or an empty text.
std::string transient_size_fault(double step, double stop, double tstart);

}  // namespace ryxhost
