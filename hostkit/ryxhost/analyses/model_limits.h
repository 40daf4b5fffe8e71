// Where the single-pole model's own limits shape a result, found from each op-amp's state at the
// accepted points, and said once per op-amp as notes:
// - the swing limit: the source sits at its clamp while the output, still short of it, charges
//   the pole capacitor through Rout at 2 pi Fc (Vsat - v);
// - rating texts of the source current (I, P, Tp) while that current mostly charges the pole
//   capacitor;
// - at an operating point, the input offset added after the open-loop gain, which the loop
//   divides, against the datasheet's reading of it (Vos times the noise gain), and its drift.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "library/facts.h"
#include "library/rating_text.h"
#include "output/plot_script.h"

namespace ryxhost {

class Diagnostics;
class Simulation;

// Kinds of the notes, as the summary counts them.
extern const char kSwingLimitKind[];
extern const char kPoleCurrentKind[];
extern const char kOffsetKind[];
extern const char kDriftKind[];

// The swing limit counts where the output moves toward the clamp faster than this part of the
// model's full swing rate 2 pi Fc Vsat: there the output lags its clamped level by more than this
// part of Vsat. Slower approaches to a clamp (a slow ramp into saturation) are the clamp's own.
constexpr double kSwingShare = 0.1;
// A rating text counts as the pole capacitor's where this part of the source current charges it.
constexpr double kPoleShare = 0.5;

// A stretch of time in which the swing limit acted, toward +Vsat (sign 1) or -Vsat (-1).
struct SwingStretch {
    double from, to;
    int sign;
};

// What drove an op-amp into its swing limit: a step, or a periodic signal above the linear
// amplitude Vsat Fc / f at its frequency, named by the netlist's source of that frequency. A
// periodic swing whose output stays within that amplitude (a relaxation oscillator, a jump across
// a rectifier's diodes) is a step's.
struct SwingCause {
    enum Kind { kStep, kSine, kPulse, kOscillation } kind = kStep;
    double frequency = 0;         // Hz
    double linear_amplitude = 0;  // V
    std::string source;           // kSine, kPulse: the source's name
};

// Of an op-amp's rating texts of the source current: at how many points they came while the pole
// capacitor took most of it, and the point of the largest source current among them.
struct PoleShare {
    long points = 0, capacitor_points = 0;
    double time = 0, current = 0, capacitor = 0;  // s, A, A
};

class ModelLimits {
public:
    explicit ModelLimits(Simulation& sim);

    // One accepted time point at solution x, after its accept operation, with its rating texts.
    void observe(double t, const std::vector<double>& x, const std::vector<RatingText>& texts);
    // The run ended: open stretches closed, and each op-amp's notes given.
    void finish(Diagnostics& notes);

    size_t size() const { return tracks_.size(); }
    const std::vector<SwingStretch>& stretches(size_t k) const { return tracks_[k].stretches; }
    double swing_time(size_t k) const;
    SwingCause swing_cause(size_t k) const;
    const PoleShare& pole_share(size_t k) const { return tracks_[k].pole; }

    // For the plot: per op-amp that swung, its name and stretches.
    SwingBands bands() const;

private:
    struct Track {
        std::string name, model, out;
        ModelFigures f;
        bool have_prev = false, open = false;
        double prev_t = 0, prev_v = 0;
        double vmax = -1e300, vmin = 1e300;  // of the output over the run
        std::vector<SwingStretch> stretches;
        PoleShare pole;
    };
    std::string swing_text(size_t k) const;
    std::string pole_text(size_t k) const;

    Simulation& sim_;
    std::vector<Track> tracks_;
    std::vector<char> of_current_;  // of the point being observed
};

// The output offset from Vos of an op-amp in a closed loop at an operating point.
struct OffsetReading {
    size_t opamp;
    double source_gain;  // dV(out) per volt added to the source: 1 / (1 + loop gain)
    double noise_gain;   // dV(out) / -dVd through the circuit: 1 / beta
    double vos;          // the zone's Vos, at the ambient temperature
    double model;        // Vos x source_gain: what the model's output shows of it
    double datasheet;    // Vos x noise_gain: a datasheet's reading
    double null_term;    // the offset-null term the source adds beside Vos, V (-15 V with open pins)
    double drift;        // Vos(T) - Vos(25 degC), V
};

// Op-amps of a circuit that get their offset readings: the first ones in netlist order.
constexpr size_t kMostOffsetReadings = 20;
// Each op-amp whose loop divides what its source adds (loop gain above 1, negative feedback),
// from a DC small-signal solve around operating point x.
std::vector<OffsetReading> offset_readings(Simulation& sim, const std::vector<double>& x);
// The .op rows of the readings, and one note per op-amp on why the two offsets differ (and, away
// from 25 degC, on the drift).
struct OffsetRow {
    std::string name;
    double value;
    const char* unit;  // null: a plain number
};
std::vector<OffsetRow> offset_rows(const Simulation& sim, const std::vector<OffsetReading>& r);
void offset_notes(const Simulation& sim, const std::vector<OffsetReading>& r, Diagnostics& notes);

}  // namespace ryxhost
