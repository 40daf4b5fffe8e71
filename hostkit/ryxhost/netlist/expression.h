// Arithmetic expressions as netlists write them in braces, `{2*r1 + 1k}`, in .param lines and in
// measures: numbers with SPICE's scale letters, names, + - * / ^ (or **), parentheses, unary
// minus, the functions sqrt exp ln log (natural) log10 sin cos tan atan abs min max pow, and pi.
// A call of v or i, `V(out)`, `V(a,b)`, `I(Vin)`, names a probe whose words are handed on as
// they stand: a measure or a behavioural source resolves them.
#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ryxhost {

struct ExprNode;
using Expr = std::shared_ptr<const ExprNode>;

struct ParsedExpression {
    Expr root;          // null when the text is no expression
    std::string error;  // why not
};
ParsedExpression parse_expression(const std::string& text);

// How names and probes are resolved: nothing when a name is unknown; a probe gives a value or
// an error text in `why`.
struct ExprScope {
    std::function<std::optional<double>(const std::string& name, std::string& why)> name;
    std::function<std::optional<double>(char kind, const std::vector<std::string>& words, std::string& why)> probe;
};

struct ExprValue {
    double value = 0;
    std::string error;  // empty: the value holds
};
ExprValue evaluate(const ExprNode& e, const ExprScope& scope);
// Parsed and evaluated at once.
ExprValue evaluate_text(const std::string& text, const ExprScope& scope);

// The probes an expression reads: their kind ('v' or 'i') and words, as written.
struct ExprProbe {
    char kind;
    std::vector<std::string> words;
};
std::vector<ExprProbe> probes_in(const ExprNode& e);

// The names an expression reads (not those of its functions or probes), lower case, in order.
std::vector<std::string> names_in(const ExprNode& e);

}  // namespace ryxhost
