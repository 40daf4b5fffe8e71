// One statement of a netlist: a line with its continuation lines joined, where it was written,
// and its words.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "netlist/name.h"

namespace ryxhost {

// A statement as it is read, until it is made flat: its text a view of the text it was read
// from (or, joined from several lines, of the reading's own copy), which outlives it. A large
// netlist's statements are held this way, a few words each beside the text itself.
struct RawStatement {
    std::string_view text;  // as written, continuation lines joined
    int line = 0;
    Name file;  // empty: the netlist itself
    bool continues_nothing = false;  // begun by a '+' line with no statement before it

    std::string head() const;  // its first word
};

// A statement made flat, handed to its reader with its words.
struct Statement {
    int line = 0;
    Name file;  // empty: the netlist itself
    std::vector<std::string> tokens;
    std::string text;      // as written, continuation lines joined
    std::string instance;  // inside a subcircuit: the instance's path ("X1.X2"); empty at the top
    bool continues_nothing = false;  // begun by a '+' line with no statement before it
};

// Splits one statement into tokens: blanks, commas, '=' and parentheses separate; "..." keeps blanks.
// At most `most` tokens, the first ones.
std::vector<std::string> tokenize(std::string_view text, size_t most = SIZE_MAX);
// Whether tokenize() finds a token in `text`.
bool has_tokens(std::string_view text);

}  // namespace ryxhost
