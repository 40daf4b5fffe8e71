#include "plot_script.h"

#include <algorithm>
#include <cmath>

#include "numbers.h"

namespace ryxhost {

namespace {

// A time axis in the unit that suits the run's length.
struct TimeUnit {
    double limit;  // runs up to this length use it
    double factor;
    const char* name;
};
constexpr TimeUnit kTimeUnits[] = {{2e-3, 1e6, "us"}, {2.0, 1e3, "ms"}, {1e300, 1.0, "s"}};

// Trace colours, so that a node keeps its colour in both panels of a Bode plot.
constexpr const char* kColours[] = {"#1f77b4", "#d62728", "#2ca02c", "#9467bd", "#ff7f0e", "#8c564b", "#e377c2", "#17becf"};

std::string quoted(const std::string& s) {
    std::string out = "\"";
    for (char c : s) out += (c == '"' || c == '\\') ? std::string("\\") + c : std::string(1, c);
    return out + "\"";
}

std::string head(const std::string& png, const std::string& title, int width, int height) {
    std::string s;
    s += "set terminal pngcairo size " + std::to_string(width) + "," + std::to_string(height) + " noenhanced\n";
    s += "set output " + quoted(png) + "\n";
    s += "set datafile separator ','\n";
    if (!title.empty()) s += "set title " + quoted(title) + "\n";
    s += "set grid\n";
    return s;
}

long column_of(const std::vector<std::string>& columns, const std::string& name) {
    const auto it = std::find(columns.begin(), columns.end(), name);
    return it == columns.end() ? -1 : static_cast<long>(it - columns.begin()) + 1;
}

}  // namespace

std::string plot_script(const PlotRequest& r) {
    const TimeUnit* u = &kTimeUnits[0];
    while (r.stop > u->limit) ++u;
    std::string s = head(r.png_name, r.title, 1000, 600);
    s += "set xlabel " + quoted(std::string("time (") + u->name + ")") + "\n";
    s += "set ylabel \"voltage (V)\"\n";
    s += "set key outside right top\n";
    for (const auto& [t, text] : r.marks) {
        const std::string x = std::to_string(t * u->factor);
        s += "set arrow from " + x + ", graph 0 to " + x + ", graph 1 nohead dashtype 2 lc rgb \"#c00000\"\n";
        s += "set label " + quoted(text) + " at " + x + ", graph 0.98 rotate by 90 right offset 1,0 font \",8\" tc rgb \"#c00000\"\n";
    }
    s += "plot";
    bool first = true;
    for (const std::string& name : r.shown) {
        const long col = column_of(r.columns, name);
        if (col < 0) continue;
        s += first ? " " : ", \\\n     ";
        s += quoted(r.csv_name) + " using ($1*" + std::to_string(u->factor) + "):" + std::to_string(col + 1) +
             " with lines lw 2 title " + quoted("V(" + name + ")");
        first = false;
    }
    s += "\n";
    return s;
}

std::string dc_plot_script(const DcPlotRequest& r) {
    std::string s = head(r.png_name, r.title, 1000, 600);
    s += "set xlabel " + quoted(r.x_label + " (DC value)") + "\n";
    s += "set ylabel \"voltage (V)\"\n";
    s += "set key outside right top\n";
    s += "plot";
    bool first = true;
    const size_t blocks = r.outer_values.empty() ? 1 : r.outer_values.size();
    for (size_t b = 0; b < blocks; ++b)
        for (size_t k = 0; k < r.shown.size(); ++k) {
            const long col = column_of(r.columns, r.shown[k]);
            if (col < 0) continue;
            std::string title = "V(" + r.shown[k] + ")";
            if (!r.outer_values.empty()) title += ", " + r.outer_name + " = " + format_number(r.outer_values[b], 6);
            s += first ? " " : ", \\\n     ";
            s += quoted(r.csv_name) + (r.outer_values.empty() ? "" : " index " + std::to_string(b)) + " using 1:" +
                 std::to_string(col) + " with lines lw 2 title " + quoted(title);
            first = false;
        }
    s += "\n";
    return s;
}

std::string bode_plot_script(const BodePlotRequest& r) {
    std::string s = head(r.png_name, "", 1000, 800);
    s += "set logscale x\nset format x \"%.0s%c\"\n";
    s += "set xrange [" + format_number(r.fmin) + ":" + format_number(r.fmax) + "]\n";
    s += "set multiplot layout 2,1 title " + quoted(r.title) + "\n";
    s += "set lmargin 11\nset rmargin 4\n";
    // Upper panel: magnitude, each trace's marks as dots on dashed lines, their frequencies in
    // the trace's title.
    s += "set key inside left bottom Left reverse opaque box font \",10\"\n";
    s += "set ylabel \"magnitude (dB)\"\nunset xlabel\n";
    s += "set arrow from graph 0, first 0 to graph 1, first 0 nohead lc rgb \"#808080\" dashtype 3\n";
    int object = 1;
    auto mark_lines = [&](const BodeTrace& t, const std::string& colour) {
        std::string m;
        for (double f : {t.marks.f_3db, t.marks.f_0db})
            if (f > 0)
                m += "set arrow from " + format_number(f, 6) + ", graph 0 to " + format_number(f, 6) +
                     ", graph 1 nohead dashtype 2 lc rgb " + colour + "\n";
        return m;
    };
    std::vector<std::string> titles;
    for (size_t k = 0; k < r.traces.size(); ++k) {
        const BodeTrace& t = r.traces[k];
        const std::string colour = quoted(kColours[k % std::size(kColours)]);
        s += mark_lines(t, colour);
        std::string title = "V(" + t.node + ")";
        auto dot = [&](double f, double db) {
            s += "set object " + std::to_string(object++) + " circle at first " + format_number(f, 6) + ", first " +
                 format_number(db, 6) + " size screen 0.006 fillstyle solid fc rgb " + colour + " front\n";
        };
        if (t.marks.f_3db > 0) {
            dot(t.marks.f_3db, t.marks.low_db - 3.0103);
            title += "   -3 dB at " + format_si(t.marks.f_3db, "Hz", 4);
        }
        if (t.marks.f_0db > 0) {
            dot(t.marks.f_0db, 0);
            title += "   0 dB at " + format_si(t.marks.f_0db, "Hz", 4);
        }
        titles.push_back(title);
    }
    auto traces = [&](bool magnitude) {
        std::string p = "plot";
        for (size_t k = 0; k < r.traces.size(); ++k) {
            const BodeTrace& t = r.traces[k];
            p += k == 0 ? " " : ", \\\n     ";
            p += quoted(r.csv_name) + " using 1:" + std::to_string(magnitude ? t.db_column : t.phase_column) +
                 " with lines lw 2 lc rgb " + quoted(kColours[k % std::size(kColours)]) +
                 (magnitude ? " title " + quoted(titles[k]) : std::string(" notitle"));
        }
        return p + "\n";
    };
    s += traces(true);
    // Lower panel: phase, with the same mark lines.
    s += "unset label\nunset object\nunset arrow\n";
    for (size_t k = 0; k < r.traces.size(); ++k) s += mark_lines(r.traces[k], quoted(kColours[k % std::size(kColours)]));
    s += "unset key\nset ylabel \"phase (degrees)\"\nset xlabel \"frequency (Hz)\"\nset ytics 45\n";
    s += traces(false);
    s += "unset multiplot\n";
    return s;
}

}  // namespace ryxhost
