// The names in an expression's text rewritten where they stand, the rest of the text kept: what
// a subcircuit does to a behavioural source's expression, whose probes name the instance's own
// nodes and elements and whose names its parameters.
#pragma once
#include <functional>
#include <optional>
#include <string>

namespace ryxhost {

// `probe` is given each word inside V(...) or I(...) (trimmed) with the probe's kind, 'v' or
// 'i', and gives its replacement; `name` is given each other name that is not a function's
// (lower case) and gives its replacement, or nothing to keep it. Numbers with their scale
// letters are left as they are.
std::string rename_in_expression(const std::string& text, const std::function<std::string(char kind, const std::string& word)>& probe,
                                 const std::function<std::optional<std::string>(const std::string& name)>& name);

}  // namespace ryxhost
