// The demo host's sparse linear systems: solutions against a dense elimination, the repeated
// pivots of the small-signal LU (and the new choice when one of them has become too small), a
// singular matrix reported, and the ordering that keeps the factors of a circuit with shared
// supply rails as sparse as the circuit itself.
#include <gtest/gtest.h>

#include <complex>
#include <random>
#include <string>
#include <vector>

#include "analyses/simulation.h"
#include "library/session.h"
#include "solver/sparse_system.h"
#include "test_circuits.h"

namespace ryxhost {
namespace {

using cd = std::complex<double>;

struct Entry {
    int row, col;
};

// Dense Gaussian elimination with partial pivoting: the reference solution.
template <class T>
std::vector<T> dense_solve(int n, const std::vector<Entry>& entries, const std::vector<T>& values, std::vector<T> b) {
    std::vector<std::vector<T>> a(static_cast<size_t>(n), std::vector<T>(static_cast<size_t>(n), T(0)));
    for (size_t h = 0; h < entries.size(); ++h) a[static_cast<size_t>(entries[h].row)][static_cast<size_t>(entries[h].col)] += values[h];
    for (int k = 0; k < n; ++k) {
        int p = k;
        for (int i = k + 1; i < n; ++i)
            if (std::abs(a[static_cast<size_t>(i)][static_cast<size_t>(k)]) > std::abs(a[static_cast<size_t>(p)][static_cast<size_t>(k)])) p = i;
        std::swap(a[static_cast<size_t>(k)], a[static_cast<size_t>(p)]);
        std::swap(b[static_cast<size_t>(k)], b[static_cast<size_t>(p)]);
        for (int i = k + 1; i < n; ++i) {
            const T f = a[static_cast<size_t>(i)][static_cast<size_t>(k)] / a[static_cast<size_t>(k)][static_cast<size_t>(k)];
            for (int j = k; j < n; ++j) a[static_cast<size_t>(i)][static_cast<size_t>(j)] -= f * a[static_cast<size_t>(k)][static_cast<size_t>(j)];
            b[static_cast<size_t>(i)] -= f * b[static_cast<size_t>(k)];
        }
    }
    std::vector<T> x(static_cast<size_t>(n));
    for (int k = n - 1; k >= 0; --k) {
        T s = b[static_cast<size_t>(k)];
        for (int j = k + 1; j < n; ++j) s -= a[static_cast<size_t>(k)][static_cast<size_t>(j)] * x[static_cast<size_t>(j)];
        x[static_cast<size_t>(k)] = s / a[static_cast<size_t>(k)][static_cast<size_t>(k)];
    }
    return x;
}

// A random circuit-like pattern: the diagonal, a few couplings per row, and some rows whose
// diagonal stays zero (as a voltage source's branch row has), so that pivots must leave it.
struct RandomSystem {
    int n;
    SparsePattern pattern;
    std::vector<Entry> entries;
    std::vector<int> handles;

    RandomSystem(int size, unsigned seed) : n(size), pattern(size) {
        std::mt19937 rng(seed);
        std::uniform_int_distribution<int> pick(0, n - 1);
        for (int k = 0; k < n; ++k) {
            if (k % 5 != 4) add(k, k);
            const int j = pick(rng);
            add(k, j);
            add(j, k);
            add(k, (k + 1) % n);
        }
    }
    void add(int r, int c) {
        const int h = pattern.entry(r, c);
        if (h == static_cast<int>(entries.size())) entries.push_back({r, c});
    }
};

template <class T>
T random_value(std::mt19937& rng);
template <>
double random_value<double>(std::mt19937& rng) {
    return std::uniform_real_distribution<double>(-1, 1)(rng);
}
template <>
cd random_value<cd>(std::mt19937& rng) {
    std::uniform_real_distribution<double> u(-1, 1);
    return {u(rng), u(rng)};
}

template <class T>
double worst_error(SparseSystem<T>& m, const RandomSystem& s, std::mt19937& rng) {
    std::vector<T> values(s.entries.size());
    for (T& v : values) v = random_value<T>(rng);
    m.clear();
    for (size_t h = 0; h < values.size(); ++h) m.add(static_cast<int>(h), values[h]);
    std::vector<T> b(static_cast<size_t>(s.n)), x;
    for (T& v : b) v = random_value<T>(rng);
    EXPECT_TRUE(m.factorize());
    m.solve(b, x);
    const std::vector<T> ref = dense_solve(s.n, s.entries, values, b);
    double worst = 0;
    for (int k = 0; k < s.n; ++k)
        worst = std::max(worst, std::abs(x[static_cast<size_t>(k)] - ref[static_cast<size_t>(k)]) / (1 + std::abs(ref[static_cast<size_t>(k)])));
    return worst;
}

TEST(SparseSystems, SolveAsDenseEliminationDoesForNewValuesOnTheSamePattern) {
    for (const int n : {1, 7, 40, 150}) {
        const RandomSystem s(n, static_cast<unsigned>(n));
        std::mt19937 rng(99);
        RealSystem real(s.pattern);
        ComplexSystem complex(s.pattern);
        // Ten sets of values on one pattern: the complex system repeats its first pivots where
        // they stay good, and must still solve each set as a fresh elimination does.
        for (int round = 0; round < 10; ++round) {
            EXPECT_LT(worst_error(real, s, rng), 1e-9) << "n = " << n << ", round " << round;
            EXPECT_LT(worst_error(complex, s, rng), 1e-9) << "n = " << n << ", round " << round;
        }
    }
}

TEST(SparseSystems, RepeatedPivotThatBecomesZeroIsChosenAgain) {
    // [a 1; 1 1]: the first values pivot on a = 2; then a = 0 leaves that pivot zero.
    SparsePattern p(2);
    const int h00 = p.entry(0, 0), h01 = p.entry(0, 1), h10 = p.entry(1, 0), h11 = p.entry(1, 1);
    ComplexSystem m(p);
    auto solve_with = [&](double a) {
        m.clear();
        m.add(h00, a);
        m.add(h01, 1.0);
        m.add(h10, 1.0);
        m.add(h11, 2.0);
        EXPECT_TRUE(m.factorize());
        std::vector<cd> x;
        m.solve({3.0, 5.0}, x);
        return x;
    };
    std::vector<cd> x = solve_with(2);  // 2x + y = 3, x + 2y = 5
    EXPECT_NEAR(x[0].real(), 1.0 / 3, 1e-14);
    EXPECT_NEAR(x[1].real(), 7.0 / 3, 1e-14);
    x = solve_with(0);  // y = 3, x + 2y = 5
    EXPECT_NEAR(x[0].real(), -1, 1e-14);
    EXPECT_NEAR(x[1].real(), 3, 1e-14);
    EXPECT_EQ(m.pivotings(), 2);
    solve_with(4);
    EXPECT_EQ(m.pivotings(), 2) << "a good pivot of the last choice is repeated";
}

TEST(SparseSystems, SingularMatrixIsReported) {
    // Two equal rows.
    SparsePattern p(2);
    const int h[] = {p.entry(0, 0), p.entry(0, 1), p.entry(1, 0), p.entry(1, 1)};
    RealSystem r(p);
    ComplexSystem c(p);
    for (int k : h) {
        r.add(k, 1.0);
        c.add(k, 1.0);
    }
    EXPECT_FALSE(r.factorize());
    EXPECT_FALSE(c.factorize());
}

TEST(SparseSystems, SharedRailsDoNotFillTheFactors) {
    // The rails meet every op-amp's group. Ordered among the other unknowns they fill the factors
    // by the square of the op-amps (500 op-amps: 16 times the matrix's entries, 140 ms a
    // frequency); ordered last, the factors stay within a small multiple of the matrix.
    static Session session(Session::Options{});
    for (const int opamps : {20, 500}) {
        std::vector<ParseError> errors;
        auto sim = Simulation::from_text(session, circuits::shared_supply_netlist(opamps, "LM741", "DC 0 AC 1", ".ac dec 10 10 1meg"), "rails.cir", errors);
        ASSERT_TRUE(sim) << (errors.empty() ? "" : errors[0].message);
        const SparsePattern& p = sim->circuit().pattern;
        std::mt19937 rng(5);
        RealSystem real(p);
        ComplexSystem complex(p);
        for (size_t h = 0; h < p.entries().size(); ++h) {
            const bool diag = p.entries()[h].first == p.entries()[h].second;
            const double v = diag ? 10 + random_value<double>(rng) : random_value<double>(rng);
            real.add(static_cast<int>(h), v);
            complex.add(static_cast<int>(h), cd(v, 0.1 * v));
        }
        ASSERT_TRUE(real.factorize());
        ASSERT_TRUE(complex.factorize());
        const long bound = 3 * static_cast<long>(p.entries().size());
        EXPECT_LE(real.factor_entries(), bound) << opamps << " op-amps";
        EXPECT_LE(complex.factor_entries(), bound) << opamps << " op-amps";
    }
}

}  // namespace
}  // namespace ryxhost
