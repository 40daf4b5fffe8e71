/*
 * Turns a netlist with subcircuits into flat statements, handed one by one to a sink. Definitions
 * are taken out first, then the global parameters and their overrides are set, the elements
 * counted, and the remaining statements expanded in order. emit() puts values in place of
 * expressions and passes X lines of known subcircuits to instance(), which calls emit() for the
 * body's lines with a scope, path and pin map of their own. Definitions, global parameters and
 * errors are shared by the whole expansion, which goes on after an error.
 */
#include "netlist/subcircuit.h"

#include <algorithm>
#include <cctype>
#include <deque>
#include <set>
#include <memory>
#include <optional>

#include "netlist/element_kinds.h"
#include "netlist/expression.h"
#include "netlist/expression_names.h"
#include "util/numbers.h"
#include "util/text_codec.h"

namespace ryxhost {

namespace {

// Instances may nest this deep; the limit is what ends the expansion of a subcircuit that holds
// itself.
constexpr int kMostDepth = 20;

std::string where(int line, Name file) {
    return (file.empty() ? std::string("line ") : file + ":") + std::to_string(line);
}

// The braces or quotes around a value are gone by the time it is stored here, so {2*w} and '2*w'
// both arrive as 2*w.
struct Assignment {
    std::string name;  // lower case
    std::string value;
};

// name=value ..., a value being {expression}, 'expression' or a word (parentheses may hold blanks).
bool assignments(const std::string& text, std::vector<Assignment>& out, std::string& error) {
    size_t at = 0;
    auto blanks = [&] {
        while (at < text.size() && (std::isspace(static_cast<unsigned char>(text[at])) || text[at] == ',')) ++at;
    };
    for (blanks(); at < text.size(); blanks()) {
        const size_t from = at;
        while (at < text.size() && (std::isalnum(static_cast<unsigned char>(text[at])) || text[at] == '_')) ++at;
        Assignment a{lower(text.substr(from, at - from)), {}};
        while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
        // A name starts with a letter. The message quotes the text up to the next blank; where
        // there is none, npos less `from` still exceeds what is left, and substr stops at the end.
        if (a.name.empty() || !std::isalpha(static_cast<unsigned char>(a.name[0])) || at >= text.size() || text[at] != '=') {
            error = "expected name=value, not '" + text.substr(from, text.find_first_of(" \t", from) - from) + "'";
            return false;
        }
        ++at;
        while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
        if (at < text.size() && (text[at] == '{' || text[at] == '\'')) {
            const char close = text[at] == '{' ? '}' : '\'';
            // The first closing mark ends the value, so braces do not nest here.
            const size_t end = text.find(close, at + 1);
            if (end == std::string::npos) {
                error = a.name + ": a '" + std::string(1, close) + "' is missing";
                return false;
            }
            a.value = text.substr(at + 1, end - at - 1);
            at = end + 1;
        } else {
            // Blanks and commas end a bare word only outside parentheses: `w=max(1, 2) l=3` gives
            // w the value `max(1, 2)` and l the value `3`.
            int depth = 0;
            const size_t start = at;
            for (; at < text.size(); ++at) {
                const char c = text[at];
                if (depth == 0 && (std::isspace(static_cast<unsigned char>(c)) || c == ',')) break;
                depth += c == '(' ? 1 : c == ')' ? -1 : 0;
            }
            a.value = text.substr(start, at - start);
        }
        // Both `w=` at the end of the text and `w={}` end up here. Assignments read before the
        // failure stay in `out`.
        if (a.value.empty()) {
            error = a.name + " has no value";
            return false;
        }
        out.push_back(a);
    }
    return true;
}

// Whether a value looks like a plain name and not an expression: bc547 does, while a*b (an
// operator) and 2n2222 (a digit first) do not.
bool is_word(const std::string& v) {
    return !v.empty() && std::isalpha(static_cast<unsigned char>(v[0])) &&
           v.find_first_of("+-*/^() ") == std::string::npos;
}

// Parameters by name, each evaluated on first use in the scope that defines it, which reaches
// those of the scopes around it.
class Scope {
public:
    explicit Scope(const Scope* parent) : parent_(parent) {}

    // Stores the text without evaluating it, so a parameter may use one defined further down. A
    // second definition of the name replaces the first, its cached value and error included.
    void define(const std::string& name, const std::string& expr, int line, Name file) {
        Entry e;
        e.expr = expr;
        e.line = line;
        e.file = file;
        entries_[name] = e;
    }
    // An entry that is done from the start: its value was worked out elsewhere, such as in the
    // caller's scope, and must not be evaluated again in this one.
    void define_value(const std::string& name, double v) {
        Entry e;
        e.done = true;
        e.value = v;
        entries_[name] = e;
    }
    void define_word(const std::string& name, const std::string& word) {
        Entry e;
        e.done = true;
        e.word = word;
        entries_[name] = e;
    }

    // The word a parameter stands for (a model's name), when it is one.
    std::optional<std::string> word(const std::string& name) const {
        const Scope* s = owner(name);
        if (!s) return std::nullopt;
        // The bare-word case below needs `done` unset, and value() sets it. Evaluating a parameter
        // as a number therefore ends its use as a bare word, which is why run() looks ahead on a
        // copy of the scope.
        const Entry& e = s->entries_.at(name);
        if (!e.word.empty()) return e.word;
        // A .param whose value is a bare word that names no parameter.
        if (!e.done && is_word(e.expr) && !s->owner(lower(e.expr)) && !parse_number(e.expr)) return e.expr;
        return std::nullopt;
    }

    // The number a parameter stands for. Nothing with `why` untouched means that no scope knows
    // the name; nothing with `why` filled means that it is known but has no number.
    // localize_expression() relies on the difference.
    std::optional<double> value(const std::string& name, std::string& why) const {
        const Scope* s = owner(name);
        if (!s) return std::nullopt;
        Entry& e = s->entries_.at(name);
        if (!e.word.empty()) {
            why = "parameter '" + name + "' is the word '" + e.word + "', not a number";
            return std::nullopt;
        }
        if (!e.done) {
            // Met again while its own expression is being evaluated. With a={b} and b={a}, asking
            // for a evaluates b, which asks for a and stops here instead of recursing without end.
            if (e.busy) {
                why = "parameter '" + name + "' depends on itself";
                return std::nullopt;
            }
            e.busy = true;
            // Evaluated in the scope that defines it, not the one that asks: a global parameter
            // using w takes the global w, even when an instance has a w of its own.
            const ExprValue v = evaluate_text(e.expr, s->expr_scope());
            e.busy = false;
            e.done = true;
            e.value = v.value;
            // The error is kept with the entry, so later uses report the same text without
            // evaluating again.
            if (!v.error.empty()) e.error = "parameter '" + name + "' (" + where(e.line, e.file) + "): " + v.error;
        }
        if (!e.error.empty()) {
            why = e.error;
            return std::nullopt;
        }
        return e.value;
    }

    // The look-up holds `this`, so the result may be used only while this scope lives and stays
    // where it is.
    ExprScope expr_scope() const {
        ExprScope x;
        x.name = [this](const std::string& n, std::string& why) { return value(n, why); };
        return x;
    }

    // The numbers of this scope's own parameters, without those of its parents. Words and
    // parameters that fail are left out, their reasons dropped; a use of one in a statement still
    // reports it.
    std::map<std::string, double> values() const {
        std::map<std::string, double> out;
        for (const auto& [name, e] : entries_) {
            std::string why;
            if (const auto v = value(name, why)) out[name] = *v;
        }
        return out;
    }

private:
    struct Entry {
        std::string expr;
        int line = 0;
        Name file;
        bool done = false, busy = false;
        double value = 0;
        std::string error, word;
    };
    // The nearest scope that defines the name, so an instance's parameter hides a global one of
    // the same name.
    const Scope* owner(const std::string& name) const {
        for (const Scope* s = this; s; s = s->parent_)
            if (s->entries_.count(name)) return s;
        return nullptr;
    }
    // Not owned: the parent must outlive this scope.
    const Scope* parent_;
    // Mutable because value() is const yet stores what it evaluates.
    mutable std::map<std::string, Entry> entries_;
};

struct Definition {
    std::string name;  // as written
    // In lower case, as local_node() looks nodes up in lower case.
    std::vector<std::string> pins;
    std::vector<Assignment> params;
    std::vector<RawStatement> body;
    long elements = -1;  // the element lines of one instance, about; -1: not counted yet
    int line = 0;
    Name file;
};

// How many of an element line's words after its name are nodes, by its letter (-1: all but the
// last, a subcircuit's or model's name), and whether the word after them names an element.
struct LineNodes {
    int nodes;
    bool control;
};
// A letter that is no known element kind is taken to have two nodes and no controlling element.
LineNodes nodes_of(char letter) {
    if (letter == 'x' || letter == 'u') return {-1, false};
    if (const ElementKind* k = find_element_kind(letter)) return {k->form.nodes, k->form.control != 0};
    return {2, false};
}

// Holds the state of one expansion. It keeps references to the sink and the overrides, which must
// outlive it, and run() moves the result out, so an object serves for one run.
class Expander {
public:
    Expander(const StatementSink& take, const std::map<std::string, std::string>& overrides)
        : global_(nullptr), take_(take), overrides_(overrides) {}

    Expansion run(std::deque<RawStatement>&& in, const ExpansionStart& start) {
        std::deque<RawStatement> top;
        collect(std::move(in), top);
        // Parameters go in before the first statement is expanded, so a .param line also holds for
        // the lines above it.
        for (const RawStatement& s : top)
            if (lower(s.head()) == ".param") param_line(s, "", global_);
        // After the .param lines, so that an override replaces the netlist's own value. One that
        // does not read as a number is kept as a word, such as a model's name.
        for (const auto& [name, value] : overrides_) {
            if (parse_number(value)) global_.define_value(name, *parse_number(value));
            else global_.define_word(name, value);
        }
        // Counted before expanding, so that `start` learns the approximate size before the sink
        // gets its first statement.
        size_t elements = 0;
        for (const RawStatement& s : top) elements += elements_of(s, 0);
        // The values from a copy of the scope, so that the statements' uses evaluate each
        // parameter first, as they would without this look ahead.
        start(elements, Scope(global_).values());
        // Each top-level statement is let go once expanded.
        for (; !top.empty(); top.pop_front())
            if (lower(top.front().head()) != ".param") emit(top.front(), global_, "", {}, 0);
        // Also evaluates the parameters that no statement used; the others return what they have
        // stored.
        out_.parameters = global_.values();
        return std::move(out_);
    }

private:
    // An error of a line at `path` (empty: the top); a body line's is reported for the first
    // instance only.
    void error(const RawStatement& s, const std::string& path, const std::string& what) {
        // The key is the file and line alone: once a body line has an error on record, further
        // ones from it are dropped, whatever they say.
        if (!path.empty() && !body_errors_.insert(s.file + ":" + std::to_string(s.line)).second) return;
        out_.errors.push_back({s.line, what + (path.empty() ? std::string() : " (in " + path + ")"), s.file});
    }

    // Takes the definitions out of `in` (nested ones too, each known by its name everywhere); the
    // rest, and the .model lines of the bodies, go to `top`.
    void collect(std::deque<RawStatement>&& in, std::deque<RawStatement>& top) {
        // The definitions not yet closed, innermost last: a body line goes to the last one, and
        // .ends closes it.
        std::vector<Definition> open;
        for (; !in.empty(); in.pop_front()) {
            const RawStatement& s = in.front();
            const std::string head = lower(s.head());
            if (head == ".subckt") {
                // Opened even when its header is wrong, so that its .ends still finds a partner
                // and its body does not spill into the top level.
                open.push_back(header(s));
                continue;
            }
            if (head == ".ends") {
                if (open.empty()) {
                    error(s, "", ".ends without a .subckt");
                    continue;
                }
                Definition d = std::move(open.back());
                open.pop_back();
                const std::vector<std::string> words = tokenize(s.text, 2);
                if (words.size() > 1 && lower(words[1]) != lower(d.name))
                    error(s, "", ".ends " + words[1] + " closes .subckt " + d.name + " (" + where(d.line, d.file) + ")");
                const std::string key = lower(d.name);
                if (definitions_.count(key)) error(s, "", ".subckt " + d.name + " is defined twice");
                else if (!d.name.empty()) out_.subcircuits.push_back({d.line, d.file, "subcircuit", key});
                // With a name defined twice, the later definition is the one that instances use.
                definitions_[key] = std::move(d);
                continue;
            }
            // A .model line leaves its body, so its expressions are evaluated with the global
            // parameters, not an instance's.
            if (open.empty() || head == ".model") top.push_back(s);
            else open.back().body.push_back(s);
        }
        // An unclosed body is read as top-level lines, so that its one error says it all.
        for (Definition& d : open) {
            RawStatement at;
            at.line = d.line;
            at.file = d.file;
            error(at, "", ".subckt " + d.name + " has no .ends");
            top.insert(top.end(), std::make_move_iterator(d.body.begin()), std::make_move_iterator(d.body.end()));
        }
    }

    // How many element lines (not X or U) a statement comes to once expanded, about: the name of
    // an X line's subcircuit is taken as written.
    size_t elements_of(const RawStatement& s, int depth) {
        const char letter = letter_of(s);
        if (letter != 'x') return find_element_kind(letter) ? 1 : 0;
        const std::vector<std::string> w = words_of(s.text);
        size_t k = 1;
        while (k < w.size() && lower(w[k]) != "params:" && w[k].find('=') == std::string::npos) ++k;
        // k counts the words before the parameters, and the subcircuit's name is the last of them.
        // At least three are needed: the X name, one node and that name.
        const auto def = k >= 3 && depth < kMostDepth ? definitions_.find(lower(w[k - 1])) : definitions_.end();
        if (def == definitions_.end()) return 0;
        Definition& d = def->second;
        // Counted once per definition and then reused. A body of three resistors and two instances
        // of a subcircuit with two elements comes to 3 + 2 * 2 = 7.
        if (d.elements < 0) {
            d.elements = 0;  // a subcircuit that holds itself counts as nothing inside itself
            size_t n = 0;
            for (const RawStatement& b : d.body) n += elements_of(b, depth + 1);
            d.elements = static_cast<long>(n);
        }
        return static_cast<size_t>(d.elements);
    }

    // Reads a .subckt line. Pins run up to `params:` or the first word with an '=', which
    // words_of() has already joined to its name and value.
    Definition header(const RawStatement& s) {
        Definition d;
        d.line = s.line;
        d.file = s.file;
        const std::vector<std::string> w = words_of(s.text);
        size_t k = 1;
        if (w.size() < 2) {
            error(s, "", "expected '.subckt NAME pin ... [params: name=value ...]'");
            return d;
        }
        d.name = w[1];
        // Joined again with blanks because words_of() does not hold quotes together: `w='a + b'`
        // comes as three words and is whole again here.
        std::string rest;
        for (k = 2; k < w.size(); ++k) {
            const std::string l = lower(w[k]);
            if (l == "params:" || w[k].find('=') != std::string::npos) break;
            d.pins.push_back(lower(w[k]));
        }
        for (; k < w.size(); ++k)
            if (lower(w[k]) != "params:") rest += w[k] + " ";
        std::string why;
        if (!assignments(rest, d.params, why)) error(s, "", ".subckt " + d.name + ": " + why);
        return d;
    }

    void param_line(const RawStatement& s, const std::string& path, Scope& scope) {
        // What follows the first blank, or nothing when the line is `.param` alone, which then
        // fails below as an empty list.
        const std::string text(s.text.substr(s.text.find_first_of(" \t") == std::string::npos ? s.text.size() : s.text.find_first_of(" \t")));
        std::vector<Assignment> list;
        std::string why;
        if (!assignments(text, list, why) || list.empty()) return error(s, path, why.empty() ? "expected '.param name=value ...'" : ".param: " + why);
        for (const Assignment& a : list) {
            // Assignments before the refused one on the same line are already defined and stay so.
            if (a.name == "pi" || a.name == "time" || a.name == "temp")
                return error(s, path, ".param: '" + a.name + "' is a name of its own and cannot be set");
            scope.define(a.name, a.value, s.line, s.file);
        }
    }

    // Every {expression} (and, when `quotes`, every 'expression') of `text` replaced by its value.
    bool substitute(const RawStatement& s, const std::string& path, std::string_view text, const Scope& scope, bool quotes,
                    std::string& out) {
        out.clear();
        for (size_t at = 0; at < text.size();) {
            const char c = text[at];
            // Text outside the marks is copied as it stands, quotes too when `quotes` is false, as
            // it is for directives.
            if (c != '{' && !(quotes && c == '\'')) {
                out += text[at++];
                continue;
            }
            const char close = c == '{' ? '}' : '\'';
            const size_t end = text.find(close, at + 1);
            if (end == std::string::npos) {
                error(s, path, "'" + std::string(1, c) + "' without its '" + std::string(1, close) + "'");
                return false;
            }
            const std::string inner(text.substr(at + 1, end - at - 1));
            const std::string name = lower(trimmed(inner));
            // A word is tried before a number: with part=bc547, {part} becomes bc547, where
            // evaluating it would look for a parameter named bc547. With r=2, {r*2} names no
            // parameter and is evaluated to 4.
            if (const auto word = scope.word(name)) {
                out += *word;
            } else {
                const ExprValue v = evaluate_text(inner, scope.expr_scope());
                if (!v.error.empty()) {
                    error(s, path, std::string(1, c) + inner + std::string(1, close) + ": " + v.error);
                    return false;
                }
                out += format_number(v.value);
            }
            at = end + 1;
        }
        return true;
    }

    // For an empty head, [0] reads the string's terminating null, which matches no letter.
    static char letter_of(const RawStatement& s) { return static_cast<char>(std::tolower(static_cast<unsigned char>(s.head()[0]))); }

    static std::string trimmed(const std::string& t) {
        const size_t a = t.find_first_not_of(" \t");
        return a == std::string::npos ? std::string() : t.substr(a, t.find_last_not_of(" \t") + 1 - a);
    }

    // One statement at `path` (empty: the top), with its values and, inside a subcircuit, its
    // name and nodes made the instance's own.
    void emit(const RawStatement& s, const Scope& scope, const std::string& path,
              const std::map<std::string, std::string>& pins, int depth) {
        // Taken from the line as written, before any values are put in.
        const std::string written_head = s.head();
        const std::string head = lower(written_head);
        const bool directive = head[0] == '.';
        if (!path.empty() && directive && head != ".model")
            return error(s, path, written_head + " is not allowed inside a .subckt (only elements, X lines, .param and .model)");
        // Measures and printed expressions are read later, against the results.
        static const char* const kLater[] = {".meas", ".measure", ".print", ".probe", ".plot", ".save", ".four", ".tf"};
        bool later = false;
        for (const char* l : kLater) later = later || head == l;
        std::string text;
        // A behavioural source's expression is read by the source itself.
        if (later || head[0] == 'b') text = s.text;
        else if (!substitute(s, path, s.text, scope, !directive, text)) return;
        const char letter = head[0];
        // At the top, names and nodes are already final, so everything but an X line goes out
        // without being split and joined again.
        if (directive || (path.empty() && letter != 'x')) return push(s, std::move(text), path);
        std::vector<std::string> w = words_of(text);
        // X line: nodes, the subcircuit's or model's name, then its parameters.
        if (letter == 'x') {
            size_t k = 1;
            while (k < w.size() && lower(w[k]) != "params:" && w[k].find('=') == std::string::npos) ++k;
            const auto def = k >= 3 ? definitions_.find(lower(w[k - 1])) : definitions_.end();
            if (def != definitions_.end()) return instance(s, w, k, def->second, scope, path, pins, depth);
            // An X line without a known .subckt may still name a model, and then goes on as an
            // element of its own. Parameters after the name rule that out.
            if (k < w.size()) return error(s, path, written_head + ": '" + w[k - 1] + "' is no .subckt, so it takes no parameters");
        }
        if (path.empty()) return push(s, std::move(text), path);
        if (letter == 'b') localize_expression(s, w, scope, path, pins);
        const LineNodes n = nodes_of(letter);
        // The index just past the nodes. Two nodes give 3, so words 1 and 2 are renamed; the min
        // guards against a line too short to hold them.
        const size_t last = n.nodes < 0 ? w.size() - 1 : std::min(w.size(), static_cast<size_t>(n.nodes) + 1);
        for (size_t k = 1; k < last; ++k) w[k] = local_node(w[k], path, pins);
        if (n.control && last < w.size()) w[last] = path + "." + w[last];  // the controlling element is the instance's own
        // In instance X1, whose pin `in` is tied to n1, a two-node `R1 in mid 5` becomes `X1.R1 n1
        // X1.mid 5`.
        w[0] = path + "." + w[0];
        std::string joined;
        for (const std::string& x : w) joined += (joined.empty() ? "" : " ") + x;
        push(s, std::move(joined), path);
    }

    // A behavioural source's expression inside an instance (the words after its nodes): its probes
    // name the instance's own nodes and elements, its names the instance's parameters, put in as
    // their values; `time`, `pi` and names no scope knows are left to the source.
    void localize_expression(const RawStatement& s, std::vector<std::string>& w, const Scope& scope, const std::string& path,
                             const std::map<std::string, std::string>& pins) {
        auto probe = [&](char kind, const std::string& word) { return kind == 'v' ? local_node(word, path, pins) : path + "." + word; };
        auto name = [&](const std::string& n) -> std::optional<std::string> {
            if (n == "time" || n == "pi") return std::nullopt;
            std::string why;
            const std::optional<double> v = scope.value(n, why);
            if (!why.empty()) error(s, path, w[0] + ": " + why);
            if (!v) return std::nullopt;
            // The parentheses keep a negative value whole: with g = -2, `3-g` becomes `3-(-2)`.
            return "(" + format_number(*v) + ")";
        };
        // Words 0 to 2 are the name and the two nodes, which emit() renames. In word 3 the part up
        // to '=' is set aside, so that the V of `V=...` is not taken for a name in the expression.
        for (size_t k = 3; k < w.size(); ++k) {
            const size_t eq = k == 3 ? w[k].find('=') : std::string::npos;
            const std::string head = eq == std::string::npos ? std::string() : w[k].substr(0, eq + 1);
            w[k] = head + rename_in_expression(w[k].substr(head.size()), probe, name);
        }
    }

    // The flat name of a node inside an instance. Ground is the same node everywhere, a pin
    // becomes the node outside that it is tied to, and any other node gets the instance's path in
    // front, so two instances do not share it.
    static std::string local_node(const std::string& node, const std::string& path, const std::map<std::string, std::string>& pins) {
        const std::string l = lower(node);
        if (is_ground(l)) return "0";
        const auto p = pins.find(l);
        return p != pins.end() ? p->second : path + "." + l;
    }

    // The statement made of `text`, read at `s`'s line, to the taker.
    void push(const RawStatement& s, std::string&& text, const std::string& path) {
        Statement t;
        t.line = s.line;
        t.file = s.file;
        t.continues_nothing = s.continues_nothing;
        // Split after the values are put in, so the tokens show the values and not the
        // expressions.
        t.tokens = tokenize(text);
        t.text = std::move(text);
        t.instance = path;
        // The statement ends with this call, so a sink must copy or move what it wants to keep.
        if (!t.tokens.empty()) take_(t);
    }

    // Expands one X line. The first k words of `w` are its name, nodes and subcircuit; `scope` and
    // `pins` belong to the line's surroundings, while the body gets new ones made here.
    void instance(const RawStatement& s, const std::vector<std::string>& w, size_t k, const Definition& d, const Scope& scope,
                  const std::string& path, const std::map<std::string, std::string>& pins, int depth) {
        const std::string name = path.empty() ? w[0] : path + "." + w[0];
        if (depth >= kMostDepth) return error(s, path, name + ": subcircuits nested more than " + std::to_string(kMostDepth) + " deep (does " + d.name + " hold itself?)");
        // Less the X name and the subcircuit's name: `X1 a b sub` has k = 4 and gives two nodes.
        const size_t given = k - 2;
        if (given != d.pins.size())
            return error(s, path, w[0] + ": .subckt " + d.name + " (" + where(d.line, d.file) + ") has " + std::to_string(d.pins.size()) +
                                " pins, the line gives " + std::to_string(given));
        std::map<std::string, std::string> inner;
        // Nodes are stored under their flat names, so a pin passed down through several levels
        // takes one look-up at each.
        for (size_t p = 0; p < given; ++p) inner[d.pins[p]] = path.empty() ? (is_ground(w[p + 1]) ? "0" : lower(w[p + 1])) : local_node(w[p + 1], path, pins);
        // The parent is the global scope, not the caller's: a body sees its own parameters and the
        // global ones, and a caller's values reach it only when given on the X line.
        Scope own(&global_);
        // Defaults stay unevaluated until the given values are in. With defaults w=1 and l={2*w},
        // an instance given w=3 has l = 6.
        for (const Assignment& a : d.params) own.define(a.name, a.value, d.line, d.file);
        std::string rest;
        for (size_t j = k; j < w.size(); ++j)
            if (lower(w[j]) != "params:") rest += w[j] + " ";
        std::vector<Assignment> given_params;
        std::string why;
        if (!assignments(rest, given_params, why)) return error(s, path, w[0] + ": " + why);
        for (const Assignment& a : given_params) {
            if (std::none_of(d.params.begin(), d.params.end(), [&](const Assignment& x) { return x.name == a.name; }))
                return error(s, path, w[0] + ": .subckt " + d.name + " has no parameter '" + a.name + "'");
            // Evaluated in the caller's scope, so `w=w` passes on the caller's w instead of
            // depending on itself.
            const ExprValue v = evaluate_text(a.value, scope.expr_scope());
            if (!v.error.empty()) return error(s, path, w[0] + ": " + a.name + "=" + a.value + ": " + v.error);
            own.define_value(a.name, v.value);
        }
        // The body's .param lines go first, as at the top, so they hold for the whole body
        // wherever they stand.
        for (const RawStatement& b : d.body)
            if (lower(b.head()) == ".param") param_line(b, name, own);
        for (const RawStatement& b : d.body)
            if (lower(b.head()) != ".param") emit(b, own, name, inner, depth + 1);
    }

    Scope global_;
    const StatementSink& take_;
    const std::map<std::string, std::string>& overrides_;
    std::map<std::string, Definition> definitions_;
    std::set<std::string> body_errors_;
    Expansion out_;
};

}  // namespace

// Unlike tokenize(), keeps parentheses, braces and '=' in the words, and does not split inside
// brackets: `w = {2 * n}` comes out as the one word `w={2 * n}`.
std::vector<std::string> words_of(std::string_view text) {
    std::vector<std::string> raw;
    std::string cur;
    int depth = 0;
    for (char c : text) {
        const bool blank = std::isspace(static_cast<unsigned char>(c)) || c == ',';
        if (blank && depth == 0) {
            if (!cur.empty()) raw.push_back(cur);
            cur.clear();
            continue;
        }
        depth += (c == '(' || c == '{') ? 1 : (c == ')' || c == '}') ? -1 : 0;
        cur += c;
    }
    if (!cur.empty()) raw.push_back(cur);
    std::vector<std::string> out;
    for (size_t k = 0; k < raw.size(); ++k) {
        // Joins `w`, `=` and `5` in two steps: '=' goes onto the word before it, and the next word
        // onto the one that now ends in '='. Words in `raw` have at least one character, so the
        // indexing holds.
        const bool joins = !out.empty() && (raw[k][0] == '=' || out.back().back() == '=');
        if (joins) out.back() += raw[k];
        else out.push_back(raw[k]);
    }
    return out;
}

// Takes `in` over and empties it while working. `start` is called once, before `take` gets its
// first statement; an instance's statements come where its X line stood.
Expansion expand_statements(std::deque<RawStatement>&& in, const ExpansionStart& start, const StatementSink& take,
                            const std::map<std::string, std::string>& overrides) {
    return Expander(take, overrides).run(std::move(in), start);
}

}  // namespace ryxhost
