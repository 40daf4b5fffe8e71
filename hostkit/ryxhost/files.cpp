#include "files.h"

#include <windows.h>

#include <cstdio>

#include "text_codec.h"

namespace ryxhost {

std::optional<std::string> read_file(const std::string& path) {
    std::FILE* f = _wfopen(widen(path).c_str(), L"rb");
    if (!f) return std::nullopt;
    std::string s;
    char buf[65536];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) s.append(buf, n);
    std::fclose(f);
    return s;
}

std::FILE* open_for_writing(const std::string& path) { return _wfopen(widen(path).c_str(), L"wb"); }

bool write_file(const std::string& path, const std::string& content) {
    std::FILE* f = open_for_writing(path);
    if (!f) return false;
    const bool ok = std::fwrite(content.data(), 1, content.size(), f) == content.size();
    return std::fclose(f) == 0 && ok;
}

bool make_folders(const std::string& path) {
    const std::wstring w = widen(path);
    for (size_t k = 1; k <= w.size(); ++k)
        if (k == w.size() || w[k] == L'/' || w[k] == L'\\') CreateDirectoryW(w.substr(0, k).c_str(), nullptr);
    const DWORD a = GetFileAttributesW(w.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

std::string file_stem(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

std::string join_path(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    const char last = folder.back();
    return folder + (last == '/' || last == '\\' ? "" : "/") + name;
}

}  // namespace ryxhost
