#include "netlist/statement.h"

#include <algorithm>

namespace ryxhost {

namespace {

// What parts tokens: blanks (as isspace has them), commas, '=' and parentheses.
constexpr std::string_view kSeparators = " \t\n\v\f\r,()=";

bool separates(char c) { return kSeparators.find(c) != std::string_view::npos; }

}  // namespace

bool has_tokens(std::string_view text) { return text.find_first_not_of(kSeparators) != std::string_view::npos; }

std::string RawStatement::head() const {
    // The first token as tokenize() has it: without quotes, the text's own first word.
    const size_t from = std::min(text.find_first_not_of(kSeparators), text.size());
    size_t to = from;
    while (to < text.size() && !separates(text[to]) && text[to] != '"') ++to;
    if (to < text.size() && text[to] == '"') return tokenize(text, 1)[0];
    return std::string(text.substr(from, to - from));
}

// Splits one statement into tokens: blanks, commas, '=' and parentheses separate; "..." keeps blanks.
std::vector<std::string> tokenize(std::string_view text, size_t most) {
    std::vector<std::string> out;
    std::string cur;
    bool quoted = false, have = false;
    for (char c : text) {
        if (out.size() == most) return out;
        if (quoted) {
            if (c == '"') quoted = false;
            else cur += c;
            continue;
        }
        if (c == '"') {
            quoted = have = true;
        } else if (separates(c)) {
            if (have) out.push_back(cur);
            cur.clear();
            have = false;
        } else {
            cur += c;
            have = true;
        }
    }
    if (have && out.size() < most) out.push_back(cur);
    return out;
}

}  // namespace ryxhost
