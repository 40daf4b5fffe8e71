// Voltage-controlled switch S: RON between its nodes while the control voltage v(cp) - v(cm)
// lies above VT + VH, ROFF while below VT - VH; between the two it keeps the state of the last
// accepted point (hysteresis), at first its initial state (OFF unless the line says ON).
#include "devices/factories.h"

namespace ryxhost {

namespace {

class Switch : public Device {
public:
    Switch(const std::string& name, int a, int b, int cp, int cm, const SwitchModel& m, bool on)
        : Device(name), a_(a), b_(b), cp_(cp), cm_(cm), m_(m), accepted_(on), used_(on) {}
    void setup(Setup& s) override { stamp_ = Stamp4::of(s, a_, b_); }
    bool nonlinear() const override { return true; }
    void load(const LoadContext& c) override {
        used_ = state(c.v(cp_) - c.v(cm_));
        stamp_.conductance(c.matrix, conductance(used_));
    }
    // Converged once the solution leaves the state it was loaded in.
    bool converged(const CheckContext& c) override { return state(c.v(cp_) - c.v(cm_)) == used_; }
    void accept(AcceptContext& c) override { accepted_ = state(node_value(c.x, cp_) - node_value(c.x, cm_)); }
    bool keeps_state() const override { return true; }
    void load_ac(const AcContext& c) override {
        stamp_.conductance(c.matrix, std::complex<double>(conductance(state(node_value(c.op, cp_) - node_value(c.op, cm_)))));
    }
    double current(const std::vector<double>& x) const override {
        return conductance(state(node_value(x, cp_) - node_value(x, cm_))) * (node_value(x, a_) - node_value(x, b_));
    }

private:
    bool state(double vc) const {
        if (vc > m_.vt + m_.vh) return true;
        if (vc < m_.vt - m_.vh) return false;
        return accepted_;
    }
    double conductance(bool on) const { return 1 / (on ? m_.ron : m_.roff); }

    int a_, b_, cp_, cm_;
    SwitchModel m_;
    bool accepted_, used_;
    Stamp4 stamp_;
};

}  // namespace

std::unique_ptr<Device> make_switch(const std::string& name, int a, int b, int cp, int cm, const SwitchModel& model, bool on) {
    return std::make_unique<Switch>(name, a, b, cp, cm, model, on);
}

}  // namespace ryxhost
