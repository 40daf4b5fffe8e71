#include "output/plot_script.h"

#include <algorithm>
#include <map>
#include <cmath>

#include "analyses/opamp_probes.h"
#include "output/csv_writer.h"
#include "util/numbers.h"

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

// The bytes of the UTF-8 character that starts with byte `c`.
size_t utf8_length(unsigned char c) { return c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4; }

// The pieces of `text` between the `separator`s, empty ones included: n separators, n + 1 pieces.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> pieces;
    for (size_t pos = 0; pos <= text.size();) {
        size_t end = text.find(separator, pos);
        if (end == std::string::npos) end = text.size();
        pieces.push_back(text.substr(pos, end - pos));
        pos = end + 1;
    }
    return pieces;
}

// Widths of text as a plot draws it, in widths of a Latin letter: characters of the East Asian
// scripts take two.
double text_width(const std::string& utf8_text) {
    double w = 0;
    for (size_t k = 0; k < utf8_text.size();) {
        const unsigned char c = static_cast<unsigned char>(utf8_text[k]);
        const size_t len = utf8_length(c);
        // Three-byte characters from U+2E80 on (lead byte 0xE2 0xBA and above) are the wide ones.
        const bool wide = len >= 3 && (c > 0xE2 || (c == 0xE2 && k + 1 < utf8_text.size() &&
                                                   static_cast<unsigned char>(utf8_text[k + 1]) >= 0xBA));
        w += wide ? 2 : 1;
        k += len;
    }
    return w;
}

// Text in lines of at most `width` letters, broken at blanks, and inside a word (at a character)
// only where one word is longer than a line, as runs of East Asian text are.
std::vector<std::string> wrapped(const std::string& text, double width) {
    std::vector<std::string> lines;
    std::string line;
    auto add_piece = [&](const std::string& piece, bool blank_before) {
        const std::string joined = line.empty() ? piece : line + (blank_before ? " " : "") + piece;
        if (!line.empty() && text_width(joined) > width) {
            lines.push_back(line);
            line = piece;
        } else {
            line = joined;
        }
    };
    for (const std::string& word : split(text, ' ')) {
        if (text_width(word) <= width) {
            add_piece(word, true);
            continue;
        }
        bool blank = true;
        for (size_t k = 0; k < word.size();) {
            const size_t len = utf8_length(static_cast<unsigned char>(word[k]));
            add_piece(word.substr(k, len), blank);
            blank = false;
            k += len;
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

// Lines in one gnuplot string, parted by its newline escape.
std::string quoted_lines(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines) {
        const std::string q = quoted(l);
        s += (s.empty() ? "" : "\\n") + q.substr(1, q.size() - 2);
    }
    return "\"" + s + "\"";
}

// A font family with the letters of all the library's languages: Latin, Cyrillic, Arabic,
// Hebrew, Devanagari, Chinese and Japanese (the family and its script companions, which the
// font configuration falls back to).
constexpr const char* kFont = "Noto Sans";
constexpr double kLetterPixels = 8.5;  // width of a letter of the 10-point font, with room to spare

std::string head(const std::string& png, const std::string& title, int width, int height, int* title_lines = nullptr) {
    std::string s;
    s += "set terminal pngcairo size " + std::to_string(width) + "," + std::to_string(height) + " noenhanced font " +
         quoted(std::string(kFont) + ",10") + "\n";
    s += "set output " + quoted(png) + "\n";
    s += "set datafile separator ','\n";
    const std::vector<std::string> lines = wrapped(title, (width - 40) / kLetterPixels);
    if (!title.empty()) s += "set title " + quoted_lines(lines) + "\n";
    if (title_lines) *title_lines = static_cast<int>(lines.size());
    s += "set grid\n";
    return s;
}

long column_of(const std::vector<std::string>& columns, const std::string& name) {
    const auto it = std::find(columns.begin(), columns.end(), name);
    return it == columns.end() ? -1 : static_cast<long>(it - columns.begin()) + 1;
}

}  // namespace

namespace {

// Colours of a transient's traces and of its mark lines, one per rating text, kept apart.
constexpr const char* kTraceColours[] = {"#1f77b4", "#2ca02c", "#ff7f0e", "#17becf", "#8c564b", "#7f7f7f", "#bcbd22", "#e377c2"};
constexpr const char* kMarkColours[] = {"#c00000", "#7a4a00", "#6a1b9a", "#00695c", "#ad1457", "#37474f"};

// The rating marks of a transient plot: a dashed line at every moment a text appeared, with the
// numbers of its texts in rows above the plot so that neither labels nor traces are covered,
// and a numbered legend below it naming each text once with its value where it first appeared.
struct MarkLayout {
    std::string commands;
    int rows = 0;          // rows of numbers above the plot
    int legend_lines = 0;  // below it
};

// Whether a UTF-8 text holds Hebrew or Arabic letters (U+0590 to U+06FF: lead bytes 0xD6 to 0xDB).
bool right_to_left(const std::string& s) {
    for (unsigned char c : s)
        if (c >= 0xD6 && c <= 0xDB) return true;
    return false;
}

// A legend's "<op-amp>: <text> <value>": a Hebrew or Arabic text, with the component's name and
// the value inside it, is embedded right to left (U+202B ... U+202C), so that its phrases read in
// their own order around the name instead of being laid out left to right as runs.
std::string legend_text(const std::string& key, const std::string& value) {
    const size_t colon = key.find(": ");
    const std::string text = key.substr(colon == std::string::npos ? 0 : colon + 2) + value;
    if (!right_to_left(text)) return key + value;
    return key.substr(0, colon == std::string::npos ? 0 : colon + 2) + "\u202B" + text + "\u202C";
}

MarkLayout mark_layout(const PlotRequest& r, double factor, double plot_pixels) {
    MarkLayout m;
    std::vector<std::string> keys;  // by number - 1
    std::vector<std::string> legend;
    constexpr int kMostRows = 4;
    // The legend names the texts that appear most often, so that it leaves the plot its room; the
    // others are counted on its last line.
    constexpr size_t kMostTexts = 12;
    std::map<std::string, long> count;
    std::vector<std::string> by_first;
    for (const auto& mark : r.marks)
        for (const std::string& line : split(mark.second, '\n')) {
            const std::string key = line.substr(0, line.find('\t'));
            if (count[key]++ == 0) by_first.push_back(key);
        }
    std::vector<std::string> shown = by_first;
    std::stable_sort(shown.begin(), shown.end(), [&](const std::string& a, const std::string& b) { return count[a] > count[b]; });
    if (shown.size() > kMostTexts) shown.resize(kMostTexts);
    const size_t left_out = by_first.size() - shown.size();
    std::vector<double> row_end(kMostRows, -1);  // right edge of the last number label of each row, as a fraction
    for (const auto& [t, joined] : r.marks) {
        std::string numbers;
        int first_number = 0;
        for (const std::string& line : split(joined, '\n')) {
            const size_t tab = line.find('\t');
            const std::string key = line.substr(0, tab);
            if (std::find(shown.begin(), shown.end(), key) == shown.end()) continue;
            const auto it = std::find(keys.begin(), keys.end(), key);
            const int number = static_cast<int>(it - keys.begin()) + 1;
            if (it == keys.end()) {
                keys.push_back(key);
                const std::string value = tab == std::string::npos ? "" : " " + line.substr(tab + 1);
                legend.push_back(std::to_string(number) + "  " + legend_text(key, value) + ", first at t = " + format_si(t, "s"));
            }
            if (!first_number) first_number = number;
            numbers += (numbers.empty() ? "" : ",") + std::to_string(number);
        }
        if (!first_number) continue;
        const std::string colour = quoted(kMarkColours[(first_number - 1) % std::size(kMarkColours)]);
        const std::string x = format_number(t * factor, 9);
        m.commands += "set arrow from " + x + ", graph 0 to " + x + ", graph 1 nohead dashtype 2 lc rgb " + colour + "\n";
        // The first row with room for the label; a moment in a crowd keeps its line only.
        const double at = r.stop > 0 ? t / r.stop : 0;
        const double half = (text_width(numbers) * kLetterPixels * 0.9 / 2 + 3) / plot_pixels;
        for (int row = 0; row < kMostRows; ++row) {
            if (at - half <= row_end[row]) continue;
            row_end[row] = at + half;
            m.rows = std::max(m.rows, row + 1);
            m.commands += "set label " + quoted(numbers) + " at " + x + ", graph 1 center offset 0," +
                          format_number(0.7 + 1.1 * row, 3) + " font \",9\" tc rgb " + colour + "\n";
            break;
        }
    }
    if (left_out)
        legend.push_back("+ " + std::to_string(left_out) + " more rating texts, less frequent (on the terminal and in the run's summary file)");
    m.legend_lines = static_cast<int>(legend.size());
    for (size_t k = 0; k < legend.size(); ++k)
        m.commands += "set label " + quoted(legend[k]) + " at character 2, character " +
                      format_number(static_cast<double>(legend.size() - k) + 0.2, 3) + " font \",9\" tc rgb " +
                      quoted(kMarkColours[k % std::size(kMarkColours)]) + "\n";
    return m;
}

// The swing-limit bars of a transient plot: per op-amp a row of thin bars along the bottom of the
// plot, behind the traces, with its key entry. Stretches closer than a pixel merge.
constexpr const char* kBandColours[] = {"#e6550d", "#756bb1", "#31a354", "#de2d26", "#3182bd", "#636363"};
constexpr double kBandHeight = 0.022, kBandGap = 0.006;  // parts of the plot's height
constexpr size_t kMostBandRows = 10;  // op-amps drawn; the key counts the others

struct BandLayout {
    std::string objects, keys;
};

BandLayout band_layout(const SwingBands& bands, double stop, double factor) {
    BandLayout b;
    const double pixel = stop / 1000;
    int object = 1000;  // apart from other objects
    for (size_t k = 0; k < bands.size() && k < kMostBandRows; ++k) {
        const std::string colour = quoted(kBandColours[k % std::size(kBandColours)]);
        const double y0 = kBandGap + static_cast<double>(k) * (kBandHeight + kBandGap), y1 = y0 + kBandHeight;
        std::vector<std::pair<double, double>> spans;
        for (const auto& span : bands[k].second) {
            if (!spans.empty() && span.first - spans.back().second < pixel) spans.back().second = span.second;
            else spans.push_back(span);
        }
        for (const auto& [from, to] : spans)
            b.objects += "set object " + std::to_string(object++) + " rect from " + format_number(from * factor, 9) +
                         ", graph " + format_number(y0, 4) + " to " + format_number(std::max(to, from + pixel) * factor, 9) +
                         ", graph " + format_number(y1, 4) + " behind fc rgb " + colour + " fs solid 0.6 noborder\n";
        b.keys += ", \\\n     keyentry with boxes fc rgb " + colour + " fs solid 0.6 noborder title " +
                  quoted(bands[k].first + ": model's swing limit");
    }
    if (bands.size() > kMostBandRows)
        b.keys += ", \\\n     keyentry with boxes fc rgb \"#ffffff\" fs empty noborder title " +
                  quoted("(" + std::to_string(bands.size() - kMostBandRows) + " more op-amps with it, not drawn)");
    return b;
}

// Traces in units other than volts (currents, op-amps' power and temperature) on a second axis
// at the right, labelled with their units.
std::string other_axis(const std::vector<std::string>& shown) {
    std::vector<std::string> units;
    for (const std::string& name : shown) {
        const std::string unit = probe_unit(name);
        if (unit != "V" && std::find(units.begin(), units.end(), unit) == units.end()) units.push_back(unit);
    }
    if (units.empty()) return "";
    std::string label;
    for (const std::string& unit : units) label += (label.empty() ? "" : ", ") + unit;
    return "set y2tics\nset ytics nomirror\nset y2label " + quoted(label) + "\n";
}

}  // namespace

std::string plot_script(const PlotRequest& r, const SwingBands& swing) {
    const TimeUnit* u = &kTimeUnits[0];
    while (r.stop > u->limit) ++u;
    constexpr int kWidth = 1000;
    const MarkLayout marks = mark_layout(r, u->factor, kWidth * 0.75);
    int title_lines = 0;
    std::string s = head(r.png_name, r.title, kWidth, 600 + 15 * marks.legend_lines, &title_lines);
    s += "set xlabel " + quoted(std::string("time (") + u->name + ")") + "\n";
    s += "set ylabel \"voltage (V)\"\n";
    s += "set key outside right top\n";
    s += "set tmargin " + format_number(1.5 + title_lines * 1.2 + marks.rows * 1.1, 3) + "\n";
    // The title above the rows of mark numbers.
    if (marks.rows) s += "set title offset 0," + format_number(marks.rows * 1.1, 3) + "\n";
    if (marks.legend_lines) s += "set bmargin " + std::to_string(4 + marks.legend_lines) + "\n";
    s += marks.commands;
    const BandLayout bands = band_layout(swing, r.stop, u->factor);
    s += bands.objects;
    s += other_axis(r.shown);
    s += "plot";
    bool first = true;
    size_t traces = 0;
    for (const std::string& name : r.shown) {
        const long col = column_of(r.columns, name);
        if (col < 0) continue;
        const bool volts = std::string(probe_unit(name)) == "V";
        s += first ? " " : ", \\\n     ";
        s += quoted(plot_data_name(r.csv_name)) + " using ($1*" + std::to_string(u->factor) + "):" + std::to_string(col + 1) +
             (volts ? "" : " axes x1y2") + " with lines lw 2 lc rgb " +
             quoted(kTraceColours[traces++ % std::size(kTraceColours)]) + " title " +
             quoted(probe_title(name) + (volts ? "" : std::string(" (") + probe_unit(name) + ")"));
        first = false;
    }
    if (!first) s += bands.keys;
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
            std::string title = probe_title(r.shown[k]);
            if (!r.outer_values.empty()) title += ", " + r.outer_name + " = " + format_number(r.outer_values[b], 6);
            s += first ? " " : ", \\\n     ";
            // An empty field (a point not reached) becomes NaN, which breaks the line: a gap.
            const std::string c = std::to_string(col);
            s += quoted(plot_data_name(r.csv_name)) + (r.outer_values.empty() ? "" : " index " + std::to_string(b)) +
                 " using 1:(valid(" + c + ") ? column(" + c + ") : NaN) with lines lw 2 title " + quoted(title);
            first = false;
        }
    s += "\n";
    return s;
}

std::string bode_plot_script(const BodePlotRequest& r) {
    std::string s = head(r.png_name, "", 1000, 800);
    s += "set logscale x\nset format x \"%.0s%c\"\n";
    s += "set xrange [" + format_number(r.fmin) + ":" + format_number(r.fmax) + "]\n";
    s += "set multiplot layout 2,1 title " + quoted_lines(wrapped(r.title, 960 / kLetterPixels)) + "\n";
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
        std::string title = probe_title(t.node);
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
            p += quoted(plot_data_name(r.csv_name)) + " using 1:" + std::to_string(magnitude ? t.db_column : t.phase_column) +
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
