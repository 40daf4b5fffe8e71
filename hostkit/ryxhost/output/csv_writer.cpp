/*
 * Writes a table as a CSV and, when a block has more rows than a plot draws, a thinned copy for
 * the plot. row() sends each row to the file, or to a thinner if the CSV itself is limited, and
 * also to a second thinner for the plot. blank() ends the open blocks, and finish() writes what
 * was held back. The settings, the observer and the set of copied names are shared by all writers,
 * so the thinning must be set before the first row and left alone until finish().
 */
#include "output/csv_writer.h"

#include <exception>
#include <cmath>
#include <set>
#include <utility>

#include "util/files.h"
#include "util/numbers.h"

namespace ryxhost {

namespace {

Thinning g_thinning;
// File names of the CSVs whose plots read a thinned copy.
std::set<std::string> g_plot_copies;
std::function<void(double)> g_row_observer;

std::string file_name(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The extension is cut only if the last dot comes after the last slash: `out/a.csv` gives
// `out/a.plot.csv`, but `run.1/data` gives `run.1/data.plot.csv`.
std::string plot_copy_path(const std::string& csv_path) {
    const size_t dot = csv_path.find_last_of('.');
    const size_t slash = csv_path.find_last_of("/\\");
    const bool has_dot = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (has_dot ? csv_path.substr(0, dot) : csv_path) + ".plot.csv";
}

std::string line_of(double first, const std::vector<double>& values) {
    std::string line = format_number(first, 9);
    // A value that is not a number is a result not found: an empty field.
    for (double v : values) line += "," + (std::isnan(v) ? std::string() : format_number(v, 9));
    return line + "\n";
}

}  // namespace

std::string csv_field(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string out = "\"";
    for (char c : text) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

void set_thinning(const Thinning& t) { g_thinning = t; }
void set_row_observer(std::function<void(double)> observer) { g_row_observer = std::move(observer); }
const Thinning& thinning() { return g_thinning; }

std::string plot_data_name(const std::string& csv_name) {
    return g_plot_copies.count(csv_name) ? plot_copy_path(csv_name) : csv_name;
}

CsvWriter::CsvWriter(const std::string& path, const std::vector<std::string>& columns, const std::string& first)
    : path_(path), name_(file_name(path)), columns_(columns.size()), file_(open_for_writing(path)) {
    // Until this table is thinned in its turn, plot_data_name() must name the CSV itself.
    g_plot_copies.erase(name_);
    remove_file(plot_copy_path(path_));  // a copy of an earlier run
    if (!file_) throw WriteFailure(path_);
    head_ = csv_field(first);
    for (const std::string& c : columns) head_ += "," + csv_field(c);
    head_ += "\n";
    put(file_, path_, head_);
}

CsvWriter::~CsvWriter() {
    if (!file_) return;
    // Left without finish(): what is held back is written when no error is on its way, unchecked.
    if (std::uncaught_exceptions() == 0) {
        // A destructor is noexcept by default, so a WriteFailure leaving it would end the program.
        // Callers that need to know of a failure call finish() themselves.
        try {
            finish();
        } catch (const WriteFailure&) {
        }
    }
    if (file_) std::fclose(file_);
}

void CsvWriter::put(std::FILE* f, const std::string& path, const std::string& text) {
    if (std::fwrite(text.data(), 1, text.size(), f) != text.size()) throw WriteFailure(path);
}

void CsvWriter::finish() {
    // After a finish() that succeeded file_ is null, so the destructor's call does nothing.
    if (!file_) return;
    end_block(csv_, 0);
    end_block(plot_, 0);
    if (g_thinning.csv_rows)
        for (size_t k = 0; k < csv_.done.size(); ++k) {
            write_rows(file_, path_, csv_.done[k]);
            put(file_, path_, std::string(static_cast<size_t>(csv_.blanks[k]), '\n'));
        }
    std::FILE* f = file_;
    // Cleared before fclose, since the stream is gone even when fclose fails and the destructor
    // must not close it again. Buffered text is flushed there, so a full disk may show only at
    // this point.
    file_ = nullptr;
    if (std::fclose(f) != 0) throw WriteFailure(path_);
    // The plot's copy, when the CSV has more rows than a plot draws and is not thin enough itself.
    if (!plot_.thinned || (g_thinning.csv_rows && g_thinning.csv_rows <= g_thinning.plot_rows)) return;
    const std::string copy = plot_copy_path(path_);
    file_ = open_for_writing(copy);
    if (!file_) throw WriteFailure(copy);
    put(file_, copy, head_);
    for (size_t k = 0; k < plot_.done.size(); ++k) {
        write_rows(file_, copy, plot_.done[k]);
        put(file_, copy, std::string(static_cast<size_t>(plot_.blanks[k]), '\n'));
    }
    f = file_;
    file_ = nullptr;
    if (std::fclose(f) != 0) throw WriteFailure(copy);
}

void CsvWriter::write_rows(std::FILE* f, const std::string& path, const std::vector<TableRow>& rows) {
    for (const TableRow& r : rows) put(f, path, line_of(r.first, r.values));
}

void CsvWriter::end_block(Blocks& b, int blank_lines) {
    // With no block open, the blank lines are added to those after the last finished block:
    // blank(1) twice leaves two blank lines and no empty block. Before the first block there is
    // nothing to add them to, and they are dropped.
    if (!b.open) {
        if (!b.blanks.empty()) b.blanks.back() += blank_lines;
        return;
    }
    b.done.push_back(b.open->rows());
    b.blanks.push_back(blank_lines);
    b.open.reset();
}

void CsvWriter::row(double first, const std::vector<double>& values) {
    if (!file_) return;
    if (g_row_observer) g_row_observer(first);
    if (g_thinning.csv_rows) {
        // Made at a block's first row, so the row limit counts for each block afresh.
        if (!csv_.open) csv_.open = std::make_unique<MinMaxThinning>(g_thinning.csv_rows, columns_);
        csv_.open->add(first, values);
    } else {
        put(file_, path_, line_of(first, values));
    }
    if (!plot_.open) plot_.open = std::make_unique<MinMaxThinning>(g_thinning.plot_rows, columns_);
    plot_.open->add(first, values);
    if (!plot_.thinned && plot_.open->thinned()) {
        plot_.thinned = true;
        // This must agree with the test in finish(), or the plot would be sent to a copy that is
        // never written. With plot_rows 4000, a csv_rows of 1000 lets the CSV serve the plot
        // itself, while 0 or 10000 calls for a copy.
        const bool csv_thin_enough = g_thinning.csv_rows && g_thinning.csv_rows <= g_thinning.plot_rows;
        if (!csv_thin_enough) g_plot_copies.insert(name_);
    }
}

void CsvWriter::blank(int lines) {
    if (!file_) return;
    if (g_thinning.csv_rows)
        end_block(csv_, lines);
    else
        put(file_, path_, std::string(static_cast<size_t>(lines), '\n'));
    end_block(plot_, lines);
}

}  // namespace ryxhost
