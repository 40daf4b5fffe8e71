// The demo host under hostile input: numbers at the ends of the double range, netlists with odd
// bytes, line ends and names, values that would break the solver, output that cannot be
// written, and runs that would never end. Each must end in a result or in a clear error at its
// line, never in a crash, a hang, memory in the output or a silently wrong answer.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "analyses/simulation.h"
#include "output/csv_writer.h"
#include "library/session.h"
#include "model_database.h"
#include "netlist/netlist.h"
#include "util/files.h"
#include "util/numbers.h"
#include "util/text_codec.h"
#include "support/program_run.h"

using namespace ryxhost;

namespace {

// ---------------------------------------------------------------------------------------------
// Number text over the whole double range

// A value back from "<mantissa> <prefix><unit>".
double read_si(const std::string& text, const std::string& unit) {
    const size_t blank = text.find(' ');
    EXPECT_NE(blank, std::string::npos) << text;
    const double mantissa = std::strtod(text.substr(0, blank).c_str(), nullptr);
    std::string rest = text.substr(blank + 1);
    EXPECT_GE(rest.size(), unit.size()) << text;
    EXPECT_EQ(rest.substr(rest.size() - unit.size()), unit) << text;
    rest.resize(rest.size() - unit.size());
    static const struct {
        const char* name;
        double factor;
    } kPrefixes[] = {{"", 1}, {"G", 1e9}, {"M", 1e6}, {"k", 1e3}, {"m", 1e-3}, {"u", 1e-6}, {"n", 1e-9}, {"p", 1e-12}, {"f", 1e-15}};
    for (const auto& p : kPrefixes)
        if (rest == p.name) return mantissa * p.factor;
    ADD_FAILURE() << "no prefix in '" << text << "'";
    return NAN;
}

// Short, printable, and the value it stands for.
void expect_sound_text(const std::string& text, double v, double rel, const std::string& unit, const char* form) {
    ASSERT_LT(text.size(), 40u) << form << " of " << v;
    for (char c : text) ASSERT_TRUE(c >= 0x20 && c < 0x7F) << form << " of " << v << " holds byte " << int(c);
    const double back = unit.empty() && std::string(form) == "number" ? std::strtod(text.c_str(), nullptr) : read_si(text, unit);
    if (std::isnan(v)) {
        EXPECT_TRUE(std::isnan(back)) << form << ": " << text;
    } else if (std::isinf(v)) {
        EXPECT_EQ(back, v) << form << ": " << text;
    } else if (std::isinf(back)) {
        // Rounded to the digits asked for, the largest values may read as infinity.
        EXPECT_GT(std::fabs(v) * (1 + rel), std::numeric_limits<double>::max()) << form << ": " << text;
    } else if (std::fabs(v) >= 1e-15) {
        EXPECT_LE(std::fabs(back - v), rel * std::fabs(v)) << form << " of " << v << ": " << text;
    }
}

TEST(NumberText, EveryDoubleIsWrittenInFewPrintableCharacters) {
    std::vector<double> values = {0.0, -0.0, std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                                  std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::max(),
                                  std::numeric_limits<double>::lowest(), std::numeric_limits<double>::min(),
                                  std::numeric_limits<double>::denorm_min(), 1e80, -1e80, 999.96e9, 999.96, 1e12, 1e-15, 1e-16};
    // Every binary exponent, with seeded significands and both signs.
    std::mt19937_64 rng(80);
    for (uint64_t exponent = 0; exponent < 2047; ++exponent)
        for (int k = 0; k < 4; ++k) {
            const uint64_t bits = (exponent << 52) | (rng() & ((uint64_t{1} << 52) - 1)) | (k % 2 ? uint64_t{1} << 63 : 0);
            double v;
            std::memcpy(&v, &bits, sizeof v);
            values.push_back(v);
        }
    for (double v : values) {
        expect_sound_text(format_number(v), v, 0, "", "number");
        for (int digits : {3, 9, 17, 40}) expect_sound_text(format_number(v, digits), v, 0.51 * std::pow(10.0, 1 - std::min(digits, 17)),
                                                              "", "number");
        for (int digits : {1, 3, 4, 17}) {
            // Scaled by a prefix, a value gains a rounding of its own.
            const double rel = 0.51 * std::pow(10.0, 1 - digits) + 1e-15;
            expect_sound_text(format_si(v, "V", digits), v, rel, "V", "format_si");
            expect_sound_text(format_si_exact(v, "Hz", digits), v, rel, "Hz", "format_si_exact");
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Netlist lines

Session& session() {
    static Session s(Session::Options{});
    return s;
}

std::string temp_folder() {
    wchar_t tmp[MAX_PATH];
    GetTempPathW(MAX_PATH, tmp);
    const std::string folder = utf8(tmp) + "ryxhost-hostile";
    make_folders(folder);
    return folder;
}

// Every error of `text` (from the file c.cir in the temporary folder) as the terminal shows it.
std::string errors_of(const std::string& text) {
    const std::string path = temp_folder() + "/c.cir";
    std::vector<ParseError> errors;
    const auto sim = Simulation::from_text(session(), text, path, errors);
    std::string out;
    for (const ParseError& e : errors) {
        std::string line = error_text(path, e);
        // The folder's name is left out, so that the cases read as written.
        for (size_t at; (at = line.find(temp_folder() + "/")) != std::string::npos;) line.erase(at, temp_folder().size() + 1);
        out += line + "\n";
    }
    EXPECT_EQ(sim == nullptr, !errors.empty()) << out;
    return out;
}

struct LineCase {
    const char* netlist;
    const char* errors;  // every one, in the order of reading
};

TEST(HostileLines, EachIsAnErrorAtItsLineOrReadAsMeant) {
    ASSERT_TRUE(write_file(temp_folder() + "/ended.inc", "R2 a 0 1k\n.end\nR3 zz 0 1k\n"));
    ASSERT_TRUE(write_file(temp_folder() + "/binary.inc", std::string("R2 a 0 1k\0\1\n", 12)));
    ASSERT_TRUE(write_file(temp_folder() + "/bad.inc", "R2 a 0 1q\n"));
    const LineCase cases[] = {
        // An empty quoted name is no node, whatever the element.
        {"* t\nV1 a 0 1\nR1 a \"\" 1k\n.op\n", "c.cir:3: R1: word 3 is empty (\"\"); nodes, elements and models need a name\n"},
        {"* t\nR1 a 0 1k\nV1 \"\" a 1\n.op\n", "c.cir:3: V1: word 2 is empty (\"\"); nodes, elements and models need a name\n"},
        {"* t\nV1 a 0 1\nR1 a 0 1k\nC1 a \"\" 1u\n.op\n", "c.cir:4: C1: word 3 is empty (\"\"); nodes, elements and models need a name\n"},
        {"* t\nV1 a 0 1\nR1 a 0 1k\nE1 b \"\" a 0 2\nR2 b 0 1k\n.op\n",
         "c.cir:4: E1: word 3 is empty (\"\"); nodes, elements and models need a name\n"},
        // A value whose scale takes it beyond the doubles is refused as 1e400 is.
        {"* t\nV1 a 0 1e300t\nR1 a 0 1k\n.op\n",
         "c.cir:2: source parameter '1e300t' lies beyond the range of numbers (magnitudes up to 1.8e308)\n"},
        {"* t\nV1 a 0 1e400\nR1 a 0 1k\n.op\n", "c.cir:2: source parameter '1e400' lies beyond the range of numbers (magnitudes up to 1.8e308)\n"},
        {"* t\nV1 a 0 AC 1e300t\nR1 a 0 1k\n.op\n", "c.cir:2: AC magnitude '1e300t' lies beyond the range of numbers (magnitudes up to 1.8e308)\n"},
        {"* t\nV1 a 0 1\nR1 a 0 1k\n.temp 1e300t\n.op\n", "c.cir:4: temperature '1e300t' lies beyond the range of numbers (magnitudes up to 1.8e308)\n"},
        {"* t\nV1 a 0 1\nR1 a 0 infk\n.op\n", "c.cir:3: resistance 'infk' is not a number\n"},
        // Values whose conductance is not finite, and diode parameters outside their physical range.
        {"* t\nV1 a 0 1\nR1 a 0 1e-315\n.op\n", "c.cir:3: R1: resistance 1e-315 is below 1e-300, whose conductance is not finite\n"},
        {"* t\nV1 a 0 1\nR1 a b 1k\nD1 b 0 dx\n.model dx D(N=1e-300)\n.op\n", "c.cir:5: .model dx: N = 1e-300 lies outside 0.1 to 100\n"},
        {"* t\nV1 a 0 1\nR1 a b 1k\nD1 b 0 dx\n.model dx D(RS=1e-315)\n.op\n",
         "c.cir:5: .model dx: RS = 1e-315 lies outside 1e-300 to 1e+12 ohm\n"},
        {"* t\nV1 a 0 1\nR1 a b 1k\nD1 b 0 dx\n.model dx D(RS=0 IS=1e-20 BV=1e13)\n.op\n",
         "c.cir:5: .model dx: BV = 1e13 lies outside 0.001 to 1e+12 V\n"},
        // Source levels beyond what double precision holds beside a circuit's volts.
        {"* t\nV1 a 0 SIN(0 1e19 50)\nR1 a 0 1k\n.op\n",
         "c.cir:2: V1: SIN offset + amplitude lies beyond 1e+12 (V or A), where double precision loses the circuit's own values\n"},
        {"* t\nV1 a 0 1e13\nR1 a 0 1k\n.op\n",
         "c.cir:2: V1: the DC value lies beyond 1e+12 (V or A), where double precision loses the circuit's own values\n"},
        {"* t\nV1 a 0 PWL(-1e300 0 1 1)\nR1 a 0 1k\n.op\n", "c.cir:2: V1: PWL times must not be negative\n"},
        // A period shorter than the edges as they are used (a rise or fall of 0 lasts 1 ps).
        {"* t\nV1 a 0 PULSE(0 1 0 0 0 0 1e-15)\nR1 a 0 1k\n.op\n",
         "c.cir:2: V1: PULSE period 1e-15 s is shorter than rise + width + fall = 2e-12 s (a rise or fall given as 0 lasts 1e-12 s)\n"},
        // Tolerances finer than double precision can meet.
        {"* t\nV1 a 0 1\nR1 a 0 1k\n.options reltol=1e-300\n.op\n",
         "c.cir:4: option reltol = 1e-300 is finer than double precision can meet (at least 1e-12)\n"},
        {"* t\nV1 a 0 1\nR1 a 0 1k\n.options abstol=1e-16\n.op\n",
         "c.cir:4: option abstol = 1e-16 is finer than double precision can meet (at least 1e-15)\n"},
        // Byte-order mark, line ends of every system, a '+' line with nothing to continue.
        {"\xEF\xBB\xBF* title\nV1 a 0 1\nR1 a 0 1k\n.op\n", ""},
        {"* cr only\rV1 a 0 1\rR1 a 0 1k\r.op\r", ""},
        {"* mixed\r\nV1 a 0 1\rR1 a 0\n+ 1k\r\n.op", ""},
        {"* t\n+ R1 a 0 1k\nV1 a 0 1\n.op\n",
         "c.cir:2: a '+' line continues the statement before it, and there is none; read as a statement of its own\n"},
        {"* t\nV1 a 0 1\rR1 a 0 1x\r.op\r", "c.cir:3: resistance '1x' is not a number\n"},
        // An .end in an included file ends that file only; its binary bytes are refused as the netlist's are.
        {"* t\nV1 a 0 1\n.include ended.inc\n.op\n", ""},
        {"* t\nV1 a 0 1\nR1 a 0 1k\n.include binary.inc\n.op\n", "c.cir:4: .include: binary.inc is not a text file (byte 0x00 at offset 9)\n"},
        // Errors in the order of reading: an included file's at its .include line.
        {"* t\nV1 a 0 1\n.include bad.inc\nR1 a 0 1z\n.op\n", "bad.inc:1: resistance '1q' is not a number\nc.cir:4: resistance '1z' is not a number\n"},
    };
    for (const LineCase& c : cases) EXPECT_EQ(errors_of(c.netlist), c.errors) << c.netlist;
}

// ---------------------------------------------------------------------------------------------
// The program on hostile runs

struct RunCase {
    const char* name;     // of the netlist file, in the temporary folder
    const char* netlist;
    const wchar_t* options;  // after "sim FILE --out FOLDER"
    uint32_t exit_code;
    std::vector<const char*> shown;      // each in the terminal's text
    std::vector<const char*> not_shown;  // none of them in it
};

std::string run_case(const RunCase& c, const std::string& out_folder) {
    const std::string file = temp_folder() + "/" + c.name;
    EXPECT_TRUE(write_file(file, c.netlist));
    const testkit::ProgramRun run = testkit::run_ryxhost(L"sim \"" + widen(file) + L"\" --out \"" + widen(out_folder) + L"\" " + c.options, 60000);
    EXPECT_EQ(run.exit_code, c.exit_code) << c.name << ":\n" << run.out;
    for (const char* text : c.shown) EXPECT_NE(run.out.find(text), std::string::npos) << c.name << " lacks '" << text << "':\n" << run.out;
    for (const char* text : c.not_shown) EXPECT_EQ(run.out.find(text), std::string::npos) << c.name << " shows '" << text << "':\n" << run.out;
    return run.out;
}

TEST(HostileRuns, EndInAResultOrAClearErrorWithItsExitCode) {
    const RunCase cases[] = {
        // Steps beyond the limit, also when asked for on the command line, counted in 64 bits.
        {"step.cir", "* t\nV1 a 0 SIN(0 1 1k)\nR1 a 0 1k\n.tran 1m 1\n", L"--step 1e-9", 1,
         {"step.cir:4: the step asked for, 1e-09 s, gives this .tran line more than 1e+08 steps (1e+09)"}, {"Wrote"}},
        {"step.cir", "* t\nV1 a 0 SIN(0 1 1k)\nR1 a 0 1k\n.tran 1m 1\n", L"--step 1e-12", 1, {"more than 1e+08 steps (1e+12)"}, {"-2147483648"}},
        {"rows.cir", "* t\nV1 a 0 1\nR1 a 0 1k\n.tran 1n 1\n", L"", 1, {"rows.cir:4: .tran asks for more than 1e+08 steps (1e+09)"}, {}},
        // A node whose name holds a comma is one quoted CSV field.
        {"comma.cir", "* t\nV1 \"a,b\" 0 1\nR1 \"a,b\" 0 1k\n.tran 1m 2m\n", L"", 0, {"Wrote"}, {}},
        // A singular matrix names its unknown and the elements on it.
        {"singular.cir", "* t\nV1 a 0 1\nR1 a b 1k\nE1 b 0 b 0 1\n.op\n", L"", 1,
         {"the circuit's matrix is singular at node 'b' (R1 at line 3, E1 at line 4 lie on it)"}, {}},
        // One conductance far beyond the others on its node.
        {"spread.cir", "* t\nV1 a 0 1\nR1 a b 1e-300\nR2 b 0 1k\n.op\n", L"", 0,
         {"spread.cir:3: R1: its conductance, 1e+300 S, exceeds the others on node 'b' (0.001 S together) by more than 1e12"}, {}},
        // Ground needs no probe.
        {"ground.cir", "* t\nV1 a 0 1\nR1 a 0 1k\n.probe V(0)\n.op\n", L"", 1,
         {"ground.cir:4: .probe V(0): the ground node is 0 V by definition"}, {}},
        // A pulse far faster than the fixed step: its corners in one step are followed up to a bound.
        {"corners.cir", "* t\nV1 a 0 PULSE(0 1 0 1n 1n 1n 4n)\nR1 a 0 1k\n.tran 1m 2m\n", L"--step 1m", 0,
         {"the sources' waveforms have more than 1000 corners in one step of 1 ms", "Solver: 2 steps (2002 points"}, {}},
        // Each kind of warning is shown a few times, then only counted (fixed steps, which accept
        // the points that one iteration leaves unconverged).
        {"counted.cir", "* t\nV1 a 0 SIN(0 5 1k)\nR1 a b 1k\nD1 b 0 dx\n.model dx D(IS=1e-14)\n.options itl4=1\n.tran 10u 2m\n",
         L"--step 10u", 0, {"further warnings of the kind \"not converged\" are counted in the summary"}, {}},
    };
    for (const RunCase& c : cases) run_case(c, temp_folder() + "/out");
    // The warnings not shown are counted in the run's summary.
    const auto summary = read_file(temp_folder() + "/out/counted.summary.txt");
    ASSERT_TRUE(summary.has_value());
    EXPECT_NE(summary->find("  not converged: "), std::string::npos) << *summary;
    EXPECT_NE(summary->find(" not shown)"), std::string::npos) << *summary;
    const auto csv = read_file(temp_folder() + "/out/comma.tran.csv");
    ASSERT_TRUE(csv.has_value());
    EXPECT_EQ(csv->substr(0, csv->find('\n')), "time,\"a,b\"");
    // A row holds as many fields as the header: the time and the node's voltage.
    const std::string row = csv->substr(csv->find('\n') + 1, csv->find('\n', csv->find('\n') + 1) - csv->find('\n') - 1);
    EXPECT_EQ(std::count(row.begin(), row.end(), ','), 1) << row;
}

TEST(HostileRuns, ADbOptionNamingAFile) {
    const testkit::ProgramRun run = testkit::run_ryxhost(L"--db DBAOp.xml list");
    EXPECT_EQ(run.exit_code, 2u) << run.out;
    EXPECT_NE(run.out.find("--db DBAOp.xml: is a file; --db names the folder that holds DBAOp.xml"), std::string::npos) << run.out;
}

// A file that cannot be written: a folder where the CSV should go. The run announces its size,
// then ends at once with an error naming the file.
TEST(HostileRuns, AFileThatCannotBeWrittenEndsTheRun) {
    const std::string folder = temp_folder() + "/blocked";
    make_folders(folder + "/big.tran.csv");
    const RunCase c{"big.cir", "* t\nV1 a 0 SIN(0 1 1k)\nR1 a 0 1k\n.tran 1n 0.1\n", L"", 2,
                    {"This run writes about 3.9 GB of CSV (1e+08 rows); --points N keeps N rows", "ryxhost: cannot write ", "big.tran.csv"},
                    {"Wrote"}};
    run_case(c, folder);
}

// A full disk (the system's /dev/full, where Wine reaches it): every write is checked, the first
// one that fails throws, naming the file.
TEST(CheckedWrites, AFullDiskThrowsNamingTheFile) {
    const std::string full = "Z:\\dev\\full";
    if (std::FILE* f = open_for_writing(full)) {
        std::fclose(f);
    } else {
        GTEST_SKIP() << "no /dev/full here";
    }
    EXPECT_THROW(write_file_checked(full, std::string(100000, 'x')), WriteFailure);
    try {
        CsvWriter csv(full, {"a"});
        for (int k = 0; k < 100000; ++k) csv.row(k, {1.0});
        csv.finish();
        ADD_FAILURE() << "rows written to a full disk";
    } catch (const WriteFailure& e) {
        EXPECT_EQ(e.path, full);
        EXPECT_NE(std::string(e.what()).find("cannot write " + full), std::string::npos) << e.what();
    }
}

// ---------------------------------------------------------------------------------------------
// The database's records as the demo host uses them

// A database of typical records but for the figures each case spoils.
std::string spoiled_database() {
    auto model = [](const wchar_t* name, int field, double value) {
        hostkit::Model m = hostkit::typical_model(name);
        if (field >= 0) m.fields[static_cast<size_t>(field)] = value;
        return m;
    };
    std::string xml = hostkit::database_xml({model(L"GOOD", -1, 0), model(L"NOGAIN", 11, 0), model(L"ROUT0", 8, 0),
                                            model(L"NANCMRR", 10, NAN), model(L"FASTGBW", 20, 1e80), model(L"IDEAL", 20, 1e6)});
    // NOGAIN's record without its field 11.
    const size_t record = xml.find("NOGAIN"), field = xml.find("<num n=\"11\">", record);
    xml.erase(field, xml.find('\n', field) - field + 1);
    return xml;
}

TEST(DatabaseRecords, EachModelUsedIsCheckedAtItsOpAmpsLine) {
    Session s(Session::Options{});
    s.use_database_text(spoiled_database());
    struct Case {
        const char* model;
        const char* error;    // empty: it builds
        const char* warning;  // empty: none
    } cases[] = {
        {"GOOD", "", ""},
        {"NOGAIN", "c.cir:4: XU1: model NOGAIN: field 11 (open-loop gain, V/mV) is missing from DBAOp.xml\n", ""},
        {"ROUT0", "c.cir:4: XU1: model ROUT0: field 8 (output resistance, ohm) is 0: the model divides by its output resistance\n", ""},
        {"NANCMRR", "c.cir:4: XU1: model NANCMRR: field 10 (CMRR, dB) is nan, no finite number\n", ""},
        {"FASTGBW", "", "XU1: model FASTGBW: field 20 (gain-bandwidth, MHz) is 1e+80, outside its sane range 0.01 to 1000"},
        // The ideal part keeps its designed extremes.
        {"IDEAL", "", ""},
    };
    for (const Case& c : cases) {
        const std::string netlist = std::string("* t\nVp vp 0 15\nVn vn 0 -15\nXU1 in out vp vn out ") + c.model + "\nR1 in 0 1k\n.op\n";
        std::vector<ParseError> errors;
        std::vector<NetlistWarning> warnings;
        Simulation::from_text(s, netlist, "c.cir", errors, 0, &warnings);
        std::string shown, warned;
        for (const ParseError& e : errors) shown += error_text("c.cir", e) + "\n";
        for (const NetlistWarning& w : warnings)
            if (w.kind == "model figure") warned += w.text;
        EXPECT_EQ(shown, c.error) << c.model;
        EXPECT_EQ(warned, c.warning) << c.model;
    }
}

// More models than one bank of op-amps numbers: each is shown; a catalogue text longer than its
// buffer says its limit and the record that passes it.
TEST(DatabaseRecords, LargeDatabasesSayWhatTheyPass) {
    struct Case {
        size_t models, name_length;
        const wchar_t* command;
        const char* shown;
    } cases[] = {{2200, 6, L"models", "M02199 "},
                 {2350, 200, L"list", "the catalogue text holds at most 299999 characters (\"I\", the name and \";\" for each model): record 2344"}};
    for (const Case& c : cases) {
        std::vector<hostkit::Model> models;
        for (size_t k = 0; k < c.models; ++k) {
            wchar_t name[16];
            swprintf(name, 16, L"M%05u", static_cast<unsigned>(k));
            models.push_back(hostkit::typical_model(std::wstring(name) + std::wstring(c.name_length - 6, L'x')));
        }
        const std::string folder = temp_folder() + "/large" + std::to_string(c.models);
        make_folders(folder);
        ASSERT_TRUE(write_file(folder + "/DBAOp.xml", hostkit::database_xml(models)));
        const testkit::ProgramRun run = testkit::run_ryxhost(L"--db \"" + widen(folder) + L"\" " + c.command);
        EXPECT_EQ(run.exit_code, 0u) << run.out.substr(0, 2000);
        EXPECT_NE(run.out.find(c.shown), std::string::npos) << c.shown << "\n" << run.out.substr(0, 2000);
    }
}

TEST(DatabaseRecords, TheModelsCommandNamesEachUnusableRecord) {
    const std::string folder = temp_folder() + "/spoiled";
    make_folders(folder);
    ASSERT_TRUE(write_file(folder + "/DBAOp.xml", spoiled_database()));
    const testkit::ProgramRun run = testkit::run_ryxhost(L"--db \"" + widen(folder) + L"\" models");
    EXPECT_EQ(run.exit_code, 2u) << run.out;
    // A gain-bandwidth of 1e80 MHz is printed whole, no byte of memory beside it.
    EXPECT_EQ(run.out.find('\0'), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("1e+86 Hz"), std::string::npos) << run.out;
    for (const char* text : {"Error: ROUT0: field 8 (output resistance, ohm) is 0", "Error: NOGAIN: field 11 (open-loop gain, V/mV) is missing",
                             "Warning: FASTGBW: field 20 (gain-bandwidth, MHz) is 1e+80", "GOOD "})
        EXPECT_NE(run.out.find(text), std::string::npos) << text << "\n" << run.out;
}

}  // namespace
