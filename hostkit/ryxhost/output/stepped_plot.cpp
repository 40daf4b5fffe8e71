/*
 * Joins the CSVs of a stepped run into one file and builds the gnuplot script that draws it. The
 * two functions share no state, only a file layout: the join puts the stepped value in column 1
 * and parts the runs by two blank lines, and the script counts on both when it picks columns and
 * blocks. The columns given to the script must therefore be those of the joined file.
 */
#include "output/stepped_plot.h"

#include <algorithm>

#include "output/plot_script.h"
#include "util/files.h"

namespace ryxhost {

namespace {

std::string quoted(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

}  // namespace

// `values` needs an entry for each part. With values 1k and 2k and parameter R, the header
// "time,V" becomes "R,time,V" and a row "0,5" of the second part becomes "2k,0,5".
bool join_stepped_csv(const std::vector<std::string>& parts, const std::string& joined, const std::string& parameter,
                      const std::vector<std::string>& values) {
    std::string out;
    for (size_t k = 0; k < parts.size(); ++k) {
        const auto text = read_file(parts[k]);
        if (!text) return false;
        // The last line already ended in a newline, so two more leave two blank lines, which
        // gnuplot's index counts as a new block.
        if (k > 0) out += "\n\n";
        size_t at = 0;
        for (bool header = true; at < text->size(); header = false) {
            size_t end = text->find('\n', at);
            if (end == std::string::npos) end = text->size();
            const std::string line = text->substr(at, end - at);
            at = end + 1;
            if (header && k > 0) continue;
            // An empty line stays empty: with a value in front it would no longer part the blocks
            // within a run.
            out += line.empty() ? std::string() : (header ? parameter : values[k]) + "," + line;
            out += "\n";
        }
        remove_file(parts[k]);
    }
    return write_file(joined, out);
}

std::string stepped_plot_script(const SteppedPlotRequest& r) {
    const bool ac = r.kind == "ac";
    std::string s = "set terminal pngcairo size 1100,650 noenhanced\n";
    s += "set output " + quoted(r.png_name) + "\n";
    s += "set datafile separator ','\n";
    // A long title in lines of at most 100 letters, broken at blanks.
    std::string title = quoted(r.title);
    // The blank gives way to the two characters of gnuplot's newline escape, so the next line
    // starts at blank + 2. A stretch of over 100 characters without a blank ends the wrapping.
    for (size_t start = 0, blank; title.size() - start > 100 && (blank = title.rfind(' ', start + 100)) != std::string::npos && blank > start;
         start = blank + 2)
        title.replace(blank, 1, "\\n");
    s += "set title " + title + "\n";
    s += "set grid\nset key outside right top\n";
    s += "set xlabel " + quoted(ac ? "frequency (Hz)" : r.kind == "tran" ? "time (s)" : r.columns.size() > 1 ? r.columns[1] : "") + "\n";
    if (ac) s += "set logscale x\nset ylabel \"magnitude (dB)\"\n";
    // The script's word() splits this string at blanks and counts from 1, hence i+1 there for
    // block i.
    std::string values;
    for (const std::string& v : r.values) values += (values.empty() ? "" : " ") + v;
    s += "values = " + quoted(values) + "\n";
    s += "plot";
    bool first = true;
    for (const std::string& p : r.shown) {
        const std::string column = ac ? "dB(" + p + ")" : p;
        const auto it = std::find(r.columns.begin(), r.columns.end(), column);
        if (it == r.columns.end()) continue;
        const long col = static_cast<long>(it - r.columns.begin()) + 1;
        s += first ? " " : ", \\\n     ";
        s += "for [i=0:" + std::to_string(r.values.size() - 1) + "] " + quoted(r.csv_name) + " index i using 2:" +
             std::to_string(col) + " with lines lw 2 title sprintf(" + quoted(probe_title(p) + ", " + r.parameter + " = %s") +
             ", word(values, i+1))";
        first = false;
    }
    return s + "\n";
}

}  // namespace ryxhost
