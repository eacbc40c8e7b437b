// NameHashMap: an open-addressing hash map from NUL-terminated text to a 32-bit value, with Robin Hood
// probing. It maps variable names to variable ids and built-in variable names to table indices.
//
// The map does not copy or free its keys: a key text must outlive its entry. The hash of a key is
// MurmurHash3 x86 32-bit (seed 0) of its bytes with bit 31 cleared; 0 marks an empty entry, so a key
// whose hash works out to 0 is kept under 1 (keys are compared as well as hashes).
#pragma once

#include <cstdint>

class NameHashMap {
public:
    struct Entry {
        int32_t value;
        const char* key; // not owned
        uint32_t hash;   // 0: empty
    };

    static constexpr int32_t kInitialCapacity = 128;

    // An empty map of the given capacity (rounded up to a power of two, at least 8).
    explicit NameHashMap(int32_t initialCapacity = kInitialCapacity);
    ~NameHashMap();
    NameHashMap(const NameHashMap&) = delete;
    NameHashMap& operator=(const NameHashMap&) = delete;

    static uint32_t Hash(const char* key);

    // Empties the map at the capacity already set: new zeroed entries, mask, grow threshold, count 0.
    void Init();
    // Position of the key's entry, or -1. A null key is never found.
    int32_t Find(const char* key) const;
    // The key's value, or -1 when absent.
    int32_t FindValue(const char* key) const;
    // Inserts the key, or replaces the value and key text of an equal key (count unchanged). Grows
    // first when the count is above the grow threshold. A null key is ignored.
    void Insert(const char* key, int32_t value);
    // Empties the entry at a position: the following entries that lie away from their home position
    // shift back by one, up to an empty entry or one at home; the count drops by one. Nothing for a
    // position outside the map or an empty entry.
    void RemoveAt(int32_t position);
    // Doubles the capacity and re-inserts every entry in the order of the old array.
    void Grow();

    int32_t Capacity() const { return m_capacity; }
    int32_t Count() const { return m_count; }
    int32_t GrowThreshold() const { return m_growThreshold; }
    // Entry at a position (0 to capacity - 1); its hash is 0 when empty.
    const Entry& EntryAt(int32_t position) const { return m_entries[position]; }

private:
    int32_t Distance(int32_t position, uint32_t hash) const;
    void Place(Entry carried);

    int32_t m_capacity = 0;
    int32_t m_count = 0;
    int32_t m_mask = 0;
    int32_t m_growThreshold = 0;
    Entry* m_entries = nullptr;
};
