// Writes UTF-8 text to standard output or standard error as raw bytes, so that texts in any of
// the library's languages reach a pipe or a terminal under Wine unchanged.
#pragma once
#include <string>

namespace ryxhost {

void print_out(const std::string& utf8_text);
void print_err(const std::string& utf8_text);

}  // namespace ryxhost
