// CHashMap: the integer-keyed open-addressing map through which a room finds its layers, layer
// elements and instance elements by id.
//
// Robin-hood linear probing over a power-of-two slot array. Each slot holds {value, key, hash}; the
// stored hash is HashIntKey(key) with bit 31 cleared, and a hash of 0 marks an empty slot (a key whose
// hash comes out 0 is stored with hash 1 so that it never looks empty). Lookups compare the stored
// hash first and then the key, so two keys with the same 31-bit hash never alias. An insert finds the
// map grown first when the count is above 60% of the capacity (the 78th insert into 128 slots);
// removal shifts the following run back, so no tombstones are left.
//
// Main thread only.
#pragma once

#include <cstdint>

// key x 0x9E3779B1 + 1 in 32-bit arithmetic; the engine's integer-keyed tables share it.
inline uint32_t HashIntKey(int32_t key) { return static_cast<uint32_t>(key) * 0x9E3779B1u + 1u; }

class CHashMap {
public:
    struct Slot {
        void* value;
        int32_t key;
        uint32_t hash; // 0: empty
    };

    // A map of `capacity` slots (rounded up to a power of two, at least 8); 0 gives no slot array
    // (Init makes one later).
    explicit CHashMap(int32_t capacity = 128);
    ~CHashMap();
    CHashMap(const CHashMap&) = delete;
    CHashMap& operator=(const CHashMap&) = delete;

    // Frees any slot array, then makes a zero-filled one of `capacity` slots; count 0.
    void Init(int32_t capacity);
    // Frees the slot array; the map holds nothing and has no slots until Init.
    void Free();

    // The slot index of the key, or -1; the slot itself, or null.
    int32_t FindIndex(int32_t key) const;
    Slot* FindEntry(int32_t key) const;
    // The value stored under the key, or null.
    void* Find(int32_t key) const;
    template <typename T> T* FindAs(int32_t key) const { return static_cast<T*>(Find(key)); }

    // Inserts the key with the value, or replaces the value of an equal key (count unchanged).
    void Insert(int32_t key, void* value);
    // Removes the key when present; true when it was.
    bool Remove(int32_t key);
    // Removes a slot's entry, shifting the run after it back.
    void RemoveAt(int32_t slot);
    // Doubles the capacity, re-inserting every entry.
    void Grow();

    int32_t Capacity() const { return m_capacity; }
    int32_t Count() const { return m_count; }
    int32_t GrowThreshold() const { return m_threshold; }
    bool HasSlots() const { return m_slots != nullptr; }
    // Slot access for walks over every entry (an empty slot has hash 0).
    const Slot& SlotAt(int32_t index) const { return m_slots[index]; }

    // The hash a key is stored with: HashIntKey with bit 31 cleared, never 0.
    static uint32_t StoredHash(int32_t key);
    // How far the entry in `slot` lies from its ideal slot.
    int32_t ProbeDistance(int32_t slot) const;

private:
    void PlaceNew(int32_t key, void* value, uint32_t hash);

    int32_t m_capacity = 0;
    int32_t m_count = 0;
    int32_t m_mask = 0;
    int32_t m_threshold = 0;
    Slot* m_slots = nullptr;
};
