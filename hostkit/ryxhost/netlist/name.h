// A name of a netlist (a node's, an element's, a model's, a file's) as a handle of one pointer
// to its text, held once however many elements name it. The texts live in one pool for the
// whole run of the process and are never changed or let go, so that a handle, and every view
// of its text, stays valid whatever outlives what; the pool is shared by every thread under a
// lock. Equal texts have the same handle, so that comparing two names is comparing pointers.
// A text takes its length and four bytes, its place in the pool's index four to eight; a process
// keeps every name it has read (the demo host reads one netlist a run, a .step's runs the same
// names again).
#pragma once
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>

namespace ryxhost {

class Name {
public:
    Name() = default;  // the empty name
    // The handle of `text`, put into the pool when it is not there yet.
    explicit Name(std::string_view text);

    std::string_view view() const { return text_ ? std::string_view(text_, length()) : std::string_view(); }
    operator std::string_view() const { return view(); }
    operator std::string() const { return std::string(view()); }

    bool empty() const { return text_ == nullptr; }
    size_t size() const { return text_ ? length() : 0; }
    char operator[](size_t k) const { return k < size() ? text_[k] : '\0'; }  // '\0' at the end, as a string
    const char* identity() const { return text_; }  // the same for equal names, null for the empty one

    friend bool operator==(Name x, Name y) { return x.text_ == y.text_; }
    friend bool operator!=(Name x, Name y) { return x.text_ != y.text_; }

private:
    // Each text is kept with its length in the four bytes before it.
    size_t length() const;
    const char* text_ = nullptr;
};

inline bool operator==(Name x, std::string_view y) { return x.view() == y; }
inline bool operator==(std::string_view x, Name y) { return x == y.view(); }
inline bool operator!=(Name x, std::string_view y) { return x.view() != y; }
inline bool operator!=(std::string_view x, Name y) { return x != y.view(); }
inline bool operator==(Name x, const char* y) { return x.view() == y; }
inline bool operator==(const char* x, Name y) { return x == y.view(); }
inline bool operator!=(Name x, const char* y) { return x.view() != y; }
inline bool operator!=(const char* x, Name y) { return x != y.view(); }
inline bool operator==(Name x, const std::string& y) { return x.view() == y; }
inline bool operator==(const std::string& x, Name y) { return x == y.view(); }
inline bool operator!=(Name x, const std::string& y) { return x.view() != y; }
inline bool operator!=(const std::string& x, Name y) { return x != y.view(); }

std::string operator+(std::string x, Name y);
std::string operator+(Name x, std::string_view y);
std::string operator+(Name x, Name y);
std::ostream& operator<<(std::ostream& out, Name n);

// By the handle, for tables keyed by names.
struct NameHash {
    size_t operator()(Name n) const noexcept { return std::hash<const char*>()(n.identity()); }
};

}  // namespace ryxhost
