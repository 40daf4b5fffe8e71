// Transient analysis by modified nodal analysis with a fixed time step: the operating point at
// t = 0, then backward-Euler steps. The op-amps' output sources are nonlinear (clamp, slew
// limit); each time point is solved by Newton iteration on their linearized equations, whose
// slopes are kept while they still hold, so that a linear stretch costs one solve per step.
#pragma once
#include <array>
#include <memory>
#include <vector>

#include "circuit.h"
#include "opamp_models.h"
#include "sparse_system.h"

namespace ryxhost {

class Transient {
public:
    struct Stats {
        long steps = 0;
        long iterations = 0;      // linear solves
        long factorizations = 0;
        long unconverged = 0;     // time points accepted without convergence
    };

    Transient(const Circuit& circuit, OpAmpModels& models, double step);
    ~Transient();

    // Solves the operating point at t = 0 and accepts it as the first time point.
    void start();
    // Advances by one step and accepts the new time point.
    void step();

    double time() const { return time_; }
    double step_size() const { return dt_; }
    const std::vector<double>& solution() const { return x_; }
    double voltage(int node) const { return node < 0 ? 0.0 : x_[static_cast<size_t>(node)]; }
    // The host's value array at the last accepted time point.
    const std::vector<double>& values() const { return values_; }
    const Stats& stats() const { return stats_; }
    // Rating texts that appeared since the last call.
    std::vector<RatingText> take_ratings();

private:
    struct Stamp4 {
        int aa, ab, ba, bb;
    };
    struct OpAmpStamps {
        int node_branch, ref_branch, branch_node, branch_ref, branch_branch;
        std::array<std::array<int, 2>, 3> control;  // (branch, a) and (branch, b) of each input value
    };
    struct Linearization {
        double er = 0;
        std::array<double, 3> slope{};
        std::array<double, 3> at{};  // input values where it was taken
        double r = 0;
    };

    void plan();
    void base_matrix(bool dc);
    bool solve_point(double t, bool dc);
    double evaluate(const std::vector<double>& x, double dt_model, bool dc, std::vector<double>& residual);
    void relinearize(const std::vector<bool>& fresh, double dt_model);
    std::array<double, 3> slopes(size_t k, const std::array<double, 3>& at, double er, double dt_model);
    void seed_linear_region(size_t k, double dt_model);
    void factorize();
    void assemble_rhs(double t, bool dc);
    void compute_values(const std::vector<double>& x, std::vector<double>& values) const;
    double input(size_t k, int c, const std::vector<double>& values) const;

    const Circuit& c_;
    OpAmpModels& m_;
    double dt_;
    double time_ = 0;
    SparseSystem sys_;
    std::vector<Stamp4> resistor_, capacitor_;
    std::vector<int> gmin_;
    std::vector<Stamp4> source_;  // (plus, branch), (minus, branch), (branch, plus), (branch, minus)
    std::vector<OpAmpStamps> opamp_;
    std::vector<double> base_;
    int base_mode_ = -1;  // 1 operating point, 0 transient step
    bool factored_ = false;
    std::vector<Linearization> lin_, factored_lin_;
    std::vector<double> x_, x_cur_, x_new_, x_try_, rhs_, values_, values_eval_;
    std::vector<double> er_, r_;                   // the op-amps at the last evaluation
    std::vector<double> res_cur_, res_new_, res_try_;  // residuals of their branch rows
    std::vector<RatingText> ratings_;
    Stats stats_;
};

}  // namespace ryxhost
