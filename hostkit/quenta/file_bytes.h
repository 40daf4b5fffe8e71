// A whole file read into memory.
#pragma once
#include <optional>
#include <string>

namespace quenta {

// Every byte of the file; nothing when it cannot be opened or read, or holds 1 GiB or more.
std::optional<std::string> read_file_bytes(const std::wstring& path);

}  // namespace quenta
