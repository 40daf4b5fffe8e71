#include "netlist/statement.h"

#include <algorithm>

namespace ryxhost {

namespace {

// What parts tokens: blanks (as isspace has them), commas, '=' and parentheses.
constexpr std::string_view kSeparators = " \t\n\v\f\r,()=";

struct SeparatorTable {
    bool is[256] = {};
    constexpr SeparatorTable() {
        for (const char c : kSeparators) is[static_cast<unsigned char>(c)] = true;
    }
};
constexpr SeparatorTable kSeparates;

bool separates(char c) { return kSeparates.is[static_cast<unsigned char>(c)]; }

}  // namespace

bool has_tokens(std::string_view text) { return std::any_of(text.begin(), text.end(), [](char c) { return !separates(c); }); }

std::string RawStatement::head() const {
    // The first token as tokenize() has it: without quotes, the text's own first word.
    size_t from = 0;
    while (from < text.size() && separates(text[from])) ++from;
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
