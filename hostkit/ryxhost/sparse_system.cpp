#include "sparse_system.h"

#include <Eigen/SparseCore>
#include <Eigen/SparseLU>

namespace ryxhost {

int SparsePattern::entry(int row, int col) {
    if (row < 0 || col < 0) return -1;
    auto [it, fresh] = handle_of_.emplace(std::make_pair(row, col), static_cast<int>(entries_.size()));
    if (fresh) entries_.push_back({row, col});
    return it->second;
}

void SparsePattern::add_diagonal() {
    for (int k = 0; k < size_; ++k) entry(k, k);
}

template <class T>
struct SparseSystem<T>::Impl {
    using Matrix = Eigen::SparseMatrix<T>;
    Matrix matrix;
    std::vector<T*> slots;  // handle -> place of its value in the matrix
    Eigen::SparseLU<Matrix, Eigen::COLAMDOrdering<int>> lu;
    Eigen::Matrix<T, Eigen::Dynamic, 1> rhs, x;
};

template <class T>
SparseSystem<T>::SparseSystem(const SparsePattern& pattern) : size_(pattern.size()), impl_(new Impl) {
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
    impl_->lu.analyzePattern(impl_->matrix);
    values_.assign(entries.size(), T(0));
    impl_->rhs.resize(size_);
    impl_->x.resize(size_);
}

template <class T>
SparseSystem<T>::~SparseSystem() = default;

template <class T>
bool SparseSystem<T>::factorize() {
    if (have_factors_ && values_ == factored_) return true;
    for (size_t h = 0; h < values_.size(); ++h) *impl_->slots[h] = values_[h];
    impl_->lu.factorize(impl_->matrix);
    ++factorizations_;
    have_factors_ = impl_->lu.info() == Eigen::Success;
    if (have_factors_) factored_ = values_;
    return have_factors_;
}

template <class T>
void SparseSystem<T>::solve(const std::vector<T>& rhs, std::vector<T>& x) {
    for (int k = 0; k < size_; ++k) impl_->rhs[k] = rhs[static_cast<size_t>(k)];
    impl_->x = impl_->lu.solve(impl_->rhs);
    x.assign(impl_->x.data(), impl_->x.data() + size_);
}

template class SparseSystem<double>;
template class SparseSystem<std::complex<double>>;

}  // namespace ryxhost
