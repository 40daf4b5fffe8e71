// One statement of a netlist: a line with its continuation lines joined, where it was written,
// and its words.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace ryxhost {

struct Statement {
    int line = 0;
    std::string file;  // empty: the netlist itself
    std::vector<std::string> tokens;  // before it is expanded (subcircuits, parameters), its first word only
    std::string text;      // as written, continuation lines joined
    std::string instance;  // inside a subcircuit: the instance's path ("X1.X2"); empty at the top
    bool continues_nothing = false;  // begun by a '+' line with no statement before it
};

// Splits one statement into tokens: blanks, commas, '=' and parentheses separate; "..." keeps blanks.
// At most `most` tokens, the first ones.
std::vector<std::string> tokenize(const std::string& text, size_t most = SIZE_MAX);

}  // namespace ryxhost
