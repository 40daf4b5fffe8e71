#include "solver/newton.h"

#include <cmath>

#include "solver/solver_clock.h"

namespace ryxhost {

namespace {

constexpr double kGminStart = 1e-3;  // S, the first gmin of gmin stepping
constexpr double kSourceStepFloor = 1e-4;

bool finite(const std::vector<double>& x) {
    for (double v : x)
        if (!std::isfinite(v)) return false;
    return true;
}

}  // namespace

const char* op_method_name(OpMethod m) {
    switch (m) {
        case OpMethod::kNewton: return "Newton";
        case OpMethod::kGminStepping: return "gmin stepping";
        case OpMethod::kSourceStepping: return "source stepping";
        case OpMethod::kFailed: return "no method (not converged)";
    }
    return "";
}

Newton::Newton(Circuit& circuit, const SolverOptions& options)
    : c_(circuit), options_(options), matrix_(circuit.pattern), zero_(circuit.unknowns(), 0.0) {
    for (auto& d : c_.devices) {
        if (d->nonlinear()) nonlinear_.push_back(d.get());
        if (d->nonlinear() && !d->owns_entries()) can_keep_ = false;
        if (!d->matrix_only()) rhs_devices_.push_back({d.get(), d->nonlinear() && d->owns_entries()});
    }
    for (size_t k = 0; k < c_.unknowns(); ++k)
        if (c_.is_node[k]) node_diagonal_.push_back(c_.pattern.entry(static_cast<int>(k), static_cast<int>(k)));
    rhs_.assign(c_.unknowns(), 0.0);
}

Newton::~Newton() = default;

double Newton::merit(const CheckContext& c) {
    double m = 0;
    for (Device* d : nonlinear_) {
        const double r = d->residual(c);
        m += r * r;
    }
    return m;
}

void Newton::load(const SolvePoint& p, const std::vector<double>& x, double gmin, double source_factor, bool first, bool keep) {
    const std::vector<double>& prev = p.prev ? *p.prev : zero_;
    kept_.valid = false;
    if (!keep) matrix_.clear();
    std::fill(rhs_.begin(), rhs_.end(), 0.0);
    const LoadContext lc{p.mode, p.time, p.step, source_factor, first, p.dc_values, p.hold_initial,
                         x, prev, MatrixStamps(&matrix_), rhs_, options_, p.integrator};
    {
        const ClockSpan span(solver_clock().load);
        if (keep) {
            LoadContext rhs_only = lc;
            rhs_only.matrix = MatrixStamps(nullptr);
            for (const auto& [d, restamps] : rhs_devices_) d->load(restamps ? lc : rhs_only);
        } else {
            for (auto& d : c_.devices) d->load(lc);
            for (int h : node_diagonal_) matrix_.add(h, gmin);
        }
    }
    if (!matrix_.factorize())
        throw SingularMatrix("the circuit's matrix is singular (a loop of voltage sources, or a node without a DC path?)");
}

FactoredMatrix<double>& Newton::linearized(const SolvePoint& p, const std::vector<double>& x) {
    load(p, x, options_.gmin, 1.0, false, false);
    return matrix_;
}

bool Newton::attempt(const SolvePoint& p, std::vector<double>& x, double gmin, double source_factor, int limit) {
    x_cur_ = x;
    double merit_cur = 0;
    for (int iter = 0; iter < limit; ++iter) {
        const double divisor = p.integrator ? p.integrator->divisor() : 0;
        const bool keep = can_keep_ && kept_.valid && kept_.mode == p.mode && kept_.step == p.step &&
                          kept_.hold == p.hold_initial && kept_.gmin == gmin && kept_.divisor == divisor;
        load(p, x_cur_, gmin, source_factor, iter == 0, keep);
        matrix_.solve(rhs_, x_new_);
        ++iterations_;
        if (!finite(x_new_)) break;
        kept_ = {true, p.mode, p.step, gmin, p.hold_initial, divisor};
        if (nonlinear_.empty()) {
            x = x_new_;
            return true;
        }
        const CheckContext cc{p.mode, p.step, x_new_, options_};
        bool converged = true;
        for (Device* d : nonlinear_) converged = d->converged(cc) && converged;
        if (converged) {
            x = x_new_;
            return true;
        }
        double m = merit(cc);
        if (iter > 0 && m >= merit_cur) {
            bool lowered = false;
            for (double lambda = 0.5; lambda > 1e-12 && !lowered; lambda /= 2) {
                for (size_t i = 0; i < x_try_.size(); ++i) x_try_[i] = x_cur_[i] + lambda * (x_new_[i] - x_cur_[i]);
                const double mt = merit(CheckContext{p.mode, p.step, x_try_, options_});
                if (mt < merit_cur) {
                    lowered = true;
                    m = mt;
                    x_new_.swap(x_try_);
                }
            }
            if (!lowered) m = merit(cc);
        }
        x_cur_.swap(x_new_);
        x_try_.resize(x_cur_.size());
        merit_cur = m;
    }
    if (finite(x_cur_)) x = x_cur_;
    return false;
}

bool Newton::solve(const SolvePoint& p, std::vector<double>& x) {
    x_try_.resize(x.size());
    const int limit = p.mode == Mode::kOperatingPoint ? options_.itl1 : options_.itl4;
    return attempt(p, x, options_.gmin, 1.0, limit);
}

OpMethod Newton::operating_point(const SolvePoint& p, std::vector<double>& x) {
    const std::vector<double> start = x;
    if (solve(p, x)) return OpMethod::kNewton;

    // gmin stepping: a large conductance from every node to ground, lowered by decades, each
    // solution the start of the next.
    x = start;
    bool ok = true;
    for (double g = kGminStart; ok && g > options_.gmin * 1.0001; g /= 10) ok = attempt(p, x, g, 1.0, options_.itl1);
    if (ok && attempt(p, x, options_.gmin, 1.0, options_.itl1)) return OpMethod::kGminStepping;

    // Source stepping: every independent source raised from 0 to its value.
    x.assign(x.size(), 0.0);
    double factor = 0, step = 0.1;
    if (!attempt(p, x, options_.gmin, 0.0, options_.itl1)) return OpMethod::kFailed;
    while (factor < 1) {
        const double next = std::min(1.0, factor + step);
        std::vector<double> trial = x;
        if (attempt(p, trial, options_.gmin, next, options_.itl1)) {
            x.swap(trial);
            factor = next;
            step = std::min(step * 2, 0.25);
        } else if ((step /= 4) < kSourceStepFloor) {
            return OpMethod::kFailed;
        }
    }
    return OpMethod::kSourceStepping;
}

}  // namespace ryxhost
