// A circuit in a SPICE-like text form, as the user writes it, and its parser.
//
//   * comment                         (also ';' to the end of a line)
//   R<name> n1 n2 value
//   C<name> n1 n2 value
//   V<name> n+ n- [DC] value | PULSE(v1 v2 td tr tf pw per) | SIN(vo va f td theta phase) | PWL(t1 v1 t2 v2 ...)
//   X<name> in+ in- out v+ v- [null1 null5] MODEL     (U<name> alike)
//   .tran step stop
//   .probe node ...                   (.plot alike; V(node) accepted)
//   .temp celsius
//   .end
// Node 0 (or gnd) is ground. A line starting with '+' continues the one before.
#pragma once
#include <array>
#include <string>
#include <vector>

#include "waveform.h"

namespace ryxhost {

// Terminals of the op-amp symbol: 0 +input, 1 -input, 2 output, 3 offset null (pin 1),
// 4 negative supply, 5 offset null (pin 5), 6 positive supply.
constexpr int kOpAmpTerminals = 7;

struct TwoTerminal {
    enum Kind { kResistor, kCapacitor, kVoltageSource } kind;
    std::string name;
    std::string a, b;  // for a source: plus, minus
    double value = 0;  // ohm or farad
    Waveform wave;     // voltage sources only
    int line = 0;
};

struct OpAmpUse {
    std::string name;
    std::string model;
    std::array<std::string, kOpAmpTerminals> nets;  // by terminal; empty: not connected
    int line = 0;
};

struct Netlist {
    std::string title;  // the first comment line's text
    std::vector<TwoTerminal> parts;
    std::vector<OpAmpUse> opamps;
    bool has_tran = false;
    double step = 0, stop = 0;
    double temperature = 25;  // ambient, degrees C
    std::vector<std::string> probes;
    int last_line = 0;
};

struct ParseError {
    int line;
    std::string message;
};

struct ParseResult {
    Netlist netlist;
    std::vector<ParseError> errors;  // one per bad line, in line order
};

ParseResult parse_netlist(const std::string& text);

// "0" and "gnd" in any case name the ground node.
bool is_ground(const std::string& net);

// The nets of a netlist in order of first use, ground excluded.
std::vector<std::string> nets_of(const Netlist& n);

}  // namespace ryxhost
