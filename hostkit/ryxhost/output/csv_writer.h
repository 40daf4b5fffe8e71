// A table as a CSV file: a header line "<first>,<column>,..." then one line per row, numbers in
// a locale-free form; blank lines part the blocks of a nested sweep.
//
// How the tables of a run are thinned is set once for the run (set_thinning): the CSV keeps
// every row unless asked for fewer, and a table with more rows than a plot draws gets a thinned
// copy beside it, "<stem>.plot.csv", which the plot scripts read (plot_data_name). Thinning
// keeps each column's smallest and largest value of every interval, so peaks survive.
#pragma once
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "output/min_max_thinning.h"

namespace ryxhost {

struct Thinning {
    size_t csv_rows = 0;      // most rows of each block of a CSV; 0: every row
    size_t plot_rows = 4000;  // most rows of each block of the table a plot reads
};
void set_thinning(const Thinning& t);
const Thinning& thinning();

// Called with the first value of every row any CSV is given, e.g. to follow a long run; an
// empty function ends it.
void set_row_observer(std::function<void(double)> observer);

// A field as RFC 4180 writes it: in double quotes, its quotes doubled, where it holds a comma,
// a quote or a line end; else as it stands.
std::string csv_field(const std::string& text);

// The file that a plot reads for the CSV of this name (names in one folder): the CSV itself, or
// its thinned copy once the CSV's writer has had more rows than a plot draws.
std::string plot_data_name(const std::string& csv_name);

// Every write is checked: a file that cannot be opened or written throws WriteFailure at once.
class CsvWriter {
public:
    CsvWriter(const std::string& path, const std::vector<std::string>& columns, const std::string& first = "time");
    ~CsvWriter();
    CsvWriter(const CsvWriter&) = delete;
    CsvWriter& operator=(const CsvWriter&) = delete;

    bool ok() const { return file_ != nullptr; }
    void row(double first, const std::vector<double>& values);
    void blank(int lines);
    // Writes what is held back (thinned rows, the plot's copy) and closes the files; a table is
    // complete on disk only after it. Without it, the destructor finishes unchecked (or, while an
    // exception passes, only closes what was written).
    void finish();

private:
    // The rows of one block on their way into a file, thinned or not.
    struct Blocks {
        std::vector<std::vector<TableRow>> done;
        std::vector<int> blanks;  // after each finished block
        std::unique_ptr<MinMaxThinning> open;
        bool thinned = false;
    };
    void end_block(Blocks& b, int blank_lines);
    void write_rows(std::FILE* f, const std::string& path, const std::vector<TableRow>& rows);
    void put(std::FILE* f, const std::string& path, const std::string& text);

    std::string path_, name_, head_;
    size_t columns_;
    std::FILE* file_;
    Blocks csv_, plot_;
};

}  // namespace ryxhost
