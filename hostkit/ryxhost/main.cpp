// ryxhost: a command-line host that uses RyxAop.dll as the circuit-drawing host does.
//   ryxhost [--lang N] [--db FOLDER] list
//   ryxhost [--lang N] [--db FOLDER] models
//   ryxhost [--lang N] [--db FOLDER] info MODEL
//   ryxhost [--lang N] [--db FOLDER] group MODEL [null]
//   ryxhost [--lang N] [--db FOLDER] sim CIRCUIT --out DIR [--step SECONDS] [--points N]
//   ryxhost --help
#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "commands.h"
#include "output/console.h"
#include "util/files.h"
#include "util/numbers.h"
#include "util/text_codec.h"

using namespace ryxhost;

namespace {

// The languages of the library's texts as the usage lists them: "1, 4, ..., 9 (default), ...".
std::string language_list() {
    std::string s;
    for (uint16_t lang : ryx::kLanguages) {
        if (!s.empty()) s += ", ";
        s += std::to_string(lang);
        if (lang == ryx::kFallbackLanguage) s += " (default)";
    }
    return s;
}

std::string usage_text() {
    return "usage: ryxhost [--lang N] [--db FOLDER] list\n"
           "       ryxhost [--lang N] [--db FOLDER] models\n"
           "       ryxhost [--lang N] [--db FOLDER] info MODEL\n"
           "       ryxhost [--lang N] [--db FOLDER] group MODEL [null]   (the op-amp's group as a SPICE subcircuit)\n"
           "       ryxhost [--lang N] [--db FOLDER] sim CIRCUIT --out DIR [--step SECONDS] [--points N]\n"
           "               [--ratings summary|all|none]\n"
           "  --lang N     language of the library's texts: " +
           language_list() +
           "\n"
           "  --db FOLDER  folder of DBAOp.xml (default: beside the program)\n"
           "  --step S     time step of the transient instead of the netlist's\n"
           "  --points N   at most N rows in each CSV, each interval's smallest and largest values kept\n"
           "               (plots always read at most 4000 rows: a thinned copy <name>.plot.csv)\n"
           "  --ratings R  rating texts on the terminal: summary (default: one line per rating, at most ten\n"
           "               op-amps named), all (also a line at each appearance), none (only their number)\n"
           "  -h, --help   this text\n";
}

int usage(const std::string& why) {
    if (!why.empty()) print_err("ryxhost: " + why + "\n");
    print_err(usage_text());
    return kUsage;
}

std::vector<std::string> arguments() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    std::vector<std::string> args;
    for (int k = 1; k < argc; ++k) args.push_back(utf8(argv[k]));
    LocalFree(argv);
    return args;
}

struct Options {
    Session::Options session;
    SimRequest sim;
    std::vector<std::string> words;  // command and its operand
    bool help = false;
};

// What makes the --db folder unusable before the library reads it, or an empty text.
std::string database_folder_fault(const std::string& folder) {
    if (!is_folder(folder))
        return "--db " + folder + (read_file(folder) ? ": is a file; --db names the folder that holds DBAOp.xml" : ": no such folder");
    const TextFile db = read_text_file(join_path(folder, "DBAOp.xml"));
    if (db.fault == "no such file") return "--db " + folder + ": the folder holds no DBAOp.xml";
    if (!db.fault.empty()) return "--db " + folder + ": DBAOp.xml " + db.fault;
    return {};
}

// A session on the chosen database; null after reporting a database that yields no model.
std::unique_ptr<Session> open_session(const Options& o) {
    auto session = std::make_unique<Session>(o.session);
    const std::string cut = session->catalogue_limit_note();
    if (!cut.empty()) print_err("ryxhost: warning: " + cut + "\n");
    if (!o.session.db_folder.empty() && session->model_names().empty()) {
        print_err("ryxhost: --db " + utf8(o.session.db_folder) + ": DBAOp.xml holds no model the library can read\n");
        return nullptr;
    }
    return session;
}

// Splits options from words; an empty text, or what is wrong.
std::string parse(const std::vector<std::string>& args, Options& o) {
    for (size_t k = 0; k < args.size(); ++k) {
        const std::string& a = args[k];
        if (a == "--help" || a == "-h") {
            o.help = true;
            continue;
        }
        if (a.size() < 2 || a.compare(0, 2, "--") != 0) {
            o.words.push_back(a);
            continue;
        }
        if (k + 1 >= args.size()) return a + " needs a value";
        const std::string& v = args[++k];
        if (a == "--lang") {
            const auto lang = parse_number(v);
            const auto* all_end = std::end(ryx::kLanguages);
            if (!lang || std::find(std::begin(ryx::kLanguages), all_end, static_cast<uint16_t>(*lang)) == all_end ||
                *lang != static_cast<uint16_t>(*lang))
                return "--lang " + v + " is not one of the thirteen languages";
            o.session.lang = static_cast<uint16_t>(*lang);
        } else if (a == "--db") {
            o.session.db_folder = widen(v);
        } else if (a == "--out") {
            o.sim.out_dir = v;
        } else if (a == "--points") {
            const auto points = parse_number(v);
            if (!points || !(*points >= 8) || *points > 1e9 || *points != static_cast<double>(static_cast<size_t>(*points)))
                return "--points " + v + " is no whole number of at least 8";
            o.sim.csv_points = static_cast<size_t>(*points);
        } else if (a == "--ratings") {
            static const std::pair<const char*, RatingDisplay> kShows[] = {
                {"summary", RatingDisplay::kSummary}, {"all", RatingDisplay::kAll}, {"none", RatingDisplay::kNone}};
            const auto* show = std::find_if(std::begin(kShows), std::end(kShows), [&](const auto& s) { return v == s.first; });
            if (show == std::end(kShows)) return "--ratings " + v + " is not summary, all or none";
            o.sim.ratings = show->second;
        } else if (a == "--step") {
            const auto step = parse_number(v);
            if (!step || !(*step > 0)) return "--step " + v + " is no time step";
            o.sim.step = *step;
        } else {
            return "unknown option " + a;
        }
    }
    return {};
}

int run(Options& o) {
    if (o.help) {
        print_out(usage_text());
        return kOk;
    }
    if (o.words.empty()) return usage("");
    if (!o.session.db_folder.empty()) {
        const std::string fault = database_folder_fault(utf8(o.session.db_folder));
        if (!fault.empty()) {
            print_err("ryxhost: " + fault + "\n");
            return kUsage;
        }
    }
    const std::string& cmd = o.words[0];
    const size_t operands = o.words.size() - 1;
    if (cmd == "list" && operands == 0) {
        const auto session = open_session(o);
        return session ? list_command(*session) : kUsage;
    }
    if (cmd == "models" && operands == 0) {
        const auto session = open_session(o);
        return session ? models_command(*session) : kUsage;
    }
    if (cmd == "info" && operands == 1) {
        const auto session = open_session(o);
        return session ? info_command(*session, o.words[1]) : kUsage;
    }
    if (cmd == "group" && (operands == 1 || (operands == 2 && o.words[2] == "null"))) {
        const auto session = open_session(o);
        return session ? group_command(*session, o.words[1], operands == 2) : kUsage;
    }
    if (cmd == "sim" && operands == 1) {
        if (o.sim.out_dir.empty()) return usage("sim needs --out DIR");
        o.sim.circuit = o.words[1];
        const auto session = open_session(o);
        return session ? sim_command(*session, o.sim) : kUsage;
    }
    return usage("unknown command or wrong number of operands");
}

}  // namespace

int main() {
    Options o;
    const std::string bad = parse(arguments(), o);
    if (!bad.empty() && !o.help) return usage(bad);
    try {
        return run(o);
    } catch (const std::bad_alloc&) {
        print_err("ryxhost: out of memory: the netlist or the run asks for more memory than this 32-bit program has\n");
        return kUsage;
    } catch (const LibraryFault& e) {
        print_err(std::string("ryxhost: ") + e.what() + "\n");
        return kLibraryFault;
    } catch (const std::exception& e) {
        print_err(std::string("ryxhost: ") + e.what() + "\n");
        return kLibraryFault;
    }
}
