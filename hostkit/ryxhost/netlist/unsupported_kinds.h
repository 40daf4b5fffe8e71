// SPICE's element and model kinds that this host does not simulate, by name, so that a maker's
// model file that holds them says so once per kind rather than failing line by line.
#pragma once
#include <string>

namespace ryxhost {

// What an element line's letter stands for in SPICE when this host lacks it ("bipolar
// transistor" for Q); null when the letter is no SPICE element.
const char* unsupported_element(char letter);
// Likewise for a .model line's type (NPN, NMOS, SW ...), any case.
const char* unsupported_model(const std::string& type);

}  // namespace ryxhost
