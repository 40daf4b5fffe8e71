// Files and folders named by UTF-8 paths (Windows or, under Wine, Unix forms).
#pragma once
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>

namespace ryxhost {

std::optional<std::string> read_file(const std::string& path);

// A file that should hold text: its text, or why it is not at hand ("no such file", "is a
// folder, not a file", "is not a text file (...)", "cannot be read").
struct TextFile {
    std::string text;
    std::string fault;  // empty when the text was read
};
TextFile read_text_file(const std::string& path);
// Why `text` is no text ("is not a text file (byte 0x00 at offset 3)"), or an empty text.
std::string text_fault(const std::string& text);
// True when the path names an existing folder.
bool is_folder(const std::string& path);
bool write_file(const std::string& path, const std::string& content);

// A file of the output that could not be written (a full disk, a file that cannot be opened):
// the run ends with an error naming it.
class WriteFailure : public std::runtime_error {
public:
    explicit WriteFailure(const std::string& path);
    const std::string path;
};
// As write_file; a failure throws WriteFailure.
void write_file_checked(const std::string& path, const std::string& content);
// A file opened for writing in binary mode, by its UTF-8 path; null when it cannot be.
std::FILE* open_for_writing(const std::string& path);
// Removes a file if there is one.
void remove_file(const std::string& path);
// Creates the folder and the missing folders above it; true when it exists afterwards.
bool make_folders(const std::string& path);
// "examples/inverting.cir" -> "inverting".
std::string file_stem(const std::string& path);
std::string join_path(const std::string& folder, const std::string& name);

}  // namespace ryxhost
