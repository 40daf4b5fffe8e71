// The element kinds a netlist may hold: the letter that starts an element's line, the form in
// which the parser reads that line, and the device the line becomes. Adding a kind is one device
// file and one row of this table (op-amps, lines X and U, expand into the library's group).
#pragma once
#include <memory>
#include <string>

#include "devices/device.h"
#include "netlist/netlist.h"

namespace ryxhost {

// What a part's device is made from: the nodes of its ends (for a controlled source, c and d
// are those of its controlling inputs), and the netlist (models, temperature).
struct PartContext {
    int a, b, c, d;
    const Netlist& netlist;
};

struct ElementKind {
    char letter;  // lower case
    TwoTerminal::Kind kind;
    enum Form {
        kValue,       // name n1 n2 value
        kSource,      // name n+ n- [[DC] value] [waveform] [AC magnitude [phase]]
        kControlled,  // name n+ n- nc+ nc- value
        kModel,       // name n1 n2 MODEL
    } form;
    const char* quantity;  // of its value, for the messages
    // What the element is between its first two nodes at DC, for the checks of the circuit.
    enum DcRole { kOpenAtDc, kConductsAtDc, kFixesVoltageAtDc } dc;
    std::unique_ptr<Device> (*make)(const TwoTerminal& part, const PartContext& context);
};

// The kind of a line's first letter (any case); null when none.
const ElementKind* find_element_kind(char letter);
const ElementKind& element_kind(TwoTerminal::Kind kind);

}  // namespace ryxhost
