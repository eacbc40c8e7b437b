// The open-addressing scheme shared by the engine's integer-hashed maps (IntHashMap, PtrHashMap):
// robin-hood linear probing over a power-of-two entry array, hash 0 marking an empty entry, growth
// when an insert finds the count above 60% of the capacity, and backward-shift removal that keeps
// every entry ordered by its distance from home (so a lookup may stop early).
//
// A map type provides the record {capacity, count, mask, threshold, entries} and an Entry with a
// `hash` field (and whatever key and value it keeps); these helpers do the rest.
#pragma once

#include <cstdint>
#include <cstring>

#include "engine/base/memory_manager.h"

namespace robin_hood {

inline constexpr int32_t kMinCapacity = 8;

inline int32_t GrowthThreshold(int32_t capacity) {
    return static_cast<int32_t>(static_cast<float>(capacity) * 0.6f);
}

// How far the entry at index lies from the index its hash asks for.
template <typename Map> inline int32_t ProbeDistance(const Map& map, int32_t index, uint32_t hash) {
    return (map.capacity + index - static_cast<int32_t>(hash & static_cast<uint32_t>(map.mask))) & map.mask;
}

template <typename Map> typename Map::Entry* AllocEntries(int32_t capacity) {
    return static_cast<typename Map::Entry*>(
        MemoryManager_Alloc(static_cast<size_t>(capacity) * sizeof(typename Map::Entry), __FILE__, __LINE__, true));
}

// A map record with a zeroed entry array; the capacity is rounded up to a power of two of at least 8
// (so that the threshold always leaves empty entries to end a probe). Null when out of memory.
template <typename Map> Map* Create(int32_t capacity) {
    int32_t rounded = kMinCapacity;
    while (rounded < capacity && rounded < (1 << 29)) rounded <<= 1;
    auto* map = static_cast<Map*>(MemoryManager_Alloc(sizeof(Map), __FILE__, __LINE__, true));
    if (!map) return nullptr;
    map->entries = AllocEntries<Map>(rounded);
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

template <typename Map> void Destroy(Map* map) {
    if (!map) return;
    MemoryManager_Free(map->entries);
    MemoryManager_Free(map);
}

// Robin-hood placement of an entry known to be absent, without the count or growth check.
template <typename Map> void PlaceEntry(Map& map, typename Map::Entry carried) {
    int32_t i = static_cast<int32_t>(carried.hash) & map.mask;
    int32_t distance = 0;
    for (;;) {
        typename Map::Entry& e = map.entries[i];
        if (e.hash == 0) {
            e = carried;
            return;
        }
        int32_t d = ProbeDistance(map, i, e.hash);
        if (d < distance) {
            typename Map::Entry displaced = e;
            e = carried;
            carried = displaced;
            distance = d;
        }
        i = (i + 1) & map.mask;
        ++distance;
    }
}

// The index of the entry with hash h that `matches` accepts, or -1.
template <typename Map, typename Matches> int32_t Find(const Map& map, uint32_t h, Matches matches) {
    int32_t i = static_cast<int32_t>(h) & map.mask;
    int32_t probes = 0;
    for (;;) {
        const typename Map::Entry& e = map.entries[i];
        if (e.hash == 0) return -1;
        if (e.hash == h && matches(e)) return i;
        // Entries are ordered by probe distance: once ours would be further from home than this
        // entry's, the key cannot lie further on.
        if (probes > ProbeDistance(map, i, e.hash)) return -1;
        i = (i + 1) & map.mask;
        ++probes;
    }
}

// Inserts `carried`, or replaces the value of the entry that `sameKey` accepts. Grows first when the
// count is above the threshold; a full map whose growth failed takes nothing more.
template <typename Map, typename SameKey>
void Insert(Map& map, typename Map::Entry carried, SameKey sameKey, bool (*grow)(Map&)) {
    if (map.threshold < map.count) grow(map);
    if (map.count >= map.capacity) return;
    int32_t i = static_cast<int32_t>(carried.hash) & map.mask;
    int32_t distance = 0;
    bool original = true; // still carrying the inserted key (not a displaced entry)
    for (;;) {
        typename Map::Entry& e = map.entries[i];
        if (e.hash == 0) {
            e = carried;
            ++map.count;
            return;
        }
        int32_t d = ProbeDistance(map, i, e.hash);
        if (original && d == distance && e.hash == carried.hash && sameKey(e)) {
            e.value = carried.value;
            return;
        }
        if (d < distance) {
            typename Map::Entry displaced = e;
            e = carried;
            carried = displaced;
            distance = d;
            original = false;
        }
        i = (i + 1) & map.mask;
        ++distance;
    }
}

// Rehashes into a new zeroed entry array of newCapacity, keeping entries with a positive hash.
// False (and nothing changed) when the array cannot be had.
template <typename Map> bool Rehash(Map& map, int32_t newCapacity) {
    typename Map::Entry* newEntries = AllocEntries<Map>(newCapacity);
    if (!newEntries) return false;
    typename Map::Entry* old = map.entries;
    int32_t oldCapacity = map.capacity;
    map.entries = newEntries;
    map.capacity = newCapacity;
    map.mask = newCapacity - 1;
    map.threshold = GrowthThreshold(newCapacity);
    for (int32_t i = 0; i < oldCapacity; ++i) {
        if (static_cast<int32_t>(old[i].hash) > 0) PlaceEntry(map, old[i]);
    }
    MemoryManager_Free(old);
    return true;
}

// Removes the entry at index; following entries shift back so every other key stays findable.
template <typename Map> void RemoveAt(Map& map, int32_t index) {
    if (index < 0 || index >= map.capacity || map.entries[index].hash == 0) return;
    int32_t hole = index;
    for (;;) {
        int32_t next = (hole + 1) & map.mask;
        const typename Map::Entry& e = map.entries[next];
        if (e.hash == 0 || ProbeDistance(map, next, e.hash) == 0) break;
        map.entries[hole] = e;
        hole = next;
    }
    map.entries[hole] = typename Map::Entry{};
    --map.count;
}

// The next entry with a positive hash at or after *cursor (advancing the cursor past it), or null.
template <typename Map> typename Map::Entry* Next(Map& map, int32_t* cursor) {
    while (*cursor < map.capacity) {
        typename Map::Entry& e = map.entries[(*cursor)++];
        if (static_cast<int32_t>(e.hash) > 0) return &e;
    }
    return nullptr;
}

template <typename Map> void Clear(Map& map) {
    std::memset(static_cast<void*>(map.entries), 0, static_cast<size_t>(map.capacity) * sizeof(typename Map::Entry));
    map.count = 0;
}

} // namespace robin_hood
