// A circuit's matrix as an analysis reaches it once it is factored: solved with right-hand sides
// of the analysis's own (a unit source at an input, an excitation at an output), as many as it
// needs, each without a new factorization. The real one is Newton's linearization at a
// solution (Newton::linearized), the complex one a small-signal sweep's at each frequency.
#pragma once
#include <vector>

namespace ryxhost {

template <class T>
class FactoredMatrix {
public:
    virtual ~FactoredMatrix() = default;
    // x = A^-1 rhs, with A as last factored.
    virtual void solve(const std::vector<T>& rhs, std::vector<T>& x) = 0;
};

}  // namespace ryxhost
