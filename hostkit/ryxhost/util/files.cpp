#include "util/files.h"

#include <windows.h>

#include <cstdio>
#include <utility>

#include "util/text_codec.h"

namespace ryxhost {

std::optional<std::string> read_file(const std::string& path) {
    std::FILE* f = _wfopen(widen(path).c_str(), L"rb");
    if (!f) return std::nullopt;
    std::string s;
    // Room for the whole file at once, where its size can be had: a growing string would hold
    // it about twice over as it moves.
    if (_fseeki64(f, 0, SEEK_END) == 0) {
        const long long size = _ftelli64(f);
        if (size > 0 && static_cast<unsigned long long>(size) < s.max_size()) s.reserve(static_cast<size_t>(size));
        std::rewind(f);
    }
    char buf[65536];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) s.append(buf, n);
    std::fclose(f);
    return s;
}

namespace {

// A byte that no text file holds: NUL and the control characters other than tab, line and page
// ends and the old end-of-file mark.
bool binary_byte(unsigned char c) { return c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v' && c != 0x1A; }

}  // namespace

bool is_folder(const std::string& path) {
    const DWORD a = GetFileAttributesW(widen(path).c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

TextFile read_text_file(const std::string& path) {
    const DWORD a = GetFileAttributesW(widen(path).c_str());
    if (a == INVALID_FILE_ATTRIBUTES) return {{}, "no such file"};
    if (a & FILE_ATTRIBUTE_DIRECTORY) return {{}, "is a folder, not a file"};
    std::optional<std::string> text = read_file(path);
    if (!text) return {{}, "cannot be read"};
    std::string fault = text_fault(*text);
    if (!fault.empty()) return {{}, std::move(fault)};
    return {std::move(*text), {}};
}

std::string text_fault(const std::string& text) {
    for (size_t k = 0; k < text.size(); ++k)
        if (binary_byte(static_cast<unsigned char>(text[k]))) {
            static const char kHex[] = "0123456789ABCDEF";
            const unsigned char c = static_cast<unsigned char>(text[k]);
            return std::string("is not a text file (byte 0x") + kHex[c >> 4] + kHex[c & 15] + " at offset " + std::to_string(k) + ")";
        }
    return {};
}

std::FILE* open_for_writing(const std::string& path) { return _wfopen(widen(path).c_str(), L"wb"); }

bool write_file(const std::string& path, const std::string& content) {
    std::FILE* f = open_for_writing(path);
    if (!f) return false;
    const bool ok = std::fwrite(content.data(), 1, content.size(), f) == content.size();
    return std::fclose(f) == 0 && ok;
}

WriteFailure::WriteFailure(const std::string& p)
    : std::runtime_error("cannot write " + p + " (the disk is full, or the file cannot be written)"), path(p) {}

void write_file_checked(const std::string& path, const std::string& content) {
    if (!write_file(path, content)) throw WriteFailure(path);
}

void remove_file(const std::string& path) { DeleteFileW(widen(path).c_str()); }

bool make_folders(const std::string& path) {
    const std::wstring w = widen(path);
    for (size_t k = 1; k <= w.size(); ++k)
        if (k == w.size() || w[k] == L'/' || w[k] == L'\\') CreateDirectoryW(w.substr(0, k).c_str(), nullptr);
    return is_folder(path);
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
