// Resistor: a conductance between its two nodes, four stamps.
#include "devices/factories.h"

namespace ryxhost {

namespace {

class Resistor : public Device {
public:
    Resistor(const std::string& name, int a, int b, double ohms) : Device(name), a_(a), b_(b), g_(1 / ohms) {}
    void setup(Setup& s) override { stamp_ = Stamp4::of(s, a_, b_); }
    void load(const LoadContext& c) override {
        stamp_.conductance(c.matrix, g_);
    }
    bool matrix_only() const override { return true; }
    void load_ac(const AcContext& c) override { stamp_.conductance(c.matrix, std::complex<double>(g_)); }
    double current(const std::vector<double>& x) const override { return g_ * (node_value(x, a_) - node_value(x, b_)); }

private:
    int a_, b_;
    double g_;
    Stamp4 stamp_;
};

}  // namespace

std::unique_ptr<Device> make_resistor(const std::string& name, int a, int b, double ohms) {
    return std::make_unique<Resistor>(name, a, b, ohms);
}

}  // namespace ryxhost
