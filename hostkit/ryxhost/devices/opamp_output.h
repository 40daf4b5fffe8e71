// The op-amp's own record as a device: a source Er behind its resistance R between the group's
// source node and its reference, both computed by the library from three values of the group.
// Newton linearizes Er by its slopes with respect to those values, taken through CalOpera.
#pragma once
#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "devices/device.h"
#include "library/opamp_calls.h"

namespace ryxhost {

// A two-ended record of the group and the nodes of its ends; the own record's value is the
// device's branch current.
struct GroupSlot {
    int slot;
    int a, b;
    bool own;
};

// Where the op-amp meets the circuit, for the operating point's report.
struct OpAmpTerminals {
    int out = kGround;
    // Devices of the group with an end on each input: the device and +1 for its first end, -1
    // for its second.
    std::vector<std::pair<const Device*, int>> in_plus, in_minus;
};

struct OpAmpState {
    double vout, iout;         // output voltage, and current out of the output
    double iin_plus, iin_minus;  // currents into the inputs
    double er, power;          // source value, and |Er I| as the model's power test takes it
};

// An op-amp at an accepted point as its accept operation left it, read without a library call.
struct OpAmpAccepted {
    double er;           // the source value the accept operation gave
    double isource;      // source current, out of the source into Rout
    double vout;         // output terminal
    double vd;           // differential input, in+ - in-
    double temperature;  // TabTemp, degrees C
};

class OpAmpOutput : public Device {
public:
    OpAmpOutput(const std::string& name, LibraryOpAmps& library, const OwnRecord& own, int node, int ref,
                std::vector<GroupSlot> slots, OpAmpTerminals terminals,
                std::shared_ptr<Integrator::Rule> pole_rule = nullptr);

    void setup(Setup& s) override;
    void load(const LoadContext& c) override;
    bool nonlinear() const override { return true; }
    // Its entries lie in the row and the column of its own branch.
    bool owns_entries() const override { return true; }
    bool converged(const CheckContext& c) override;
    double residual(const CheckContext& c) override;
    void accept(AcceptContext& c) override;
    bool keeps_state() const override { return true; }
    void load_ac(const AcContext& c) override;
    double current(const std::vector<double>& x) const override { return x[static_cast<size_t>(br_)]; }
    int branch() const override { return br_; }

    // Slopes of Er at the operating point, for the small-signal sweeps that follow.
    void prepare_ac(const std::vector<double>& op) override;
    OpAmpState state(const std::vector<double>& x);
    // After the accept operation at solution x.
    OpAmpAccepted accepted(const std::vector<double>& x) const;
    // The offset-null term its source adds, as the library's memory holds it.
    double null_term() const { return lib_.null_term(own_); }
    size_t component() const { return own_.component; }

private:
    struct Linearization {
        double er = 0, r = 0;
        SourceInputs slope{};
        SourceInputs at{};  // input values where it was taken
    };
    void evaluate(const std::vector<double>& x, double dt, Mode mode);
    // Slopes at `at`; the offset-null memory's only where it follows the iterate (`memory_follows`).
    SourceInputs slopes(const SourceInputs& at, double er, double dt, bool memory_follows);
    void inputs_at(SourceInputs& at) const;
    void seed_linear_region(double dt);
    void clear_entries(const MatrixStamps& m) const;
    double model_step(Mode mode, double step) const;
    // What the rounding of the inputs can give at the source through the differential slope.
    double gain_rounding() const;
    bool calm(const AcceptContext& c);

    LibraryOpAmps& lib_;
    OwnRecord own_;
    int node_, ref_;
    std::vector<GroupSlot> slots_;
    // Place in slots_ of each value the source reads (the offset-null element's: -1 without one).
    std::array<int, kSourceInputs> control_index_{-1, -1, -1, -1};
    OpAmpTerminals terminals_;
    // How the group's pole capacitor is integrated from each accepted point on: by Gear-2 where
    // the source is calm (see calm()), which stays free of the trapezoidal rule's ringing where
    // the loop around the op-amp is far faster than the step; else by backward Euler, as the
    // library's slew limit steps the source from its last output.
    std::shared_ptr<Integrator::Rule> pole_rule_;
    double accepted_er_ = 0;  // the source at the last accepted point
    int br_ = -1, self_ = -1;
    BranchStamp stamp_;
    std::array<std::array<int, 2>, kSourceInputs> control_entries_{{{-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}}};
    // The last evaluation: at which group values, step and mode, and what it gave.
    std::vector<double> values_, evaluated_;
    bool have_evaluation_ = false;
    double evaluated_dt_ = 0;
    Mode evaluated_mode_ = Mode::kOperatingPoint;
    double er_ = 0, r_ = 0, residual_ = 0;
    Linearization lin_;
    bool have_slopes_ = false;
    double load_dt_ = 0;
    Mode load_mode_ = Mode::kOperatingPoint;
    double input_rounding_ = 0;  // V, of the differential input at the last evaluation
    Linearization ac_;
};

}  // namespace ryxhost
