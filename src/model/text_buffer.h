// A UTF-16 text in a caller's buffer with a caller-given limit. The first piece is copied, later
// pieces are appended; a piece that does not fit is cut at the limit, and the text always ends
// with its null.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "model/range_error.h"

namespace ryx {

class TextBuffer {
public:
    // A buffer of `capacity` characters, the terminating null included; a capacity below 1 is the
    // library's range error. The text starts empty once the first piece is copied with assign().
    static TextBuffer with_capacity(wchar_t* buf, int32_t capacity) {
        if (capacity < 1) index_error();
        return TextBuffer(buf, capacity - 1, 0);
    }
    // A buffer holding a text already, with room for `max_chars` characters plus the null; new
    // pieces go after the text in it. A negative limit is the library's range error.
    static TextBuffer appending(wchar_t* buf, int32_t max_chars) {
        if (max_chars < 0) index_error();
        int32_t len = 0;
        while (len < max_chars && buf[len] != 0) ++len;
        return TextBuffer(buf, max_chars, len);
    }

    void assign(std::wstring_view piece) {
        len_ = 0;
        append(piece);
    }
    void append(std::wstring_view piece) {
        int32_t room = max_ - len_;
        int32_t n = piece.size() < static_cast<size_t>(room) ? static_cast<int32_t>(piece.size()) : room;
        for (int32_t k = 0; k < n; ++k) buf_[len_ + k] = piece[k];
        len_ += n;
        buf_[len_] = 0;
    }

private:
    TextBuffer(wchar_t* buf, int32_t max_chars, int32_t len) : buf_(buf), max_(max_chars), len_(len) {}
    wchar_t* buf_;
    int32_t max_;
    int32_t len_;
};

// A text of the library's own, at most `max_chars` characters, filled like a TextBuffer: the
// first piece copied, later pieces appended and cut at the limit.
class TextString {
public:
    explicit TextString(size_t max_chars) : max_(max_chars) {}
    void assign(std::wstring_view piece) {
        text_.clear();
        append(piece);
    }
    void append(std::wstring_view piece) {
        const size_t room = max_ - text_.size();
        text_.append(piece.substr(0, piece.size() < room ? piece.size() : room));
    }
    const std::wstring& text() const { return text_; }

private:
    size_t max_;
    std::wstring text_;
};

// The length of a fixed character array's text: up to its first null, or all of it.
template <size_t N>
std::wstring_view fixed_text(const wchar_t (&chars)[N]) {
    size_t n = 0;
    while (n < N && chars[n] != 0) ++n;
    return std::wstring_view(chars, n);
}

}  // namespace ryx
