// The analyses a netlist asks for, each an object made from its directive and run in netlist
// order: the operating point (.op), a DC sweep (.dc), a small-signal sweep (.ac) and a transient
// (.tran). Each writes <name>.<analysis>.csv and, where it has a plot, <name>.<analysis>.gp for
// <name>.<analysis>.png, and prints its summary. The computations are functions of their own,
// for the tests and the benchmark.
#pragma once
#include <complex>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "devices/opamp_output.h"
#include "output/diagnostics.h"
#include "netlist/netlist.h"
#include "output/diagnostics.h"
#include "solver/factored_matrix.h"
#include "solver/newton.h"
#include "library/rating_text.h"

namespace ryxhost {

class Diagnostics;
class Simulation;
class MeasureRecorder;

struct OperatingPoint {
    OpMethod method;
    std::vector<double> x;
    std::vector<OpAmpState> opamps;     // in netlist order
    std::vector<RatingText> ratings;    // of one accept operation at the point
};
// Solves the operating point with the sources at their DC values and accepts it once.
OperatingPoint operating_point(Simulation& sim);

// The swept values of one .dc sweep, start to stop.
std::vector<double> sweep_values(const DcSweep& w);
// Solves the operating point at each point of the sweep (the first sweep inside the second),
// each from the one before, and hands each solution on: inner value, outer value (0 without
// a second sweep), solution, how it was reached. The sources keep their values afterwards.
void dc_sweep(Simulation& sim, const AnalysisDirective& directive,
              const std::function<void(double, double, const std::vector<double>&, OpMethod)>& point);

// The frequencies of an .ac line.
std::vector<double> ac_frequencies(const AnalysisDirective& directive);
// One frequency of a small-signal sweep: the solution for the sources' AC values, and the
// matrix factored there, for an analysis to solve with right-hand sides of its own.
struct AcPoint {
    double f;  // Hz
    const std::vector<std::complex<double>>& x;
    FactoredMatrix<std::complex<double>>& matrix;
};
// The small-signal solution at each frequency around the operating point, which it returns.
// The matrix's ordering is analysed once for the sweep.
OperatingPoint ac_sweep(Simulation& sim, const std::vector<double>& frequencies, const std::function<void(const AcPoint&)>& point);
OperatingPoint ac_sweep(Simulation& sim, const std::vector<double>& frequencies,
                        const std::function<void(double, const std::vector<std::complex<double>>&)>& point);

// Where a -3 dB point and a 0 dB crossing lie on a magnitude curve.
struct BodeMarks {
    double low_db = 0;          // at the first frequency
    double f_3db = 0;           // first frequency 3 dB below it; 0 when none
    double f_0db = 0;           // first crossing of 0 dB from above, after the curve stood 3 dB above it; 0 when none
    double phase_at_0db = 0;    // degrees
    // A band-pass: a peak 3 dB above both ends of the sweep, the -3 dB points on either side of
    // it (0 where the sweep ends first), their geometric mean and their distance.
    bool band = false;
    double peak_db = 0, f_peak = 0, f_lower = 0, f_upper = 0, centre = 0, bandwidth = 0;
};
BodeMarks bode_marks(const std::vector<double>& f, const std::vector<double>& db, const std::vector<double>& phase);

// Where an analysis writes and what it shows.
struct AnalysisOutput {
    std::string folder;
    std::string stem;   // file name without the extension: "<name>.<analysis>"
    std::string title;  // of the plot
    std::vector<std::string> probes;
    std::vector<std::string> device_probes;  // "@xu1[er]": op-amps' quantities, drawn by .tran
    std::function<void(const std::string&)> print;
    MeasureRecorder* measures = nullptr;  // when given, each point of the analysis is handed to it
    // An analysis that could not give its result (no operating point, points of a sweep not
    // reached) says why, without its place: the caller puts "file:line: .kind: " before it and
    // ends the run with the exit code of a failed analysis.
    std::function<void(const std::string&)> fail = [](const std::string&) {};
    // The run's warnings (null: warnings are printed as they come).
    Diagnostics* diagnostics = nullptr;
    std::string netlist_file;  // for the places of warnings
    RatingDisplay ratings = RatingDisplay::kSummary;
    void warn(const std::string& kind, const std::string& where, const std::string& text) const;
    Diagnostics* notes = nullptr;  // the analysis's warnings and notes, when given
};

class Analysis {
public:
    virtual ~Analysis() = default;
    virtual const char* kind() const = 0;  // "op", "dc", "ac", "tran"
    // False when a file could not be written.
    virtual bool run(Simulation& sim, const AnalysisOutput& out) = 0;
};

// The analyses of the netlist's directives, in order; `step`, when above 0, replaces every
// .tran line's step.
std::vector<std::unique_ptr<Analysis>> make_analyses(const Netlist& netlist, double step);

class RatingLog;
// The rating texts of an analysis at its end, as `out.ratings` asks.
void show_rating_summary(const AnalysisOutput& out, const RatingLog& ratings);

std::unique_ptr<Analysis> make_op_analysis();
std::unique_ptr<Analysis> make_dc_analysis(const AnalysisDirective& directive);
std::unique_ptr<Analysis> make_ac_analysis(const AnalysisDirective& directive);
std::unique_ptr<Analysis> make_tran_analysis(const AnalysisDirective& directive);
std::unique_ptr<Analysis> make_tf_analysis(const AnalysisDirective& directive);

}  // namespace ryxhost
