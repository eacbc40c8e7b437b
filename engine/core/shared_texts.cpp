#include "engine/core/shared_texts.h"

#include <atomic>
#include <cstring>

#include "engine/base/memory_manager.h"
#include "engine/core/ref_string.h"

namespace {

// Open addressing with linear probing over a power-of-two number of slots, at most three quarters of
// them used. Nothing is removed between rebuilds, so a probe ends at the first empty slot.
struct Table {
    RefString** slots = nullptr;
    uint32_t capacity = 0;
    uint32_t used = 0;
};

Table g_table;

constexpr uint32_t kFirstCapacity = 256;

// Room for the longest text, its NUL and the zeros that fill its last 8-byte word.
constexpr int32_t kJoinRoom = (kSharedTextMaxLength + 8) / 8 * 8 + 8;

// A hash of a text of `length` bytes whose last 8-byte word is filled with zeros past its end, read a
// word at a time.
uint32_t HashText(const char* text, int32_t length) {
    uint64_t h = 0x9E3779B97F4A7C15ull ^ static_cast<uint64_t>(length);
    for (int32_t i = 0; i < length; i += 8) {
        uint64_t word;
        std::memcpy(&word, text + i, sizeof word);
        h = (h ^ word) * 0xFF51AFD7ED558CCDull;
        h ^= h >> 32;
    }
    h *= 0xC4CEB9FE1A85EC53ull;
    return static_cast<uint32_t>(h >> 32);
}

// HashText of a kept record's text.
uint32_t HashOf(const RefString* record) {
    char padded[kJoinRoom] = {};
    std::memcpy(padded, record->text, static_cast<size_t>(record->length));
    return HashText(padded, record->length);
}

bool OnlyTheTableHolds(RefString* record) {
    return std::atomic_ref<int32_t>(record->count).load(std::memory_order_acquire) == 1;
}

void Place(RefString** slots, uint32_t capacity, RefString* record, uint32_t hash) {
    uint32_t i = hash & (capacity - 1);
    while (slots[i]) i = (i + 1) & (capacity - 1);
    slots[i] = record;
}

// Releases the records only the table holds and lays the rest out again in a table at most half full
// (at least kFirstCapacity slots). False, the table unchanged but for the
// releases, when the new slots cannot be had.
bool Rebuild() {
    uint32_t kept = 0;
    for (uint32_t i = 0; i < g_table.capacity; ++i) {
        RefString*& record = g_table.slots[i];
        if (!record) continue;
        if (OnlyTheTableHolds(record)) {
            record->Unref();
            record = nullptr;
        } else {
            ++kept;
        }
    }
    uint32_t capacity = kFirstCapacity;
    while (capacity < kept * 2) capacity *= 2;
    auto* slots = static_cast<RefString**>(
        MemoryManager_Alloc(sizeof(RefString*) * capacity, __FILE__, __LINE__, true));
    if (!slots) {
        // The old slots stay, with the holes the releases left: probes could end early at them, so
        // lay the kept records out again in place.
        RefString** old = g_table.slots;
        for (uint32_t i = 0; i < g_table.capacity; ++i) {
            RefString* record = old[i];
            if (!record) continue;
            old[i] = nullptr;
            Place(old, g_table.capacity, record, HashOf(record));
        }
        g_table.used = kept;
        return false;
    }
    for (uint32_t i = 0; i < g_table.capacity; ++i)
        if (RefString* record = g_table.slots[i]) Place(slots, capacity, record, HashOf(record));
    MemoryManager_Free(g_table.slots);
    g_table.slots = slots;
    g_table.capacity = capacity;
    g_table.used = kept;
    return true;
}

} // namespace

RefString* SharedText_Join(const RefString* a, const RefString* b) {
    const char* textA = a ? a->text : nullptr;
    const char* textB = b ? b->text : nullptr;
    const int64_t lengthA = textA ? a->length : 0;
    const int64_t lengthB = textB ? b->length : 0;
    if ((!textA && !textB) || lengthA + lengthB > kSharedTextMaxLength) return RefString::Join(a, b);
    char joined[kJoinRoom];
    if (lengthA) std::memcpy(joined, textA, static_cast<size_t>(lengthA));
    if (lengthB) std::memcpy(joined + lengthA, textB, static_cast<size_t>(lengthB));
    const int32_t length = static_cast<int32_t>(lengthA + lengthB);
    std::memset(joined + length, 0, 8); // the NUL and the rest of the last word
    const uint32_t hash = HashText(joined, length);
    if (g_table.slots) {
        const uint32_t mask = g_table.capacity - 1;
        for (uint32_t i = hash & mask; RefString* record = g_table.slots[i]; i = (i + 1) & mask) {
            if (record->length == length && std::memcmp(record->text, joined, static_cast<size_t>(length)) == 0) {
                ++record->count; // as a value's copy adds its reference
                return record;
            }
        }
    }
    RefString* record = RefString::Create(joined);
    if (!record || !record->text) return record;
    if ((g_table.used + 1) * 4 > g_table.capacity * 3 && !Rebuild()) return record; // not kept
    ++record->count;
    record->room = kSharedTextRoom; // marked only once kept: one the table could not take stays ordinary
    Place(g_table.slots, g_table.capacity, record, hash);
    ++g_table.used;
    return record;
}

int32_t SharedText_KeptCount() { return static_cast<int32_t>(g_table.used); }

void SharedText_ReleaseUnheld() {
    if (g_table.slots) Rebuild();
}
