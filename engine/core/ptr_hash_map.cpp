/*
 * A hash map from object addresses to objects, using open addressing with linear probing. An entry
 * being inserted takes the slot of one that is nearer its home, and the displaced one moves on;
 * this ordering lets Find give up early. Hash 0 marks a free slot, and removal closes gaps by
 * shifting entries back. The capacity is a power of two, so the mask can wrap indices, and the map
 * grows once its count has passed the threshold.
 */
#include "engine/core/ptr_hash_map.h"

#include <cstring>

#include "engine/core/memory_manager.h"

namespace {

// Steps from the hash's home slot to the index, wrapping at the end: with capacity 8, home 6 and
// index 1 give (8 + 1 - 6) & 7 = 3.
inline int32_t ProbeDistance(const PtrHashMap& map, int32_t index, uint32_t hash) {
    return (map.capacity + index - static_cast<int32_t>(hash & static_cast<uint32_t>(map.mask))) & map.mask;
}

// Rounds down: capacity 8 gives 4, and 16 gives 9.
inline int32_t GrowthThreshold(int32_t capacity) {
    return static_cast<int32_t>(static_cast<float>(capacity) * 0.6f);
}

// The array must come zeroed, because a slot counts as free by its hash being 0.
PtrHashMap::Entry* AllocEntries(int32_t capacity) {
    return static_cast<PtrHashMap::Entry*>(MemoryManager_Alloc(
        static_cast<size_t>(capacity) * sizeof(PtrHashMap::Entry), __FILE__, __LINE__, true));
}

// For rehashing only: it neither looks for an equal key nor changes the count, and it needs a free
// slot to end.
void PlaceEntry(PtrHashMap& map, PtrHashMap::Entry carried) {
    int32_t i = static_cast<int32_t>(carried.hash) & map.mask;
    int32_t distance = 0;
    for (;;) {
        PtrHashMap::Entry& e = map.entries[i];
        if (e.hash == 0) {
            e = carried;
            return;
        }
        int32_t d = ProbeDistance(map, i, e.hash);
        if (d < distance) {
            PtrHashMap::Entry displaced = e;
            e = carried;
            carried = displaced;
            distance = d;
        }
        i = (i + 1) & map.mask;
        ++distance;
    }
}

} // namespace

PtrHashMap* PtrHashMap::Create(int32_t capacity) {
    // Rounds up by doubling and stops at 2^29; a request for 20 gets 32.
    int32_t rounded = kInitialCapacity;
    while (rounded < capacity && rounded < (1 << 29)) rounded <<= 1;
    auto* map = static_cast<PtrHashMap*>(MemoryManager_Alloc(sizeof(PtrHashMap), __FILE__, __LINE__, true));
    if (!map) return nullptr;
    map->entries = AllocEntries(rounded);
    if (!map->entries) {
        MemoryManager_Free(map);
        return nullptr;
    }
    map->capacity = rounded;
    map->count = 0;
    map->mask = rounded - 1;
    map->threshold = GrowthThreshold(rounded);
    return map;
}

void PtrHashMap::Destroy(PtrHashMap* map) {
    if (!map) return;
    MemoryManager_Free(map->entries);
    MemoryManager_Free(map);
}

uint32_t PtrHashMap::Hash(const void* address) {
    auto a = static_cast<int64_t>(reinterpret_cast<intptr_t>(address));
    // Addresses in the same 64-byte block share a hash, so lookups compare the key too. Address
    // 0x1000 gives 64 * 7 + 1 = 449. Keeping 31 bits leaves the value positive when read as
    // signed, as Next does.
    uint32_t h = static_cast<uint32_t>((a >> 6) * 7 + 1) & 0x7FFFFFFFu;
    // A computed 0 becomes 1, since 0 would read as a free slot.
    return h | static_cast<uint32_t>(h == 0);
}

int32_t PtrHashMap::Find(const void* address) const {
    uint32_t h = Hash(address);
    auto key = reinterpret_cast<uintptr_t>(address);
    int32_t i = static_cast<int32_t>(h) & mask;
    int32_t probes = 0;
    for (;;) {
        const Entry& e = entries[i];
        if (e.hash == 0) return -1;
        if (e.hash == h && e.key == key) return i;
        // An insertion would have displaced an entry this much nearer its home, so the address
        // cannot lie further on.
        if (probes > ProbeDistance(*this, i, e.hash)) return -1;
        i = (i + 1) & mask;
        ++probes;
    }
}

void PtrHashMap::Insert(PLObjectBase* object) {
    // Tested before adding: at capacity 8 the sixth insertion grows the map, when the count of 5
    // exceeds 4.
    if (threshold < count) Resize(capacity * 2);
    // Reached when growth failed and the array has filled up; the loop below needs a free slot to
    // end, so the object is not added.
    if (count >= capacity) return;
    auto key = reinterpret_cast<uintptr_t>(object);
    Entry carried{object, key, Hash(object)};
    int32_t i = static_cast<int32_t>(carried.hash) & mask;
    int32_t distance = 0;
    bool original = true;
    for (;;) {
        Entry& e = entries[i];
        if (e.hash == 0) {
            e = carried;
            ++count;
            return;
        }
        int32_t d = ProbeDistance(*this, i, e.hash);
        // Once an entry has been displaced, the new key is already placed and what is carried is
        // an older entry, so the test no longer applies.
        if (original && e.hash == carried.hash && e.key == key) {
            e.value = object;
            return;
        }
        if (d < distance) {
            Entry displaced = e;
            e = carried;
            carried = displaced;
            distance = d;
            original = false;
        }
        i = (i + 1) & mask;
        ++distance;
    }
}

void PtrHashMap::Remove(int32_t index) {
    if (index < 0 || index >= capacity || entries[index].hash == 0) return;
    int32_t hole = index;
    for (;;) {
        int32_t next = (hole + 1) & mask;
        const Entry& e = entries[next];
        // Shifting stops at a free slot or an entry in its home slot. With homes 2, 2 and 3 in
        // slots 2 to 4, removing slot 2 moves the other two back and frees slot 4.
        if (e.hash == 0 || ProbeDistance(*this, next, e.hash) == 0) break;
        entries[hole] = e;
        hole = next;
    }
    entries[hole] = Entry{nullptr, 0, 0};
    --count;
}

bool PtrHashMap::Erase(const void* address) {
    int32_t index = Find(address);
    if (index < 0) return false;
    Remove(index);
    return true;
}

// The cursor starts at 0. Removing or inserting during a walk can move entries across it, so some
// may be missed or met twice.
PtrHashMap::Entry* PtrHashMap::Next(int32_t* cursor) {
    while (*cursor < capacity) {
        Entry& e = entries[(*cursor)++];
        if (static_cast<int32_t>(e.hash) > 0) return &e;
    }
    return nullptr;
}

void PtrHashMap::Clear() {
    std::memset(static_cast<void*>(entries), 0, static_cast<size_t>(capacity) * sizeof(Entry));
    count = 0;
}

void PtrHashMap::Resize(int32_t newCapacity) {
    if (newCapacity < kInitialCapacity || (newCapacity & (newCapacity - 1)) != 0) return;
    // A size whose threshold lies below the current count is refused, so shrinking cannot overfill
    // the map.
    if (GrowthThreshold(newCapacity) < count || newCapacity == capacity) return;
    Entry* newEntries = AllocEntries(newCapacity);
    // The old array is still in place here, so a failed allocation leaves the map as it was.
    if (!newEntries) return;
    Entry* old = entries;
    int32_t oldCapacity = capacity;
    entries = newEntries;
    capacity = newCapacity;
    mask = newCapacity - 1;
    threshold = GrowthThreshold(newCapacity);
    for (int32_t i = 0; i < oldCapacity; ++i) {
        if (old[i].hash != 0) PlaceEntry(*this, old[i]);
    }
    MemoryManager_Free(old);
}
