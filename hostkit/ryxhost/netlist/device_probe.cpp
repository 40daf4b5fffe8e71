#include "netlist/device_probe.h"

#include <cmath>
#include <iterator>

#include "devices/opamp_output.h"

namespace ryxhost {

namespace {

constexpr OpAmpQuantity kQuantities[] = {
    {"er", "V", "source value Er", [](const OpAmpAccepted& a) { return a.er; }},
    {"i", "A", "source current", [](const OpAmpAccepted& a) { return a.isource; }},
    {"p", "W", "power |Er I|", [](const OpAmpAccepted& a) { return std::fabs(a.er * a.isource); }},
    {"t", "degC", "temperature", [](const OpAmpAccepted& a) { return a.temperature; }},
};

}  // namespace

const OpAmpQuantity* find_opamp_quantity(const std::string& key) {
    for (const OpAmpQuantity& q : kQuantities)
        if (key == q.key) return &q;
    return nullptr;
}

std::string opamp_quantity_keys() {
    std::string s;
    for (size_t k = 0; k < std::size(kQuantities); ++k)
        s += (k == 0 ? "" : k + 1 == std::size(kQuantities) ? " or " : ", ") + std::string(kQuantities[k].key);
    return s;
}

std::optional<DeviceProbe> read_device_probe(const std::string& item) {
    const size_t open = item.find('[');
    if (item.size() < 4 || item[0] != '@' || open == std::string::npos || open < 2 || item.back() != ']') return std::nullopt;
    const std::string device = item.substr(1, open - 1);
    if (device.find_first_of("[]()") != std::string::npos) return std::nullopt;
    return DeviceProbe{device, find_opamp_quantity(item.substr(open + 1, item.size() - open - 2))};
}

}  // namespace ryxhost
