#include "engine/core/shared_texts.h"

#include <atomic>
#include <cstring>

#include "engine/base/memory_manager.h"
#include "engine/core/ref_string.h"

namespace {

// Open addressing with linear probing over a power-of-two number of slots, at most three quarters of
// them used. Nothing is removed between rebuilds, so a probe ends at the first empty slot. Each slot
// keeps its record's hash beside it, so a probe reads only the record whose hash matches.
struct Slot {
    RefString* record;
    uint32_t hash;
};

struct Table {
    Slot* slots = nullptr;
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

bool OnlyTheTableHolds(RefString* record) {
    return std::atomic_ref<int32_t>(record->count).load(std::memory_order_acquire) == 1;
}

void Place(Slot* slots, uint32_t capacity, Slot slot) {
    uint32_t i = slot.hash & (capacity - 1);
    while (slots[i].record) i = (i + 1) & (capacity - 1);
    slots[i] = slot;
}

// Releases the records only the table holds and lays the rest out again in a table at most half full
// (at least kFirstCapacity slots). False, the table unchanged but for the
// releases, when the new slots cannot be had.
bool Rebuild() {
    uint32_t kept = 0;
    for (uint32_t i = 0; i < g_table.capacity; ++i) {
        RefString*& record = g_table.slots[i].record;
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
    auto* slots = static_cast<Slot*>(MemoryManager_Alloc(sizeof(Slot) * capacity, __FILE__, __LINE__, true));
    if (!slots) {
        // The old slots stay, with the holes the releases left: probes could end early at them, so
        // lay the kept records out again in place.
        Slot* old = g_table.slots;
        for (uint32_t i = 0; i < g_table.capacity; ++i) {
            const Slot slot = old[i];
            if (!slot.record) continue;
            old[i].record = nullptr;
            Place(old, g_table.capacity, slot);
        }
        g_table.used = kept;
        return false;
    }
    for (uint32_t i = 0; i < g_table.capacity; ++i)
        if (g_table.slots[i].record) Place(slots, capacity, g_table.slots[i]);
    MemoryManager_Free(g_table.slots);
    g_table.slots = slots;
    g_table.capacity = capacity;
    g_table.used = kept;
    return true;
}

// A new record (count 1) for a kept text, its text in the record's own block right behind it: a
// look-up that finds the record reads its text from the same cache line.
RefString* MakeKept(const char* text, int32_t length) {
    auto* record = static_cast<RefString*>(
        MemoryManager_Alloc(sizeof(RefString) + static_cast<size_t>(length) + 1, __FILE__, __LINE__, false));
    if (!record) return nullptr;
    record->text = reinterpret_cast<char*>(record + 1);
    std::memcpy(record->text, text, static_cast<size_t>(length) + 1);
    record->count = 1;
    record->length = length;
    record->hashCache = 0;
    record->room = kSharedTextRoom;
    return record;
}

// The kept record for the text in `joined` (`length` bytes, then zeros to the end of its last 8-byte
// word), with one more reference for the caller: the one the table has, else a new one kept from now
// on; a text the table cannot take (no room could be had) gets an ordinary record, not kept. Null when
// no record could be had.
RefString* KeepPadded(const char* joined, int32_t length) {
    const uint32_t hash = HashText(joined, length);
    if (g_table.slots) {
        const uint32_t mask = g_table.capacity - 1;
        for (uint32_t i = hash & mask; RefString* record = g_table.slots[i].record; i = (i + 1) & mask) {
            if (g_table.slots[i].hash == hash && record->length == length &&
                std::memcmp(record->text, joined, static_cast<size_t>(length)) == 0) {
                ++record->count; // as a value's copy adds its reference
                return record;
            }
        }
    }
    if ((g_table.used + 1) * 4 > g_table.capacity * 3 && !Rebuild()) return RefString::Create(joined);
    RefString* record = MakeKept(joined, length);
    if (!record) return nullptr;
    ++record->count;
    Place(g_table.slots, g_table.capacity, Slot{record, hash});
    ++g_table.used;
    return record;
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
    return KeepPadded(joined, length);
}

RefString* SharedText_Keep(const char* text) {
    const size_t length = text ? std::strlen(text) : 0;
    if (!text || length > static_cast<size_t>(kSharedTextMaxLength)) return nullptr;
    char padded[kJoinRoom];
    std::memcpy(padded, text, length);
    std::memset(padded + length, 0, 8);
    return KeepPadded(padded, static_cast<int32_t>(length));
}

int32_t SharedText_KeptCount() { return static_cast<int32_t>(g_table.used); }

void SharedText_ReleaseUnheld() {
    if (g_table.slots) Rebuild();
}
