#include "netlist.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <sstream>

#include "numbers.h"
#include "text_codec.h"

namespace ryxhost {

namespace {

struct Statement {
    int line;
    std::vector<std::string> tokens;
};

// Splits one statement into tokens: blanks, commas, '=' and parentheses separate; "..." keeps blanks.
std::vector<std::string> tokenize(const std::string& text) {
    std::vector<std::string> out;
    std::string cur;
    bool quoted = false, have = false;
    for (char c : text) {
        if (quoted) {
            if (c == '"') quoted = false;
            else cur += c;
            continue;
        }
        if (c == '"') {
            quoted = have = true;
        } else if (std::isspace(static_cast<unsigned char>(c)) || c == ',' || c == '(' || c == ')' || c == '=') {
            if (have) out.push_back(cur);
            cur.clear();
            have = false;
        } else {
            cur += c;
            have = true;
        }
    }
    if (have) out.push_back(cur);
    return out;
}

// Lines into statements: comments dropped, '+' lines joined to the statement before. The first
// comment line's text becomes the title.
std::vector<Statement> statements(const std::string& text, std::string& title) {
    std::vector<Statement> out;
    std::istringstream in(text);
    std::string raw;
    int line = 0;
    std::string pending;
    int pending_line = 0;
    auto flush = [&] {
        if (!pending.empty()) out.push_back({pending_line, tokenize(pending)});
        pending.clear();
    };
    while (std::getline(in, raw)) {
        ++line;
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        const size_t semi = raw.find(';');
        if (semi != std::string::npos) raw.erase(semi);
        const size_t first = raw.find_first_not_of(" \t");
        if (first != std::string::npos && raw[first] == '*' && title.empty() && out.empty() && pending.empty()) {
            const size_t from = raw.find_first_not_of(" \t*", first);
            if (from != std::string::npos) title = raw.substr(from);
        }
        if (first == std::string::npos || raw[first] == '*') continue;
        if (raw[first] == '+') {
            pending += " " + raw.substr(first + 1);
            continue;
        }
        flush();
        pending = raw.substr(first);
        pending_line = line;
    }
    flush();
    return out;
}

class Parser {
public:
    explicit Parser(ParseResult& r) : r_(r) {}

    void statement(const Statement& s) {
        const std::string head = lower(s.tokens[0]);
        if (head[0] == '.') return directive(s, head);
        struct Handler {
            char letter;
            void (Parser::*fn)(const Statement&);
        };
        static constexpr Handler kHandlers[] = {{'r', &Parser::passive}, {'c', &Parser::passive},
                                                {'v', &Parser::source},  {'x', &Parser::opamp},
                                                {'u', &Parser::opamp}};
        for (const Handler& h : kHandlers)
            if (head[0] == h.letter) {
                if (!unique_name(s)) return;
                return (this->*h.fn)(s);
            }
        error(s, "unknown element '" + s.tokens[0] + "' (R, C, V, X or U expected)");
    }

    void finish(int last_line) {
        Netlist& n = r_.netlist;
        n.last_line = last_line;
        if (!n.has_tran) r_.errors.push_back({last_line, "the netlist has no .tran line"});
        check_connections();
        check_probes();
        std::stable_sort(r_.errors.begin(), r_.errors.end(),
                         [](const ParseError& a, const ParseError& b) { return a.line < b.line; });
    }

    bool ended = false;

private:
    void error(const Statement& s, const std::string& what) { r_.errors.push_back({s.line, what}); }

    bool unique_name(const Statement& s) {
        if (names_.insert(lower(s.tokens[0])).second) return true;
        error(s, "element name '" + s.tokens[0] + "' is used twice");
        return false;
    }

    bool number(const Statement& s, const std::string& tok, const char* what, double& out) {
        auto v = parse_number(tok);
        if (!v) {
            error(s, std::string(what) + " '" + tok + "' is not a number");
            return false;
        }
        out = *v;
        return true;
    }

    std::string net(const std::string& tok) { return is_ground(tok) ? "0" : lower(tok); }

    void passive(const Statement& s) {
        const bool resistor = lower(s.tokens[0])[0] == 'r';
        const char* what = resistor ? "resistance" : "capacitance";
        if (s.tokens.size() != 4) return error(s, s.tokens[0] + ": expected '" + s.tokens[0] + " node node value'");
        TwoTerminal p{resistor ? TwoTerminal::kResistor : TwoTerminal::kCapacitor, s.tokens[0], net(s.tokens[1]),
                      net(s.tokens[2]), 0, {}, s.line};
        if (!number(s, s.tokens[3], what, p.value)) return;
        if (!(p.value > 0)) return error(s, s.tokens[0] + ": " + what + " must be above 0");
        if (p.a == p.b) return error(s, s.tokens[0] + ": both ends on node " + p.a);
        r_.netlist.parts.push_back(p);
    }

    void source(const Statement& s) {
        if (s.tokens.size() < 4) return error(s, s.tokens[0] + ": expected '" + s.tokens[0] + " node+ node- waveform'");
        TwoTerminal v{TwoTerminal::kVoltageSource, s.tokens[0], net(s.tokens[1]), net(s.tokens[2]), 0, {}, s.line};
        if (v.a == v.b) return error(s, s.tokens[0] + ": both ends on node " + v.a);
        size_t k = 3;
        const WaveformShape* shape = find_shape(lower(s.tokens[k]));
        if (shape) ++k;
        else shape = find_shape("dc");
        v.wave.kind = shape->kind;
        for (; k < s.tokens.size(); ++k) {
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
        const std::string bad = complete_waveform(v.wave);
        if (!bad.empty()) return error(s, s.tokens[0] + ": " + bad);
        r_.netlist.parts.push_back(v);
    }

    void opamp(const Statement& s) {
        // Netlist order of the pins, and the symbol terminal each one lands on.
        static constexpr int kTerminalOfPin[kOpAmpTerminals] = {0, 1, 2, 6, 4, 3, 5};
        const size_t pins = s.tokens.size() - 2;
        if (s.tokens.size() < 3 || (pins != 5 && pins != 7))
            return error(s, s.tokens[0] + ": expected '" + s.tokens[0] + " in+ in- out v+ v- [null1 null5] MODEL'");
        OpAmpUse u;
        u.name = s.tokens[0];
        u.model = s.tokens.back();
        u.line = s.line;
        for (size_t p = 0; p < pins; ++p) u.nets[kTerminalOfPin[p]] = net(s.tokens[p + 1]);
        r_.netlist.opamps.push_back(u);
    }

    void directive(const Statement& s, const std::string& head) {
        Netlist& n = r_.netlist;
        if (head == ".end") {
            ended = true;
        } else if (head == ".tran") {
            if (s.tokens.size() != 3) return error(s, "expected '.tran step stop'");
            double step, stop;
            if (!number(s, s.tokens[1], "time step", step) || !number(s, s.tokens[2], "stop time", stop)) return;
            if (!(step > 0) || !(stop >= step)) return error(s, ".tran needs 0 < step <= stop");
            if (stop / step > 1e8) return error(s, ".tran asks for more than 1e8 steps");
            n.has_tran = true;
            n.step = step;
            n.stop = stop;
        } else if (head == ".probe" || head == ".plot") {
            if (s.tokens.size() < 2) return error(s, "expected '" + head + " node ...'");
            for (size_t k = 1; k < s.tokens.size(); ++k) {
                if (lower(s.tokens[k]) == "v" && k + 1 < s.tokens.size()) continue;  // V(node)
                n.probes.push_back(net(s.tokens[k]));
                probe_lines_.push_back(s.line);
            }
        } else if (head == ".temp") {
            if (s.tokens.size() != 2) return error(s, "expected '.temp celsius'");
            number(s, s.tokens[1], "temperature", n.temperature);
        } else {
            error(s, "unknown directive '" + s.tokens[0] + "'");
        }
    }

    // Every node other than ground must join at least two element ends.
    void check_connections() {
        struct Use {
            std::string who;
            int line;
        };
        std::map<std::string, std::vector<Use>> uses;
        for (const TwoTerminal& p : r_.netlist.parts) {
            uses[p.a].push_back({p.name, p.line});
            uses[p.b].push_back({p.name, p.line});
        }
        static const char* kPinNames[kOpAmpTerminals] = {"in+", "in-", "out", "null1", "v-", "null5", "v+"};
        for (const OpAmpUse& u : r_.netlist.opamps)
            for (int t = 0; t < kOpAmpTerminals; ++t)
                if (!u.nets[t].empty()) uses[u.nets[t]].push_back({u.name + " pin " + kPinNames[t], u.line});
        for (const auto& [net, list] : uses)
            if (net != "0" && list.size() == 1)
                r_.errors.push_back({list[0].line, list[0].who + " is unconnected: node '" + net +
                                                       "' joins nothing else"});
    }

    void check_probes() {
        const std::vector<std::string> nets = nets_of(r_.netlist);
        for (size_t k = 0; k < r_.netlist.probes.size(); ++k)
            if (std::find(nets.begin(), nets.end(), r_.netlist.probes[k]) == nets.end())
                r_.errors.push_back({probe_lines_[k], "probed node '" + r_.netlist.probes[k] + "' is not in the circuit"});
    }

    ParseResult& r_;
    std::set<std::string> names_;
    std::vector<int> probe_lines_;
};

}  // namespace

bool is_ground(const std::string& net) {
    const std::string l = lower(net);
    return l == "0" || l == "gnd";
}

std::vector<std::string> nets_of(const Netlist& n) {
    std::vector<std::string> out;
    auto add = [&](const std::string& net) {
        if (!net.empty() && net != "0" && std::find(out.begin(), out.end(), net) == out.end()) out.push_back(net);
    };
    // Op-amps in the order of their lines among the parts, so that the first node listed is the first one used.
    size_t o = 0;
    for (const TwoTerminal& p : n.parts) {
        for (; o < n.opamps.size() && n.opamps[o].line < p.line; ++o)
            for (const std::string& net : n.opamps[o].nets) add(net);
        add(p.a);
        add(p.b);
    }
    for (; o < n.opamps.size(); ++o)
        for (const std::string& net : n.opamps[o].nets) add(net);
    return out;
}

ParseResult parse_netlist(const std::string& text) {
    ParseResult r;
    Parser p(r);
    int last = 0;
    for (const Statement& s : statements(text, r.netlist.title)) {
        last = s.line;
        if (p.ended) break;
        p.statement(s);
    }
    p.finish(last);
    return r;
}

}  // namespace ryxhost
