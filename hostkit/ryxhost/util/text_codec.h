// UTF-16 texts of the library and UTF-8 texts of files and the terminal, and the one case
// folding that names (nodes, elements, models) are compared by.
#pragma once
#include <string>

namespace ryxhost {

std::string utf8(const std::wstring& w);
std::wstring widen(const std::string& s);

std::string lower(std::string s);
std::wstring lower(std::wstring s);

}  // namespace ryxhost
