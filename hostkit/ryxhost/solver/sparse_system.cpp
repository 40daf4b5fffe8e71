#include "solver/sparse_system.h"

#include "solver/solver_clock.h"
#include "solver/sparse_lu.h"

#include <Eigen/SparseCore>
#include <Eigen/SparseLU>
#include <algorithm>
#include <cmath>

namespace ryxhost {

int SparsePattern::entry(int row, int col) {
    if (row < 0 || col < 0) return -1;
    std::vector<std::pair<int, int>>& r = rows_[static_cast<size_t>(row)];
    auto key = [row](int c) { return (static_cast<uint64_t>(static_cast<uint32_t>(row)) << 32) | static_cast<uint32_t>(c); };
    if (r.size() <= kShortRow) {
        for (const auto& [c, handle] : r)
            if (c == col) return handle;
    } else {
        const auto it = long_rows_.find(key(col));
        if (it != long_rows_.end()) return it->second;
    }
    const int handle = static_cast<int>(entries_.size());
    entries_.push_back({row, col});
    r.push_back({col, handle});
    if (r.size() == kShortRow + 1) {
        for (const auto& [c, h] : r) long_rows_.emplace(key(c), h);
    } else if (r.size() > kShortRow + 1) {
        long_rows_.emplace(key(col), handle);
    }
    return handle;
}

void SparsePattern::add_diagonal() {
    for (int k = 0; k < size_; ++k) entry(k, k);
}

namespace {

// Orders the columns by COLAMD with the dense ones left out and put last. Nodes that many elements
// share, such as supply rails that feed every op-amp, make dense rows and columns; ordered among
// the others they fill the factors of a long chain in, ordered last they cost one row and one
// column of fill each.
struct DenseLastOrdering {
    template <class MatrixType>
    void operator()(const MatrixType& mat, Eigen::PermutationMatrix<Eigen::Dynamic, Eigen::Dynamic, int>& perm) const {
        const int n = static_cast<int>(mat.cols());
        std::vector<int> col_count(static_cast<size_t>(n), 0), row_count(static_cast<size_t>(n), 0);
        for (int k = 0; k < mat.outerSize(); ++k)
            for (typename MatrixType::InnerIterator it(mat, k); it; ++it) {
                ++col_count[static_cast<size_t>(it.col())];
                ++row_count[static_cast<size_t>(it.row())];
            }
        // Dense: far above the average count of a column, or above COLAMD's own bound of
        // 10 sqrt(n). A rail that feeds a few hundred op-amps among a few thousand unknowns is
        // below the second, and ordered among the others it fills every factor column it meets.
        const double mean = n > 0 ? static_cast<double>(mat.nonZeros()) / n : 0;
        const double limit = std::max(16.0, std::min(8 * mean, 10 * std::sqrt(static_cast<double>(n))));
        std::vector<int> sub_index(static_cast<size_t>(n), -1), kept, dense;
        for (int i = 0; i < n; ++i) {
            if (col_count[static_cast<size_t>(i)] > limit || row_count[static_cast<size_t>(i)] > limit) {
                dense.push_back(i);
            } else {
                sub_index[static_cast<size_t>(i)] = static_cast<int>(kept.size());
                kept.push_back(i);
            }
        }
        std::vector<Eigen::Triplet<double>> t;
        for (int k = 0; k < mat.outerSize(); ++k)
            for (typename MatrixType::InnerIterator it(mat, k); it; ++it) {
                const int r = sub_index[static_cast<size_t>(it.row())], c = sub_index[static_cast<size_t>(it.col())];
                if (r >= 0 && c >= 0) t.emplace_back(r, c, 1.0);
            }
        const int m = static_cast<int>(kept.size());
        Eigen::SparseMatrix<double> sub(m, m);
        sub.setFromTriplets(t.begin(), t.end());
        sub.makeCompressed();
        Eigen::PermutationMatrix<Eigen::Dynamic, Eigen::Dynamic, int> sub_perm;
        Eigen::COLAMDOrdering<int>()(sub, sub_perm);
        // indices()(old column) = its new place.
        perm.resize(n);
        for (int i = 0; i < m; ++i) perm.indices()(kept[static_cast<size_t>(i)]) = sub_perm.indices()(i);
        for (size_t j = 0; j < dense.size(); ++j) perm.indices()(dense[j]) = m + static_cast<int>(j);
    }
};

}  // namespace

template <class T>
struct SparseSystem<T>::Impl {
    using Matrix = Eigen::SparseMatrix<T>;
    Matrix matrix;
    std::vector<T*> slots;  // handle -> place of its value in the matrix
    Eigen::SparseLU<Matrix, DenseLastOrdering> lu;
    Eigen::Matrix<T, Eigen::Dynamic, 1> rhs, x;
    // A system whose pattern is factorized again and again with new values (a small-signal
    // sweep's frequencies, a transient's changing steps) takes its own LU, which repeats the first
    // factorization's pivots; the others keep Eigen's, whose results the fixed-step runs pin.
    bool repeats_pivots = false;
    SparseLu<T> own;

    void analyze() {
        if (!repeats_pivots) return lu.analyzePattern(matrix);
        Eigen::PermutationMatrix<Eigen::Dynamic, Eigen::Dynamic, int> perm;
        DenseLastOrdering()(matrix, perm);
        const int n = static_cast<int>(matrix.cols());
        std::vector<int> order(static_cast<size_t>(n));
        for (int c = 0; c < n; ++c) order[static_cast<size_t>(perm.indices()(c))] = c;
        own.analyze(n, std::vector<int>(matrix.outerIndexPtr(), matrix.outerIndexPtr() + n + 1),
                    std::vector<int>(matrix.innerIndexPtr(), matrix.innerIndexPtr() + matrix.nonZeros()), std::move(order));
    }
    bool factorize() {
        if (repeats_pivots) return own.factorize(matrix.valuePtr());
        lu.factorize(matrix);
        return lu.info() == Eigen::Success;
    }
};

template <class T>
SparseSystem<T>::SparseSystem(const SparsePattern& pattern, Factorization f) : size_(pattern.size()), impl_(new Impl) {
    const ClockSpan span(solver_clock().setup);
    impl_->repeats_pivots = f == Factorization::kRepeatedPivots;
    const auto& entries = pattern.entries();
    std::vector<Eigen::Triplet<T>> t;
    t.reserve(entries.size());
    for (const auto& e : entries) t.emplace_back(e.first, e.second, T(1));
    impl_->matrix.resize(size_, size_);
    impl_->matrix.setFromTriplets(t.begin(), t.end());
    impl_->matrix.makeCompressed();
    impl_->slots.resize(entries.size());
    for (size_t h = 0; h < entries.size(); ++h)
        impl_->slots[h] = &impl_->matrix.coeffRef(entries[h].first, entries[h].second);
    // An empty system (a circuit of ground alone) has nothing to order or factorize.
    if (size_ > 0) impl_->analyze();
    values_.assign(entries.size(), T(0));
    impl_->rhs.resize(size_);
    impl_->x.resize(size_);
}

template <class T>
SparseSystem<T>::~SparseSystem() = default;

template <class T>
bool SparseSystem<T>::factorize() {
    if (have_factors_ && values_ == factored_) return true;
    if (size_ == 0) return have_factors_ = true;
    const ClockSpan span(solver_clock().factor);
    ++solver_clock().factorizations;
    for (size_t h = 0; h < values_.size(); ++h) *impl_->slots[h] = values_[h];
    ++factorizations_;
    have_factors_ = impl_->factorize();
    if (have_factors_) factored_ = values_;
    return have_factors_;
}

template <class T>
void SparseSystem<T>::solve(const std::vector<T>& rhs, std::vector<T>& x) {
    if (size_ == 0) return x.clear();
    const ClockSpan span(solver_clock().solve);
    ++solver_clock().solves;
    if (impl_->repeats_pivots) {
        x = rhs;
        return impl_->own.solve(x);
    }
    for (int k = 0; k < size_; ++k) impl_->rhs[k] = rhs[static_cast<size_t>(k)];
    impl_->x = impl_->lu.solve(impl_->rhs);
    x.assign(impl_->x.data(), impl_->x.data() + size_);
}

template <class T>
long SparseSystem<T>::factor_entries() const {
    if (size_ == 0) return 0;
    if (impl_->repeats_pivots) return impl_->own.factor_entries();
    return static_cast<long>(impl_->lu.nnzL() + impl_->lu.nnzU());
}

template <class T>
long SparseSystem<T>::pivotings() const {
    return impl_->repeats_pivots ? impl_->own.pivotings() : factorizations_;
}

template class SparseSystem<double>;
template class SparseSystem<std::complex<double>>;

}  // namespace ryxhost
