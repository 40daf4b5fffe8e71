// A circuit in a SPICE-like text form, as the user writes it, and its parser.
//
//   title line                        (the first line of the netlist itself, whatever it holds)
//   * comment                         (also ';' or a blank and '$' to the end of a line)
//   R<name> n1 n2 value               C<name> n1 n2 value        L<name> n1 n2 value
//   V<name> n+ n- [[DC] value] [PULSE|SIN|PWL|EXP|SFFM(...)] [AC mag [phase]]   (I<name> alike)
//   E<name> n+ n- nc+ nc- gain        G<name> n+ n- nc+ nc- transconductance
//   F<name> n+ n- VNAME gain          H<name> n+ n- VNAME transresistance
//   S<name> n+ n- nc+ nc- MODEL [ON|OFF]   .model MODEL SW(RON=... ROFF=... VT=... VH=...)
//   B<name> n+ n- V=expression | I=expression   (of V(a), V(a,b), I(Vname), time, parameters)
//   D<name> anode cathode MODEL       .model MODEL D(IS=... N=... RS=... BV=... IBV=... EG XTI TNOM)
//   (every element kind's line form is a row of netlist/element_kinds.cpp)
//   X<name> in+ in- v+ v- out [null1 null5] MODEL     (U<name> alike)
//   X<name> node ... SUBCKT [params:] [name=value ...]
//   .subckt NAME pin ... [params: name=value ...] ... .ends   .param name=value ...   {expression}
//   .op   .dc SRC start stop step [SRC2 start2 stop2 step2]   .ac dec|oct|lin N fstart fstop
//   .tran step stop [tstart [tmax]] [UIC]    .ic V(node)=value ...     .nodeset V(node)=value ...     .options name=value ...
//   .tf OUTPUT SOURCE   .four FREQ signal ...   .meas ...   .step ...
//   .probe [analysis] node|V(a)|V(a,b)|I(V1) ...   (.print, .plot, .save alike)
//   .temp celsius   .include FILE   .lib FILE [SECTION] ... .endl   .end
// Node 0 (or gnd) is ground. A line starting with '+' continues the one before. Parameters and
// subcircuits are made flat before the lines are read (netlist/subcircuit.h).
#pragma once
#include <array>
#include <functional>
#include <map>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "library/facts.h"
#include "netlist/measure_line.h"
#include "netlist/name.h"
#include "netlist/out_of_line.h"
#include "netlist/step_line.h"
#include "solver/options.h"
#include "devices/waveform.h"

namespace ryxhost {

struct ElementKind;  // netlist/element_kinds.h

// What few kinds of element have, kept out of line (netlist/out_of_line.h).
struct ElementDetails {
    Name c, d;                          // a voltage-controlled source's or switch's controlling nodes
    Name control;                       // the element whose branch current controls it, lower case
    Name model;                         // lower case
    std::vector<std::string> keywords;  // the optional keywords of its form that the line gives, lower case
    std::string expression;             // a behavioural source's (its kind in keywords: "v" or "i")
};

// An element's line as read by its kind's line form. Its names are handles of one pointer each
// (netlist/name.h) and what few kinds have lies out of line, so that an element takes 56 bytes
// beside its names' texts, each of which is held once.
struct Element {
    const ElementKind* kind = nullptr;  // its row of the table of element kinds
    Name name;
    Name a, b;  // its ends; for a source: plus, minus; for a diode: anode, cathode
    double value = 0;  // ohm, farad, henry, gain or siemens; a source's DC value
    Waveform wave;     // independent sources
    OutOfLine<double> ac_magnitude, ac_phase;  // independent sources: small-signal value, phase in degrees
    OutOfLine<ElementDetails> details;         // controlled sources, diodes, switches, behavioural sources
    int line = 0;
    Name file;  // empty: the netlist itself; else the included file
};

struct OpAmpUse {
    std::string name;
    std::string model;
    std::array<std::string, kOpAmpTerminals> nets;  // by terminal; empty: not connected
    int line = 0;
    std::string file;
};

// A junction diode's parameters, SPICE's defaults where the .model line leaves them out.
struct DiodeModel {
    std::string name;
    double is = 1e-14;  // saturation current, A
    double n = 1;       // emission coefficient
    double rs = 0;      // series resistance, ohm
    double bv = std::numeric_limits<double>::infinity();  // reverse breakdown voltage, V
    double ibv = 1e-3;  // current at the breakdown voltage, A
    double eg = 1.11;   // energy gap, eV: IS's rise with temperature
    double xti = 3;     // IS's temperature exponent
    double tnom = 27;   // degrees C at which IS is given (SPICE's default, not the host's 25)
    double cjo = 0;     // zero-bias junction capacitance, F
    double vj = 1;      // junction potential, V
    double m = 0.5;     // grading coefficient
    double fc = 0.5;    // forward bias, as a part of VJ, beyond which the depletion charge is a parabola
    double tt = 0;      // transit time, s: the diffusion charge TT Id
};

// A voltage-controlled switch's model, SPICE's defaults where the .model line leaves them out.
struct SwitchModel {
    std::string name;
    double ron = 1, roff = 1e12;  // ohm, on and off
    double vt = 0, vh = 0;        // V: threshold and hysteresis of the control voltage
};

// The name a .dc line sweeps the ambient temperature (degrees C) by.
inline constexpr const char* kTemperatureSweep = "temp";

struct DcSweep {
    std::string source;  // lower case: an independent source, or kTemperatureSweep
    double start = 0, stop = 0, step = 0;
};

struct AnalysisDirective {
    enum Kind { kOp, kDc, kAc, kTran, kTf } kind;
    int line = 0;
    std::string file;  // empty: the netlist itself
    std::vector<DcSweep> sweeps;  // .dc: the first sweep runs inside the second
    enum Spacing { kDec, kOct, kLin } spacing = kDec;  // .ac
    int points = 0;
    double fstart = 0, fstop = 0;
    double step = 0, stop = 0, tstart = 0;  // .tran
    double tmax = 0;                         // .tran: the largest step asked for; 0: none given
    std::string tf_output;  // .tf: the output as a probe reads ("out", "V(a,b)", "I(v1)")
    std::string tf_input;   // .tf: the source, lower case
    bool uic = false;
};

// .four frequency signal ...: the Fourier components of each signal over the last period of
// the transient.
struct FourierLine {
    double frequency = 0;
    std::vector<MeasureSignal> signals;
    int line = 0;
    std::string file;
};

struct InitialVoltage {
    std::string node;
    double volts;
};

// Something in the netlist that runs but was most likely not meant so.
struct NetlistWarning {
    int line;
    std::string file;  // empty: the netlist itself
    std::string kind;  // a short fixed name, for the run's count of warnings
    std::string text;
};

struct Netlist {
    std::string title;  // the first line's text, without a comment's star
    std::vector<Element> parts;
    std::vector<OpAmpUse> opamps;
    std::vector<DiodeModel> diode_models;
    std::vector<SwitchModel> switch_models;
    std::vector<AnalysisDirective> analyses;  // in netlist order
    // The .tran line's figures, also in its entry of `analyses`.
    bool has_tran = false;
    double step = 0, stop = 0;
    double temperature = 25;  // ambient, degrees C
    std::vector<std::string> probes;
    // .probe @XU1[er] ...: op-amps' own quantities, as "@name[key]" in lower case.
    std::vector<std::string> device_probes;
    std::vector<InitialVoltage> initial;  // .ic
    std::vector<InitialVoltage> nodesets;  // .nodeset: held for a first operating point, then released
    SolverOptions options;
    int last_line = 0;
    // The included files in order of reading, each with the netlist's own line that led to it
    // (the .include line itself, or the one of the file that included it).
    std::vector<std::pair<std::string, int>> included;
    std::vector<NetlistWarning> warnings;
    std::vector<MeasureLine> measures;         // in netlist order
    std::vector<StepLine> steps;               // at most one
    std::vector<FourierLine> fouriers;
    std::vector<NetlistWarning> subcircuits;   // each .subckt: its name (lower case) in `text`, its line
    std::map<std::string, double> parameters;  // the top-level .param values
};

struct ParseError {
    int line;
    std::string message;
    std::string file;  // empty: the netlist itself
};

struct ParseResult {
    Netlist netlist;
    std::vector<ParseError> errors;  // one per bad line, in line order
};

// Reads an included file by its path; nothing when it cannot be read.
using FileReader = std::function<std::optional<std::string>(const std::string& path)>;

// `path` names the netlist's file, against which .include lines are resolved; `reader` reads the
// included files (default: from disk).
// `overrides` sets parameters by lower-case name in place of their .param lines (a .step's value);
// "temp" sets the temperature in place of the .temp line.
ParseResult parse_netlist(const std::string& text, const std::string& path = "", const FileReader& reader = {},
                          const std::map<std::string, std::string>& overrides = {});

// "0" and "gnd" in any case name the ground node.
bool is_ground(const std::string& net);

// The nets of a netlist in order of first use, ground excluded.
std::vector<std::string> nets_of(const Netlist& n);

// Errors in the order of reading: an included file's at its .include line of the netlist
// (given `reading`, the netlist with its included files), each file's by line.
void sort_errors(std::vector<ParseError>& errors, const Netlist* reading = nullptr);

// Text of an error as the terminal shows it: "file:line: message".
std::string error_text(const std::string& netlist_file, const ParseError& e);

}  // namespace ryxhost
