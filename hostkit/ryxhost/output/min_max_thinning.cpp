#include "output/min_max_thinning.h"

#include <algorithm>
#include <utility>

namespace ryxhost {

MinMaxThinning::MinMaxThinning(size_t max_rows, size_t columns)
    : max_rows_(std::max<size_t>(max_rows, 8)), columns_(std::max<size_t>(columns, 1)) {
    // Each interval keeps at most two rows per column; intervals number up to twice this before
    // pairs merge; two rows more are the table's first and last.
    intervals_most_ = std::max<size_t>(1, (max_rows_ - 2) / (4 * columns_));
}

void MinMaxThinning::add(double first, const std::vector<double>& values) {
    TableRow row{first, values};
    if (seen_ == 0) first_row_ = row;
    last_row_ = row;
    ++seen_;
    if (seen_ <= max_rows_) {
        whole_.push_back(std::move(row));
        return;
    }
    if (!whole_.empty()) {
        std::vector<TableRow> earlier = std::move(whole_);
        whole_.clear();
        for (TableRow& r : earlier) push(std::move(r));
    }
    push(std::move(row));
}

void MinMaxThinning::push(TableRow row) {
    open_.rows.push_back(std::move(row));
    ++open_.count;
    if (open_.rows.size() > 4 * columns_) keep_extremes(open_);
    if (open_.count == span_) close_open();
}

void MinMaxThinning::close_open() {
    done_.push_back(std::move(open_));
    open_ = Interval{};
    if (done_.size() < 2 * intervals_most_) return;
    std::vector<Interval> merged;
    for (size_t k = 0; k + 1 < done_.size(); k += 2) {
        Interval in = std::move(done_[k]);
        in.rows.insert(in.rows.end(), done_[k + 1].rows.begin(), done_[k + 1].rows.end());
        in.count += done_[k + 1].count;
        keep_extremes(in);
        merged.push_back(std::move(in));
    }
    done_ = std::move(merged);
    span_ *= 2;
}

// The rows of an interval that hold a column's smallest or largest value (the earliest of
// equal ones); the extremes of a union are among the extremes of its parts, so merging two
// intervals' candidates loses nothing.
void MinMaxThinning::keep_extremes(Interval& in) {
    std::vector<bool> keep(in.rows.size(), false);
    const size_t columns = in.rows.empty() ? 0 : in.rows[0].values.size();
    for (size_t c = 0; c < columns; ++c) {
        size_t lo = 0, hi = 0;
        for (size_t k = 1; k < in.rows.size(); ++k) {
            if (in.rows[k].values[c] < in.rows[lo].values[c]) lo = k;
            if (in.rows[k].values[c] > in.rows[hi].values[c]) hi = k;
        }
        keep[lo] = keep[hi] = true;
    }
    if (columns == 0 && !keep.empty()) keep[0] = true;
    std::vector<TableRow> kept;
    for (size_t k = 0; k < in.rows.size(); ++k)
        if (keep[k]) kept.push_back(std::move(in.rows[k]));
    in.rows = std::move(kept);
}

std::vector<TableRow> MinMaxThinning::rows() const {
    if (!thinned()) return whole_;
    std::vector<TableRow> out{first_row_};
    auto append = [&](const TableRow& r) {
        if (r.first != out.back().first || r.values != out.back().values) out.push_back(r);
    };
    for (const Interval& in : done_)
        for (const TableRow& r : in.rows) append(r);
    Interval open = open_;
    keep_extremes(open);
    for (const TableRow& r : open.rows) append(r);
    append(last_row_);
    return out;
}

}  // namespace ryxhost
