#include "solver/sparse_lu.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace ryxhost {

namespace {

// A pivot is taken on the diagonal while it is within this share of its column's largest
// candidate; a repeated pivot that falls below the second share makes the pivots chosen again.
constexpr double kDiagonalPreference = 0.1;
constexpr double kRepeatedPivotFloor = 1e-3;

// The size of a value for the comparisons of pivoting: |re| + |im| is as good a measure as the
// modulus there and needs no square root.
inline double size_of(double v) { return std::fabs(v); }
inline double size_of(const std::complex<double>& v) { return std::fabs(v.real()) + std::fabs(v.imag()); }

// acc -= a b, and the reciprocal, written out: the library's complex product and quotient guard
// against infinities and NaNs at every call (C99's rules), which the factor's inner loops do not
// need (a non-finite value fails the pivot test) and which cost a call each.
inline void sub_product(double& acc, double a, double b) { acc -= a * b; }
inline void sub_product(std::complex<double>& acc, const std::complex<double>& a, const std::complex<double>& b) {
    acc = {acc.real() - (a.real() * b.real() - a.imag() * b.imag()), acc.imag() - (a.real() * b.imag() + a.imag() * b.real())};
}
inline double product(double a, double b) { return a * b; }
inline std::complex<double> product(const std::complex<double>& a, const std::complex<double>& b) {
    return {a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()};
}
inline double reciprocal(double v) { return 1 / v; }
inline std::complex<double> reciprocal(const std::complex<double>& v) {
    const double m = v.real() * v.real() + v.imag() * v.imag();
    return {v.real() / m, -v.imag() / m};
}

}  // namespace

template <class T>
void SparseLu<T>::analyze(int n, std::vector<int> col_start, std::vector<int> rows, std::vector<int> order) {
    n_ = n;
    a_start_ = std::move(col_start);
    a_rows_ = std::move(rows);
    order_ = std::move(order);
    have_pattern_ = false;
    work_.assign(static_cast<size_t>(n), T(0));
    mark_.assign(static_cast<size_t>(n), -1);
    stack_.resize(static_cast<size_t>(n));
    xi_.resize(static_cast<size_t>(n));
    pstack_.resize(static_cast<size_t>(n));
}

template <class T>
bool SparseLu<T>::factorize(const T* values) {
    if (have_pattern_ && refactor(values)) return true;
    return factor_with_pivoting(values);
}

// The rows that column `col` of A reaches through the columns of L found so far, in an order in
// which each comes after every row it depends on: xi_[top..n).
template <class T>
int SparseLu<T>::reach(int col, std::vector<int>& stack) {
    int top = n_;
    const int stamp = col;  // a column is reached once per factorization step
    for (int p = a_start_[static_cast<size_t>(col)]; p < a_start_[static_cast<size_t>(col) + 1]; ++p) {
        const int start = a_rows_[static_cast<size_t>(p)];
        if (mark_[static_cast<size_t>(start)] == stamp) continue;
        int head = 0;
        stack[0] = start;
        while (head >= 0) {
            const int j = stack[static_cast<size_t>(head)];
            const int step = step_of_row_[static_cast<size_t>(j)];
            if (mark_[static_cast<size_t>(j)] != stamp) {
                mark_[static_cast<size_t>(j)] = stamp;
                pstack_[static_cast<size_t>(head)] = step < 0 ? 0 : l_start_[static_cast<size_t>(step)];
            }
            bool done = true;
            const int end = step < 0 ? 0 : l_start_[static_cast<size_t>(step) + 1];
            for (int q = pstack_[static_cast<size_t>(head)]; q < end; ++q) {
                const int i = l_rows_[static_cast<size_t>(q)];
                if (mark_[static_cast<size_t>(i)] == stamp) continue;
                pstack_[static_cast<size_t>(head)] = q + 1;
                stack[static_cast<size_t>(++head)] = i;
                done = false;
                break;
            }
            if (done) {
                --head;
                xi_[static_cast<size_t>(--top)] = j;
            }
        }
    }
    return top;
}

template <class T>
bool SparseLu<T>::factor_with_pivoting(const T* values) {
    ++pivotings_;
    have_pattern_ = false;
    const size_t n = static_cast<size_t>(n_);
    step_of_row_.assign(n, -1);
    row_of_step_.assign(n, -1);
    mark_.assign(n, -1);
    l_start_.assign(1, 0);
    u_start_.assign(1, 0);
    l_rows_.clear();
    l_values_.clear();
    u_rows_.clear();
    u_values_.clear();
    u_inverse_.assign(n, T(0));
    for (int k = 0; k < n_; ++k) {
        const int col = order_[static_cast<size_t>(k)];
        // Marks are stamped by the column; the stamp of an earlier factorization must not match.
        const int top = reach(col, stack_);
        for (int p = top; p < n_; ++p) work_[static_cast<size_t>(xi_[static_cast<size_t>(p)])] = T(0);
        for (int p = a_start_[static_cast<size_t>(col)]; p < a_start_[static_cast<size_t>(col) + 1]; ++p)
            work_[static_cast<size_t>(a_rows_[static_cast<size_t>(p)])] = values[p];
        for (int p = top; p < n_; ++p) {
            const int j = xi_[static_cast<size_t>(p)];
            const int step = step_of_row_[static_cast<size_t>(j)];
            if (step < 0) continue;
            const T xj = work_[static_cast<size_t>(j)];
            for (int q = l_start_[static_cast<size_t>(step)]; q < l_start_[static_cast<size_t>(step) + 1]; ++q)
                sub_product(work_[static_cast<size_t>(l_rows_[static_cast<size_t>(q)])], l_values_[static_cast<size_t>(q)], xj);
        }
        int pivot_row = -1;
        double largest = -1;
        for (int p = top; p < n_; ++p) {
            const int i = xi_[static_cast<size_t>(p)];
            if (step_of_row_[static_cast<size_t>(i)] < 0) {
                const double s = size_of(work_[static_cast<size_t>(i)]);
                if (s > largest) {
                    largest = s;
                    pivot_row = i;
                }
            } else {
                u_rows_.push_back(step_of_row_[static_cast<size_t>(i)]);
                u_values_.push_back(work_[static_cast<size_t>(i)]);
            }
        }
        if (pivot_row < 0 || !(largest > 0)) {
            work_.assign(n, T(0));
            return false;
        }
        if (step_of_row_[static_cast<size_t>(col)] < 0 && mark_[static_cast<size_t>(col)] == col &&
            size_of(work_[static_cast<size_t>(col)]) >= kDiagonalPreference * largest)
            pivot_row = col;
        const T pivot = work_[static_cast<size_t>(pivot_row)];
        const T inverse = reciprocal(pivot);
        u_inverse_[static_cast<size_t>(k)] = inverse;
        step_of_row_[static_cast<size_t>(pivot_row)] = k;
        row_of_step_[static_cast<size_t>(k)] = pivot_row;
        for (int p = top; p < n_; ++p) {
            const int i = xi_[static_cast<size_t>(p)];
            if (step_of_row_[static_cast<size_t>(i)] < 0) {
                l_rows_.push_back(i);
                l_values_.push_back(product(work_[static_cast<size_t>(i)], inverse));
            }
            work_[static_cast<size_t>(i)] = T(0);
        }
        l_start_.push_back(static_cast<int>(l_rows_.size()));
        u_start_.push_back(static_cast<int>(u_rows_.size()));
    }
    // L's rows in pivot steps. Each column of U keeps the order in which the rows were reached,
    // one in which every row comes after those it depends on, as a refactorization needs.
    for (int& r : l_rows_) r = step_of_row_[static_cast<size_t>(r)];
    // The marks were stamped by column: reset them for the next factorization with pivoting.
    mark_.assign(n, -1);
    have_pattern_ = true;
    return true;
}

template <class T>
bool SparseLu<T>::refactor(const T* values) {
    for (int k = 0; k < n_; ++k) {
        const int col = order_[static_cast<size_t>(k)];
        for (int p = a_start_[static_cast<size_t>(col)]; p < a_start_[static_cast<size_t>(col) + 1]; ++p)
            work_[static_cast<size_t>(step_of_row_[static_cast<size_t>(a_rows_[static_cast<size_t>(p)])])] += values[p];
        for (int q = u_start_[static_cast<size_t>(k)]; q < u_start_[static_cast<size_t>(k) + 1]; ++q) {
            const int j = u_rows_[static_cast<size_t>(q)];
            const T u = work_[static_cast<size_t>(j)];
            work_[static_cast<size_t>(j)] = T(0);
            u_values_[static_cast<size_t>(q)] = u;
            for (int r = l_start_[static_cast<size_t>(j)]; r < l_start_[static_cast<size_t>(j) + 1]; ++r)
                sub_product(work_[static_cast<size_t>(l_rows_[static_cast<size_t>(r)])], l_values_[static_cast<size_t>(r)], u);
        }
        const T pivot = work_[static_cast<size_t>(k)];
        work_[static_cast<size_t>(k)] = T(0);
        const int lb = l_start_[static_cast<size_t>(k)], le = l_start_[static_cast<size_t>(k) + 1];
        double largest = 0;
        for (int r = lb; r < le; ++r) largest = std::max(largest, size_of(work_[static_cast<size_t>(l_rows_[static_cast<size_t>(r)])]));
        const double p = size_of(pivot);
        if (!(p > 0) || p < kRepeatedPivotFloor * largest || !std::isfinite(p)) {
            for (int r = lb; r < le; ++r) work_[static_cast<size_t>(l_rows_[static_cast<size_t>(r)])] = T(0);
            return false;
        }
        const T inverse = reciprocal(pivot);
        u_inverse_[static_cast<size_t>(k)] = inverse;
        for (int r = lb; r < le; ++r) {
            T& w = work_[static_cast<size_t>(l_rows_[static_cast<size_t>(r)])];
            l_values_[static_cast<size_t>(r)] = product(w, inverse);
            w = T(0);
        }
    }
    return true;
}

template <class T>
void SparseLu<T>::solve(std::vector<T>& b) const {
    std::vector<T>& y = work_;
    for (int k = 0; k < n_; ++k) y[static_cast<size_t>(k)] = b[static_cast<size_t>(row_of_step_[static_cast<size_t>(k)])];
    for (int j = 0; j < n_; ++j) {
        const T v = y[static_cast<size_t>(j)];
        for (int r = l_start_[static_cast<size_t>(j)]; r < l_start_[static_cast<size_t>(j) + 1]; ++r)
            sub_product(y[static_cast<size_t>(l_rows_[static_cast<size_t>(r)])], l_values_[static_cast<size_t>(r)], v);
    }
    for (int k = n_ - 1; k >= 0; --k) {
        const T v = y[static_cast<size_t>(k)] = product(y[static_cast<size_t>(k)], u_inverse_[static_cast<size_t>(k)]);
        for (int q = u_start_[static_cast<size_t>(k)]; q < u_start_[static_cast<size_t>(k) + 1]; ++q)
            sub_product(y[static_cast<size_t>(u_rows_[static_cast<size_t>(q)])], u_values_[static_cast<size_t>(q)], v);
    }
    for (int k = 0; k < n_; ++k) {
        b[static_cast<size_t>(order_[static_cast<size_t>(k)])] = y[static_cast<size_t>(k)];
        y[static_cast<size_t>(k)] = T(0);
    }
}

template class SparseLu<double>;
template class SparseLu<std::complex<double>>;

}  // namespace ryxhost
