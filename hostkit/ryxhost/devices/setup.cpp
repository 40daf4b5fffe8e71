#include "devices/setup.h"

#include "devices/device.h"
#include "library/group_wiring.h"

namespace ryxhost {

Setup::Setup(SparsePattern& pattern, std::vector<std::string>& names, std::vector<bool>& is_node,
             const std::vector<std::unique_ptr<Device>>& devices, std::function<int(const std::string&)> index_of)
    : pattern_(pattern), names_(names), is_node_(is_node), devices_(devices), index_of_(std::move(index_of)),
      state_(devices.size(), kWaiting) {}

void Setup::all() {
    for (size_t k = 0; k < devices_.size(); ++k) set_up(k);
}

void Setup::set_up(size_t k) {
    if (state_[k] == kDone) return;
    const size_t asking = current_;
    state_[k] = kUnderWay;
    current_ = k;
    devices_[k]->setup(*this);
    current_ = asking;
    state_[k] = kDone;
}

int Setup::branch_of(const std::string& name) {
    const std::string& who = devices_[current_]->name();
    const int k = index_of_(name);
    if (k < 0) throw WiringError(who + ": no element " + name + " in the circuit");
    const size_t at = static_cast<size_t>(k);
    // An element under way has its branch once it has added it: two elements may read each
    // other's currents when each adds its own branch before it asks for the other's.
    if (state_[at] == kUnderWay && devices_[at]->branch() < 0)
        throw WiringError(who + " and " + devices_[at]->name() + " each read the other's current before either has a branch");
    if (state_[at] == kWaiting) set_up(at);
    const int br = devices_[at]->branch();
    if (br < 0) throw WiringError(who + ": " + devices_[at]->name() + " has no branch current");
    return br;
}

int Setup::add(const std::string& name, bool node) {
    names_.push_back(name);
    is_node_.push_back(node);
    return pattern_.grow();
}

}  // namespace ryxhost
