// A square sparse linear system whose pattern is fixed once: entries are registered first and
// then addressed by handle, so that a stamp is an addition at a known place. Factorized by a
// sparse LU (Eigen's); the ordering is analysed once for the pattern.
#pragma once
#include <memory>
#include <vector>

namespace ryxhost {

class SparseSystem {
public:
    explicit SparseSystem(int size);
    ~SparseSystem();
    SparseSystem(const SparseSystem&) = delete;
    SparseSystem& operator=(const SparseSystem&) = delete;

    int size() const { return size_; }
    // Registers entry (row, col) and returns its handle; -1 when either lies on ground (< 0).
    int entry(int row, int col);
    // Fixes the pattern after the last entry.
    void freeze();

    void clear();
    void add(int handle, double v) {
        if (handle >= 0) values_[handle] += v;
    }
    void set_values(const std::vector<double>& v) { values_ = v; }
    const std::vector<double>& values() const { return values_; }

    // Factorizes the current values; false when the matrix is singular.
    bool factorize();
    // Solves with the last factorization.
    void solve(const std::vector<double>& rhs, std::vector<double>& x);

private:
    struct Impl;
    int size_;
    std::vector<std::pair<int, int>> entries_;
    std::vector<double> values_;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ryxhost
