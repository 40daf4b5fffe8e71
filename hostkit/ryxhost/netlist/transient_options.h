// The .options of the transient's integration: method=trap|gear|euler, trtol=, chgtol=, and the
// words fixedstep and printall.
#pragma once
#include <string>
#include <vector>

#include "solver/options.h"

namespace ryxhost {

// Reads the option at tokens[k] when it is one of those: the number of tokens it takes (0 when
// it is none of them), or -1 with `error` set.
int transient_option(const std::vector<std::string>& tokens, size_t k, SolverOptions& options, std::string& error);

// Their names, for the list of known options.
extern const char* const kTransientOptionNames;

}  // namespace ryxhost
