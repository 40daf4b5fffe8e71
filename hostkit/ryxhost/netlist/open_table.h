// A set of small items (pointers, handles) in one array of slots, found by hashing and probing
// the slots after: an item's size a slot, a quarter of the slots left empty at the least, and
// no block per item as a node-based set takes.
#pragma once
#include <algorithm>
#include <cstddef>
#include <vector>

namespace ryxhost {

// `Hash` gives an item's hash, the one its look-ups are made with; `Item{}` marks an empty slot.
template <class Item, class Hash>
class OpenTable {
public:
    explicit OpenTable(Hash hash = Hash()) : hash_(hash) {}

    // Room for `items` without growing, and no more.
    void reserve(size_t items) {
        const size_t size = std::max(kFirstSize, items * 4 / 3 + 1);
        if (size > slots_.size()) rehash(size);
    }

    // The slot of the item of hash `h` that `same` accepts, else the empty slot where that item
    // belongs: the caller fills it (and calls filled()) or leaves it empty.
    template <class Same>
    Item& slot(size_t h, const Same& same) {
        if ((count_ + 1) * 4 > slots_.size() * 3) rehash(slots_.empty() ? kFirstSize : 2 * slots_.size());
        const size_t n = slots_.size();
        for (size_t k = h % n;; k = k + 1 == n ? 0 : k + 1) {
            Item& s = slots_[k];
            if (s == Item{} || same(s)) return s;
        }
    }
    void filled() { ++count_; }
    size_t size() const { return count_; }

    template <class F>
    void for_each(const F& f) const {
        for (const Item& item : slots_)
            if (!(item == Item{})) f(item);
    }

private:
    static constexpr size_t kFirstSize = 64;

    void rehash(size_t size) {
        std::vector<Item> old(size);
        old.swap(slots_);
        for (const Item& item : old) {
            if (item == Item{}) continue;
            size_t k = hash_(item) % size;
            while (!(slots_[k] == Item{})) k = k + 1 == size ? 0 : k + 1;
            slots_[k] = item;
        }
    }

    Hash hash_;
    std::vector<Item> slots_;
    size_t count_ = 0;
};

}  // namespace ryxhost
