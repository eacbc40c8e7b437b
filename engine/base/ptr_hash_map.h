// PtrHashMap: an open-addressing map from object address to object pointer, used by the collector's
// remembered sets and by the object container's members.
//
// Same record and rules as IntHashMap (object_base.h): robin-hood linear probing, 0 marks an empty
// entry, capacity a power of two (at least 8) that doubles when an insert finds the count above 60%,
// backward-shift removal. The hash of an address a is ((a >> 6, arithmetic) * 7 + 1) & 0x7FFFFFFF
// (kept at 1 when that is 0); lookups compare the stored key as well as the hash.
#pragma once

#include <cstdint>

class PLObjectBase;

class PtrHashMap {
public:
    struct Entry {
        PLObjectBase* value; // the object
        uintptr_t key;       // its address
        uint32_t hash;       // 0: empty
    };

    static constexpr int32_t kInitialCapacity = 8;

    int32_t capacity;
    int32_t count;
    int32_t mask;
    int32_t threshold;
    Entry* entries;

    // An empty map; the capacity is rounded up to a power of two, at least 8. Null when out of memory.
    static PtrHashMap* Create(int32_t capacity = kInitialCapacity);
    // Frees the entry block and the map.
    static void Destroy(PtrHashMap* map);

    static uint32_t Hash(const void* address);

    // Index of the entry for the address, or -1.
    int32_t Find(const void* address) const;
    // Inserts the object under its address (a present address keeps one entry).
    void Insert(PLObjectBase* object);
    // Removes the entry at index.
    void Remove(int32_t index);
    // Removes the object's entry when present; true when it was.
    bool Erase(const void* address);
    // Walks the entries in index order: the next occupied entry at or after *cursor (advancing it past
    // that entry), or null at the end. Start with *cursor = 0.
    Entry* Next(int32_t* cursor);
    // Empties every entry, keeping the capacity.
    void Clear();
    // Rehashes into a new entry block of the given capacity (a power of two, at least 8, holding the
    // count within the growth threshold); nothing when that cannot be met or allocation fails.
    void Resize(int32_t newCapacity);
};
