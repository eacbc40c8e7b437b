/*
 * An open-addressing hash map from int32 keys to pointers with Robin Hood probing: an entry far
 * from its home slot displaces one nearer to its own. Lookups can therefore stop early, and
 * removal shifts entries back instead of leaving markers. The capacity is a power of two, so a
 * mask finds the home slot. The map frees its slot array but not the values.
 */
#include "engine/world/layer_map.h"

#include <utility>

#include "engine/base/memory_manager.h"

namespace {

int32_t RoundCapacity(int32_t capacity) {
    int32_t rounded = 8;
    while (rounded < capacity && rounded < (1 << 29)) rounded <<= 1;
    return rounded;
}

} // namespace

CHashMap::CHashMap(int32_t capacity) {
    if (capacity > 0) Init(capacity);
}

CHashMap::~CHashMap() { Free(); }

void CHashMap::Init(int32_t capacity) {
    Free();
    m_capacity = RoundCapacity(capacity);
    m_slots = static_cast<Slot*>(
        MemoryManager_Alloc(static_cast<size_t>(m_capacity) * sizeof(Slot), __FILE__, __LINE__, true));
    m_count = 0;
    m_mask = m_capacity - 1;
    // 128 slots give a threshold of 76; Insert tests before it adds, so the table doubles on the
    // insert that finds 77 entries.
    m_threshold = static_cast<int32_t>(static_cast<float>(m_capacity) * 0.6f);
}

void CHashMap::Free() {
    if (m_slots) MemoryManager_Free(m_slots);
    m_slots = nullptr;
    m_capacity = m_count = m_mask = m_threshold = 0;
}

uint32_t CHashMap::StoredHash(int32_t key) {
    const uint32_t h = HashIntKey(key) & 0x7FFFFFFFu;
    return h == 0 ? 1u : h; // 0 marks an empty slot
}

int32_t CHashMap::ProbeDistance(int32_t slot) const {
    // Adding the capacity keeps the difference positive across the wrap: with 8 slots, home 6 and
    // slot 1 give (8 + 1 - 6) & 7 = 3.
    return (m_capacity + slot - static_cast<int32_t>(m_slots[slot].hash & static_cast<uint32_t>(m_mask))) & m_mask;
}

int32_t CHashMap::FindIndex(int32_t key) const {
    if (!m_slots) return -1;
    const uint32_t h = StoredHash(key);
    int32_t s = static_cast<int32_t>(h & static_cast<uint32_t>(m_mask));
    for (int32_t d = 0; m_slots[s].hash != 0; ++d) {
        if (m_slots[s].hash == h && m_slots[s].key == key) return s;
        // An occupant closer to its home than the probe has travelled would have been displaced by
        // this key, so the key is not in the table.
        if (d > ProbeDistance(s)) break;
        s = (s + 1) & m_mask;
    }
    return -1;
}

CHashMap::Slot* CHashMap::FindEntry(int32_t key) const {
    const int32_t s = FindIndex(key);
    return s < 0 ? nullptr : &m_slots[s];
}

void* CHashMap::Find(int32_t key) const {
    const Slot* slot = FindEntry(key);
    return slot ? slot->value : nullptr;
}

void CHashMap::PlaceNew(int32_t key, void* value, uint32_t hash) {
    Slot carried{value, key, hash};
    int32_t s = static_cast<int32_t>(hash & static_cast<uint32_t>(m_mask));
    for (int32_t d = 0;; ++d) {
        Slot& occupant = m_slots[s];
        if (occupant.hash == 0) {
            occupant = carried;
            return;
        }
        const int32_t occupantDistance = ProbeDistance(s);
        if (occupantDistance < d) {
            std::swap(carried, occupant);
            d = occupantDistance;
        } else if (occupantDistance == d && occupant.hash == carried.hash && occupant.key == carried.key) {
            occupant.value = carried.value;
            // Insert has already counted the key, so replacing the value of an existing one takes
            // that count back.
            --m_count;
            return;
        }
        s = (s + 1) & m_mask;
    }
}

void CHashMap::Insert(int32_t key, void* value) {
    if (!m_slots) Init(128);
    if (m_count > m_threshold) Grow();
    ++m_count;
    PlaceNew(key, value, StoredHash(key));
}

bool CHashMap::Remove(int32_t key) {
    const int32_t s = FindIndex(key);
    if (s < 0) return false;
    RemoveAt(s);
    return true;
}

void CHashMap::RemoveAt(int32_t slot) {
    if (!m_slots || slot < 0 || slot >= m_capacity || m_slots[slot].hash == 0) return;
    int32_t s = slot;
    for (;;) {
        const int32_t n = (s + 1) & m_mask;
        // Later entries of the run move back one slot; an entry already in its home slot must
        // stay, or lookups would miss it.
        if (m_slots[n].hash == 0 || ProbeDistance(n) == 0) break;
        m_slots[s] = m_slots[n];
        s = n;
    }
    m_slots[s] = Slot{nullptr, 0, 0};
    --m_count;
}

void CHashMap::Grow() {
    Slot* old = m_slots;
    const int32_t oldCapacity = m_capacity;
    // Init calls Free, so the old array is detached first; its entries are still read below.
    m_slots = nullptr;
    const int32_t count = m_count;
    Init(oldCapacity * 2);
    for (int32_t i = 0; i < oldCapacity; ++i)
        if (old[i].hash > 0) PlaceNew(old[i].key, old[i].value, old[i].hash);
    // Init set the count to 0 and PlaceNew does not raise it.
    m_count = count;
    MemoryManager_Free(old);
}
