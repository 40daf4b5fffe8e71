#include "file_bytes.h"

#include <windows.h>

namespace quenta {

std::optional<std::string> read_file_bytes(const std::wstring& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::nullopt;
    std::optional<std::string> bytes;
    LARGE_INTEGER size{};
    if (GetFileSizeEx(file, &size) && size.QuadPart < (1LL << 30)) {
        std::string data(static_cast<size_t>(size.QuadPart), '\0');
        DWORD read = 0;
        if (data.empty() ||
            (ReadFile(file, &data[0], static_cast<DWORD>(data.size()), &read, nullptr) && read == data.size()))
            bytes = std::move(data);
    }
    CloseHandle(file);
    return bytes;
}

}  // namespace quenta
