#include "sparse_system.h"

#include <Eigen/SparseCore>
#include <Eigen/SparseLU>
#include <map>

namespace ryxhost {

struct SparseSystem::Impl {
    Eigen::SparseMatrix<double> matrix;
    std::vector<double*> slots;  // handle -> place of its value in the matrix
    Eigen::SparseLU<Eigen::SparseMatrix<double>, Eigen::COLAMDOrdering<int>> lu;
    std::map<std::pair<int, int>, int> handle_of;
    Eigen::VectorXd rhs, x;
};

SparseSystem::SparseSystem(int size) : size_(size), impl_(new Impl) {}
SparseSystem::~SparseSystem() = default;

int SparseSystem::entry(int row, int col) {
    if (row < 0 || col < 0) return -1;
    auto [it, fresh] = impl_->handle_of.emplace(std::make_pair(row, col), static_cast<int>(entries_.size()));
    if (fresh) entries_.push_back({row, col});
    return it->second;
}

void SparseSystem::freeze() {
    // Every diagonal entry is kept in the pattern, so that pivots always have a place.
    for (int k = 0; k < size_; ++k) entry(k, k);
    std::vector<Eigen::Triplet<double>> t;
    t.reserve(entries_.size());
    for (const auto& e : entries_) t.emplace_back(e.first, e.second, 1.0);
    impl_->matrix.resize(size_, size_);
    impl_->matrix.setFromTriplets(t.begin(), t.end());
    impl_->matrix.makeCompressed();
    impl_->slots.resize(entries_.size());
    for (size_t h = 0; h < entries_.size(); ++h)
        impl_->slots[h] = &impl_->matrix.coeffRef(entries_[h].first, entries_[h].second);
    impl_->lu.analyzePattern(impl_->matrix);
    values_.assign(entries_.size(), 0.0);
    impl_->rhs.resize(size_);
    impl_->x.resize(size_);
}

void SparseSystem::clear() { std::fill(values_.begin(), values_.end(), 0.0); }

bool SparseSystem::factorize() {
    for (size_t h = 0; h < values_.size(); ++h) *impl_->slots[h] = values_[h];
    impl_->lu.factorize(impl_->matrix);
    return impl_->lu.info() == Eigen::Success;
}

void SparseSystem::solve(const std::vector<double>& rhs, std::vector<double>& x) {
    for (int k = 0; k < size_; ++k) impl_->rhs[k] = rhs[static_cast<size_t>(k)];
    impl_->x = impl_->lu.solve(impl_->rhs);
    x.assign(impl_->x.data(), impl_->x.data() + size_);
}

}  // namespace ryxhost
