/*
 * Turns one .meas line into a MeasureLine, and single signal words into the form of a probe.
 * read_measure_line checks the analysis and the name, then branches on the fourth word; signal()
 * and a Reader take the words after it through one running index. Levels, delays and limits are
 * stored as text and not evaluated here. Failure is a false return with a message in `error`, and
 * the MeasureLine may then be half filled. signals_of lists what a line that was read refers to.
 */
#include "netlist/measure_line.h"

#include <cctype>
#include <optional>

#include "netlist/netlist.h"
#include "netlist/subcircuit.h"
#include "util/text_codec.h"

namespace ryxhost {

namespace {

struct SignalName {
    const char* name;
    MeasureSignal::Part part;
};
constexpr SignalName kSignals[] = {
    {"v", MeasureSignal::kValue}, {"i", MeasureSignal::kValue},    {"vdb", MeasureSignal::kDb},
    {"vm", MeasureSignal::kMagnitude}, {"vp", MeasureSignal::kPhase},
};

std::string node_of(const std::string& w) { return is_ground(w) ? "0" : lower(w); }

// Works on a lower-case copy, while `text` keeps the word as written. `VDB(Out)` gives part kDb
// and probe `out`; `V(a,gnd)` gives `a`, since a difference to ground is the node's own voltage;
// `V(a,b)` stays a pair. On failure `out` is left as it was.
bool signal(const std::string& word, MeasureSignal& out, std::string& error) {
    const std::string w = lower(word);
    const size_t open = w.find('(');
    if (open == std::string::npos || w.back() != ')') {
        error = "'" + word + "' is no signal (V(node), V(a,b), I(element), VDB(node), VP(node))";
        return false;
    }
    const std::string fn = w.substr(0, open), inner = w.substr(open + 1, w.size() - open - 2);
    const SignalName* s = nullptr;
    for (const SignalName& k : kSignals)
        if (fn == k.name) s = &k;
    const size_t comma = inner.find(',');
    if (!s || inner.empty() || (fn == "i" && comma != std::string::npos)) {
        error = "'" + word + "' is no signal (V(node), V(a,b), I(element), VDB(node), VP(node))";
        return false;
    }
    out.text = word;
    out.part = s->part;
    if (fn == "i") out.probe = "I(" + inner + ")";
    else if (comma == std::string::npos || is_ground(inner.substr(comma + 1))) out.probe = node_of(inner.substr(0, comma));
    else out.probe = "V(" + node_of(inner.substr(0, comma)) + "," + node_of(inner.substr(comma + 1)) + ")";
    return true;
}

// KEY=value: the value, when the word is one.
bool keyed(const std::string& word, const char* key, std::string& value) {
    const std::string w = lower(word);
    const std::string k = std::string(key) + "=";
    if (w.compare(0, k.size(), k) != 0) return false;
    value = word.substr(k.size());
    return true;
}

// Keeps references to the words and the error text, so both must outlive it.
class Reader {
public:
    Reader(const std::vector<std::string>& w, std::string& error) : w_(w), error_(error) {}

    // Reads options from word k on and leaves k at the first word not taken: a TRIG or TARG, or
    // the end. `with_value` is false after WHEN, whose condition has already set the level, and
    // VAL= is then refused.
    bool crossing_options(size_t& k, MeasureCrossing& c, bool with_value) {
        bool counted = false;
        for (; k < w_.size(); ++k) {
            std::string v;
            const std::string l = lower(w_[k]);
            if (l == "targ" || l == "trig") break;
            if (with_value && keyed(w_[k], "val", v)) {
                c.level = v;
            } else if (keyed(w_[k], "td", v)) {
                c.delay = v;
            } else if (keyed(w_[k], "rise", v) || keyed(w_[k], "fall", v) || keyed(w_[k], "cross", v)) {
                if (counted) return fail("give one of RISE, FALL and CROSS");
                counted = true;
                c.direction = l[0] == 'r' ? MeasureCrossing::kRise : l[0] == 'f' ? MeasureCrossing::kFall : MeasureCrossing::kCross;
                if (lower(v) == "last") {
                    c.count = -1;
                } else {
                    const std::optional<double> n = parse_count(v);
                    if (!n) return fail("'" + w_[k] + "': the count is a whole number from 1, or LAST");
                    c.count = static_cast<int>(*n);
                }
            } else {
                return fail("'" + w_[k] + "' is not understood here");
            }
        }
        if (with_value && c.level.empty()) return fail("VAL= is missing after " + c.signal.text);
        return true;
    }

    // sig=value or sig=sig, as WHEN has it.
    bool condition(const std::string& word, MeasureCrossing& c) {
        int depth = 0;
        size_t eq = std::string::npos;
        for (size_t k = 0; k < word.size() && eq == std::string::npos; ++k) {
            depth += word[k] == '(' ? 1 : word[k] == ')' ? -1 : 0;
            if (word[k] == '=' && depth == 0) eq = k;
        }
        if (eq == std::string::npos) return fail("WHEN needs signal=value, not '" + word + "'");
        if (!signal(word.substr(0, eq), c.signal, error_)) return false;
        const std::string rhs = word.substr(eq + 1);
        MeasureSignal other;
        std::string ignored;
        // The right side is tried as a signal first, its error thrown aside, since a failure just
        // means a level: `V(out)=V(in)` compares two signals, `V(out)=2.5` stores the text `2.5`.
        // The level `0` given to a pair of signals also lets it pass the empty check below.
        if (signal(rhs, other, ignored)) {
            c.against_signal = true;
            c.other = other;
            c.level = "0";
        } else {
            c.level = rhs;
        }
        return !c.level.empty() || fail("WHEN needs a value after '='");
    }

    bool fail(const std::string& why) {
        error_ = why;
        return false;
    }

private:
    static std::optional<double> parse_count(const std::string& v) {
        // Digits alone, and at most six of them, keep stod from throwing and the count, up to
        // 999999, inside an int.
        if (v.empty() || v.find_first_not_of("0123456789") != std::string::npos || v.size() > 6) return std::nullopt;
        const double n = std::stod(v);
        if (n < 1) return std::nullopt;
        return n;
    }
    const std::vector<std::string>& w_;
    std::string& error_;
};

struct AggregateName {
    const char* name;
    MeasureLine::Aggregate aggregate;
};
constexpr AggregateName kAggregates[] = {
    {"max", MeasureLine::kMax}, {"min", MeasureLine::kMin}, {"pp", MeasureLine::kPp},
    {"avg", MeasureLine::kAvg}, {"rms", MeasureLine::kRms}, {"integ", MeasureLine::kInteg},
};

}  // namespace

// `error` must be empty on entry: the branches below test it to tell a missing word from a signal
// refused with its own message.
bool read_measure_line(const std::string& text, MeasureLine& m, std::string& error) {
    const std::vector<std::string> w = words_of(text);
    const char* usage = "expected '.meas tran|ac|dc NAME TRIG|FIND|WHEN|MAX|MIN|PP|AVG|RMS|INTEG|PARAM ...'";
    if (w.size() < 4) return error = usage, false;
    m.analysis = lower(w[1]);
    if (m.analysis != "tran" && m.analysis != "ac" && m.analysis != "dc") {
        error = ".meas: the analysis '" + w[1] + "' is not tran, ac or dc";
        return false;
    }
    m.name = lower(w[2]);
    // An empty name is refused here too, as its [0] is the terminating null. The PARAM search
    // below relies on the name holding no '='.
    if (!std::isalpha(static_cast<unsigned char>(m.name[0])) || m.name.find_first_of("=()") != std::string::npos) {
        error = ".meas: '" + w[2] + "' is no name for a measure";
        return false;
    }
    Reader r(w, error);
    const std::string key = lower(w[3]);
    std::string v;
    if (keyed(w[3], "param", v) || key == "param") {
        // The expression: everything after PARAM=, its quotes or braces taken off.
        const std::string l = lower(text);
        // Searched in the line's own text, so that the expression keeps its blanks. The first
        // `param` may lie in the measure's name, as in `param1`, but no '=' can follow before the
        // one after PARAM.
        const size_t at = l.find('=', l.find("param"));
        std::string e = at == std::string::npos ? std::string() : text.substr(at + 1);
        const size_t a = e.find_first_not_of(" \t'{"), b = e.find_last_not_of(" \t'}");
        e = a == std::string::npos ? std::string() : e.substr(a, b + 1 - a);
        if (e.empty()) return r.fail(".meas " + w[2] + ": PARAM needs an expression");
        m.kind = MeasureLine::kParam;
        m.expression = e;
        return true;
    }
    size_t k = 4;
    if (key == "trig") {
        m.kind = MeasureLine::kTrigTarg;
        // k++ runs only when a word is there. An empty `error` after the failure thus means that
        // the line ended, and the message is made here.
        if (k >= w.size() || !signal(w[k++], m.trig.signal, error)) return error.empty() ? r.fail("TRIG needs a signal") : false;
        if (!r.crossing_options(k, m.trig, true)) return false;
        if (k >= w.size() || lower(w[k]) != "targ") return r.fail(".meas " + w[2] + ": TARG is missing");
        ++k;
        if (k >= w.size() || !signal(w[k++], m.targ.signal, error)) return error.empty() ? r.fail("TARG needs a signal") : false;
        // A further TRIG or TARG stops the options without an error; the test of k reports it.
        return r.crossing_options(k, m.targ, true) && (k == w.size() || r.fail("'" + w[k] + "' is not understood here"));
    }
    if (key == "when") {
        m.kind = MeasureLine::kWhen;
        if (k >= w.size()) return r.fail("WHEN needs signal=value");
        return r.condition(w[k++], m.trig) && r.crossing_options(k, m.trig, false);
    }
    if (key == "find") {
        if (k >= w.size() || !signal(w[k++], m.find, error)) return error.empty() ? r.fail("FIND needs a signal") : false;
        if (k < w.size() && keyed(w[k], "at", v)) {
            m.kind = MeasureLine::kFindAt;
            m.at = v;
            return k + 1 == w.size() || r.fail("'" + w[k + 1] + "' is not understood here");
        }
        if (k >= w.size() || lower(w[k]) != "when") return r.fail(".meas " + w[2] + ": FIND needs WHEN ... or AT=");
        m.kind = MeasureLine::kFindWhen;
        ++k;
        if (k >= w.size()) return r.fail("WHEN needs signal=value");
        return r.condition(w[k++], m.trig) && r.crossing_options(k, m.trig, false);
    }
    for (const AggregateName& a : kAggregates) {
        if (key != a.name) continue;
        m.kind = MeasureLine::kAggregate;
        m.aggregate = a.aggregate;
        if (k >= w.size() || !signal(w[k++], m.find, error)) return error.empty() ? r.fail(std::string(a.name) + " needs a signal") : false;
        for (; k < w.size(); ++k) {
            if (keyed(w[k], "from", v)) m.from = v;
            else if (keyed(w[k], "to", v)) m.to = v;
            else return r.fail("'" + w[k] + "' is not understood here (FROM=, TO=)");
        }
        return true;
    }
    error = ".meas " + w[2] + ": '" + w[3] + "' is not TRIG, FIND, WHEN, MAX, MIN, PP, AVG, RMS, INTEG or PARAM";
    return false;
}

bool read_signal(const std::string& word, MeasureSignal& out, std::string& error) {
    // A bare node such as `out` is taken as V(out), its part left as the caller's struct has it,
    // kValue by default. A word with '=', ',' or ')' goes on to signal(), which refuses it with a
    // message.
    if (word.find('(') == std::string::npos && !word.empty() && word.find_first_of("=,)") == std::string::npos) {
        out.probe = node_of(word);
        out.text = "V(" + word + ")";
        return true;
    }
    return signal(word, out, error);
}

// Works without looking at the measure's kind: a signal the line did not set has an empty probe
// and is left out, so PARAM gives an empty list. Repeats are kept: TRIG and TARG on one signal
// give it twice.
std::vector<MeasureSignal> signals_of(const MeasureLine& m) {
    std::vector<MeasureSignal> out;
    auto add = [&](const MeasureSignal& s) {
        if (!s.probe.empty()) out.push_back(s);
    };
    add(m.trig.signal);
    if (m.trig.against_signal) add(m.trig.other);
    add(m.targ.signal);
    if (m.targ.against_signal) add(m.targ.other);
    add(m.find);
    return out;
}

}  // namespace ryxhost
