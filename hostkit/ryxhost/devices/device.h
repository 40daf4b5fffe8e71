// What every element of the circuit does for the solver: the unknowns it adds and the matrix
// entries it uses (setup), its stamps at an iterate (load: for a nonlinear device, its
// linearization there, as a Jacobian and a right-hand side), whether a solution agrees with that
// linearization (converged), what it keeps when a time point is accepted, its small-signal
// stamps around the operating point, and the corners of its waveform in time.
#pragma once
#include <complex>
#include <string>
#include <vector>

#include "library/group_wiring.h"
#include "library/rating_text.h"
#include "devices/setup.h"
#include "solver/integrator.h"
#include "solver/options.h"
#include "solver/sparse_system.h"
#include "devices/waveform.h"

namespace ryxhost {

enum class Mode { kOperatingPoint, kTransient };

// Step given to the devices while an operating point is solved: long enough that no op-amp's
// slew limit acts.
constexpr double kOperatingPointStep = 1.0;  // s

// Entries (a,a), (a,b), (b,a), (b,b) of a two-terminal element.
struct Stamp4 {
    int aa = -1, ab = -1, ba = -1, bb = -1;
    static Stamp4 of(Setup& s, int a, int b) { return {s.entry(a, a), s.entry(a, b), s.entry(b, a), s.entry(b, b)}; }
    template <class System, class T>
    void conductance(System& m, T g) const {
        m.add(aa, g);
        m.add(ab, -g);
        m.add(ba, -g);
        m.add(bb, g);
    }
};

// Entries of a branch current between nodes a (plus) and b: (a,br), (b,br), (br,a), (br,b).
struct BranchStamp {
    int a_br = -1, b_br = -1, br_a = -1, br_b = -1;
    static BranchStamp of(Setup& s, int a, int b, int br) {
        return {s.entry(a, br), s.entry(b, br), s.entry(br, a), s.entry(br, b)};
    }
    // The branch current leaves node a into the circuit and returns at node b; the branch row
    // reads v(a) - v(b) + ... .
    template <class System>
    void incidence(System& m) const {
        m.add(a_br, -1);
        m.add(b_br, 1);
        m.add(br_a, 1);
        m.add(br_b, -1);
    }
};

inline double node_value(const std::vector<double>& x, int n) { return n < 0 ? 0.0 : x[static_cast<size_t>(n)]; }

// Where a load's matrix stamps go: into the solver's matrix, or nowhere. While the solver keeps
// the matrix of the last load (same mode, step, hold, gmin and integrator), a device whose stamps
// would be the same again is given stamps that go nowhere, so that it adds to the right-hand side
// alone; it never asks whether the matrix is kept.
class MatrixStamps {
public:
    explicit MatrixStamps(RealSystem* m) : m_(m) {}
    void add(int handle, double v) const {
        if (m_) m_->add(handle, v);
    }
    // Entry `handle` back to zero, as a cleared matrix has it: x + (-x) is +0.
    void zero(int handle) const {
        if (m_ && handle >= 0) m_->add(handle, -m_->values()[static_cast<size_t>(handle)]);
    }

private:
    RealSystem* m_;
};

struct LoadContext {
    Mode mode;
    double time;           // s
    double step;           // s, the step being taken (transient)
    double source_factor;  // 1, or less while the sources are stepped up
    bool first_iteration;
    bool dc_values;     // sources at their DC values (.op, .dc, .ac), not their waveforms at `time`
    bool hold_initial;  // the .ic voltages held, while a transient's operating point is solved
    const std::vector<double>& x;     // the iterate to linearize at
    const std::vector<double>& prev;  // the last accepted time point
    MatrixStamps matrix;
    std::vector<double>& rhs;
    const SolverOptions& options;
    // The rates of the charges and fluxes; null where they stand still, as at an operating
    // point (capacitors open, inductors shorted).
    const Integrator* integrator = nullptr;

    double v(int node) const { return node_value(x, node); }
    double v_prev(int node) const { return node_value(prev, node); }
    void inject(int row, double value) const {
        if (row >= 0) rhs[static_cast<size_t>(row)] += value;
    }
};

// A solution to be judged against the linearizations of the last load.
struct CheckContext {
    Mode mode;
    double step;
    const std::vector<double>& x;
    const SolverOptions& options;
    double v(int node) const { return node_value(x, node); }
};

struct AcceptContext {
    Mode mode;
    double time, step;
    bool first;  // the first point of a run: its operating point
    const std::vector<double>& x;
    std::vector<RatingText>& texts;
};

struct AcContext {
    double omega;                  // rad/s
    const std::vector<double>& op;  // the operating point
    ComplexSystem& matrix;
    std::vector<std::complex<double>>& rhs;
};

class Device {
public:
    explicit Device(std::string name) : name_(std::move(name)) {}
    virtual ~Device() = default;
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    const std::string& name() const { return name_; }

    virtual void setup(Setup& s) = 0;
    virtual void load(const LoadContext& c) = 0;

    virtual bool nonlinear() const { return false; }
    // For a nonlinear device: whether no other device stamps any of its matrix entries, so that
    // it may zero and restamp them alone while the rest of the matrix is kept (it is then given
    // the matrix itself, the others stamps that go nowhere).
    virtual bool owns_entries() const { return false; }
    // Whether its load adds to the matrix alone, nothing to the right-hand side.
    virtual bool matrix_only() const { return false; }
    // Whether solution `c.x` agrees with the linearization of the last load.
    virtual bool converged(const CheckContext&) { return true; }
    // How far `c.x` is from the device's own equation, where it has one of its own (0 else): the
    // solver damps a Newton step whose residuals rise.
    virtual double residual(const CheckContext&) { return 0; }

    virtual void accept(AcceptContext&) {}
    // Whether accept keeps anything: the transient calls only such devices at its time points.
    virtual bool keeps_state() const { return false; }
    // For a device that stores charge or flux: its charges at solution x, stated into the
    // integrator's slots that it took at set-up.
    virtual void state_charges(const std::vector<double>&, Integrator&) const {}
    virtual bool stores_charge() const { return false; }
    // Once before a small-signal sweep around operating point `op`, then once per frequency.
    virtual void prepare_ac(const std::vector<double>&) {}
    virtual void load_ac(const AcContext&) {}
    // Times in (from, to) at which its waveform has a corner.
    virtual void breakpoints(double, double, std::vector<double>&) const {}
    // Whether it has a waveform in time: the transient asks only such devices for corners.
    virtual bool timed() const { return false; }

    // The current that enters the device at its first end and leaves at its second, at a DC
    // solution; or its branch current, for a device with a branch.
    virtual double current(const std::vector<double>&) const { return 0; }
    // Its branch unknown, or -1.
    virtual int branch() const { return -1; }

private:
    std::string name_;
};

// Independent sources: a DC value (which a sweep sets), a waveform in time whose corners become
// time points, and an AC phasor for a small-signal sweep.
class IndependentSource : public Device {
public:
    IndependentSource(const std::string& name, const Waveform& wave, double dc, std::complex<double> ac)
        : Device(name), wave_(wave), dc_(dc), ac_(ac) {}
    void set_dc(double value) { dc_ = value; }
    double dc() const { return dc_; }
    void breakpoints(double from, double to, std::vector<double>& out) const override { wave_.corners(from, to, out); }
    bool timed() const override { return wave_.kind != Waveform::kDc; }

protected:
    // The value at a load: the DC value or the waveform at its time, scaled while sources are stepped.
    double value(const LoadContext& c) const { return c.source_factor * (c.dc_values ? dc_ : wave_.at(c.time)); }
    std::complex<double> ac() const { return ac_; }

private:
    Waveform wave_;
    double dc_;
    std::complex<double> ac_;
};

}  // namespace ryxhost
