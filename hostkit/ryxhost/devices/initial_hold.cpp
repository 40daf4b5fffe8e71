// A node held at its .ic voltage through a large conductance while a transient's operating point
// is solved; nothing otherwise.
#include "devices/factories.h"

namespace ryxhost {

namespace {

constexpr double kHoldSiemens = 1e4;

class InitialHold : public Device {
public:
    InitialHold(const std::string& name, int node, double volts) : Device(name), node_(node), volts_(volts) {}
    void setup(Setup& s) override { self_ = s.entry(node_, node_); }
    void load(const LoadContext& c) override {
        if (c.mode != Mode::kOperatingPoint || !c.hold_initial) return;
        c.matrix.add(self_, kHoldSiemens);
        c.inject(node_, kHoldSiemens * volts_);
    }

private:
    int node_;
    double volts_;
    int self_ = -1;
};

}  // namespace

std::unique_ptr<Device> make_initial_hold(const std::string& name, int node, double volts) {
    return std::make_unique<InitialHold>(name, node, volts);
}

}  // namespace ryxhost
