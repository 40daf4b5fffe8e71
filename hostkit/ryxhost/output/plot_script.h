// gnuplot scripts that draw chosen columns of an analysis's CSV into a PNG beside it: voltages
// over time, voltages against a swept source, and a Bode plot.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "analyses/analyses.h"

namespace ryxhost {

// A probe as plots and the terminal name it: V(node) for a node, else as it reads ("I(V1)").
inline std::string probe_title(const std::string& probe) {
    return probe.find('(') == std::string::npos && probe[0] != '@' ? "V(" + probe + ")" : probe;
}

struct PlotRequest {
    std::string title;
    std::string csv_name;   // file name only; the script runs in the output folder
    std::string png_name;
    std::vector<std::string> columns;  // all columns of the CSV after "time"
    std::vector<std::string> shown;    // the ones to draw
    double stop = 0;                   // s
    // Moments to mark with a dashed line and a label: every appearance of a rating text (where it
    // first appeared, and each return after time points without it).
    std::vector<std::pair<double, std::string>> marks;
};

// Per op-amp, the stretches of time (s) in which its swing limit acted.
using SwingBands = std::vector<std::pair<std::string, std::vector<std::pair<double, double>>>>;

// `bands`: a thin bar for each stretch along the bottom of the plot, one row per op-amp, each
// named in the key.
std::string plot_script(const PlotRequest& r, const SwingBands& bands = {});

struct DcPlotRequest {
    std::string title, csv_name, png_name;
    std::string x_label;               // the swept source
    std::vector<std::string> columns;  // all columns of the CSV: the swept sources, then nodes
    std::vector<std::string> shown;
    std::string outer_name;            // the second sweep's source, if any
    std::vector<double> outer_values;  // one block of the CSV each
};

std::string dc_plot_script(const DcPlotRequest& r);

struct BodeTrace {
    std::string node;
    int db_column, phase_column;  // gnuplot's column numbers, from 1
    BodeMarks marks;
};

struct BodePlotRequest {
    std::string title, csv_name, png_name;
    double fmin = 1, fmax = 1;
    std::vector<BodeTrace> traces;
};

// Magnitude over phase in two panels on a logarithmic frequency axis; each trace's -3 dB point
// and 0 dB crossing marked and labelled.
std::string bode_plot_script(const BodePlotRequest& r);

}  // namespace ryxhost
