// Current-controlled voltage source H: v(plus) - v(minus) = transresistance times the current
// that flows into a voltage source's plus terminal, through it and out of its minus terminal.
// It has a branch of its own; the controlling source's branch is found at set-up by name.
#include "devices/factories.h"

namespace ryxhost {

namespace {

class Ccvs : public Device {
public:
    Ccvs(const std::string& name, int plus, int minus, std::string control, double r)
        : Device(name), plus_(plus), minus_(minus), control_(std::move(control)), r_(r) {}
    void setup(Setup& s) override {
        br_ = s.new_branch(name() + "#branch");
        stamp_ = BranchStamp::of(s, plus_, minus_, br_);
        control_br_ = s.entry(br_, s.branch_of(control_));
    }
    // The branch row reads v(plus) - v(minus) - r I = 0, where I, the current through the
    // controlling source from plus to minus, is the negative of its branch unknown.
    template <class System>
    void stamp(System& m) const {
        stamp_.incidence(m);
        m.add(control_br_, r_);
    }
    void load(const LoadContext& c) override { stamp(c.matrix); }
    bool matrix_only() const override { return true; }
    void load_ac(const AcContext& c) override { stamp(c.matrix); }
    double current(const std::vector<double>& x) const override { return x[static_cast<size_t>(br_)]; }
    int branch() const override { return br_; }

private:
    int plus_, minus_;
    std::string control_;
    double r_;
    int br_ = -1, control_br_ = -1;
    BranchStamp stamp_;
};

}  // namespace

std::unique_ptr<Device> make_ccvs(const std::string& name, int plus, int minus, const std::string& control, double r) {
    return std::make_unique<Ccvs>(name, plus, minus, control, r);
}

}  // namespace ryxhost
