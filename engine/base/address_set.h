// A set of addresses for the allocator's own book-keeping (which blocks and cells it handed out).
// Open addressing with linear probing over a power-of-two table kept at most half full; removal
// shifts the entries that follow back into the gap, so there are no tombstones and a search stops at
// the first empty entry. The table is one block from the C heap: an address entered costs no
// allocation of its own (the sanitizer builds, which serve every cell from the heap, record every
// allocation's stack, and a node per address doubled their allocations).
// Not thread-safe: the allocator holds its lock around every use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

class AddressSet {
public:
    AddressSet() = default;
    AddressSet(const AddressSet&) = delete;
    AddressSet& operator=(const AddressSet&) = delete;
    ~AddressSet() { std::free(slots_); }

    // Enters p (never null). False when the table could not grow (p is then not entered); true when p
    // is entered now or was already.
    bool Insert(const void* p) {
        if ((count_ + 1) * 2 > capacity_ && !Grow()) return false;
        size_t i = Home(p);
        while (slots_[i]) {
            if (slots_[i] == p) return true;
            i = (i + 1) & mask_;
        }
        slots_[i] = p;
        ++count_;
        return true;
    }

    bool Contains(const void* p) const { return capacity_ != 0 && slots_[Find(p)] == p; }

    // Removes p; false when it was not in the set.
    bool Erase(const void* p) {
        if (capacity_ == 0) return false;
        size_t gap = Find(p);
        if (slots_[gap] != p) return false;
        slots_[gap] = nullptr;
        --count_;
        // Every entry up to the next empty one whose home is not between the gap and itself (in probe
        // order) moves back into the gap.
        for (size_t j = (gap + 1) & mask_; slots_[j]; j = (j + 1) & mask_) {
            const size_t home = Home(slots_[j]);
            if (((j - home) & mask_) >= ((j - gap) & mask_)) {
                slots_[gap] = slots_[j];
                slots_[j] = nullptr;
                gap = j;
            }
        }
        return true;
    }

    size_t Size() const { return count_; }
    bool Empty() const { return count_ == 0; }

    template <typename F> void ForEach(F&& f) const {
        for (size_t i = 0; i < capacity_; ++i)
            if (slots_[i]) f(slots_[i]);
    }

private:
    static constexpr size_t kMinCapacity = 1024;

    size_t Home(const void* p) const {
        uint64_t x = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p));
        x ^= x >> 33;
        x *= 0xff51afd7ed558ccdULL;
        x ^= x >> 33;
        return static_cast<size_t>(x) & mask_;
    }

    // The entry holding p, or the empty entry where its search ends.
    size_t Find(const void* p) const {
        size_t i = Home(p);
        while (slots_[i] && slots_[i] != p) i = (i + 1) & mask_;
        return i;
    }

    bool Grow() {
        const size_t capacity = capacity_ ? capacity_ * 2 : kMinCapacity;
        auto* slots = static_cast<const void**>(std::calloc(capacity, sizeof(const void*)));
        if (!slots) return false;
        const void** old = slots_;
        const size_t oldCapacity = capacity_;
        slots_ = slots;
        capacity_ = capacity;
        mask_ = capacity - 1;
        for (size_t i = 0; i < oldCapacity; ++i) {
            if (!old[i]) continue;
            size_t j = Home(old[i]);
            while (slots_[j]) j = (j + 1) & mask_;
            slots_[j] = old[i];
        }
        std::free(old);
        return true;
    }

    const void** slots_ = nullptr;
    size_t capacity_ = 0;
    size_t mask_ = 0;
    size_t count_ = 0;
};
