#include "netlist/netlist.h"
#include "netlist/transient_options.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "analyses/run_limits.h"
#include "netlist/conductance_check.h"
#include "netlist/device_probe.h"
#include "netlist/element_kinds.h"
#include "netlist/expression.h"
#include "netlist/line_reader.h"
#include "netlist/open_table.h"
#include "netlist/statement.h"
#include "netlist/subcircuit.h"
#include "netlist/unsupported_kinds.h"
#include "util/files.h"
#include "util/numbers.h"
#include "util/text_codec.h"

namespace ryxhost {

namespace {

// Where a line's comment starts: at ';' anywhere, at '$' at the start or after a blank.
size_t comment_start(std::string_view raw) {
    for (size_t k = 0; k < raw.size(); ++k)
        if (raw[k] == ';' || (raw[k] == '$' && (k == 0 || raw[k - 1] == ' ' || raw[k - 1] == '\t'))) return k;
    return std::string_view::npos;
}

// Lines into statements, handed to `take` one by one as they are complete, until it answers
// false: comments dropped, '+' lines joined to the statement before. When `title` is given, the
// first line is the netlist's title, whatever it holds, as in SPICE. A statement's text is a view
// of `text`, or, when joined from several lines, of a copy put into `joined`; `take` may keep it
// while both live.
void for_each_statement(const std::string& text, Name file, std::string* title, std::deque<std::string>& joined,
                        const std::function<bool(const RawStatement&)>& take) {
    RawStatement s;
    s.file = file;
    std::string joining;  // the statement's text once a '+' line continues it
    bool more = true;
    auto flush = [&] {
        if (!joining.empty()) s.text = joined.emplace_back(std::move(joining));
        joining.clear();
        if (more && has_tokens(s.text)) more = take(s);
        s.text = {};
    };
    LineReader lines(text);
    for (std::string_view raw; more && lines.next(raw);) {
        const int line = lines.number();
        if (title && line == 1) {
            *title = std::string(raw);
            continue;
        }
        raw = raw.substr(0, comment_start(raw));
        const size_t first = raw.find_first_not_of(" \t");
        if (first == std::string::npos || raw[first] == '*') continue;
        // A '+' line before any statement continues nothing: a statement of its own, marked.
        if (raw[first] == '+' && s.text.empty()) {
            flush();
            s.text = raw.substr(first + 1);
            s.line = line;
            s.continues_nothing = true;
            continue;
        }
        if (raw[first] == '+') {
            if (joining.empty()) joining = s.text;
            joining += ' ';
            joining += raw.substr(first + 1);
            continue;
        }
        flush();
        s.text = raw.substr(first);
        s.line = line;
        s.continues_nothing = false;
    }
    flush();
}

// Whether a title line reads like an element or a directive, so that it was most likely meant
// as one: a directive's dot, or an element's letter on a short or numbered name with at least
// two more words, or a ground node among the next three words.
bool reads_like_a_statement(const std::string& line) {
    const std::vector<std::string> t = tokenize(line);
    if (t.empty()) return false;
    if (t[0].size() > 1 && t[0][0] == '.' && std::isalpha(static_cast<unsigned char>(t[0][1]))) return true;
    const char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(t[0][0])));
    if (t.size() < 3 || !(find_element_kind(letter) || letter == 'x' || letter == 'u')) return false;
    const bool numbered = std::any_of(t[0].begin(), t[0].end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
    const bool grounded = std::any_of(t.begin() + 1, t.begin() + std::min<size_t>(t.size(), 4), [](const std::string& w) { return is_ground(w); });
    return numbered || t[0].size() <= 3 || grounded;
}

// An analysis of the given kind from the given line, every other setting at its default.
AnalysisDirective analysis_of(AnalysisDirective::Kind kind, const Statement& s) {
    AnalysisDirective a{};
    a.kind = kind;
    a.line = s.line;
    a.file = s.file;
    return a;
}

std::string folder_of(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool is_absolute(const std::string& p) {
    return (!p.empty() && (p[0] == '/' || p[0] == '\\')) || (p.size() > 1 && p[1] == ':');
}

// Element names are one in any case: "R1" and "r1" are the same.
char folded(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

struct CaselessHash {
    size_t operator()(Name n) const {
        size_t h = 2166136261u;  // FNV-1a
        for (const char c : n.view()) h = (h ^ static_cast<unsigned char>(folded(c))) * 16777619u;
        return h;
    }
};

bool same_caseless(Name x, Name y) {
    const std::string_view a = x.view(), b = y.view();
    if (a.size() != b.size()) return false;
    for (size_t k = 0; k < a.size(); ++k)
        if (folded(a[k]) != folded(b[k])) return false;
    return true;
}

constexpr int kMostIncludeDepth = 8;
constexpr double kAbsoluteZero = -273.15;  // degrees C
constexpr double kMostPoints = 1e6;        // of a .dc or an .ac

// Each parameter's physical range: beyond it a junction's exponentials overflow or its
// conductances are not finite.
struct DiodeParameter {
    const char* name;
    double DiodeModel::*field;
    double lowest, highest;  // inclusive
    bool zero;               // 0 is taken too: RS = 0 is no series resistance
    const char* unit;
};
constexpr DiodeParameter kDiodeParameters[] = {
    {"is", &DiodeModel::is, 1e-30, 1, false, "A"},      {"n", &DiodeModel::n, 0.1, 100, false, ""},
    {"rs", &DiodeModel::rs, 1e-300, 1e12, true, "ohm"}, {"bv", &DiodeModel::bv, 1e-3, 1e12, false, "V"},
    {"ibv", &DiodeModel::ibv, 1e-30, 1e3, false, "A"},
    {"eg", &DiodeModel::eg, 0.01, 10, false, "eV"},     {"xti", &DiodeModel::xti, 1e-6, 100, true, ""},
    {"tnom", &DiodeModel::tnom, -273.15, 1000, true, "degrees C"},
    {"cjo", &DiodeModel::cjo, 1e-300, 1, true, "F"},    {"vj", &DiodeModel::vj, 0.01, 10, false, "V"},
    {"m", &DiodeModel::m, 1e-6, 0.99, true, ""},        {"fc", &DiodeModel::fc, 1e-6, 0.95, true, ""},
    {"tt", &DiodeModel::tt, 1e-300, 1, true, "s"},
};
// The smallest resistance, inductance and so on whose conductance (1/value) is still finite.
constexpr double kSmallestValue = 1e-300;

// A tolerance finer than `finest` cannot be met in double precision: the rounding of the
// solution's values alone exceeds it, and no point converges.
struct OptionField {
    const char* name;
    double SolverOptions::*real;
    int SolverOptions::*whole;
    double finest;
};
constexpr OptionField kOptionFields[] = {
    {"reltol", &SolverOptions::reltol, nullptr, 1e-12}, {"abstol", &SolverOptions::abstol, nullptr, 1e-15},
    {"vntol", &SolverOptions::vntol, nullptr, 1e-12},   {"gmin", &SolverOptions::gmin, nullptr, 0},
    {"itl1", nullptr, &SolverOptions::itl1, 0},         {"itl4", nullptr, &SolverOptions::itl4, 0},
};

struct AcSpacingName {
    const char* name;
    AnalysisDirective::Spacing spacing;
};
constexpr AcSpacingName kAcSpacings[] = {{"dec", AnalysisDirective::kDec}, {"oct", AnalysisDirective::kOct}, {"lin", AnalysisDirective::kLin}};

class Parser {
public:
    Parser(ParseResult& r, const FileReader& reader) : r_(r), reader_(reader) {}

    // Reads the statements of `text`, from `file` (empty: the netlist itself), up to an .end.
    void run(const std::string& text, const std::string& file, std::string* title, int depth) {
        for_each_statement(text, Name(file), title, joined_, [&](const RawStatement& s) {
            if (s.file.empty()) last_line_ = s.line;
            take(s, depth);
            return !ended;
        });
        if (title && reads_like_a_statement(*title))
            r_.netlist.warnings.push_back({1, file, "title line", "line 1 is the title, as in SPICE, so '" + *title +
                                                                       "' was not read as an element or directive"});
        if (title) *title = title_text(*title);
    }

    // The title as shown: without a comment's star and the blanks around it.
    static std::string title_text(const std::string& line) {
        const size_t from = line.find_first_not_of(" \t*");
        if (from == std::string::npos) return {};
        return line.substr(from, line.find_last_not_of(" \t") + 1 - from);
    }

    // The statements read so far made flat (parameters, subcircuits), then read one by one.
    // Each statement is read as it comes out of the expansion and let go, so that a large netlist
    // is held about once at a time. The expansion's errors come before those of the statements.
    void read(const std::map<std::string, std::string>& overrides) {
        std::vector<ParseError> before = std::move(r_.errors);
        r_.errors.clear();
        // The parts' room is taken once: a growing vector would hold them twice over as it moves.
        // The parameters are there for the expressions of behavioural sources.
        auto start = [&](size_t elements, const std::map<std::string, double>& parameters) {
            r_.netlist.parts.reserve(elements);
            names_.reserve(elements);
            r_.netlist.parameters = parameters;
        };
        Expansion x = expand_statements(std::move(collected_), start, [&](Statement& s) { statement(s); }, overrides);
        collected_.clear();
        joined_.clear();
        read_files_.clear();
        names_ = OpenTable<Name, CaselessHash>();
        before.insert(before.end(), x.errors.begin(), x.errors.end());
        before.insert(before.end(), std::make_move_iterator(r_.errors.begin()), std::make_move_iterator(r_.errors.end()));
        r_.errors = std::move(before);
        r_.netlist.subcircuits = std::move(x.subcircuits);
        r_.netlist.parameters = std::move(x.parameters);
    }

    void finish() {
        Netlist& n = r_.netlist;
        n.last_line = last_line_;
        warn_conductance_spread(n);
        // A rejected line has been reported: what it would have given is not reported missing.
        if (!element_lines_ && !unread_include_)
            r_.errors.push_back({last_line_, ended ? "the netlist has no elements before its .end" : "the netlist has no elements", ""});
        if (!analysis_lines_) r_.errors.push_back({last_line_, "the netlist has no analysis line (.op, .dc, .ac, .tran or .tf)", ""});
        // Without a file it includes, nothing can be said of what the netlist uses.
        if (!unread_include_) {
            check_connections();
            check_probes();
            check_references();
        }
        for (const auto& [letter, lines] : unsupported_lines_)
            if (lines.more && lines.error < r_.errors.size())
                r_.errors[lines.error].message += "; " + std::to_string(lines.more) + " more line" + (lines.more > 1 ? "s" : "") + " of that kind";
        if (!skipped_models_.empty()) {
            std::string kinds;
            for (const auto& [noun, names] : skipped_models_)
                kinds += (kinds.empty() ? "" : ", ") + std::to_string(names) + " " + noun + (names > 1 ? " models" : " model");
            r_.netlist.warnings.push_back({skipped_model_line_.line, skipped_model_line_.file, "model kind not simulated",
                                           ".model lines of kinds this host does not simulate were skipped: " + kinds});
        }
        sort_errors(r_.errors, &n);
    }

    bool ended = false;
    std::string path;  // of the netlist itself

private:
    struct Mention {
        int line;
        std::string file;
        std::string node;
    };

    void statement(const Statement& s) {
        if (s.continues_nothing) error(s, "a '+' line continues the statement before it, and there is none; read as a statement of its own");
        const std::string head = lower(s.tokens[0]);
        if (head[0] == '.') return directive(s, head);
        ++element_lines_;
        const size_t errors_before = r_.errors.size();
        // Inside a subcircuit the name is the instance's path and the element's own name.
        if (!empty_word(s)) element(s, s.instance.empty() ? head : head.substr(s.instance.size() + 1));
        if (r_.errors.size() != errors_before) rejected(s);
    }

    // A quoted empty word ("") names no node, model or value: an error at its line.
    bool empty_word(const Statement& s) {
        const auto empty = std::find_if(s.tokens.begin(), s.tokens.end(), [](const std::string& t) { return t.empty(); });
        if (empty == s.tokens.end()) return false;
        error(s, (s.tokens[0].empty() ? std::string("an element") : s.tokens[0]) + ": word " +
                     std::to_string(empty - s.tokens.begin() + 1) + " is empty (\"\"); nodes, elements and models need a name");
        return true;
    }

    // What a rejected element line might have named, so that no knock-on error is reported for
    // it: its words as nodes, its name as an element, its last word as a model.
    void rejected(const Statement& s) {
        for (size_t k = 1; k < s.tokens.size(); ++k) doubtful_nodes_.insert(net(s.tokens[k]));
        doubtful_names_.insert(lower(s.tokens[0]));
    }

    void element(const Statement& s, const std::string& head) {
        if (head[0] == 'x' || head[0] == 'u') {
            if (unique_name(s, Name(s.tokens[0]))) opamp(s);
            return;
        }
        const ElementKind* kind = find_element_kind(head[0]);
        if (!kind && unsupported_element(head[0])) return unsupported(s, head[0]);
        if (!kind) return error(s, "unknown element '" + s.tokens[0] + "' (" + element_letters() + ", X or U expected)");
        const Name name(s.tokens[0]);
        if (!unique_name(s, name)) return;
        if (kind->letter == 'b') return behavioural(s, *kind, name);
        element_line(s, *kind, name);
    }

    // A SPICE element this host lacks: one error for the first line of its kind, the others counted.
    void unsupported(const Statement& s, char letter) {
        auto [at, first] = unsupported_lines_.try_emplace(letter, UnsupportedLines{r_.errors.size(), 0});
        if (!first) return void(++at->second.more);
        error(s, s.tokens[0] + ": a " + unsupported_element(letter) + " is an element this host does not simulate (" +
                     element_letters() + ", X and U are)");
    }

    // An error of a subcircuit's body names the instance; the same error of the same body line in
    // the instances after it is not repeated.
    void error(const Statement& s, const std::string& what) {
        if (s.instance.empty()) return r_.errors.push_back({s.line, what, s.file});
        if (!body_errors_.insert(s.file + ":" + std::to_string(s.line)).second) return;
        r_.errors.push_back({s.line, what + " (in " + s.instance + ")", s.file});
    }

    bool unique_name(const Statement& s, Name name) {
        Name& slot = names_.slot(CaselessHash()(name), [&](Name n) { return same_caseless(n, name); });
        if (slot.empty()) {
            slot = name;
            names_.filled();
            return true;
        }
        error(s, "element name '" + s.tokens[0] + "' is used twice");
        return false;
    }

    bool number(const Statement& s, const std::string& tok, const char* what, double& out) {
        auto v = parse_number(tok);
        if (!v) {
            error(s, std::string(what) + " '" + tok + "' " + number_fault(tok));
            return false;
        }
        out = *v;
        return true;
    }

    static std::string net(const std::string& tok) { return is_ground(tok) ? "0" : lower(tok); }

    static bool is_keyword(const LineForm& f, const std::string& word) {
        for (std::string_view rest = f.keywords; !rest.empty();) {
            const size_t blank = rest.find(' ');
            if (rest.substr(0, blank) == word) return true;
            rest = blank == std::string_view::npos ? std::string_view() : rest.substr(blank + 1);
        }
        return false;
    }

    // An element's line as its kind's form has it: its nodes, the element whose current controls
    // it, its value (or an independent source's words), its model, then optional keywords.
    void element_line(const Statement& s, const ElementKind& k, Name name) {
        const LineForm& f = k.form;
        const std::vector<std::string>& t = s.tokens;
        const bool number_value = f.value == LineForm::kAnyValue || f.value == LineForm::kPositiveValue;
        const size_t fixed = 1 + static_cast<size_t>(f.nodes) + (f.control ? 1 : 0) + (number_value ? 1 : 0) + (f.model ? 1 : 0);
        Element p{};
        std::vector<std::string> keywords;
        size_t end = t.size();
        if (f.value != LineForm::kSourceWords)
            while (end > fixed && is_keyword(f, lower(t[end - 1])) &&
                   std::find(keywords.begin(), keywords.end(), lower(t[end - 1])) == keywords.end())
                keywords.insert(keywords.begin(), lower(t[--end]));
        if (f.value == LineForm::kSourceWords ? t.size() <= fixed : end != fixed)
            return error(s, t[0] + ": expected '" + t[0] + " " + f.usage + "'");
        p.kind = &k;
        p.name = name;
        p.line = s.line;
        p.file = s.file;
        p.a = Name(net(t[1]));
        p.b = Name(net(t[2]));
        size_t at = 3;
        if (f.nodes == 4) {
            p.details.set().c = Name(net(t[at++]));
            p.details.set().d = Name(net(t[at++]));
        }
        if (!keywords.empty()) p.details.set().keywords = std::move(keywords);
        if (f.control) p.details.set().control = Name(lower(t[at++]));
        if (number_value) {
            if (!number(s, t[at++], k.quantity, p.value)) return;
            if (f.value == LineForm::kPositiveValue && !(p.value > 0)) return error(s, t[0] + ": " + k.quantity + " must be above 0");
            if (f.value == LineForm::kPositiveValue && p.value < kSmallestValue)
                return error(s, t[0] + ": " + k.quantity + " " + t[at - 1] + " is below 1e-300, whose conductance is not finite");
        }
        if (f.model) p.details.set().model = Name(lower(t[at++]));
        if (p.a == p.b) return error(s, t[0] + ": both ends on node " + p.a);
        const size_t errors_before = r_.errors.size();
        if (f.value == LineForm::kSourceWords) source_words(s, at, p);
        if (r_.errors.size() == errors_before) r_.netlist.parts.push_back(std::move(p));
    }

    // An independent source's words from token `from` on: [[DC] value] [SHAPE(p ...)] [AC magnitude
    // [phase]], in any order; bad ones reported.
    void source_words(const Statement& s, size_t from, Element& v) {
        std::optional<double> dc;
        const WaveformShape* shape = nullptr;
        bool ac = false;
        for (size_t k = from; k < s.tokens.size();) {
            const std::string word = lower(s.tokens[k]);
            if (word == "ac") {
                if (ac) return error(s, s.tokens[0] + ": AC is given twice");
                ac = true;
                if (++k >= s.tokens.size()) return error(s, s.tokens[0] + ": AC needs a magnitude");
                double magnitude;
                if (!number(s, s.tokens[k++], "AC magnitude", magnitude)) return;
                v.ac_magnitude = magnitude;
                if (k < s.tokens.size() && parse_number(s.tokens[k])) v.ac_phase = *parse_number(s.tokens[k++]);
                continue;
            }
            const bool dc_word = word == "dc";
            if (dc_word || written_as_number(word)) {
                if (dc) return error(s, s.tokens[0] + ": the DC value is given twice");
                if (dc_word && ++k >= s.tokens.size()) return error(s, s.tokens[0] + ": DC needs a value");
                double x;
                if (!number(s, s.tokens[k++], "source parameter", x)) return;
                dc = x;
                continue;
            }
            const WaveformShape* named = find_shape(word);
            if (!named || named->kind == Waveform::kDc || shape) return error(s, s.tokens[0] + ": '" + s.tokens[k] + "' is no source parameter");
            shape = named;
            v.wave.kind = shape->kind;
            auto keyword = [&](const std::string& t) { return t == "ac" || t == "dc" || find_shape(t); };
            for (++k; k < s.tokens.size() && !keyword(lower(s.tokens[k])); ++k) {
                double x;
                if (!number(s, s.tokens[k], "source parameter", x)) return;
                v.wave.p.push_back(x);
            }
            const size_t n = v.wave.p.size();
            if (n < shape->min_params || (shape->max_params && n > shape->max_params))
                return error(s, s.tokens[0] + ": " + shape->name + " takes " + std::to_string(shape->min_params) +
                                    (shape->max_params == shape->min_params
                                         ? std::string()
                                         : " to " + (shape->max_params ? std::to_string(shape->max_params)
                                                                       : std::string("any even number of"))) +
                                    " values, not " + std::to_string(n));
        }
        if (!shape) v.wave = Waveform{Waveform::kDc, {dc.value_or(0)}};
        const std::string bad = complete_waveform(v.wave);
        if (!bad.empty()) return error(s, s.tokens[0] + ": " + bad);
        if (dc && !(std::fabs(*dc) <= kMostSourceLevel)) return error(s, s.tokens[0] + ": " + level_fault("the DC value"));
        // The operating point takes the DC value; without one, the waveform's value at time 0.
        v.value = dc ? *dc : v.wave.at(0);
    }

    void opamp(const Statement& s) {
        // Netlist order of the pins, as makers' macro-models have it, and the symbol terminal each
        // one lands on.
        static constexpr int kTerminalOfPin[kOpAmpTerminals] = {kInPlus, kInMinus, kSupplyPlus, kSupplyMinus, kOut, kNull1, kNull5};
        const size_t pins = s.tokens.size() - 2;
        if (s.tokens.size() < 3 || (pins != 5 && pins != 7))
            return error(s, s.tokens[0] + ": expected '" + s.tokens[0] + " in+ in- v+ v- out [null1 null5] MODEL'");
        OpAmpUse u;
        u.name = s.tokens[0];
        u.model = s.tokens.back();
        u.line = s.line;
        u.file = s.file;
        for (size_t p = 0; p < pins; ++p) u.nets[kTerminalOfPin[p]] = net(s.tokens[p + 1]);
        r_.netlist.opamps.push_back(std::move(u));
    }

    // .tran step stop [tstart [tmax]] [UIC]
    void tran(const Statement& s) {
        std::vector<std::string> t(s.tokens.begin() + 1, s.tokens.end());
        AnalysisDirective a = analysis_of(AnalysisDirective::kTran, s);
        if (!t.empty() && lower(t.back()) == "uic") {
            a.uic = true;
            t.pop_back();
        }
        if (t.size() < 2 || t.size() > 4) return error(s, "expected '.tran step stop [tstart [tmax]] [UIC]'");
        if (!number(s, t[0], "time step", a.step) || !number(s, t[1], "stop time", a.stop)) return;
        if (t.size() >= 3 && !number(s, t[2], "start time", a.tstart)) return;
        if (t.size() == 4 && (!number(s, t[3], "largest step", a.tmax))) return;
        if (t.size() == 4 && !(a.tmax > 0)) return error(s, ".tran needs a largest step tmax above 0");
        if (!(a.step > 0) || !(a.stop >= a.step)) return error(s, ".tran needs 0 < step <= stop");
        if (!(a.tstart >= 0) || !(a.tstart < a.stop)) return error(s, ".tran needs 0 <= tstart < stop");
        const std::string too_many = transient_size_fault(a.step, a.stop, a.tstart);
        if (!too_many.empty()) return error(s, ".tran asks for " + too_many);
        Netlist& n = r_.netlist;
        n.step = a.step, n.stop = a.stop;
        n.has_tran = true;
        n.analyses.push_back(a);
    }

    // .dc SOURCE start stop step [SOURCE2 start2 stop2 step2]
    void dc(const Statement& s) {
        if (s.tokens.size() != 5 && s.tokens.size() != 9)
            return error(s, "expected '.dc SOURCE start stop step [SOURCE2 start2 stop2 step2]'");
        AnalysisDirective a = analysis_of(AnalysisDirective::kDc, s);
        for (size_t k = 1; k < s.tokens.size(); k += 4) {
            DcSweep w{lower(s.tokens[k])};
            if (!number(s, s.tokens[k + 1], "sweep start", w.start) || !number(s, s.tokens[k + 2], "sweep stop", w.stop) ||
                !number(s, s.tokens[k + 3], "sweep step", w.step))
                return;
            if (w.step == 0 || (w.stop - w.start) * w.step < 0)
                return error(s, ".dc " + s.tokens[k] + ": the step must lead from start to stop");
            if ((w.stop - w.start) / w.step > 1e6) return error(s, ".dc " + s.tokens[k] + ": more than 1e6 points");
            a.sweeps.push_back(w);
        }
        if (a.sweeps.size() == 2 && a.sweeps[0].source == a.sweeps[1].source)
            return error(s, ".dc sweeps " + s.tokens[1] + " twice");
        if (a.sweeps.size() == 2 && (a.sweeps[0].source == kTemperatureSweep || a.sweeps[1].source == kTemperatureSweep))
            return error(s, ".dc TEMP sweeps the temperature alone: expected '.dc TEMP start stop step'");
        double points = 1;
        for (const DcSweep& w : a.sweeps) points *= std::floor((w.stop - w.start) / w.step + 1e-9) + 1;
        if (points > kMostPoints) return error(s, ".dc asks for more than 1e6 points in all");
        dc_lines_.push_back({s.line, s.file, {}});
        r_.netlist.analyses.push_back(a);
    }

    // .ac dec|oct|lin N fstart fstop
    void ac(const Statement& s) {
        if (s.tokens.size() != 5) return error(s, "expected '.ac dec|oct|lin N fstart fstop'");
        AnalysisDirective a = analysis_of(AnalysisDirective::kAc, s);
        const std::string spacing = lower(s.tokens[1]);
        const auto* sp = std::find_if(std::begin(kAcSpacings), std::end(kAcSpacings), [&](const AcSpacingName& x) { return spacing == x.name; });
        if (sp == std::end(kAcSpacings)) return error(s, ".ac spacing '" + s.tokens[1] + "' is not dec, oct or lin");
        a.spacing = sp->spacing;
        double points;
        if (!number(s, s.tokens[2], "number of points", points) || !number(s, s.tokens[3], "start frequency", a.fstart) ||
            !number(s, s.tokens[4], "stop frequency", a.fstop))
            return;
        if (!(points >= 1) || points != std::floor(points) || points > 1e6) return error(s, ".ac needs a whole number of points from 1 to 1e6");
        a.points = static_cast<int>(points);
        if (!(a.fstart > 0) || !(a.fstop >= a.fstart)) return error(s, ".ac needs 0 < fstart <= fstop");
        const double per = a.spacing == AnalysisDirective::kDec ? std::log(10.0) : std::log(2.0);
        const double frequencies = a.spacing == AnalysisDirective::kLin ? points : std::log(a.fstop / a.fstart) / per * points + 2;
        if (frequencies > kMostPoints) return error(s, ".ac asks for more than 1e6 frequencies");
        r_.netlist.analyses.push_back(a);
    }

    // .ic V(node)=value ... and .nodeset V(node)=value ...: the same form, different uses.
    void node_voltages(const Statement& s, const std::string& head, std::vector<InitialVoltage>& into, std::vector<Mention>& lines) {
        std::vector<std::string> t;
        for (size_t k = 1; k < s.tokens.size(); ++k)
            if (lower(s.tokens[k]) != "v") t.push_back(s.tokens[k]);
        if (t.empty() || t.size() % 2 != 0) return error(s, "expected '" + head + " V(node)=value ...'");
        for (size_t k = 0; k < t.size(); k += 2) {
            InitialVoltage iv{net(t[k]), 0};
            if (!number(s, t[k + 1], head == ".ic" ? "initial voltage" : "node voltage guess", iv.volts)) return;
            if (iv.node == "0") return error(s, head + " cannot set the ground node");
            into.push_back(iv);
            lines.push_back({s.line, s.file, iv.node});
        }
    }

    // .model NAME D(IS=... N=... RS=... BV=... IBV=...)
    void model(const Statement& s) {
        const size_t errors_before = r_.errors.size();
        model_line(s);
        if (r_.errors.size() != errors_before && s.tokens.size() > 1) doubtful_models_.insert(lower(s.tokens[1]));
    }

    void model_line(const Statement& s) {
        if (s.tokens.size() < 3) return error(s, "expected '.model NAME D(IS=... N=... RS=... BV=...)'");
        if (const char* noun = unsupported_model(s.tokens[2])) {
            // Skipped, with one warning for all of them: a maker's file holds models of every kind.
            if (skipped_models_.empty()) skipped_model_line_ = {s.line, s.file, {}};
            ++skipped_models_[noun];
            return;
        }
        if (lower(s.tokens[2]) == "sw") return switch_model_line(s);
        if (lower(s.tokens[2]) != "d") return error(s, ".model " + s.tokens[1] + ": type '" + s.tokens[2] + "' is not D (diode) or SW (switch)");
        DiodeModel m;
        m.name = lower(s.tokens[1]);
        if ((s.tokens.size() - 3) % 2 != 0) return error(s, ".model " + s.tokens[1] + ": expected name=value pairs");
        for (size_t k = 3; k < s.tokens.size(); k += 2) {
            const std::string key = lower(s.tokens[k]);
            const auto* p = std::find_if(std::begin(kDiodeParameters), std::end(kDiodeParameters), [&](const DiodeParameter& x) { return key == x.name; });
            if (p == std::end(kDiodeParameters)) {
                // A parameter of SPICE's diode that this model lacks: its value is not used.
                r_.netlist.warnings.push_back({s.line, s.file, "diode parameter not used",
                                               ".model " + s.tokens[1] + ": parameter " + s.tokens[k] + " is not modelled here and is ignored (IS, N, RS, BV, IBV, EG, XTI, TNOM, CJO, VJ, M, FC, TT are)"});
                continue;
            }
            double v;
            if (!number(s, s.tokens[k + 1], p->name, v)) return;
            const bool in_range = (v >= p->lowest && v <= p->highest) || (p->zero && v == 0);
            if (!in_range)
                return error(s, ".model " + s.tokens[1] + ": " + s.tokens[k] + " = " + s.tokens[k + 1] + " lies outside " +
                                    format_number(p->lowest) + " to " + format_number(p->highest) +
                                    (*p->unit ? std::string(" ") + p->unit : std::string()));
            m.*(p->field) = v;
        }
        for (const DiodeModel& d : r_.netlist.diode_models)
            if (d.name == m.name) return error(s, ".model " + s.tokens[1] + " is defined twice");
        r_.netlist.diode_models.push_back(m);
    }

    // .model NAME SW(RON=... ROFF=... VT=... VH=...)
    void switch_model_line(const Statement& s) {
        SwitchModel m;
        m.name = lower(s.tokens[1]);
        if ((s.tokens.size() - 3) % 2 != 0) return error(s, ".model " + s.tokens[1] + ": expected name=value pairs");
        struct Field {
            const char* name;
            double SwitchModel::*field;
            bool positive;  // else: not negative (VT any)
        };
        static constexpr Field kFields[] = {{"ron", &SwitchModel::ron, true}, {"roff", &SwitchModel::roff, true},
                                            {"vt", &SwitchModel::vt, false}, {"vh", &SwitchModel::vh, false}};
        for (size_t k = 3; k < s.tokens.size(); k += 2) {
            const std::string key = lower(s.tokens[k]);
            const auto* f = std::find_if(std::begin(kFields), std::end(kFields), [&](const Field& x) { return key == x.name; });
            if (f == std::end(kFields)) {
                r_.netlist.warnings.push_back({s.line, s.file, "switch parameter not used",
                                               ".model " + s.tokens[1] + ": parameter " + s.tokens[k] + " is not modelled here and is ignored (RON, ROFF, VT, VH are)"});
                continue;
            }
            double v;
            if (!number(s, s.tokens[k + 1], f->name, v)) return;
            if (f->positive && !(v > 0)) return error(s, ".model " + s.tokens[1] + ": " + s.tokens[k] + " must be above 0");
            if (f->field == &SwitchModel::vh && !(v >= 0)) return error(s, ".model " + s.tokens[1] + ": VH must not be negative");
            m.*(f->field) = v;
        }
        for (const SwitchModel& d : r_.netlist.switch_models)
            if (d.name == m.name) return error(s, ".model " + s.tokens[1] + " is defined twice");
        r_.netlist.switch_models.push_back(m);
    }

    // .options name=value ...
    void options(const Statement& s) {
        if (s.tokens.size() < 2) return error(s, "expected '.options name=value ...'");
        for (size_t k = 1; k < s.tokens.size();) {
            std::string why;
            const int taken = transient_option(s.tokens, k, r_.netlist.options, why);
            if (taken < 0) return error(s, why);
            if (taken > 0) {
                k += static_cast<size_t>(taken);
                continue;
            }
            const std::string key = lower(s.tokens[k]);
            const auto* f = std::find_if(std::begin(kOptionFields), std::end(kOptionFields), [&](const OptionField& x) { return key == x.name; });
            if (f == std::end(kOptionFields))
                return error(s, "unknown option '" + s.tokens[k] + "' (reltol, abstol, vntol, gmin, itl1, itl4, " +
                                    kTransientOptionNames + ")");
            if (k + 1 >= s.tokens.size()) return error(s, "expected '.options name=value ...'");
            double v;
            if (!number(s, s.tokens[k + 1], f->name, v)) return;
            if (f->whole) {
                if (!(v >= 1 && v <= 1e6) || v != std::floor(v)) return error(s, "option " + key + " must be a whole number from 1 to 1e6");
                r_.netlist.options.*(f->whole) = static_cast<int>(v);
            } else {
                if (!(v > 0) || !(v < 1)) return error(s, "option " + key + " must lie between 0 and 1");
                if (v < f->finest)
                    return error(s, "option " + key + " = " + s.tokens[k + 1] + " is finer than double precision can meet (at least " +
                                        format_number(f->finest) + ")");
                r_.netlist.options.*(f->real) = v;
            }
            k += 2;
        }
    }

    // One statement as it is read: files it names are read in its place, the rest kept for later.
    void take(const RawStatement& s, int depth) {
        const std::string head = lower(s.head());
        if (head == ".end") return void(ended = true);
        if (head == ".endl") return;  // the end of a section read whole
        // A line naming a file is read now, whole.
        if (head != ".include" && head != ".inc" && head != ".lib") return collected_.push_back(s);
        const Statement line = whole(s);
        if (head == ".include" || head == ".inc") include(line, depth);
        else if (line.tokens.size() == 3) library(line, depth);
        else if (line.tokens.size() == 2) include(line, depth);  // a whole file, as .include
        else collected_.push_back(s);
    }

    static Statement whole(const RawStatement& s) {
        Statement t;
        t.line = s.line;
        t.file = s.file;
        t.tokens = tokenize(s.text);
        t.text = s.text;
        t.continues_nothing = s.continues_nothing;
        return t;
    }

    // The text of a file named by an .include or .lib line, relative to the file of the line.
    const std::string* named_file(const Statement& s, int depth, std::string& file) {
        if (depth >= kMostIncludeDepth) {
            error(s, s.tokens[0] + " nested more than " + std::to_string(kMostIncludeDepth) + " deep");
            return nullptr;
        }
        const std::string& name = s.tokens[1];
        const std::string base = s.file.empty() ? path : std::string(s.file);
        file = is_absolute(name) ? name : folder_of(base) + name;
        std::optional<std::string> text = reader_ ? reader_(file) : read_file(file);
        if (!text) {
            unread_include_ = true;
            error(s, lower(s.tokens[0]) + ": cannot read " + file);
        }
        if (!text) return nullptr;
        // An included file is held to what the netlist itself is: text.
        const std::string fault = text_fault(*text);
        if (!fault.empty()) {
            unread_include_ = true;
            error(s, lower(s.tokens[0]) + ": " + file + " " + fault);
            return nullptr;
        }
        r_.netlist.included.push_back({file, s.file.empty() ? s.line : main_line_of(s.file)});
        // Kept while the statements read from it are, which are views of it.
        return &read_files_.emplace_back(std::move(*text));
    }

    // .lib FILE SECTION: the lines of FILE between `.lib SECTION` and its `.endl`.
    void library(const Statement& s, int depth) {
        std::string file;
        const std::string* text = named_file(s, depth, file);
        if (!text) return;
        const std::string section = lower(s.tokens[2]);
        bool inside = false, found = false;
        for_each_statement(*text, Name(file), nullptr, joined_, [&](const RawStatement& t) {
            const std::string head = lower(t.head());
            const std::vector<std::string> words = head == ".lib" ? tokenize(t.text) : std::vector<std::string>();
            if (head == ".lib" && words.size() == 2) {
                if (inside) return true;
                inside = found = lower(words[1]) == section;
                return true;
            }
            if (head == ".endl") {
                if (inside) return false;
                return true;
            }
            if (inside) take(t, depth + 1);
            return inside ? !ended : true;
        });
        ended = false;  // an .end in a library ends that file only
        if (!found) error(s, ".lib: " + file + " has no section " + s.tokens[2]);
    }

    void include(const Statement& s, int depth) {
        if (s.tokens.size() != 2) return error(s, "expected '.include FILE'");
        std::string file;
        const std::string* text = named_file(s, depth, file);
        if (!text) return;
        run(*text, file, nullptr, depth + 1);
        // An .end in an included file ends that file only.
        ended = false;
    }

    // The netlist's own line that led to an included file.
    int main_line_of(Name file) const {
        for (const auto& [name, line] : r_.netlist.included)
            if (name == file) return line;
        return 0;
    }

    void directive(const Statement& s, const std::string& head) {
        Netlist& n = r_.netlist;
        if (head == ".tran" || head == ".op" || head == ".dc" || head == ".ac" || head == ".tf") ++analysis_lines_;
        if (head == ".tran") {
            // A second .tran line is an error unless the first one was rejected already.
            if (n.has_tran) return error(s, "a second .tran line (the first is at " + where(tran_line_) + ")");
            tran_line_ = {s.line, s.file, {}};
            tran(s);
        } else if (head == ".op") {
            if (s.tokens.size() != 1) return error(s, "expected '.op'");
            n.analyses.push_back(analysis_of(AnalysisDirective::kOp, s));
        } else if (head == ".dc") {
            dc(s);
        } else if (head == ".ac") {
            ac(s);
        } else if (head == ".ic") {
            node_voltages(s, head, r_.netlist.initial, ic_lines_);
        } else if (head == ".nodeset") {
            node_voltages(s, head, r_.netlist.nodesets, nodeset_lines_);
        } else if (head == ".model") {
            model(s);
        } else if (head == ".options" || head == ".option") {
            options(s);
        } else if (head == ".step") {
            StepLine st;
            std::string why;
            if (!read_step_line(s.text, st, why)) return error(s, why);
            if (!r_.netlist.steps.empty()) return error(s, "a second .step line (one parameter is stepped)");
            st.line = s.line;
            st.file = s.file;
            r_.netlist.steps.push_back(st);
        } else if (head == ".tf") {
            tf(s);
        } else if (head == ".four") {
            fourier(s);
        } else if (head == ".meas" || head == ".measure") {
            measure(s);
        } else if (head == ".probe" || head == ".plot" || head == ".print" || head == ".save") {
            probe(s, head);
        } else if (head == ".temp") {
            if (s.tokens.size() != 2) return error(s, "expected '.temp celsius'");
            double t;
            if (!number(s, s.tokens[1], "temperature", t)) return;
            if (!(t >= kAbsoluteZero)) return error(s, ".temp " + s.tokens[1] + " lies below absolute zero (-273.15)");
            n.temperature = t;
        } else {
            error(s, "unknown directive '" + s.tokens[0] + "'");
        }
    }

    // .probe, .print, .plot, .save [analysis] item ...: an item is a node, V(node), V(node,node)
    // (a difference) or I(element) (the branch current of a source, an inductor or a controlled
    // voltage source, positive into its first node). VDB, VM, VP and the like are read as V.
    // The analysis word is skipped: what is probed is shown by every analysis.
    void probe(const Statement& s, const std::string& head) {
        static const char* const kAnalysisWords[] = {"tran", "ac", "dc", "op", "tf", "noise", "disto"};
        Netlist& n = r_.netlist;
        std::vector<std::string> items = probe_items(s.text);
        if (items.size() > 1 && std::any_of(std::begin(kAnalysisWords), std::end(kAnalysisWords), [&](const char* w) { return lower(items[1]) == w; }))
            items.erase(items.begin() + 1);
        if (items.size() == 2 && lower(items[1]) == "all") return;  // every node, as without the line
        if (items.size() < 2) return error(s, "expected '" + head + " node ...'");
        const size_t probes_before = n.probes.size();
        for (size_t k = 1; k < items.size(); ++k) {
            const std::string item = lower(items[k]);
            if (item[0] == '@') {
                if (!device_probe(s, head, items[k])) return;
                continue;
            }
            const size_t open = item.find('(');
            const std::string ground_probe = head + " " + items[k] + ": the ground node is 0 V by definition; probe another node";
            if (open == std::string::npos) {
                if (is_ground(item)) return error(s, ground_probe);
                n.probes.push_back(net(item));
                probe_lines_.push_back({s.line, s.file, n.probes.back()});
                continue;
            }
            const std::string fn = item.substr(0, open);
            std::vector<std::string> args;
            if (item.back() == ')') {
                std::string inner = item.substr(open + 1, item.size() - open - 2);
                for (size_t at = 0; at <= inner.size();) {
                    const size_t comma = std::min(inner.find(',', at), inner.size());
                    args.push_back(inner.substr(at, comma - at));
                    at = comma + 1;
                }
            }
            const bool voltage = fn == "v" || fn == "vdb" || fn == "vm" || fn == "vp" || fn == "vr" || fn == "vi";
            const bool bad = args.empty() || args.size() > 2 || std::any_of(args.begin(), args.end(), [](const std::string& a) {
                                 return a.empty() || a.find_first_of("()") != std::string::npos;
                             });
            if (bad || !(voltage || (fn == "i" && args.size() == 1)))
                return error(s, head + " '" + items[k] + "' is neither a node, V(node), V(node,node) nor I(element)");
            if (fn == "i") {
                n.probes.push_back("I(" + args[0] + ")");
                current_probes_.push_back({s.line, s.file, args[0]});
            } else if (args.size() == 1 || is_ground(args[1])) {
                if (is_ground(args[0])) return error(s, ground_probe);
                n.probes.push_back(net(args[0]));
                probe_lines_.push_back({s.line, s.file, n.probes.back()});
            } else {
                n.probes.push_back("V(" + net(args[0]) + "," + net(args[1]) + ")");
                probe_lines_.push_back({s.line, s.file, net(args[0])});
                probe_lines_.push_back({s.line, s.file, net(args[1])});
            }
        }
        // What several lines probe is shown once.
        for (size_t k = probes_before; k < n.probes.size();) {
            if (std::find(n.probes.begin(), n.probes.begin() + static_cast<long>(k), n.probes[k]) != n.probes.begin() + static_cast<long>(k))
                n.probes.erase(n.probes.begin() + static_cast<long>(k));
            else
                ++k;
        }
    }

    // B<name> n+ n- V=expression | I=expression: the expression parsed here for its errors, its
    // probes' nodes and elements checked like a probe line's.
    void behavioural(const Statement& s, const ElementKind& k, Name name) {
        const std::vector<std::string> w = words_of(s.text);
        const std::string usage = s.tokens[0] + ": expected '" + s.tokens[0] + " " + k.form.usage + "'";
        if (w.size() < 4) return error(s, usage);
        const std::string head = lower(w[3]);
        if (head.size() < 2 || (head[0] != 'v' && head[0] != 'i') || head[1] != '=') return error(s, usage);
        // The expression: all after the '=' of the fourth word, its braces or quotes taken off.
        const size_t word = s.text.find(w[3], s.text.find(w[2], s.text.find(w[1], w[0].size()) + w[1].size()) + w[2].size());
        std::string e = word == std::string::npos ? std::string() : s.text.substr(s.text.find('=', word) + 1);
        const size_t from = e.find_first_not_of(" \t{'"), to = e.find_last_not_of(" \t}'");
        e = from == std::string::npos ? std::string() : e.substr(from, to + 1 - from);
        const ParsedExpression parsed = parse_expression(e);
        if (!parsed.root) return error(s, s.tokens[0] + ": " + (e.empty() ? "the expression is missing" : parsed.error));
        for (const std::string& name : names_in(*parsed.root))
            if (name != "time" && !r_.netlist.parameters.count(name))
                return error(s, s.tokens[0] + ": unknown parameter '" + name + "' (the expression reads time, top-level parameters, V(...) and I(...))");
        Element p{};
        p.kind = &k;
        p.name = name;
        p.a = Name(net(w[1]));
        p.b = Name(net(w[2]));
        p.line = s.line;
        p.file = s.file;
        p.details.set().expression = e;
        p.details.set().keywords = {std::string(1, head[0])};
        if (p.a == p.b) return error(s, s.tokens[0] + ": both ends on node " + p.a);
        std::vector<MeasureSignal> signals;
        for (const ExprProbe& probe : probes_in(*parsed.root)) {
            MeasureSignal g;
            if (probe.kind == 'i') g.probe = "I(" + lower(probe.words[0]) + ")";
            else if (probe.words.size() == 1) g.probe = net(probe.words[0]);
            else g.probe = "V(" + net(probe.words[0]) + "," + net(probe.words[1]) + ")";
            signals.push_back(g);
        }
        mention_signals(s, signals);
        r_.netlist.parts.push_back(p);
    }

    // .tf OUTPUT SOURCE: OUTPUT V(node), V(a,b) or I(element), SOURCE a V or I source.
    void tf(const Statement& s) {
        const std::vector<std::string> w = probe_items(s.text);
        if (w.size() != 3) return error(s, "expected '.tf V(node)|V(a,b)|I(Vname) SOURCE'");
        MeasureSignal g;
        std::string why;
        if (!read_signal(w[1], g, why) || g.part != MeasureSignal::kValue) return error(s, ".tf: " + (why.empty() ? "'" + w[1] + "' is no output" : why));
        AnalysisDirective a = analysis_of(AnalysisDirective::kTf, s);
        a.tf_output = g.probe;
        a.tf_input = lower(w[2]);
        mention_signals(s, {g});
        tf_lines_.push_back({s.line, s.file, a.tf_input});
        r_.netlist.analyses.push_back(a);
    }

    // .four frequency signal ...
    void fourier(const Statement& s) {
        const std::vector<std::string> w = probe_items(s.text);
        if (w.size() < 3) return error(s, "expected '.four frequency signal ...'");
        FourierLine f;
        if (!number(s, w[1], "Fourier frequency", f.frequency)) return;
        if (!(f.frequency > 0)) return error(s, ".four needs a frequency above 0");
        for (size_t k = 2; k < w.size(); ++k) {
            MeasureSignal g;
            std::string why;
            if (!read_signal(w[k], g, why)) return error(s, ".four: " + why);
            if (g.part != MeasureSignal::kValue) return error(s, ".four: '" + w[k] + "' is a small-signal quantity; a transient's signal is V(...) or I(...)");
            f.signals.push_back(g);
        }
        f.line = s.line;
        f.file = s.file;
        mention_signals(s, f.signals);
        r_.netlist.fouriers.push_back(f);
    }

    // What signals name must exist: their nodes, and the elements of their currents.
    void mention_signals(const Statement& s, const std::vector<MeasureSignal>& signals) {
        for (const MeasureSignal& g : signals) {
            const std::string& p = g.probe;
            if (p.rfind("I(", 0) == 0) {
                current_probes_.push_back({s.line, s.file, p.substr(2, p.size() - 3)});
            } else if (p.rfind("V(", 0) == 0) {
                const size_t comma = p.find(',');
                probe_lines_.push_back({s.line, s.file, p.substr(2, comma - 2)});
                probe_lines_.push_back({s.line, s.file, p.substr(comma + 1, p.size() - comma - 2)});
            } else {
                probe_lines_.push_back({s.line, s.file, p});
            }
        }
    }

    // .meas: read by its own reader; the nodes and elements its signals name must exist.
    void measure(const Statement& s) {
        MeasureLine m;
        std::string why;
        if (!read_measure_line(s.text, m, why)) return error(s, why);
        m.line = s.line;
        m.file = s.file;
        for (const MeasureLine& other : r_.netlist.measures)
            if (other.name == m.name) return error(s, ".meas " + m.name + " is defined twice");
        mention_signals(s, signals_of(m));
        r_.netlist.measures.push_back(m);
    }

    // @XU1[er] and the like: an op-amp's own quantity, whose op-amp the netlist must have.
    bool device_probe(const Statement& s, const std::string& head, const std::string& item) {
        const std::optional<DeviceProbe> p = read_device_probe(lower(item));
        if (!p || !p->quantity) {
            error(s, p ? head + " " + item + ": an op-amp's quantity is " + opamp_quantity_keys()
                       : head + " '" + item + "' is neither a node, V(node), V(node,node), I(element) nor @opamp[quantity]");
            return false;
        }
        r_.netlist.device_probes.push_back(lower(item));
        device_probe_lines_.push_back({s.line, s.file, p->device});
        return true;
    }

    // The words of a line, blanks and commas between them, parentheses (and their commas) kept with their word.
    static std::vector<std::string> probe_items(const std::string& text) {
        std::vector<std::string> out;
        std::string cur;
        int depth = 0;
        for (char c : text) {
            const bool blank = std::isspace(static_cast<unsigned char>(c)) || c == ',';
            if (blank && depth == 0) {
                if (!cur.empty()) out.push_back(cur);
                cur.clear();
                continue;
            }
            if (blank && c != ',') continue;  // a comma inside parentheses parts V(a,b)
            depth += c == '(' ? 1 : c == ')' ? -1 : 0;
            cur += c;
        }
        if (!cur.empty()) out.push_back(cur);
        return out;
    }

    static std::string where(const Mention& m) {
        return (m.file.empty() ? std::string("line ") : m.file + ":") + std::to_string(m.line);
    }

    // Every node other than ground must join at least two element ends.
    void check_connections() {
        // Per node: the first element end on it, with a mark once a second one joins it. An end
        // is a part's index times four and the end (a, b, c, d), or after all those an op-amp's
        // index times its terminals and the terminal; a slot holds it plus one, four bytes a node.
        const Netlist& n = r_.netlist;
        constexpr std::uint32_t kSeveral = 0x80000000u;
        const size_t op_amp_ends = 4 * n.parts.size();
        struct Ends {
            const Netlist& n;
            size_t op_amp_ends;
            Name node(std::uint32_t end) const {
                if (end >= op_amp_ends) {
                    const size_t k = end - op_amp_ends;
                    return Name(n.opamps[k / kOpAmpTerminals].nets[k % kOpAmpTerminals]);
                }
                const Element& p = n.parts[end / 4];
                const Name ends[] = {p.a, p.b, p.details->c, p.details->d};
                return ends[end % 4];
            }
        } const ends{n, op_amp_ends};
        auto node_of = [&](std::uint32_t end) { return ends.node(end); };
        struct SlotHash {
            const Ends* ends;
            size_t operator()(std::uint32_t slot) const { return NameHash()(ends->node((slot & ~kSeveral) - 1)); }
        };
        OpenTable<std::uint32_t, SlotHash> joins(SlotHash{&ends});
        auto join = [&](Name node, size_t end) {
            std::uint32_t& slot = joins.slot(NameHash()(node), [&](std::uint32_t x) { return node_of((x & ~kSeveral) - 1) == node; });
            if (slot) return void(slot |= kSeveral);
            slot = static_cast<std::uint32_t>(end + 1);
            joins.filled();
        };
        for (size_t k = 0; k < n.parts.size(); ++k) {
            const Element& p = n.parts[k];
            const Name ends[] = {p.a, p.b, p.details->c, p.details->d};
            for (size_t e = 0; e < 4; ++e)
                if (!ends[e].empty()) join(ends[e], 4 * k + e);
        }
        for (size_t k = 0; k < n.opamps.size(); ++k)
            for (int t = 0; t < kOpAmpTerminals; ++t)
                if (!n.opamps[k].nets[t].empty()) join(Name(n.opamps[k].nets[t]), op_amp_ends + k * kOpAmpTerminals + t);
        std::vector<std::pair<std::string_view, std::uint32_t>> lonely;
        joins.for_each([&](std::uint32_t slot) {
            if (slot & kSeveral) return;
            const Name node = node_of(slot - 1);
            if (node != "0" && !doubtful_nodes_.count(std::string(node))) lonely.push_back({node.view(), slot - 1});
        });
        std::sort(lonely.begin(), lonely.end());
        for (const auto& [net, end] : lonely) {
            const Element* part = end < op_amp_ends ? &n.parts[end / 4] : nullptr;
            const OpAmpUse* opamp = part ? nullptr : &n.opamps[(end - op_amp_ends) / kOpAmpTerminals];
            const std::string who = part ? part->name : opamp->name + " pin " + kTerminalNames[(end - op_amp_ends) % kOpAmpTerminals];
            const int line = part ? part->line : opamp->line;
            const std::string& file = part ? part->file : opamp->file;
            r_.errors.push_back({line, who + " is unconnected: node '" + std::string(net) + "' joins nothing else", file});
        }
    }

    void check_probes() {
        if (probe_lines_.empty() && ic_lines_.empty() && nodeset_lines_.empty() && current_probes_.empty() && device_probe_lines_.empty()) return;
        const std::vector<std::string> nets = nets_of(r_.netlist);
        const std::unordered_set<std::string> in_circuit(nets.begin(), nets.end());
        auto known = [&](const std::string& node) { return in_circuit.count(node) != 0; };
        for (const Mention& m : probe_lines_)
            if (!known(m.node) && !doubtful_nodes_.count(m.node)) r_.errors.push_back({m.line, "probed node '" + m.node + "' is not in the circuit", m.file});
        for (const Mention& m : device_probe_lines_)
            if (!doubtful_names_.count(m.node) &&
                std::none_of(r_.netlist.opamps.begin(), r_.netlist.opamps.end(), [&](const OpAmpUse& u) { return lower(u.name) == m.node; }))
                r_.errors.push_back({m.line, "probed '" + m.node + "' is not an op-amp of the circuit (@name[quantity] names an op-amp's own quantity)", m.file});
        for (const Mention& m : ic_lines_)
            if (!known(m.node) && !doubtful_nodes_.count(m.node)) r_.errors.push_back({m.line, ".ic node '" + m.node + "' is not in the circuit", m.file});
        for (const Mention& m : nodeset_lines_)
            if (!known(m.node) && !doubtful_nodes_.count(m.node)) r_.errors.push_back({m.line, ".nodeset node '" + m.node + "' is not in the circuit", m.file});
        // A current probe names an element with a branch current: one that holds a voltage.
        for (const Mention& m : current_probes_) {
            const auto it = std::find_if(r_.netlist.parts.begin(), r_.netlist.parts.end(), [&](const Element& p) { return lower(p.name) == m.node; });
            if (it == r_.netlist.parts.end() && doubtful_names_.count(m.node)) continue;
            if (it == r_.netlist.parts.end())
                r_.errors.push_back({m.line, "I(" + m.node + "): no element " + m.node + " in the circuit", m.file});
            else if (it->kind->dc != ElementKind::kFixesVoltageAtDc)
                r_.errors.push_back({m.line, "I(" + m.node + "): a " + it->kind->noun + " has no branch current (V sources, inductors and voltage-output controlled sources have)", m.file});
        }
    }

    // Diodes name models, sweeps name sources, current-controlled elements the element whose
    // current they read: each must exist, and be of the kind needed.
    void check_references() {
        const Netlist& n = r_.netlist;
        check_controls();
        for (const Element& p : n.parts) {
            if (!p.kind->form.model || doubtful_models_.count(p.details->model)) continue;
            const bool sw = p.kind->letter == 's';
            const bool found = sw ? std::any_of(n.switch_models.begin(), n.switch_models.end(), [&](const SwitchModel& m) { return m.name == p.details->model; })
                                  : std::any_of(n.diode_models.begin(), n.diode_models.end(), [&](const DiodeModel& m) { return m.name == p.details->model; });
            if (!found) r_.errors.push_back({p.line, p.name + ": no .model " + p.details->model + (sw ? " SW(...) line" : " D(...) line"), p.file});
        }
        for (const Mention& m : tf_lines_) {
            const auto it = std::find_if(n.parts.begin(), n.parts.end(), [&](const Element& p) { return lower(p.name) == m.node; });
            if (it == n.parts.end() && doubtful_names_.count(m.node)) continue;
            if (it == n.parts.end() || !it->kind->independent_source())
                r_.errors.push_back({m.line, ".tf: '" + m.node + "' is not a V or I source of the circuit", m.file});
        }
        size_t dc = 0;
        for (const AnalysisDirective& a : n.analyses) {
            if (a.kind != AnalysisDirective::kDc) continue;
            const Mention& where = dc_lines_[dc++];
            for (const DcSweep& w : a.sweeps) {
                if (w.source == kTemperatureSweep) continue;
                const auto it = std::find_if(n.parts.begin(), n.parts.end(), [&](const Element& p) { return lower(p.name) == w.source; });
                if (it == n.parts.end() && doubtful_names_.count(w.source)) continue;
                if (it == n.parts.end() || !it->kind->independent_source())
                    r_.errors.push_back({where.line, ".dc: '" + w.source + "' is not a V or I source of the circuit", where.file});
            }
        }
    }

    void check_controls() {
        const Netlist& n = r_.netlist;
        std::unordered_map<std::string, const Element*> by_name;
        for (const Element& p : n.parts) {
            if (!p.kind->form.control) continue;
            if (by_name.empty())
                for (const Element& q : n.parts) by_name.emplace(lower(q.name), &q);
            const char needed = p.kind->form.control;
            const char* noun = find_element_kind(needed)->noun;
            const auto it = by_name.find(p.details->control);
            if (it == by_name.end()) {
                if (!doubtful_names_.count(p.details->control))
                    r_.errors.push_back({p.line, p.name + ": no " + noun + " '" + p.details->control + "' in the circuit", p.file});
            } else if (it->second->kind->letter != needed) {
                r_.errors.push_back({p.line, p.name + ": '" + p.details->control + "' is a " + it->second->kind->noun + ", not a " + noun, p.file});
            }
        }
    }

    ParseResult& r_;
    const FileReader& reader_;
    // The names of the element lines read, in the case written: four bytes a name.
    OpenTable<Name, CaselessHash> names_;
    std::unordered_set<std::string> body_errors_;
    struct UnsupportedLines {
        size_t error;  // its place in the errors
        int more;      // lines of the kind after the first
    };
    std::map<char, UnsupportedLines> unsupported_lines_;
    std::map<std::string, int> skipped_models_;  // by kind: how many
    Mention skipped_model_line_{0, "", ""};
    std::deque<RawStatement> collected_;
    // The included files' texts and the statements joined from several lines, of which the
    // collected statements are views.
    std::deque<std::string> read_files_, joined_;
    std::vector<Mention> probe_lines_, ic_lines_, nodeset_lines_, dc_lines_, current_probes_, tf_lines_, device_probe_lines_;
    Mention tran_line_{0, "", ""};
    // What rejected lines might have named: nodes, elements and diode models.
    std::unordered_set<std::string> doubtful_nodes_, doubtful_names_, doubtful_models_;
    int element_lines_ = 0, analysis_lines_ = 0;
    bool unread_include_ = false;
    int last_line_ = 0;
};

}  // namespace

bool is_ground(const std::string& net) {
    const std::string l = lower(net);
    return l == "0" || l == "gnd";
}

std::vector<std::string> nets_of(const Netlist& n) {
    std::vector<std::string> out;
    std::unordered_set<std::string_view> seen;
    seen.reserve(2 * n.parts.size() + kOpAmpTerminals * n.opamps.size());
    // Views of the parts' names (held for ever) and the op-amps' nets (held by the netlist).
    auto add = [&](std::string_view net) {
        if (!net.empty() && net != "0" && seen.insert(net).second) out.emplace_back(net);
    };
    // Op-amps in the order of their lines among the parts, so that the first node listed is the first one used.
    size_t o = 0;
    for (const Element& p : n.parts) {
        for (; o < n.opamps.size() && n.opamps[o].line < p.line && n.opamps[o].file == p.file; ++o)
            for (const std::string& net : n.opamps[o].nets) add(net);
        add(p.a);
        add(p.b);
        add(p.details->c);
        add(p.details->d);
    }
    for (; o < n.opamps.size(); ++o)
        for (const std::string& net : n.opamps[o].nets) add(net);
    return out;
}

void sort_errors(std::vector<ParseError>& errors, const Netlist* reading) {
    // Per error: the netlist's own line where it was read, its file's place in the reading, its line.
    std::unordered_map<std::string, std::pair<int, int>> files;
    if (reading)
        for (size_t k = 0; k < reading->included.size(); ++k)
            files.emplace(reading->included[k].first, std::make_pair(reading->included[k].second, static_cast<int>(k) + 1));
    auto key = [&](const ParseError& e) {
        if (e.file.empty()) return std::make_tuple(e.line, 0, e.line);
        const auto f = files.find(e.file);
        return f == files.end() ? std::make_tuple(std::numeric_limits<int>::max(), 0, e.line) : std::make_tuple(f->second.first, f->second.second, e.line);
    };
    std::stable_sort(errors.begin(), errors.end(), [&](const ParseError& a, const ParseError& b) {
        const auto ka = key(a), kb = key(b);
        return ka != kb ? ka < kb : (!reading && a.file != b.file && a.file < b.file);
    });
}

std::string error_text(const std::string& netlist_file, const ParseError& e) {
    const std::string file = e.file.empty() ? netlist_file : e.file;
    return file + (e.line > 0 ? ":" + std::to_string(e.line) : std::string()) + ": " + e.message;
}

ParseResult parse_netlist(const std::string& text, const std::string& path, const FileReader& reader,
                          const std::map<std::string, std::string>& overrides) {
    ParseResult r;
    Parser p(r, reader);
    p.path = path;
    p.run(text, "", &r.netlist.title, 0);
    p.read(overrides);
    if (const auto t = overrides.find("temp"); t != overrides.end() && parse_number(t->second))
        r.netlist.temperature = *parse_number(t->second);
    p.finish();
    return r;
}

}  // namespace ryxhost
