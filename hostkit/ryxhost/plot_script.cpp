#include "plot_script.h"

#include <algorithm>

namespace ryxhost {

namespace {

// A time axis in the unit that suits the run's length.
struct TimeUnit {
    double limit;  // runs up to this length use it
    double factor;
    const char* name;
};
constexpr TimeUnit kTimeUnits[] = {{2e-3, 1e6, "us"}, {2.0, 1e3, "ms"}, {1e300, 1.0, "s"}};

std::string quoted(const std::string& s) {
    std::string out = "\"";
    for (char c : s) out += (c == '"' || c == '\\') ? std::string("\\") + c : std::string(1, c);
    return out + "\"";
}

}  // namespace

std::string plot_script(const PlotRequest& r) {
    const TimeUnit* u = &kTimeUnits[0];
    while (r.stop > u->limit) ++u;
    std::string s;
    s += "set terminal pngcairo size 1000,600 noenhanced\n";
    s += "set output " + quoted(r.png_name) + "\n";
    s += "set datafile separator ','\n";
    s += "set title " + quoted(r.title) + "\n";
    s += "set xlabel " + quoted(std::string("time (") + u->name + ")") + "\n";
    s += "set ylabel \"voltage (V)\"\n";
    s += "set grid\nset key outside right top\n";
    for (const auto& [t, text] : r.marks) {
        const std::string x = std::to_string(t * u->factor);
        s += "set arrow from " + x + ", graph 0 to " + x + ", graph 1 nohead dashtype 2 lc rgb \"#c00000\"\n";
        s += "set label " + quoted(text) + " at " + x + ", graph 0.98 rotate by 90 right offset 1,0 font \",8\" tc rgb \"#c00000\"\n";
    }
    s += "plot";
    bool first = true;
    for (const std::string& name : r.shown) {
        const auto it = std::find(r.columns.begin(), r.columns.end(), name);
        if (it == r.columns.end()) continue;
        const long col = static_cast<long>(it - r.columns.begin()) + 2;
        s += first ? " " : ", \\\n     ";
        s += quoted(r.csv_name) + " using ($1*" + std::to_string(u->factor) + "):" + std::to_string(col) +
             " with lines lw 2 title " + quoted("V(" + name + ")");
        first = false;
    }
    s += "\n";
    return s;
}

}  // namespace ryxhost
