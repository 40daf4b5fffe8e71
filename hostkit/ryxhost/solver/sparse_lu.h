// A left-looking sparse LU (Gilbert and Peierls) for matrices whose pattern stays fixed while
// their values change, as a small-signal sweep's do from one frequency to the next. The first
// factorization chooses its pivots (partial pivoting, the diagonal preferred while it is within a
// tenth of the column's largest candidate) and records the patterns of L and U; each later one
// repeats those pivots and patterns with the new values, and chooses again only when a repeated
// pivot has become too small against its column.
//
// Circuit matrices have a handful of entries per column and little fill, where this costs a few
// operations per factor entry; a supernodal LU spends far more per column on its bookkeeping.
#pragma once
#include <vector>

namespace ryxhost {

template <class T>
class SparseLu {
public:
    // The pattern of an n x n matrix in compressed columns (`col_start` of n + 1 entries, row
    // indexes by column), and the order in which its columns are eliminated (`order[k]` is the
    // column taken at step k).
    void analyze(int n, std::vector<int> col_start, std::vector<int> rows, std::vector<int> order);
    // Factorizes the values (in the pattern's order); false when the matrix is singular.
    bool factorize(const T* values);
    // Solves A x = b in place with the last factorization.
    void solve(std::vector<T>& b) const;
    // Factorizations that had to choose their pivots again (the first one included).
    long pivotings() const { return pivotings_; }
    // Entries of L and U, their diagonals included.
    long factor_entries() const { return static_cast<long>(l_rows_.size() + u_rows_.size()) + 2L * n_; }

private:
    bool factor_with_pivoting(const T* values);
    // False when a repeated pivot is too small: the caller then chooses the pivots again.
    bool refactor(const T* values);
    int reach(int col, std::vector<int>& stack);

    int n_ = 0;
    std::vector<int> a_start_, a_rows_, order_;
    // L by columns of pivot steps: a unit diagonal left out, rows in pivot steps after the final
    // permutation. U by columns: rows in pivot steps, the reciprocals of its diagonal kept apart.
    std::vector<int> l_start_, l_rows_, u_start_, u_rows_;
    std::vector<T> l_values_, u_values_, u_inverse_;
    std::vector<int> step_of_row_, row_of_step_;
    bool have_pattern_ = false;
    long pivotings_ = 0;
    // Work space, kept between factorizations.
    mutable std::vector<T> work_;
    std::vector<int> mark_, stack_, xi_, pstack_;
};

}  // namespace ryxhost
