// Inductor: a branch whose current j is delivered into node a. A short at the operating point;
// in time, backward Euler's v(a) - v(b) + (L/h) j = (L/h) j_prev; jwL in a small-signal sweep.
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
    }
    void load(const LoadContext& c) override {
        stamp_.incidence(c.matrix);
        if (c.mode == Mode::kOperatingPoint) return;
        const double r = l_ / c.step;
        c.matrix.add(self_, r);
        c.inject(br_, r * c.prev[static_cast<size_t>(br_)]);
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
    int br_ = -1, self_ = -1;
    BranchStamp stamp_;
};

}  // namespace

std::unique_ptr<Device> make_inductor(const std::string& name, int a, int b, double henries) {
    return std::make_unique<Inductor>(name, a, b, henries);
}

}  // namespace ryxhost
