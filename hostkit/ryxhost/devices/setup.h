// Set-up of the circuit's devices: each is handed, in turn, the unknowns it adds and the matrix
// entries it uses. A device may ask for another element's branch current by the element's name;
// an element not yet set up is set up then, so that the order of the netlist's lines does not
// matter.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "solver/sparse_system.h"

namespace ryxhost {

class Device;

class Setup {
public:
    // `index_of` gives a device's place in `devices` by its name, without regard to case, or -1.
    Setup(SparsePattern& pattern, std::vector<std::string>& names, std::vector<bool>& is_node,
          const std::vector<std::unique_ptr<Device>>& devices, std::function<int(const std::string&)> index_of);

    // Sets every device up, each once, in order; those asked for earlier are skipped.
    void all();

    int entry(int row, int col) { return pattern_.entry(row, col); }
    // A new unknown: the voltage of an internal node, or a branch current.
    int new_node(const std::string& name) { return add(name, true); }
    int new_branch(const std::string& name) { return add(name, false); }
    // The branch current of the element named `name` (any case). Throws WiringError, naming the
    // device that asks, when there is no such element, when it has no branch current, or when
    // two ask for each other's before either has added its own.
    int branch_of(const std::string& name);
    // A slot of the integrator, for a charge or a flux.
    int new_charge() { return charges_++; }
    int charges() const { return charges_; }

private:
    enum State : char { kWaiting, kUnderWay, kDone };
    void set_up(size_t k);
    int add(const std::string& name, bool node);

    SparsePattern& pattern_;
    std::vector<std::string>& names_;
    std::vector<bool>& is_node_;
    const std::vector<std::unique_ptr<Device>>& devices_;
    std::function<int(const std::string&)> index_of_;
    std::vector<State> state_;
    size_t current_ = 0;  // the device being set up
    int charges_ = 0;
};

}  // namespace ryxhost
