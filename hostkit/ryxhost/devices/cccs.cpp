// Current-controlled current source F: `gain` times the current that flows into a voltage
// source's plus terminal, through it and out of its minus terminal, driven from node `plus`
// through the source into node `minus`. The voltage source's branch is found at set-up by name.
#include "devices/factories.h"

namespace ryxhost {

namespace {

class Cccs : public Device {
public:
    Cccs(const std::string& name, int plus, int minus, std::string control, double gain)
        : Device(name), plus_(plus), minus_(minus), control_(std::move(control)), gain_(gain) {}
    void setup(Setup& s) override {
        br_ = s.branch_of(control_);
        plus_br_ = s.entry(plus_, br_);
        minus_br_ = s.entry(minus_, br_);
    }
    // The branch unknown is the current a voltage source delivers out of its plus terminal: the
    // current through it from plus to minus is its negative.
    template <class System>
    void stamp(System& m) const {
        m.add(plus_br_, -gain_);
        m.add(minus_br_, gain_);
    }
    void load(const LoadContext& c) override { stamp(c.matrix); }
    bool matrix_only() const override { return true; }
    void load_ac(const AcContext& c) override { stamp(c.matrix); }
    double current(const std::vector<double>& x) const override { return -gain_ * x[static_cast<size_t>(br_)]; }

private:
    int plus_, minus_;
    std::string control_;
    double gain_;
    int br_ = -1, plus_br_ = -1, minus_br_ = -1;
};

}  // namespace

std::unique_ptr<Device> make_cccs(const std::string& name, int plus, int minus, const std::string& control, double gain) {
    return std::make_unique<Cccs>(name, plus, minus, control, gain);
}

}  // namespace ryxhost
