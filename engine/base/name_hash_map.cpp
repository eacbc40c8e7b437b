/*
 * Keeps entries in a flat array where a probe starts at hash & mask and steps forward, wrapping at
 * the end. Insert grows the array when needed and leaves the swapping to Place, which Grow also
 * uses to refill the larger array. RemoveAt closes the gap it makes, so that Find can stop at the
 * first empty entry. A position holds only until the next insertion or removal.
 */
#include "engine/base/name_hash_map.h"

#include <cstring>

#include "engine/base/memory_manager.h"
#include "engine/base/murmur_hash.h"

namespace {

NameHashMap::Entry* AllocEntries(int32_t capacity) {
    return static_cast<NameHashMap::Entry*>(
        MemoryManager_Alloc(sizeof(NameHashMap::Entry) * static_cast<size_t>(capacity), __FILE__, __LINE__, true));
}

// 60% of the capacity, computed in single precision and truncated (76 for 128).
int32_t ThresholdFor(int32_t capacity) { return static_cast<int32_t>(static_cast<float>(capacity) * 0.6f); }

} // namespace

NameHashMap::NameHashMap(int32_t initialCapacity) {
    // A power of two lets the mask stand in for a modulo; a request for 100 becomes 128.
    int32_t rounded = 8;
    while (rounded < initialCapacity && rounded < (1 << 29)) rounded <<= 1;
    m_capacity = rounded;
    Init();
}

NameHashMap::~NameHashMap() { MemoryManager_Free(m_entries); }

uint32_t NameHashMap::Hash(const char* key) {
    uint32_t h = HashCString(key) & 0x7FFFFFFFu;
    return h | static_cast<uint32_t>(h == 0);
}

void NameHashMap::Init() {
    Entry* fresh = AllocEntries(m_capacity);
    if (!fresh) return; // keep the old entries: the map stays usable
    MemoryManager_Free(m_entries);
    m_entries = fresh;
    m_count = 0;
    m_mask = m_capacity - 1;
    m_growThreshold = ThresholdFor(m_capacity);
}

int32_t NameHashMap::Distance(int32_t position, uint32_t hash) const {
    // Adding the capacity keeps the sum positive before the mask: with capacity 8, home 6 and
    // position 1, (8 + 1 - 6) & 7 is 3.
    return (m_capacity + position - static_cast<int32_t>(hash & static_cast<uint32_t>(m_mask))) & m_mask;
}

int32_t NameHashMap::Find(const char* key) const {
    // m_entries stays null when the constructor's allocation failed; lookups then miss and
    // insertions do nothing.
    if (!key || !m_entries) return -1;
    const uint32_t h = Hash(key);
    int32_t position = static_cast<int32_t>(h) & m_mask;
    int32_t d = 0;
    while (m_entries[position].hash != 0) {
        const Entry& e = m_entries[position];
        if (e.hash == h && std::strcmp(e.key, key) == 0) return position;
        // Place would have put the key ahead of an entry closer to its own home, so the key can't
        // lie further on.
        if (d > Distance(position, e.hash)) break;
        position = (position + 1) & m_mask;
        ++d;
    }
    return -1;
}

int32_t NameHashMap::FindValue(const char* key) const {
    int32_t position = Find(key);
    return position < 0 ? -1 : m_entries[position].value;
}

void NameHashMap::Insert(const char* key, int32_t value) {
    if (!key || !m_entries) return;
    if (m_count > m_growThreshold) Grow();
    if (m_count >= m_capacity - 1) return; // growth failed and the map is full: keep a probe end
    // Counted before placing, because Place takes one off again when it finds an equal key.
    ++m_count;
    Place(Entry{value, key, Hash(key)});
}

void NameHashMap::Place(Entry carried) {
    int32_t position = static_cast<int32_t>(carried.hash) & m_mask;
    int32_t d = 0;
    while (m_entries[position].hash != 0) {
        Entry& resident = m_entries[position];
        const int32_t r = Distance(position, resident.hash);
        // The entry nearer its home gives way; the walk goes on for the displaced one, from its
        // own distance.
        if (r < d) {
            Entry swapped = resident;
            resident = carried;
            carried = swapped;
            d = r;
        } else if (r == d && resident.hash == carried.hash && std::strcmp(resident.key, carried.key) == 0) {
            resident.value = carried.value;
            resident.key = carried.key;
            --m_count;
            return;
        }
        position = (position + 1) & m_mask;
        ++d;
    }
    m_entries[position] = carried;
}

void NameHashMap::RemoveAt(int32_t position) {
    if (!m_entries || position < 0 || position >= m_capacity || m_entries[position].hash == 0) return;
    int32_t next = (position + 1) & m_mask;
    // Each shifted entry comes one step closer to home. Leaving the hole empty instead would end
    // probes for the entries behind it too early.
    while (m_entries[next].hash != 0 && Distance(next, m_entries[next].hash) != 0) {
        m_entries[position] = m_entries[next];
        position = next;
        next = (next + 1) & m_mask;
    }
    m_entries[position] = Entry{0, nullptr, 0};
    --m_count;
}

void NameHashMap::Grow() {
    Entry* old = m_entries;
    const int32_t oldCapacity = m_capacity;
    Entry* fresh = AllocEntries(oldCapacity * 2);
    if (!fresh) return;
    // Place and Distance read these fields, so they must describe the new array before the first
    // entry is placed.
    m_entries = fresh;
    m_capacity = oldCapacity * 2;
    m_mask = m_capacity - 1;
    m_growThreshold = ThresholdFor(m_capacity);
    m_count = 0;
    for (int32_t i = 0; i < oldCapacity; ++i) {
        if (old[i].hash != 0) {
            ++m_count;
            Place(old[i]);
        }
    }
    MemoryManager_Free(old);
}
