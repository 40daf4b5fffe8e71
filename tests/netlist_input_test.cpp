// The demo host's answer to netlists as users write them, wrong ones included: every error of a
// netlist at once as "file:line: message", none that only follows from another; the transient's
// stop time; and thousands of seeded mutations of the shipped examples and of small circuits,
// each of which must end in a result or in its errors, never in a crash, a hang or a library
// failure.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "analyses/analyses.h"
#include "util/files.h"
#include "netlist/netlist.h"
#include "util/numbers.h"
#include "library/session.h"
#include "analyses/simulation.h"
#include "util/text_codec.h"
#include "support/program_run.h"
#include "analyses/transient.h"

using namespace ryxhost;

namespace {

Session& session() {
    static Session s(Session::Options{});
    return s;
}

// Every error of `text` as the terminal shows it, one per line; empty when it builds.
std::string errors_of(const std::string& text, double step = 0) {
    std::vector<ParseError> errors;
    const auto sim = Simulation::from_text(session(), text, "c.cir", errors, step);
    std::string out;
    for (const ParseError& e : errors) out += error_text("c.cir", e) + "\n";
    EXPECT_EQ(sim == nullptr, !errors.empty()) << out;
    return out;
}

struct ErrorCase {
    const char* netlist;
    const char* errors;  // every one, in line order
};

TEST(NetlistErrors, EveryErrorAtOnceAtItsLine) {
    const ErrorCase cases[] = {
        // Two .tran lines; a bad one is not also reported as missing.
        {"* t\nR1 a 0 1k\nV1 a 0 1\n.tran 1m 10m\n.tran 1m 20m\n",
         "c.cir:5: a second .tran line (the first is at line 4)\n"},
        {"* t\nR1 a 0 1k\nV1 a 0 1\n.tran 0 1m\n", "c.cir:4: .tran needs 0 < step <= stop\n"},
        {"* t\nR1 a 0 1k\nV1 a 0 1\n.tran 2m 1m\n", "c.cir:4: .tran needs 0 < step <= stop\n"},
        // Sweeps whose points would not fit in memory or in a day.
        {"* t\nR1 a 0 1k\nV1 a 0 1\nV2 a 0 1\n.dc V1 0 1 1m V2 0 1 1m\n", "c.cir:5: .dc asks for more than 1e6 points in all\n"},
        {"* t\nR1 a 0 1k\nV1 a 0 1\n.ac dec 1e5 1 1e300\n", "c.cir:4: .ac asks for more than 1e6 frequencies\n"},
        // A line of separators only is no statement.
        {"* t\nR1 a 0 1k\n, ()\nV1 a 0 1\n.op\n", ""},
        // Waveforms and temperature out of their ranges.
        {"* t\nR1 a 0 1k\nV1 a 0 PULSE(0 1 0 -1n 1n 1m 2m)\n.op\n", "c.cir:3: V1: PULSE rise time must not be negative\n"},
        {"* t\nR1 a 0 1k\nV1 a 0 PULSE(0 1 0 1n -1n 1m 2m)\n.op\n", "c.cir:3: V1: PULSE fall time must not be negative\n"},
        {"* t\nR1 a 0 1k\nV1 a 0 PULSE(0 1 0 1u 1u 1m 1m)\n.op\n",
         "c.cir:3: V1: PULSE period 0.001 s is shorter than rise + width + fall = 0.001002 s\n"},
        {"* t\nR1 a 0 1k\nV1 a 0 1\n.temp -300\n.op\n", "c.cir:4: .temp -300 lies below absolute zero (-273.15)\n"},
        // An unknown model among the other errors, and the lines after it still read.
        {"* t\nVp vp 0 15\nVn vn 0 -15\nR1 a 0 zz\nXU1 a b vp vn b NOSUCH\nR2 b 0 1k\n.op\n.op x\n",
         "c.cir:4: resistance 'zz' is not a number\n"
         "c.cir:5: XU1: unknown model 'NOSUCH' (ryxhost list shows the models)\n"
         "c.cir:8: expected '.op'\n"},
        // Circuits that have no DC solution, named by their elements and nodes.
        {"* t\nV1 a 0 1\nV2 a 0 2\nR1 a 0 1k\n.op\n",
         "c.cir:3: V2 closes a loop of voltage sources with V1 (line 2), whose voltages cannot all hold at DC\n"},
        {"* t\nV1 a 0 1\nL1 a b 1m\nV2 b 0 2\nR1 a 0 1k\n.op\n",
         "c.cir:4: V2 closes a loop of voltage sources and inductors with V1 (line 2), L1 (line 3), whose voltages "
         "cannot all hold at DC\n"},
        {"* t\nV1 a 0 1\nV2 b a 1\nR1 b 0 1k\nV3 c b 1\nV4 c 0 3\n.op\n",
         "c.cir:6: V4 closes a loop of voltage sources with V1 (line 2), V2 (line 3), V3 (line 5), whose voltages cannot "
         "all hold at DC\n"},
        {"* t\nV1 a 0 1\nC1 a b 1u\nC2 b 0 1u\n.op\n",
         "c.cir:3: C1: node 'b' has no DC path to ground (only capacitors, current sources or controlling inputs "
         "reach it)\n"},
        {"* t\nV1 a 0 1\nR1 a 0 1k\nI1 b c 1m\nR2 b c 1k\nE1 d 0 b c 2\nR3 d 0 1k\n.op\n",
         "c.cir:4: I1: nodes 'b', 'c' have no DC path to ground (only capacitors, current sources or controlling "
         "inputs reach them)\n"},
        // A current probe of an element without a branch is refused by name, not read as a node.
        {"* t\nR1 a 0 1k\nV1 a 0 1\n.probe V(a) I(R1)\n.op\n",
         "c.cir:4: I(r1): a resistor has no branch current (V sources, inductors and voltage-output controlled sources have)\n"},
        // An .end before the elements leaves an empty circuit.
        {"* empty\n.tran 1m 10m\n.end\nR1 a 0 1k\nV1 a 0 1\n", "c.cir:3: the netlist has no elements before its .end\n"},
        {"* nothing\n", "c.cir: the netlist has no elements\nc.cir: the netlist has no analysis line (.op, .dc, .ac, .tran or .tf)\n"},
        // No knock-on errors: what a rejected line names is not reported unconnected, unknown or missing.
        {"* t\nV1 a 0 1\nR1 a b 1x\nR2 a 0 1k\n.probe b\n.op\n", "c.cir:3: resistance '1x' is not a number\n"},
        {"* t\nR1 a 0 1k\nV1 a 0 q\n.dc V1 0 1 0.1\n", "c.cir:3: V1: 'q' is no source parameter\n"},
        {"* t\nV1 a 0 1\nR1 a b 1k\nD1 b 0 dx\n.model dx D(IS=-1)\n.op\n", "c.cir:5: .model dx: IS = -1 lies outside 1e-30 to 1 A\n"},
        {"* t\nV1 a 0 1\nR1 a b 1k\nC1 b b 1u\n.ic V(b)=1\n.op\n", "c.cir:4: C1: both ends on node b\n"},
        {"* parts elsewhere\n.include nowhere.inc\nR1 a b 1k\n.probe b\n.dc V9 0 1 1\n",
         "c.cir:2: .include: cannot read nowhere.inc\n"},
    };
    for (const ErrorCase& c : cases) EXPECT_EQ(errors_of(c.netlist), c.errors) << c.netlist;
}

// Many sources in parallel: the first ten that close a loop are named, the rest counted.
TEST(NetlistErrors, ManyLoopsOfVoltageSources) {
    std::string netlist = "* t\nR1 a 0 1k\n";
    for (int k = 0; k <= 12; ++k) netlist += "V" + std::to_string(k) + " a 0 1\n";
    const std::string errors = errors_of(netlist + ".op\n");
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 11) << errors;
    EXPECT_NE(errors.find("c.cir:4: V1 closes a loop of voltage sources with V0 (line 3), whose"), std::string::npos) << errors;
    EXPECT_NE(errors.find("c.cir:14: V11 and 1 more after it close loops of voltage sources too\n"), std::string::npos) << errors;
}

// Many floating nodes: the first ten sets are named, the rest counted; a set names five nodes.
TEST(NetlistErrors, ManyNodesWithoutADcPath) {
    std::string netlist = "* t\nV1 a 0 1\nR1 a 0 1k\nI1 a b 1m\nR2 b c 1k\nR3 c d 1k\nR4 d e 1k\nR5 e f 1k\nR6 f g 1k\nR7 g b 1k\n";
    for (int k = 0; k < 12; ++k) netlist += "C" + std::to_string(k) + " a x" + std::to_string(k) + " 1u\nR" +
                                            std::to_string(k + 10) + " x" + std::to_string(k) + " y" + std::to_string(k) + " 1k\nC" +
                                            std::to_string(k + 20) + " y" + std::to_string(k) + " 0 1u\n";
    const std::string errors = errors_of(netlist + ".op\n");
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 11) << errors;
    EXPECT_NE(errors.find("c.cir:4: I1: nodes 'b', 'c', 'd', 'e', 'f' and 1 more have no DC path to ground"), std::string::npos)
        << errors;
    EXPECT_NE(errors.find("c.cir:38: 3 more sets of nodes, from node 'x9' on, have no DC path to ground either\n"),
              std::string::npos)
        << errors;
}

// A step asked for on the command line cannot outlast the .tran line it replaces.
TEST(NetlistErrors, AStepLongerThanTheStopTime) {
    const std::string netlist = "* t\nR1 a 0 1k\nV1 a 0 1\n.tran 1m 10m\n";
    EXPECT_EQ(errors_of(netlist, 20e-3), "c.cir:4: the step asked for, 0.02 s, is longer than this .tran line's stop time 0.01 s\n");
    EXPECT_EQ(errors_of(netlist, 10e-3), "");
}

// The library numbers the records of all groups in 16 bits: op-amps beyond that are a circuit
// error at the first line too many, not a failure of the library.
TEST(NetlistErrors, MoreOpAmpsThanTheLibraryCanNumber) {
    std::string netlist = "* t\nVp vp 0 15\nVn vn 0 -15\nR1 a 0 1k\n";
    for (int k = 1; k <= 2185; ++k) netlist += "XU" + std::to_string(k) + " a a vp vn a LM741\n";
    EXPECT_EQ(errors_of(netlist + ".op\n"),
              "c.cir:2189: XU2185: more than 2184 op-amps (the library numbers the records of their groups in 16 bits)\n");
}

// A stop time within a billionth of a whole number of steps is that number; else the last step
// is shortened to end at the stop time.
TEST(TransientStop, EndsAtTheStopTime) {
    struct Case {
        double step, stop;
        long long steps;
    };
    const Case cases[] = {{1e-3, 10e-3, 10}, {1e-3, 9.5e-3, 10}, {0.1, 0.3, 3}, {1e-3, 1e-3, 1}, {3e-3, 10e-3, 4}, {1e-6, 1.0000000000001e-3, 1000}};
    for (const Case& c : cases) EXPECT_EQ(steps_to(c.stop, c.step), c.steps) << c.step << " " << c.stop;

    // 1 V into RC = 1 ms by fixed backward-Euler steps: steps of 1 ms, then one of 0.5 ms to 9.5 ms.
    std::vector<ParseError> errors;
    const ParseResult parsed = parse_netlist(
        "* rc\nV1 in 0 PULSE(0 1 0 1p 1p 1 0)\nR1 in out 1k\nC1 out 0 1u\n.tran 1m 9.5m\n.options method=euler fixedstep\n");
    ASSERT_TRUE(parsed.errors.empty());
    auto sim = Simulation::build_plain(parsed.netlist, errors);
    ASSERT_TRUE(sim);
    auto tr = sim->make_transient(1e-3, false, 9.5e-3);
    tr->start();
    double v = 0;
    for (long k = 0; k < steps_to(9.5e-3, 1e-3); ++k) {
        tr->step();
        const double a = (k < 9 ? 1e-3 : 0.5e-3) / 1e-3;
        v = (v + a) / (1 + a);
    }
    EXPECT_DOUBLE_EQ(tr->time(), 9.5e-3);
    EXPECT_NEAR(tr->voltage(sim->node("out")), v, 1e-9);
}

// ---------------------------------------------------------------------------------------------
// Seeded mutations

// Small circuits beside the examples: each kind of element and analysis.
const char* const kCircuits[] = {
    "* rc\nV1 in 0 PULSE(0 1 1m 1u 1u 2m 5m) AC 1\nR1 in out 1k\nC1 out 0 1u\n.tran 0.1m 10m\n.ac dec 5 10 100k\n.op\n",
    "* diodes\nV1 a 0 SIN(0 5 50)\nR1 a b 1k\nD1 b 0 dx\nD2 0 b dx\n.model dx D(IS=1e-14 N=1.5 RS=2 BV=30)\n.dc V1 -5 5 1\n",
    "* controlled\nV1 a 0 DC 1 AC 1\nR1 a b 10k\nE1 c 0 b 0 10\nR2 c b 100k\nG1 0 d c 0 1m\nR3 d 0 1k\nL1 d e 1m\nR4 e 0 "
    "50\n.ac lin 4 1k 4k\n.op\n",
    "* ladder\nV1 n0 0 1\nR1 n0 n1 1k\nR2 n1 0 1k\nR3 n1 n2 1k\nR4 n2 0 1k\nI1 0 n2 1m\n.ic V(n2)=0.5\n.options reltol=1e-4\n"
    ".probe n1 V(n2)\n.tran 1m 5m UIC\n.dc V1 0 2 0.5 I1 0 1m 1m\n",
    "* spice syntax\n.param r=1k g={2*r}\n.subckt DIV a b params: ra=1k\nR1 a m {ra}\nR2 m b {ra*2}\n.ends\n"
    "V1 in 0 EXP(0 1 1m 1m) AC 1 ; inline\nX1 in 0 DIV ra={g}\nVs in s 0 $ sense\nH1 h 0 Vs 1k\nRh h 0 1k\nR3 s 0 {r}\nB1 bq 0 V={2*V(h)*V(h)}\nRb bq 0 1k\n"
    "S1 h sw bq 0 smod\nRsw sw 0 1k\n.model smod SW(RON=1 ROFF=1meg VT=0.5 VH=0.1)\n"
    ".print tran v(X1.m) V(in,h) I(Vs)\n.meas tran vm MAX v(h)\n.meas ac f3 WHEN vdb(h)=-3\n.four 1k v(h)\n"
    ".tf V(h) V1\n.tran 0.1m 5m 0 0.1m\n.ac dec 5 10 100k\n",
    "* guesses and charges\n.subckt SQ a y params: k=2\nR1 a m 1k\nR2 m 0 1k\nB1 y 0 V={k*V(m)*V(m)}\nRy y 0 1k\n.ends\n"
    "V1 in 0 PULSE(1 -1 1u 1n 1n 5u 10u) AC 1\nR1 in d 1k\nD1 d 0 dj\n.model dj D(IS=1e-14 CJO=2p VJ=0.7 M=0.4 FC=0.5 TT=5n)\n"
    "X1 in q SQ k=3\n.nodeset V(d)=0.6 V(q)=1\n.op\n.dc TEMP 0 100 50\n.ac dec 3 1k 100meg\n.tran 0.1u 10u\n",
};

std::vector<std::string> seeds() {
    std::vector<std::string> out(std::begin(kCircuits), std::end(kCircuits));
    for (const char* name : {"inverting", "follower", "comparator", "overload", "open_loop", "closed_loop", "sallen_key",
                             "transfer", "offset", "rectifier", "astable", "maker_style", "filter_step"}) {
        const auto text = read_file(std::string(RYXHOST_EXAMPLES) + "/" + name + ".cir");
        EXPECT_TRUE(text.has_value()) << name;
        if (text) out.push_back(*text);
    }
    return out;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) out += l + "\n";
    return out;
}

// One mutation of `text`, chosen by `rng`: a line cut, shuffled, duplicated or deleted, a byte
// flipped, a hostile line put in, the line ends of another system or a byte-order mark, or a
// number replaced by an extreme value.
std::string mutate(const std::string& text, std::mt19937& rng) {
    auto pick = [&](size_t n) { return n ? std::uniform_int_distribution<size_t>(0, n - 1)(rng) : 0; };
    std::vector<std::string> lines = lines_of(text);
    if (lines.empty()) return text;
    std::string& line = lines[pick(lines.size())];
    switch (pick(9)) {
        case 0: line.resize(pick(line.size() + 1)); break;
        case 1: std::shuffle(lines.begin(), lines.end(), rng); break;
        case 2: lines.insert(lines.begin() + static_cast<long>(pick(lines.size())), line); break;
        case 3: lines.erase(lines.begin() + static_cast<long>(pick(lines.size()))); break;
        case 4: {
            std::string all = joined(lines);
            if (!all.empty()) all[pick(all.size())] = static_cast<char>(pick(256));
            return all;
        }
        case 5: {
            // A hostile line: names, values and models at the ends of their ranges, an .end, a '+'
            // line, a matrix that cannot be factorized, tolerances finer than doubles.
            static const char* const kHostile[] = {
                "Rz \"\" 0 1k", "Vz z 0 1e300t", "Rz a b 1e-315", "Rz a b 1e-300", "Ez b 0 b 0 1", "Vz z 0 SIN(0 1e19 50)",
                "Vz z 0 PWL(-1e300 0 1 1)", "Vz z 0 PULSE(0 1 0 0 0 0 1e-15)", ".options reltol=1e-300 abstol=1e-300",
                ".temp 1e300t", "Dz a 0 dz\n.model dz D(N=1e-300)", ".probe V(0)", "Rz \"a,b\" 0 1k", "+ Rz a 0 1k", ".end",
                "Vz z 0 AC 1e300t", "Cz a \"\" 1u"};
            lines.insert(lines.begin() + static_cast<long>(pick(lines.size() + 1)), kHostile[pick(std::size(kHostile))]);
            break;
        }
        case 6: {
            // Line ends of another system, or a byte-order mark.
            std::string all = joined(lines);
            if (pick(2)) std::replace(all.begin(), all.end(), '\n', '\r');
            else all.insert(0, "\xEF\xBB\xBF");
            return all;
        }
        default: {
            static const char* const kExtremes[] = {"0", "-1", "1e308", "1e-308", "nan", "inf", "1e300t", "1e-315", "1e19", "\"\""};
            std::istringstream in(line);
            std::vector<std::string> words;
            for (std::string w; in >> w;) words.push_back(w);
            std::vector<size_t> numbers;
            for (size_t k = 0; k < words.size(); ++k)
                if (parse_number(words[k])) numbers.push_back(k);
            if (numbers.empty()) break;
            words[numbers[pick(numbers.size())]] = kExtremes[pick(std::size(kExtremes))];
            line.clear();
            for (const std::string& w : words) line += w + " ";
        }
    }
    return joined(lines);
}

std::string mutant(const std::vector<std::string>& pool, std::mt19937& rng) {
    std::string text = pool[std::uniform_int_distribution<size_t>(0, pool.size() - 1)(rng)];
    for (int m = std::uniform_int_distribution<int>(1, 3)(rng); m > 0; --m) text = mutate(text, rng);
    return text;
}

// In the program's own code: parsed, built, solved at its operating point and for the first steps
// of its transients; a mutant either builds or names its errors, and is solved or found singular.
TEST(NetlistFuzz, MutantsEndInAResultOrTheirErrors) {
    const std::vector<std::string> pool = seeds();
    ASSERT_FALSE(pool.empty());
    std::mt19937 rng(20261224);
    constexpr int kMutants = 3000;
    int built = 0, refused = 0, singular = 0;
    for (int k = 0; k < kMutants; ++k) {
        const std::string text = mutant(pool, rng);
        std::vector<ParseError> errors;
        std::unique_ptr<Simulation> sim;
        try {
            sim = Simulation::from_text(session(), text, "m.cir", errors);
            if (sim) {
                operating_point(*sim);
                // The first steps of its transients, the last of them shortened where the stop asks.
                for (const AnalysisDirective& a : sim->netlist().analyses) {
                    if (a.kind != AnalysisDirective::kTran) continue;
                    auto tr = sim->make_transient(a.step, a.uic, a.stop);
                    tr->start();
                    for (long long s = 0; s < std::min(3LL, steps_to(a.stop, a.step)); ++s) tr->step();
                }
            }
        } catch (const SingularMatrix& e) {
            // A singular matrix names the unknown it leaves free.
            EXPECT_NE(std::string(e.what()).find("singular at "), std::string::npos) << e.what() << "\n" << text;
            ++singular;
            continue;
        } catch (const std::exception& e) {
            ADD_FAILURE() << "mutant " << k << " throws " << e.what() << ":\n" << text;
            continue;
        }
        if (sim) {
            ++built;
            EXPECT_TRUE(errors.empty()) << text;
        } else {
            ++refused;
            ASSERT_FALSE(errors.empty()) << "mutant " << k << " is refused without a reason:\n" << text;
            for (const ParseError& e : errors) EXPECT_FALSE(e.message.empty()) << text;
        }
    }
    std::printf("[figures] %d mutants: %d built and solved, %d refused with their errors, %d singular\n", kMutants, built,
                refused, singular);
    EXPECT_GT(built, kMutants / 10);
    EXPECT_GT(refused, kMutants / 10);
}

// ryxhost.exe on mutants, every analysis run: exit 0, or 1 with the file's name in its message.
// A run that outlasts a minute is stopped and counted a hang.
DWORD run_program(const std::wstring& args, std::string& out) {
    testkit::ProgramRun run = testkit::run_ryxhost(args, 60000);
    out = std::move(run.out);
    return run.exit_code;
}

TEST(NetlistFuzz, TheProgramOnASampleOfMutants) {
    const std::vector<std::string> pool = seeds();
    ASSERT_FALSE(pool.empty());
    wchar_t tmp[MAX_PATH];
    GetTempPathW(MAX_PATH, tmp);
    const std::string file = utf8(tmp) + "ryxhost-mutant.cir", folder = utf8(tmp) + "ryxhost-mutants";
    std::mt19937 rng(1224);
    constexpr int kRuns = 40;
    std::map<DWORD, int> codes;
    for (int k = 0; k < kRuns; ++k) {
        const std::string text = mutant(pool, rng);
        ASSERT_TRUE(write_file(file, text));
        std::string out;
        const DWORD code = run_program(L"sim \"" + widen(file) + L"\" --out \"" + widen(folder) + L"\"", out);
        ++codes[code];
        EXPECT_TRUE(code == 0 || code == 1) << "exit " << code << "\n" << out << "\n---\n" << text;
        // No byte of memory in what it prints: every number is formatted whole.
        EXPECT_EQ(out.find('\0'), std::string::npos) << out << "\n---\n" << text;
        if (code == 1) {
            EXPECT_NE(out.find("ryxhost-mutant.cir"), std::string::npos) << out;
        }
    }
    std::printf("[figures] ryxhost.exe on %d mutants: %d exit 0, %d exit 1\n", kRuns, codes[0], codes[1]);
    DeleteFileW(widen(file).c_str());
}

}  // namespace
