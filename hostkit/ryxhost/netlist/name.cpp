#include "netlist/name.h"

#include <windows.h>

#include <cstring>
#include <memory>
#include <ostream>
#include <vector>

#include "netlist/open_table.h"

namespace ryxhost {

namespace {

using Length = std::uint32_t;

std::string_view text_of(const char* text) {
    Length n;
    std::memcpy(&n, text - sizeof n, sizeof n);
    return {text, n};
}

struct TextHash {
    size_t operator()(const char* text) const { return std::hash<std::string_view>()(text_of(text)); }
};

// Every name's text once, each after its length, in blocks that are never moved or let go.
class Pool {
public:
    const char* intern(std::string_view text) {
        const size_t h = std::hash<std::string_view>()(text);
        const Hold hold(lock_);
        const char*& slot = index_.slot(h, [&](const char* t) { return text_of(t) == text; });
        if (!slot) {
            slot = store(text);
            index_.filled();
        }
        return slot;
    }

private:
    static constexpr size_t kBlock = 64 << 10;

    const char* store(std::string_view text) {
        const size_t need = sizeof(Length) + text.size();
        // A text longer than a quarter block has one of its own; the others fill blocks in turn.
        if (need > kBlock / 4) {
            blocks_.push_back(std::make_unique<char[]>(need));
            return fill(blocks_.back().get(), text);
        }
        if (need > kBlock - used_) {
            blocks_.push_back(std::make_unique<char[]>(kBlock));
            current_ = blocks_.back().get();
            used_ = 0;
        }
        char* at = current_ + used_;
        used_ += need;
        return fill(at, text);
    }

    static const char* fill(char* at, std::string_view text) {
        const Length n = static_cast<Length>(text.size());
        std::memcpy(at, &n, sizeof n);
        std::memcpy(at + sizeof n, text.data(), text.size());
        return at + sizeof n;
    }

    // The compiler's thread model has no std::mutex.
    struct Hold {
        explicit Hold(SRWLOCK& lock) : lock_(lock) { AcquireSRWLockExclusive(&lock_); }
        ~Hold() { ReleaseSRWLockExclusive(&lock_); }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
        SRWLOCK& lock_;
    };
    SRWLOCK lock_ = SRWLOCK_INIT;
    std::vector<std::unique_ptr<char[]>> blocks_;
    char* current_ = nullptr;  // the block being filled
    size_t used_ = kBlock;     // of it
    OpenTable<const char*, TextHash> index_;
};

Pool& pool() {
    static Pool* const p = new Pool;  // never destroyed: names may be read until the process ends
    return *p;
}

}  // namespace

Name::Name(std::string_view text) : text_(text.empty() ? nullptr : pool().intern(text)) {}

size_t Name::length() const { return text_of(text_).size(); }

std::string operator+(std::string x, Name y) { return x.append(y.view()); }
std::string operator+(Name x, std::string_view y) { return std::string(x.view()).append(y); }
std::string operator+(Name x, Name y) { return std::string(x.view()).append(y.view()); }
std::ostream& operator<<(std::ostream& out, Name n) { return out << n.view(); }

}  // namespace ryxhost
