// Square sparse linear systems whose pattern is fixed once: entries are registered first and then
// addressed by handle, so that a stamp is an addition at a known place. The same pattern serves a
// real system (operating point, time steps) and a complex one (small-signal sweep); each is
// factorized by a sparse LU (Eigen's) whose ordering is analysed once.
#pragma once
#include <complex>
#include <cstdint>
#include <unordered_map>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "solver/factored_matrix.h"

namespace ryxhost {

class SparsePattern {
public:
    explicit SparsePattern(int size = 0) : size_(size), rows_(static_cast<size_t>(size)) {}
    int size() const { return size_; }
    // Grows the system by one unknown and returns its index.
    int grow() {
        rows_.emplace_back();
        return size_++;
    }
    // Registers entry (row, col) and returns its handle; -1 when either lies on ground (< 0).
    int entry(int row, int col);
    // Every diagonal entry is kept, so that pivots always have a place.
    void add_diagonal();
    const std::vector<std::pair<int, int>>& entries() const { return entries_; }

private:
    int size_;
    std::vector<std::pair<int, int>> entries_;
    // Each row's entries as (column, handle), searched in turn while the row is short; the
    // entries of long rows (such as a supply rail's) by row << 32 | column.
    static constexpr size_t kShortRow = 16;
    std::vector<std::vector<std::pair<int, int>>> rows_;
    std::unordered_map<uint64_t, int> long_rows_;
};

template <class T>
class SparseSystem : public FactoredMatrix<T> {
public:
    // The pattern must hold all its entries by now.
    // kRepeatedPivots: a left-looking LU that repeats the pivots and pattern of its first
    // factorization while they stay good (solver/sparse_lu.h), for a system factorized again and
    // again; kPivoting: Eigen's supernodal LU, choosing its pivots at every factorization.
    enum class Factorization { kPivoting, kRepeatedPivots };
    explicit SparseSystem(const SparsePattern& pattern,
                          Factorization f = std::is_same<T, std::complex<double>>::value ? Factorization::kRepeatedPivots
                                                                                          : Factorization::kPivoting);
    ~SparseSystem() override;
    SparseSystem(const SparseSystem&) = delete;
    SparseSystem& operator=(const SparseSystem&) = delete;

    int size() const { return size_; }
    void clear() { std::fill(values_.begin(), values_.end(), T(0)); }
    void add(int handle, T v) {
        if (handle >= 0) values_[static_cast<size_t>(handle)] += v;
    }
    const std::vector<T>& values() const { return values_; }
    // Sets every value to a + s b (vectors of the pattern's size).
    template <class S>
    void combine(const std::vector<T>& a, const std::vector<T>& b, S s) {
        for (size_t h = 0; h < values_.size(); ++h) values_[h] = a[h] + b[h] * s;
    }

    // Factorizes the current values; false when the matrix is singular. Values equal to those of
    // the last factorization keep it, and count no new one.
    bool factorize();
    // Solves with the last factorization.
    void solve(const std::vector<T>& rhs, std::vector<T>& x) override;
    long factorizations() const { return factorizations_; }
    // Entries of the last factorization's L and U: what the ordering lets fill in.
    long factor_entries() const;
    // Factorizations that chose their pivots anew (the first included); for a real system, every one.
    long pivotings() const;

private:
    struct Impl;
    int size_;
    std::vector<T> values_, factored_;
    bool have_factors_ = false;
    long factorizations_ = 0;
    std::unique_ptr<Impl> impl_;
};

using RealSystem = SparseSystem<double>;
using ComplexSystem = SparseSystem<std::complex<double>>;

}  // namespace ryxhost
