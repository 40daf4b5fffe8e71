// The element kinds a netlist may hold: the letter that starts an element's line, the form of
// that line as data (which the parser reads), and the device the line becomes. Adding a kind is
// one device file and one row of this table (op-amps, lines X and U, expand into the library's
// group).
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "devices/device.h"
#include "netlist/netlist.h"

namespace ryxhost {

// What follows an element's name on its line, in this order: its nodes (its two ends, then any
// controlling nodes), the name of the element whose branch current controls it, a value (or the
// words of an independent source), a model's name, and optional keywords.
struct LineForm {
    int nodes;             // 2 or 4
    char control;          // the letter of the kind whose current it reads ('v'); 0: none
    enum Value {
        kNoValue,
        kAnyValue,       // a number
        kPositiveValue,  // a number above 0
        kSourceWords,    // [[DC] value] [PULSE(...) | SIN(...) | PWL(...)] [AC magnitude [phase]], in any order
    } value;
    bool model;            // a model's name
    const char* keywords;  // words that may close the line, each at most once, blank-separated ("" none)
    const char* usage;     // the fields after the name, for the message of a malformed line
};

// What a part's device is made from: the nodes of its ends (for a voltage-controlled source, c
// and d are those of its controlling inputs), and the netlist (models, temperature).
struct PartContext {
    int a, b, c, d;
    const Netlist& netlist;
    std::function<int(const std::string&)> node;  // a net's node by name (a behavioural source's expression)
};

struct ElementKind {
    char letter;         // lower case
    const char* noun;    // "voltage source", for the messages
    LineForm form;
    const char* quantity;  // of its value, for the messages
    // What the element is between its first two nodes at DC, for the checks of the circuit.
    enum DcRole { kOpenAtDc, kConductsAtDc, kFixesVoltageAtDc } dc;
    std::unique_ptr<Device> (*make)(const Element& part, const PartContext& context);

    bool independent_source() const { return form.value == LineForm::kSourceWords; }
};

// The kind of a line's first letter (any case); null when none.
const ElementKind* find_element_kind(char letter);
// Every kind's letter in upper case, in table order: "R, C, L, ...".
std::string element_letters();

}  // namespace ryxhost
