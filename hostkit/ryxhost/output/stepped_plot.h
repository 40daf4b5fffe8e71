// The files of a stepped run (.step): each analysis's CSVs of the runs joined into one, the
// stepped value in a first column of its own and each run a block (two blank lines between
// blocks, gnuplot's index), and a plot of one curve per value with the values in the key.
#pragma once
#include <string>
#include <vector>

namespace ryxhost {

// Joins the CSV files `parts` (one per value, each with its header) into `joined`, the header
// once; the parts are removed. False when a file cannot be read or written.
bool join_stepped_csv(const std::vector<std::string>& parts, const std::string& joined, const std::string& parameter,
                      const std::vector<std::string>& values);

struct SteppedPlotRequest {
    std::string title, csv_name, png_name;
    std::string kind;  // "tran", "dc" or "ac"
    std::string parameter;
    std::vector<std::string> values;
    std::vector<std::string> columns;  // of the joined CSV, the stepped value's first
    std::vector<std::string> shown;    // the probes
};
std::string stepped_plot_script(const SteppedPlotRequest& r);

}  // namespace ryxhost
