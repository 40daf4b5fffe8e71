// A set of small items (pointers, handles) in arrays of slots, found by hashing and probing the
// slots after: an item's size a slot, from half to a quarter of the slots empty, and no block
// per item as a node-based set takes. The slots lie in 64 shards by hash, each grown by half on
// its own, so that growing holds one shard twice at a time, never the whole table.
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
        for (Shard& s : shards_) {
            const size_t size = std::max(kFirstSize, items / kShards * 4 / 3 + 1);
            if (size > s.slots.size()) rehash(s, size);
        }
    }

    // The slot of the item of hash `h` that `same` accepts, else the empty slot where that item
    // belongs: the caller fills it (and then calls filled()) or leaves it empty.
    template <class Same>
    Item& slot(size_t h, const Same& same) {
        Shard& s = shards_[h % kShards];
        last_ = &s;
        if ((s.count + 1) * 4 > s.slots.size() * 3) rehash(s, s.slots.empty() ? kFirstSize : s.slots.size() * 3 / 2);
        const size_t n = s.slots.size();
        for (size_t k = h / kShards % n;; k = k + 1 == n ? 0 : k + 1) {
            Item& item = s.slots[k];
            if (item == Item{} || same(item)) return item;
        }
    }
    void filled() { ++last_->count; }

    template <class F>
    void for_each(const F& f) const {
        for (const Shard& s : shards_)
            for (const Item& item : s.slots)
                if (!(item == Item{})) f(item);
    }

private:
    static constexpr size_t kShards = 64, kFirstSize = 8;

    struct Shard {
        std::vector<Item> slots;
        size_t count = 0;
    };

    void rehash(Shard& s, size_t size) {
        std::vector<Item> old(size);
        old.swap(s.slots);
        for (const Item& item : old) {
            if (item == Item{}) continue;
            size_t k = hash_(item) / kShards % size;
            while (!(s.slots[k] == Item{})) k = k + 1 == size ? 0 : k + 1;
            s.slots[k] = item;
        }
    }

    Hash hash_;
    Shard shards_[kShards];
    Shard* last_ = nullptr;
};

}  // namespace ryxhost
