// The measures of a run (.meas lines): the series an analysis records for them, and the figures
// read from those series afterwards. A measure whose condition never holds has no value and says
// why; a PARAM measure computes from the measures before it and the netlist's parameters.
#pragma once
#include <complex>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "analyses/probes.h"
#include "netlist/measure_line.h"

namespace ryxhost {

struct MeasureResult {
    std::string name;
    std::string analysis;
    bool holds = false;
    double value = 0;
    std::string why;  // when it does not hold
};

// The series of the signals that the measures of one analysis read, point by point.
class MeasureRecorder {
public:
    // `extra`: signals recorded beside those of the measures (a .four line's).
    MeasureRecorder(const Circuit& c, std::vector<const MeasureLine*> lines, const std::vector<MeasureSignal>& extra = {});
    bool wanted() const { return !keys_.empty(); }
    // A point of a real analysis: its abscissa and the solution's unknowns by index.
    void add(double x, const std::function<double(int)>& unknown);
    // A point of a small-signal sweep.
    void add(double f, const std::vector<std::complex<double>>& solution);

    // The measures' figures, PARAM ones from `known` (earlier results, by name) and `parameters`;
    // every result is added to `known` as it is found.
    std::vector<MeasureResult> results(const std::map<std::string, double>& parameters, std::map<std::string, double>& known) const;

    const std::vector<double>& x() const { return x_; }
    const std::vector<double>& series(const MeasureSignal& s) const;

private:
    std::string key(const MeasureSignal& s) const { return s.probe + "#" + std::to_string(static_cast<int>(s.part)); }
    std::vector<const MeasureLine*> lines_;
    std::vector<std::string> keys_;
    std::vector<MeasureSignal> signals_;
    std::vector<ProbeColumn> columns_;
    std::vector<double> x_;
    std::vector<std::vector<double>> y_;
};

// Where a series crosses `level` as `c` asks (interpolated), after `delay`; false when it never does.
bool find_crossing(const std::vector<double>& x, const std::vector<double>& y, double level, MeasureCrossing::Direction d,
                   int count, double delay, double& at);
// The series' value at `at`, interpolated; false outside the series.
bool value_at(const std::vector<double>& x, const std::vector<double>& y, double at, double& out);

}  // namespace ryxhost
