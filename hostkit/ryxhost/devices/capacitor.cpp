// Capacitor: its charge C v; open where charges stand still. In time, the integrator's
// companion: a conductance beside the current that its charge's history carries.
// jwC in a small-signal sweep.
#include "devices/factories.h"

namespace ryxhost {

namespace {

class Capacitor : public Device {
public:
    Capacitor(const std::string& name, int a, int b, double farads, std::shared_ptr<const Integrator::Rule> rule)
        : Device(name), a_(a), b_(b), c_(farads), rule_(std::move(rule)) {}
    void setup(Setup& s) override {
        stamp_ = Stamp4::of(s, a_, b_);
        slot_ = s.new_charge();
    }
    void load(const LoadContext& c) override {
        if (!c.integrator) return;
        // The current from a to b is C dv/dt = g v - source.
        const Companion k = c.integrator->companion(slot_, c_);
        stamp_.conductance(c.matrix, k.g);
        c.inject(a_, k.source);
        c.inject(b_, -k.source);
    }
    bool stores_charge() const override { return true; }
    void state_charges(const std::vector<double>& x, Integrator& in) const override {
        in.set_charge(slot_, c_, node_value(x, a_) - node_value(x, b_), Integrator::Variable::kVoltage,
                      rule_ ? *rule_ : Integrator::Rule::kMethod);
    }
    void load_ac(const AcContext& c) override { stamp_.conductance(c.matrix, std::complex<double>(0, c.omega * c_)); }

private:
    int a_, b_;
    double c_;
    std::shared_ptr<const Integrator::Rule> rule_;
    int slot_ = -1;
    Stamp4 stamp_;
};

}  // namespace

std::unique_ptr<Device> make_capacitor(const std::string& name, int a, int b, double farads, std::shared_ptr<const Integrator::Rule> rule) {
    return std::make_unique<Capacitor>(name, a, b, farads, std::move(rule));
}

}  // namespace ryxhost
