// Voltage-controlled sources: E, a voltage gain with a branch of its own; G, a transconductance
// stamped straight into the nodes' rows.
#include "devices/factories.h"

namespace ryxhost {

namespace {

// The gain is imposed by an extra equation, the branch row, while the branch current is the
// unknown that lets the output carry whatever the circuit draws. With gain 10 the row holds 1 at
// plus, -1 at minus, -10 at cp and 10 at cm, so 0.5 V of control puts plus 5 V above minus.
class Vcvs : public Device {
public:
    Vcvs(const std::string& name, int plus, int minus, int cp, int cm, double gain)
        : Device(name), plus_(plus), minus_(minus), cp_(cp), cm_(cm), gain_(gain) {}
    void setup(Setup& s) override {
        // Takes the branch first, since the entries below are in its row or column.
        br_ = s.new_branch(name() + "#branch");
        stamp_ = BranchStamp::of(s, plus_, minus_, br_);
        control_p_ = s.entry(br_, cp_);
        control_m_ = s.entry(br_, cm_);
    }
    // One template serves the real and the complex matrix, so the two analyses cannot drift apart
    // in sign.
    template <class System>
    void stamp(System& m) const {
        stamp_.incidence(m);
        // Stamps add up: where cp is also plus, that position sums to 1 - gain.
        m.add(control_p_, -gain_);
        m.add(control_m_, gain_);
    }
    void load(const LoadContext& c) override {
        stamp(c.matrix);
    }
    // The branch equation has no constant term, so its right-hand side stays zero.
    bool matrix_only() const override { return true; }
    void load_ac(const AcContext& c) override { stamp(c.matrix); }
    double current(const std::vector<double>& x) const override { return x[static_cast<size_t>(br_)]; }
    int branch() const override { return br_; }

private:
    int plus_, minus_, cp_, cm_;
    double gain_;
    int br_ = -1, control_p_ = -1, control_m_ = -1;
    BranchStamp stamp_;
};

class Vccs : public Device {
public:
    Vccs(const std::string& name, int plus, int minus, int cp, int cm, double gm)
        : Device(name), plus_(plus), minus_(minus), cp_(cp), cm_(cm), gm_(gm) {}
    void setup(Setup& s) override {
        // Each entry is (row of an output node, column of a control node).
        pc_ = s.entry(plus_, cp_), pm_ = s.entry(plus_, cm_), mc_ = s.entry(minus_, cp_), mm_ = s.entry(minus_, cm_);
    }
    template <class System>
    void stamp(System& m) const {
        // With gm 2 mS and 0.5 V of control, the plus row counts 1 mA leaving and the minus row 1
        // mA arriving.
        m.add(pc_, gm_);
        m.add(pm_, -gm_);
        m.add(mc_, -gm_);
        m.add(mm_, gm_);
    }
    void load(const LoadContext& c) override {
        stamp(c.matrix);
    }
    bool matrix_only() const override { return true; }
    void load_ac(const AcContext& c) override { stamp(c.matrix); }
    // No unknown holds this current, so it is computed again from the control voltages; a negative
    // node index reads as 0 V.
    double current(const std::vector<double>& x) const override { return gm_ * (node_value(x, cp_) - node_value(x, cm_)); }

private:
    int plus_, minus_, cp_, cm_;
    double gm_;
    int pc_ = -1, pm_ = -1, mc_ = -1, mm_ = -1;
};

}  // namespace

std::unique_ptr<Device> make_vcvs(const std::string& name, int plus, int minus, int cp, int cm, double gain) {
    return std::make_unique<Vcvs>(name, plus, minus, cp, cm, gain);
}

std::unique_ptr<Device> make_vccs(const std::string& name, int plus, int minus, int cp, int cm, double gm) {
    return std::make_unique<Vccs>(name, plus, minus, cp, cm, gm);
}

}  // namespace ryxhost
