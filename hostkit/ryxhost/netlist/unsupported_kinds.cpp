/*
 * Looks up an element letter or a .model type in a fixed table and gives back a noun for messages,
 * or null when the table has no entry. Both lookups lower their input first, so the keys in the
 * tables must be in lower case to be found. The nouns are string literals, so a caller may keep
 * the pointer and must not free it.
 */
#include "netlist/unsupported_kinds.h"

#include <cctype>

#include "util/text_codec.h"

namespace ryxhost {

namespace {

struct ElementName {
    char letter;
    const char* noun;
};
constexpr ElementName kElements[] = {
    {'q', "bipolar transistor (Q)"},     {'m', "MOSFET (M)"},
    {'j', "JFET (J)"},                   {'z', "MESFET (Z)"},
    {'k', "inductor coupling (K)"},      {'t', "transmission line (T)"},
    {'o', "lossy transmission line (O)"}, {'w', "current-controlled switch (W)"},
    {'a', "code model (A)"},
    {'y', "lossy line (Y)"},             {'p', "coupled lines (P)"},
};

struct ModelName {
    const char* type;
    const char* noun;
};
// Types may share a noun: npn and pnp both give "bipolar transistor".
constexpr ModelName kModels[] = {
    {"npn", "bipolar transistor"}, {"pnp", "bipolar transistor"}, {"nmos", "MOSFET"}, {"pmos", "MOSFET"},
    {"vdmos", "MOSFET"},           {"njf", "JFET"},               {"pjf", "JFET"},    {"nmf", "MESFET"},
    {"pmf", "MESFET"},             {"csw", "current-controlled switch"},
    {"r", "semiconductor resistor"}, {"c", "semiconductor capacitor"}, {"l", "inductor"},
    {"ltra", "lossy transmission line"}, {"urc", "distributed RC line"},
};

}  // namespace

const char* unsupported_element(char letter) {
    const char l = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
    for (const ElementName& e : kElements)
        if (e.letter == l) return e.noun;
    return nullptr;
}

const char* unsupported_model(const std::string& type) {
    const std::string t = lower(type);
    for (const ModelName& m : kModels)
        if (t == m.type) return m.noun;
    return nullptr;
}

}  // namespace ryxhost
