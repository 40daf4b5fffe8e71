// Inductor: a branch whose current j is delivered into node a, and its flux L j. A short where
// charges stand still; in time, v(a) - v(b) = -d(L j)/dt, which the integrator's companion makes
// v(a) - v(b) + g j = source. jwL in a small-signal sweep.
#include "devices/factories.h"

namespace ryxhost {

namespace {

class Inductor : public Device {
public:
    Inductor(const std::string& name, int a, int b, double henries) : Device(name), a_(a), b_(b), l_(henries) {}
    void setup(Setup& s) override {
        br_ = s.new_branch(name() + "#branch");
        stamp_ = BranchStamp::of(s, a_, b_, br_);
        self_ = s.entry(br_, br_);
        slot_ = s.new_charge();
    }
    void load(const LoadContext& c) override {
        stamp_.incidence(c.matrix);
        if (!c.integrator) return;
        const Companion k = c.integrator->companion(slot_, l_);
        c.matrix.add(self_, k.g);
        c.inject(br_, k.source);
    }
    bool stores_charge() const override { return true; }
    void state_charges(const std::vector<double>& x, Integrator& in) const override {
        in.set_charge(slot_, l_, x[static_cast<size_t>(br_)], Integrator::Variable::kCurrent);
    }
    void load_ac(const AcContext& c) override {
        stamp_.incidence(c.matrix);
        c.matrix.add(self_, std::complex<double>(0, c.omega * l_));
    }
    double current(const std::vector<double>& x) const override { return -x[static_cast<size_t>(br_)]; }
    int branch() const override { return br_; }

private:
    int a_, b_;
    double l_;
    int br_ = -1, self_ = -1, slot_ = -1;
    BranchStamp stamp_;
};

}  // namespace

std::unique_ptr<Device> make_inductor(const std::string& name, int a, int b, double henries) {
    return std::make_unique<Inductor>(name, a, b, henries);
}

}  // namespace ryxhost
