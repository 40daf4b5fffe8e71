// Capacitor: open at the operating point; in time, backward Euler's companion, a conductance
// C/h beside the current that its last accepted voltage carries; jwC in a small-signal sweep.
#include "devices/factories.h"

namespace ryxhost {

namespace {

class Capacitor : public Device {
public:
    Capacitor(const std::string& name, int a, int b, double farads) : Device(name), a_(a), b_(b), c_(farads) {}
    void setup(Setup& s) override { stamp_ = Stamp4::of(s, a_, b_); }
    void load(const LoadContext& c) override {
        if (c.mode == Mode::kOperatingPoint) return;
        const double g = c_ / c.step;
        stamp_.conductance(c.matrix, g);
        const double history = g * (c.v_prev(a_) - c.v_prev(b_));
        c.inject(a_, history);
        c.inject(b_, -history);
    }
    void load_ac(const AcContext& c) override { stamp_.conductance(c.matrix, std::complex<double>(0, c.omega * c_)); }

private:
    int a_, b_;
    double c_;
    Stamp4 stamp_;
};

}  // namespace

std::unique_ptr<Device> make_capacitor(const std::string& name, int a, int b, double farads) {
    return std::make_unique<Capacitor>(name, a, b, farads);
}

}  // namespace ryxhost
