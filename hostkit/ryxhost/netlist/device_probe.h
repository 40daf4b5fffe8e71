// An op-amp's own quantities as a probe names them, in the manner of SPICE's device quantities:
// @XU1[er] (its source value), @XU1[i] (the source current), @XU1[p] (the power |Er I| its
// rating test takes) and @XU1[t] (the temperature its rating test compares).
#pragma once
#include <optional>
#include <string>

namespace ryxhost {

struct OpAmpAccepted;  // devices/opamp_output.h

struct OpAmpQuantity {
    const char* key;   // between the brackets
    const char* unit;
    const char* what;
    double (*value)(const OpAmpAccepted&);  // at an accepted point
};

// Every quantity a probe may name.
const OpAmpQuantity* find_opamp_quantity(const std::string& lower_key);
// The keys, for a message: "er, i, p or t".
std::string opamp_quantity_keys();

struct DeviceProbe {
    std::string device;  // lower case
    const OpAmpQuantity* quantity;
};

// "@xu1[er]" read (lower case); nothing when the item is not of the form @name[key]. A known
// form with an unknown key gives a probe whose quantity is null.
std::optional<DeviceProbe> read_device_probe(const std::string& lower_item);

}  // namespace ryxhost
