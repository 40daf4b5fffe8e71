#include "netlist/statement.h"

#include <cctype>

namespace ryxhost {

std::string RawStatement::head() const {
    std::vector<std::string> first = tokenize(text, 1);
    return first.empty() ? std::string() : std::move(first[0]);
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
        } else if (std::isspace(static_cast<unsigned char>(c)) || c == ',' || c == '(' || c == ')' || c == '=') {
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
