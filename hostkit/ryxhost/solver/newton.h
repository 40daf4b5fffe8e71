// One Newton solver for every analysis: each iteration loads every device at the iterate, solves,
// and asks every nonlinear device whether the solution agrees with its linearization. A step
// that raises the devices' own residuals is halved until it lowers them. An operating point
// that plain Newton cannot reach is tried again by gmin stepping, then by source stepping, then
// by pseudo-transient continuation (the circuit let settle from rest in time); a point no method
// reaches is reported with what was tried and which devices did not settle.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "circuit/circuit.h"
#include "solver/integrator.h"
#include "solver/options.h"

namespace ryxhost {

struct SingularMatrix : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct SolvePoint {
    Mode mode = Mode::kOperatingPoint;
    double time = 0;
    double step = 0;            // the step being taken, s (transient)
    bool dc_values = true;      // sources at their DC values
    bool hold_initial = false;  // .ic voltages held
    // An operating point first solved with the .nodeset voltages held, then from there without.
    bool hold_nodeset = false;
    const std::vector<double>* prev = nullptr;  // last accepted point (transient)
    const Integrator* integrator = nullptr;     // the rates of the charges, where they move
    // The start is the solution of a point nearby (a sweep's point before): the devices take it
    // as it stands, without the first iteration's own starting values.
    bool continued = false;
    // A capacitance from every node to ground, against `prev` over `step` (a pseudo-transient's).
    double node_farads = 0;
};

// How an operating point was reached.
enum class OpMethod { kNewton, kGminStepping, kSourceStepping, kPseudoTransient, kSmallerSweepSteps, kFailed };
const char* op_method_name(OpMethod m);
inline bool reached(OpMethod m) { return m != OpMethod::kFailed; }

// What a failed operating point tried, in order ("Newton", "source stepping to 69.7 %", ...),
// and the nonlinear devices that had not settled at the last iterate.
struct OpFailure {
    std::vector<std::string> tried;
    std::vector<std::string> unsettled;
    // "(Newton, gmin stepping, ...): the op-amps XU1, XU2 did not settle"
    std::string text() const;
};

class Newton {
public:
    // `f`: the factorization of its matrix (the chosen-step transient repeats its pivots).
    Newton(Circuit& circuit, const SolverOptions& options, RealSystem::Factorization f = RealSystem::Factorization::kPivoting);
    ~Newton();

    // Solves from `x` (in: the start, out: the solution or the last iterate). False when it
    // does not converge within the iteration limit of the mode.
    bool solve(const SolvePoint& p, std::vector<double>& x);
    // An operating point, with the fallbacks; after kFailed, last_failure() says what was tried.
    OpMethod operating_point(const SolvePoint& p, std::vector<double>& x);
    // The same, without the hold of the .nodeset voltages.
    OpMethod operating_point_from(const SolvePoint& p, std::vector<double>& x);
    // The fallbacks one by one, each from `x` (source stepping from rest), each true when it
    // reached the point, which is then in `x`.
    bool gmin_stepping(const SolvePoint& p, std::vector<double>& x);
    bool source_stepping(const SolvePoint& p, std::vector<double>& x, double& factor_reached);
    bool pseudo_transient(const SolvePoint& p, std::vector<double>& x);
    const OpFailure& last_failure() const { return failure_; }
    OpFailure& failure() { return failure_; }

    // The circuit's matrix linearized at solution `x` of point `p` (every device loaded there),
    // factored, for an analysis to solve with right-hand sides of its own. Throws SingularMatrix.
    FactoredMatrix<double>& linearized(const SolvePoint& p, const std::vector<double>& x);

    long iterations() const { return iterations_; }
    long factorizations() const { return matrix_.factorizations(); }
    const SolverOptions& options() const { return options_; }
    Circuit& circuit() { return c_; }

private:
    bool attempt(const SolvePoint& p, std::vector<double>& x, double gmin, double source_factor, int limit);
    void note_unsettled(const CheckContext& cc);
    // Loads the devices at `x` into the matrix (only their right-hand sides where `keep`) and
    // factors it.
    void load(const SolvePoint& p, const std::vector<double>& x, double gmin, double source_factor, bool first, bool keep);
    double merit(const CheckContext& c);

    Circuit& c_;
    SolverOptions options_;
    RealSystem matrix_;
    std::vector<Device*> nonlinear_;
    // While every nonlinear device owns its matrix entries, the matrix is kept from one load to
    // the next in the same mode, step, hold and gmin; then the devices that add to the matrix
    // alone are not loaded again.
    bool can_keep_ = true;
    // The devices loaded while the matrix is kept: those with a right-hand side, each with
    // whether it restamps its own entries (else it is given stamps that go nowhere).
    std::vector<std::pair<Device*, bool>> rhs_devices_;
    struct Kept {
        bool valid = false;
        Mode mode = Mode::kOperatingPoint;
        double step = 0, gmin = 0;
        int hold = 0;  // which voltages were held: 1 .ic, 2 .nodeset
        double divisor = 0;  // the integrator's
        unsigned companions = 0;  // the integrator's count of companion changes
    } kept_;
    std::vector<int> node_diagonal_;
    std::vector<double> x_cur_, x_new_, x_try_, rhs_, zero_;
    long iterations_ = 0;
    OpFailure failure_;
    // The charges of a pseudo-transient, and the devices that hold them.
    Integrator settle_;
    std::vector<Device*> charged_;
};

}  // namespace ryxhost
