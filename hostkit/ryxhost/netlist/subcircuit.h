// A netlist's statements made flat before they are read: `.param` lines and `{expressions}`
// evaluated, `.subckt NAME pins... [params: a=1 b=2]` ... `.ends` definitions taken out, and each
// X line that names a subcircuit replaced by the subcircuit's body, its elements named
// `X1.R3`, its inner nodes `X1.n3` (ground stays ground), nested to any depth.
#pragma once
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "netlist/netlist.h"
#include "netlist/statement.h"

namespace ryxhost {

struct Expansion {
    std::vector<ParseError> errors;
    std::vector<NetlistWarning> subcircuits;  // each definition: its name (lower case) in `text`, its line
    std::map<std::string, double> parameters;  // the top-level .param values that could be had
};

// Takes every statement but .param, .subckt and .ends lines, made flat, one at a time in order;
// it may keep what it is given.
using StatementSink = std::function<void(Statement&)>;

// Told before the first statement about how many element lines (R, C, ..., not X or U) will
// follow, and the top-level .param values that could be had.
using ExpansionStart = std::function<void(size_t elements, const std::map<std::string, double>& parameters)>;

// `in` is let go of as it is expanded, and each statement made flat is handed on alone, so that a
// large netlist is held as its text and a few words a statement.
// `overrides` replaces top-level parameters' values (a .step's value), by lower-case name; a
// value that is no number is a word (a model's name) that `{name}` puts in its place.
Expansion expand_statements(std::deque<RawStatement>&& in, const ExpansionStart& start, const StatementSink& take,
                            const std::map<std::string, std::string>& overrides = {});

// The words of a line split at blanks and commas, `name = value` joined into one word `name=value`,
// parentheses and braces kept with their word.
std::vector<std::string> words_of(std::string_view text);

}  // namespace ryxhost
