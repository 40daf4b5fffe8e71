// The set-up's value vector: element 0 is the model number that the own record receives, elements
// 1 to 20 the component's twenty values as numbers. Only element 0 is used.
#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "model/records.h"

namespace ryx {

constexpr int kValueVectorSize = 1 + kValueTexts;

// The vector built from the component: its model number, then each value text converted by the
// number-text library (0 for a text that is no number), the conversion looked up anew for each
// text. Nothing when the conversion is missing, after error 4 has been sent.
std::optional<std::vector<double>> component_values(const AComposant& compo);

// Element 0 of the host's vector, passed by value; nothing when it is empty, after error 5.
std::optional<double> host_model_value(const void* TVal);

// A model value rounded to the nearest integer, halves to the even neighbour. A result outside
// 0 to 65535 (or no number at all) is the library's range error.
uint16_t model_number(double value);

}  // namespace ryx
