#include "netlist/expression.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <iterator>

#include "util/numbers.h"
#include "util/text_codec.h"

namespace ryxhost {

struct ExprNode {
    enum Kind { kNumber, kName, kNegate, kBinary, kCall, kProbe } kind = kNumber;
    double number = 0;
    std::string name;                // kName: lower case; kCall: the function
    char op = 0;                     // kBinary: + - * / ^; kProbe: 'v' or 'i'
    std::vector<Expr> args;          // kNegate: 1, kBinary: 2, kCall: the arguments
    std::vector<std::string> words;  // kProbe: as written
};

namespace {

constexpr double kPi = 3.14159265358979323846;

std::shared_ptr<ExprNode> make_node(ExprNode::Kind kind) {
    auto n = std::make_shared<ExprNode>();
    n->kind = kind;
    return n;
}

struct Function {
    const char* name;
    int arity;
    double (*f)(double, double);
};
constexpr Function kFunctions[] = {
    {"sqrt", 1, [](double x, double) { return std::sqrt(x); }},
    {"exp", 1, [](double x, double) { return std::exp(x); }},
    {"ln", 1, [](double x, double) { return std::log(x); }},
    {"log", 1, [](double x, double) { return std::log(x); }},
    {"log10", 1, [](double x, double) { return std::log10(x); }},
    {"sin", 1, [](double x, double) { return std::sin(x); }},
    {"cos", 1, [](double x, double) { return std::cos(x); }},
    {"tan", 1, [](double x, double) { return std::tan(x); }},
    {"atan", 1, [](double x, double) { return std::atan(x); }},
    {"abs", 1, [](double x, double) { return std::fabs(x); }},
    {"min", 2, [](double x, double y) { return std::min(x, y); }},
    {"max", 2, [](double x, double y) { return std::max(x, y); }},
    {"pow", 2, [](double x, double y) { return std::pow(x, y); }},
};

const Function* find_function(const std::string& name) {
    const auto* f = std::find_if(std::begin(kFunctions), std::end(kFunctions), [&](const Function& x) { return name == x.name; });
    return f == std::end(kFunctions) ? nullptr : f;
}

bool name_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '$'; }

class ExprParser {
public:
    explicit ExprParser(const std::string& t) : t_(t) {}

    ParsedExpression run() {
        ParsedExpression out;
        out.root = sum();
        blanks();
        if (error_.empty() && at_ < t_.size()) error_ = "unexpected '" + t_.substr(at_, 1) + "'";
        if (!error_.empty()) return {nullptr, "'" + t_ + "': " + error_};
        return out;
    }

private:
    void blanks() {
        while (at_ < t_.size() && std::isspace(static_cast<unsigned char>(t_[at_]))) ++at_;
    }
    bool take(char c) {
        blanks();
        if (at_ < t_.size() && t_[at_] == c) return ++at_, true;
        return false;
    }
    Expr fail(const std::string& why) {
        if (error_.empty()) error_ = why;
        return make_node(ExprNode::kNumber);
    }
    static Expr binary(char op, Expr a, Expr b) {
        auto n = make_node(ExprNode::kBinary);
        n->op = op;
        n->args = {std::move(a), std::move(b)};
        return n;
    }

    Expr sum() {
        Expr e = product();
        for (;;) {
            if (take('+')) e = binary('+', e, product());
            else if (take('-')) e = binary('-', e, product());
            else return e;
        }
    }
    Expr product() {
        Expr e = unary();
        for (;;) {
            blanks();
            if (t_.compare(at_, 2, "**") == 0) return e;  // a power, taken by unary's operand
            if (take('*')) e = binary('*', e, unary());
            else if (take('/')) e = binary('/', e, unary());
            else return e;
        }
    }
    Expr unary() {
        if (take('-')) {
            auto n = make_node(ExprNode::kNegate);
            n->args = {unary()};
            return n;
        }
        if (take('+')) return unary();
        return power();
    }
    // Right-associative: 2^3^2 = 2^9; -2^2 = -(2^2).
    Expr power() {
        Expr base = primary();
        blanks();
        if (t_.compare(at_, 2, "**") == 0) {
            at_ += 2;
            return binary('^', base, unary());
        }
        if (take('^')) return binary('^', base, unary());
        return base;
    }
    Expr primary() {
        blanks();
        if (at_ >= t_.size()) return fail("ends where a value is expected");
        const char c = t_[at_];
        if (c == '(') {
            ++at_;
            Expr e = sum();
            if (!take(')')) return fail("a ')' is missing");
            return e;
        }
        if (std::isdigit(static_cast<unsigned char>(c)) || (c == '.' && at_ + 1 < t_.size() && std::isdigit(static_cast<unsigned char>(t_[at_ + 1]))))
            return number();
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') return named();
        return fail("unexpected '" + std::string(1, c) + "'");
    }
    Expr number() {
        const size_t from = at_;
        while (at_ < t_.size() && (std::isdigit(static_cast<unsigned char>(t_[at_])) || t_[at_] == '.')) ++at_;
        // An exponent only where digits follow the e, so that "1meg" keeps its scale letters.
        if (at_ < t_.size() && (t_[at_] == 'e' || t_[at_] == 'E')) {
            size_t k = at_ + 1;
            if (k < t_.size() && (t_[k] == '+' || t_[k] == '-')) ++k;
            if (k < t_.size() && std::isdigit(static_cast<unsigned char>(t_[k]))) {
                at_ = k;
                while (at_ < t_.size() && std::isdigit(static_cast<unsigned char>(t_[at_]))) ++at_;
            }
        }
        while (at_ < t_.size() && std::isalpha(static_cast<unsigned char>(t_[at_]))) ++at_;
        const std::string word = t_.substr(from, at_ - from);
        const auto v = parse_number(word);
        if (!v) return fail("'" + word + "' is not a number");
        auto n = make_node(ExprNode::kNumber);
        n->number = *v;
        return n;
    }
    Expr named() {
        const size_t from = at_;
        while (at_ < t_.size() && name_char(t_[at_])) ++at_;
        const std::string name = lower(t_.substr(from, at_ - from));
        if (!take('(')) {
            if (name == "pi") {
                auto n = make_node(ExprNode::kNumber);
                n->number = kPi;
                return n;
            }
            auto n = make_node(ExprNode::kName);
            n->name = name;
            return n;
        }
        if (name == "v" || name == "i") return probe(name[0]);
        const Function* f = find_function(name);
        if (!f) return fail("unknown function '" + name + "'");
        auto n = make_node(ExprNode::kCall);
        n->name = name;
        do n->args.push_back(sum());
        while (take(','));
        if (!take(')')) return fail("a ')' is missing after the arguments of " + name);
        if (static_cast<int>(n->args.size()) != f->arity)
            return fail(name + " takes " + std::to_string(f->arity) + " argument" + (f->arity > 1 ? "s" : ""));
        return n;
    }
    // v(a), v(a,b), i(name): the words up to the closing parenthesis.
    Expr probe(char kind) {
        const size_t close = t_.find(')', at_);
        if (close == std::string::npos) return fail("a ')' is missing");
        auto n = make_node(ExprNode::kProbe);
        n->op = kind;
        std::string word;
        for (size_t k = at_; k <= close; ++k) {
            const char c = t_[k];
            if (c == ',' || c == ')' || std::isspace(static_cast<unsigned char>(c))) {
                if (!word.empty()) n->words.push_back(word);
                word.clear();
            } else {
                word += c;
            }
        }
        at_ = close + 1;
        if (n->words.empty() || n->words.size() > 2 || (kind == 'i' && n->words.size() != 1))
            return fail(std::string(1, kind) + "(...) takes " + (kind == 'i' ? "one element" : "one or two nodes"));
        return n;
    }

    const std::string& t_;
    size_t at_ = 0;
    std::string error_;
};

}  // namespace

ParsedExpression parse_expression(const std::string& text) { return ExprParser(text).run(); }

ExprValue evaluate(const ExprNode& e, const ExprScope& scope) {
    switch (e.kind) {
        case ExprNode::kNumber: return {e.number, {}};
        case ExprNode::kName: {
            std::string why;
            const auto v = scope.name ? scope.name(e.name, why) : std::nullopt;
            if (!v) return {0, why.empty() ? "unknown parameter '" + e.name + "'" : why};
            return {*v, {}};
        }
        case ExprNode::kProbe: {
            std::string why;
            const auto v = scope.probe ? scope.probe(e.op, e.words, why) : std::nullopt;
            if (!v) return {0, why.empty() ? std::string(1, e.op) + "(" + e.words[0] + ") has no value here" : why};
            return {*v, {}};
        }
        default: break;
    }
    std::vector<double> a;
    for (const Expr& x : e.args) {
        const ExprValue v = evaluate(*x, scope);
        if (!v.error.empty()) return v;
        a.push_back(v.value);
    }
    double r = 0;
    if (e.kind == ExprNode::kNegate) {
        r = -a[0];
    } else if (e.kind == ExprNode::kCall) {
        r = find_function(e.name)->f(a[0], a.size() > 1 ? a[1] : 0);
    } else {
        switch (e.op) {
            case '+': r = a[0] + a[1]; break;
            case '-': r = a[0] - a[1]; break;
            case '*': r = a[0] * a[1]; break;
            case '/':
                if (a[1] == 0) return {0, "division by zero"};
                r = a[0] / a[1];
                break;
            default: r = std::pow(a[0], a[1]); break;
        }
    }
    if (!std::isfinite(r)) return {0, e.kind == ExprNode::kCall ? e.name + "(...) has no finite value" : "the result is not finite"};
    return {r, {}};
}

ExprValue evaluate_text(const std::string& text, const ExprScope& scope) {
    const ParsedExpression p = parse_expression(text);
    if (!p.root) return {0, p.error};
    return evaluate(*p.root, scope);
}

std::vector<ExprProbe> probes_in(const ExprNode& e) {
    std::vector<ExprProbe> out;
    if (e.kind == ExprNode::kProbe) out.push_back({e.op, e.words});
    for (const Expr& x : e.args)
        for (ExprProbe& p : probes_in(*x)) out.push_back(std::move(p));
    return out;
}

std::vector<std::string> names_in(const ExprNode& e) {
    std::vector<std::string> out;
    if (e.kind == ExprNode::kName) out.push_back(e.name);
    for (const Expr& x : e.args)
        for (std::string& n : names_in(*x))
            if (std::find(out.begin(), out.end(), n) == out.end()) out.push_back(std::move(n));
    return out;
}

}  // namespace ryxhost
