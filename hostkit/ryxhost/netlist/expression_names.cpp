/*
 * Walks an expression's text once from left to right and copies it, swapping in the words its two
 * callbacks give. Numbers, operators and function names go through as written. The text is not
 * parsed or checked as an expression, so faulty text still comes out rewritten word by word.
 */
#include "netlist/expression_names.h"

#include <cctype>

#include "util/text_codec.h"

namespace ryxhost {

namespace {

bool letter(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool digit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

std::string trimmed(const std::string& t) {
    const size_t a = t.find_first_not_of(" \t");
    return a == std::string::npos ? std::string() : t.substr(a, t.find_last_not_of(" \t") + 1 - a);
}

}  // namespace

std::string rename_in_expression(const std::string& text, const std::function<std::string(char, const std::string&)>& probe,
                                 const std::function<std::optional<std::string>(const std::string&)>& name) {
    std::string out;
    size_t at = 0;
    while (at < text.size()) {
        const char c = text[at];
        if (digit(c) || (c == '.' && at + 1 < text.size() && digit(text[at + 1]))) {
            // A number: digits, an exponent, then its scale letters and unit.
            const size_t start = at;
            while (at < text.size() && (digit(text[at]) || text[at] == '.')) ++at;
            // The 'e' is passed here when digits follow, together with its sign: in `1e-3` the
            // sign would otherwise end the number. In `1k` or `2e` the letters fall to the loop
            // below, so that none of them reaches `name`.
            if (at + 1 < text.size() && (text[at] == 'e' || text[at] == 'E') &&
                (digit(text[at + 1]) || ((text[at + 1] == '+' || text[at + 1] == '-') && at + 2 < text.size() && digit(text[at + 2]))))
                at += 2;
            while (at < text.size() && (letter(text[at]) || digit(text[at]))) ++at;
            out += text.substr(start, at - start);
            continue;
        }
        if (!letter(c)) {
            out += text[at++];
            continue;
        }
        const size_t start = at;
        while (at < text.size() && (letter(text[at]) || digit(text[at]))) ++at;
        const std::string word = text.substr(start, at - start), low = lower(word);
        size_t next = at;
        while (next < text.size() && (text[next] == ' ' || text[next] == '\t')) ++next;
        const bool call = next < text.size() && text[next] == '(';
        const size_t close = call ? text.find(')', next) : std::string::npos;
        if (call && (low == "v" || low == "i") && close != std::string::npos) {
            out += word + "(";
            const std::string inside = text.substr(next + 1, close - next - 1);
            size_t from = 0;
            // Empty parentheses still give one round, with an empty word. `a, b` gives `a` and
            // `b`, joined again as `a,b`.
            for (size_t comma; (comma = inside.find(',', from)) != std::string::npos || from <= inside.size();) {
                const size_t end = comma == std::string::npos ? inside.size() : comma;
                out += (from ? "," : "") + probe(low[0], trimmed(inside.substr(from, end - from)));
                if (comma == std::string::npos) break;
                from = comma + 1;
            }
            out += ")";
            at = close + 1;
            continue;
        }
        const std::optional<std::string> renamed = call ? std::nullopt : name(low);
        out += renamed ? *renamed : word;
    }
    return out;
}

}  // namespace ryxhost
