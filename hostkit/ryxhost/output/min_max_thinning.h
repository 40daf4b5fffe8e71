// Thins a table of rows (a first value such as time, then one value per column) to a bounded
// number of rows so that every column's peaks survive: the rows are grouped in intervals of
// equal count, and of each interval only the rows holding some column's smallest or largest
// value are kept, with the table's first and last rows. The intervals widen (pairs merge) as
// rows arrive, so the number of rows need not be known beforehand.
#pragma once
#include <cstddef>
#include <vector>

namespace ryxhost {

struct TableRow {
    double first;
    std::vector<double> values;
};

class MinMaxThinning {
public:
    // At most `max_rows` rows come out (at least 8 are allowed); tables that fit come out whole.
    MinMaxThinning(size_t max_rows, size_t columns);
    void add(double first, const std::vector<double>& values);
    // The kept rows, in the order they came.
    std::vector<TableRow> rows() const;
    size_t seen() const { return seen_; }
    bool thinned() const { return seen_ > max_rows_; }

private:
    struct Interval {
        std::vector<TableRow> rows;  // candidates, in order
        size_t count = 0;            // rows the interval stands for
    };
    void push(TableRow row);
    void close_open();
    static void keep_extremes(Interval& in);

    size_t max_rows_, columns_, intervals_most_;
    size_t seen_ = 0, span_ = 1;
    std::vector<TableRow> whole_;  // every row, while the table fits
    std::vector<Interval> done_;
    Interval open_;
    TableRow first_row_{}, last_row_{};
};

}  // namespace ryxhost
