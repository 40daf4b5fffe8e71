#include "solver/newton.h"

#include <algorithm>
#include <cmath>

#include "circuit/singular_report.h"
#include "solver/solver_clock.h"
#include "util/numbers.h"

namespace ryxhost {

namespace {

constexpr double kGminStart = 1e-3;  // S, the first gmin of gmin stepping
constexpr double kSourceStepFloor = 1e-4;

// Pseudo-transient continuation: backward-Euler steps from rest with the circuit's capacitors and
// inductors, and a small capacitance on every node so that a node without one moves in time too;
// the step doubles after each converged step and shrinks eightfold after a failed one. Once the
// solution stops moving (or the step is long), a DC Newton solve from there finishes the point.
constexpr double kSettleNodeFarads = 1e-12;
constexpr double kSettleFirstStep = 1e-9;     // s
constexpr double kSettleLongestStep = 1e3;    // s
constexpr double kSettleShortestStep = 1e-18; // s
constexpr double kSettledChange = 1e-6;       // largest move of a step, relative, that counts as settled
constexpr int kSettleMostSteps = 1500;
constexpr int kSettleMostFinishes = 40;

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
        case OpMethod::kPseudoTransient: return "pseudo-transient";
        case OpMethod::kSmallerSweepSteps: return "smaller sweep steps";
        case OpMethod::kFailed: return "no method (not converged)";
    }
    return "";
}

std::string OpFailure::text() const {
    std::string s = "(";
    for (size_t k = 0; k < tried.size(); ++k) s += (k ? ", " : "") + tried[k];
    s += ")";
    // The devices by kind, in the order they were found.
    struct Kind {
        char letter;
        const char* one;
        const char* many;
    };
    static constexpr Kind kKinds[] = {{'X', "op-amp", "op-amps"}, {'D', "diode", "diodes"}};
    std::vector<std::string> parts;
    for (const Kind& k : kKinds) {
        std::vector<std::string> names;
        for (const std::string& n : unsettled)
            if (!n.empty() && (n[0] == k.letter || n[0] == k.letter + 32)) names.push_back(n);
        if (names.empty()) continue;
        std::string part = std::string("the ") + (names.size() > 1 ? k.many : k.one) + " ";
        for (size_t i = 0; i < names.size(); ++i) part += (i ? ", " : "") + names[i];
        parts.push_back(part);
    }
    if (!parts.empty()) {
        s += ": ";
        for (size_t k = 0; k < parts.size(); ++k) s += (k ? " and " : "") + parts[k];
        s += " did not settle";
    }
    return s;
}

Newton::Newton(Circuit& circuit, const SolverOptions& options, RealSystem::Factorization f)
    : c_(circuit), options_(options), matrix_(circuit.pattern, f), zero_(circuit.unknowns(), 0.0), settle_(circuit.charges) {
    for (auto& d : c_.devices) {
        if (d->stores_charge()) charged_.push_back(d.get());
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

void Newton::note_unsettled(const CheckContext& cc) {
    failure_.unsettled.clear();
    for (Device* d : nonlinear_)
        if (!d->converged(cc)) failure_.unsettled.push_back(d->name());
}

void Newton::load(const SolvePoint& p, const std::vector<double>& x, double gmin, double source_factor, bool first, bool keep) {
    const std::vector<double>& prev = p.prev ? *p.prev : zero_;
    const double node_g = p.node_farads > 0 ? p.node_farads / p.step : 0;
    kept_.valid = false;
    if (!keep) matrix_.clear();
    std::fill(rhs_.begin(), rhs_.end(), 0.0);
    const LoadContext lc{p.mode, p.time, p.step, source_factor, first, p.dc_values, p.hold_initial,
                         x, prev, MatrixStamps(&matrix_), rhs_, options_, p.integrator, p.hold_nodeset};
    {
        const ClockSpan span(solver_clock().load);
        if (keep) {
            LoadContext rhs_only = lc;
            rhs_only.matrix = MatrixStamps(nullptr);
            for (const auto& [d, restamps] : rhs_devices_) d->load(restamps ? lc : rhs_only);
        } else {
            for (auto& d : c_.devices) d->load(lc);
            for (int h : node_diagonal_) matrix_.add(h, gmin + node_g);
        }
    }
    if (node_g > 0)
        for (size_t k = 0; k < c_.unknowns(); ++k)
            if (c_.is_node[k]) rhs_[k] += node_g * prev[k];
    if (!matrix_.factorize())
        throw SingularMatrix(singular_report(c_, matrix_));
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
        const unsigned companions = p.integrator ? p.integrator->companions() : 0;
        const int hold = (p.hold_initial ? 1 : 0) | (p.hold_nodeset ? 2 : 0);
        const bool keep = can_keep_ && kept_.valid && kept_.mode == p.mode && kept_.step == p.step &&
                          kept_.hold == hold && kept_.gmin == gmin && kept_.divisor == divisor &&
                          kept_.companions == companions;
        load(p, x_cur_, gmin, source_factor, iter == 0 && !p.continued, keep);
        matrix_.solve(rhs_, x_new_);
        ++iterations_;
        if (!finite(x_new_)) break;
        kept_ = {true, p.mode, p.step, gmin, hold, divisor, companions};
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
        if (iter + 1 == limit) note_unsettled(cc);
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

// With .nodeset voltages, SPICE's way: the nodes held at them for a first solution, which is then
// the start of the circuit's own (a held solve that fails leaves the start as it was). The guess
// picks among the states a circuit with several (a latch, a Schmitt trigger) could settle in.
OpMethod Newton::operating_point(const SolvePoint& p, std::vector<double>& x) {
    SolvePoint released = p;
    released.hold_nodeset = false;
    if (!p.hold_nodeset || !c_.nodesets) return operating_point_from(released, x);
    std::vector<double> held = x;
    if (reached(operating_point_from(p, held))) {
        x.swap(held);
        released.continued = true;
    }
    return operating_point_from(released, x);
}

OpMethod Newton::operating_point_from(const SolvePoint& p, std::vector<double>& x) {
    failure_ = {};
    const std::vector<double> start = x;
    if (solve(p, x)) return OpMethod::kNewton;
    failure_.tried.push_back("Newton");
    x = start;
    if (gmin_stepping(p, x)) return OpMethod::kGminStepping;
    failure_.tried.push_back("gmin stepping");
    double factor = 0;
    x.assign(x.size(), 0.0);
    if (source_stepping(p, x, factor)) return OpMethod::kSourceStepping;
    failure_.tried.push_back("source stepping to " + format_number(100 * factor, 3) + " %");
    x.assign(x.size(), 0.0);
    if (pseudo_transient(p, x)) return OpMethod::kPseudoTransient;
    failure_.tried.push_back("pseudo-transient");
    return OpMethod::kFailed;
}

// A large conductance from every node to ground, lowered by decades, each solution the start of
// the next.
bool Newton::gmin_stepping(const SolvePoint& p, std::vector<double>& x) {
    x_try_.resize(x.size());
    bool ok = true;
    for (double g = kGminStart; ok && g > options_.gmin * 1.0001; g /= 10) ok = attempt(p, x, g, 1.0, options_.itl1);
    return ok && attempt(p, x, options_.gmin, 1.0, options_.itl1);
}

// Every independent source raised from 0 to its value.
bool Newton::source_stepping(const SolvePoint& p, std::vector<double>& x, double& factor) {
    x_try_.resize(x.size());
    factor = 0;
    double step = 0.1;
    if (!attempt(p, x, options_.gmin, 0.0, options_.itl1)) return false;
    while (factor < 1) {
        const double next = std::min(1.0, factor + step);
        std::vector<double> trial = x;
        if (attempt(p, trial, options_.gmin, next, options_.itl1)) {
            x.swap(trial);
            factor = next;
            step = std::min(step * 2, 0.25);
        } else if ((step /= 4) < kSourceStepFloor) {
            return false;
        }
    }
    return true;
}

bool Newton::pseudo_transient(const SolvePoint& p, std::vector<double>& x) {
    x_try_.resize(x.size());
    std::vector<double> prev = x, next;
    // The charges start from `x`: from rest, or from the point before in a sweep.
    settle_.restart();
    for (const Device* d : charged_) d->state_charges(prev, settle_);
    settle_.accept(true);
    SolvePoint s = p;
    s.prev = &prev;
    s.integrator = &settle_;
    s.continued = true;
    s.node_farads = kSettleNodeFarads;
    double h = kSettleFirstStep;
    int finishes = 0;
    for (int k = 0; k < kSettleMostSteps && h >= kSettleShortestStep; ++k) {
        s.step = h;
        settle_.prepare(IntegrationMethod::kEuler, 1, h);
        next = prev;
        if (!attempt(s, next, options_.gmin, 1.0, options_.itl4)) {
            h /= 8;
            continue;
        }
        for (const Device* d : charged_) d->state_charges(next, settle_);
        settle_.accept(false);
        double change = 0;
        for (size_t i = 0; i < next.size(); ++i)
            change = std::max(change, std::fabs(next[i] - prev[i]) / (1 + std::fabs(next[i])));
        prev.swap(next);
        if (change < kSettledChange || h >= kSettleLongestStep) {
            std::vector<double> finish = prev;
            SolvePoint f = p;
            f.continued = true;
            if (attempt(f, finish, options_.gmin, 1.0, options_.itl1)) {
                x.swap(finish);
                return true;
            }
            if (++finishes >= kSettleMostFinishes) break;
        }
        h = std::min(h * 2, kSettleLongestStep);
    }
    x = prev;
    return false;
}

}  // namespace ryxhost
