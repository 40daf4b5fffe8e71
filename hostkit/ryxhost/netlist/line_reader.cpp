#include "netlist/line_reader.h"

namespace ryxhost {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

LineReader::LineReader(std::string_view text) : text_(text) {
    if (text_.substr(0, kByteOrderMark.size()) == kByteOrderMark) at_ = kByteOrderMark.size();
}

bool LineReader::next(std::string_view& line) {
    if (at_ >= text_.size()) return false;
    size_t end = text_.find_first_of("\r\n", at_);
    if (end == std::string_view::npos) end = text_.size();
    line = text_.substr(at_, end - at_);
    // CRLF is one line end; a lone CR or LF is one too.
    const bool crlf = end + 1 < text_.size() && text_[end] == '\r' && text_[end + 1] == '\n';
    at_ = end + (crlf ? 2 : 1);
    ++number_;
    return true;
}

}  // namespace ryxhost
