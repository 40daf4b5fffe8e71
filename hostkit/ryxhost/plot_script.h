// A gnuplot script that draws chosen columns of the CSV into a PNG beside it.
#pragma once
#include <string>
#include <utility>
#include <vector>

namespace ryxhost {

struct PlotRequest {
    std::string title;
    std::string csv_name;   // file name only; the script runs in the output folder
    std::string png_name;
    std::vector<std::string> columns;  // all columns of the CSV after "time"
    std::vector<std::string> shown;    // the ones to draw
    double stop = 0;                   // s
    // Moments to mark with a dashed line and a label: where each rating text first appeared.
    std::vector<std::pair<double, std::string>> marks;
};

std::string plot_script(const PlotRequest& r);

}  // namespace ryxhost
