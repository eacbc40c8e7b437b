/*
 * Fits the shared robin-hood helpers to object pointers by supplying the address hash, the key
 * test and the doubling step; the helpers do the probing and update the map's fields.
 */
#include "engine/base/ptr_hash_map.h"

#include "engine/base/robin_hood_map.h"

PtrHashMap* PtrHashMap::Create(int32_t capacity) { return robin_hood::Create<PtrHashMap>(capacity); }

void PtrHashMap::Destroy(PtrHashMap* map) { robin_hood::Destroy(map); }

uint32_t PtrHashMap::Hash(const void* address) {
    auto a = static_cast<int64_t>(reinterpret_cast<intptr_t>(address));
    // Addresses in the same 64-byte block share a hash, hence the key test. 0x1000 gives 64 * 7 +
    // 1 = 449, which is home 1 at capacity 8.
    uint32_t h = static_cast<uint32_t>((a >> 6) * 7 + 1) & 0x7FFFFFFFu;
    return h | static_cast<uint32_t>(h == 0);
}

int32_t PtrHashMap::Find(const void* address) const {
    auto key = reinterpret_cast<uintptr_t>(address);
    return robin_hood::Find(*this, Hash(address), [key](const Entry& e) { return e.key == key; });
}

void PtrHashMap::Insert(PLObjectBase* object) {
    auto key = reinterpret_cast<uintptr_t>(object);
    // The plus sign turns the growth lambda into a plain function pointer, which the template
    // needs to deduce its map type.
    robin_hood::Insert(*this, Entry{object, key, Hash(object)}, [key](const Entry& e) { return e.key == key; },
                       +[](PtrHashMap& map) { return robin_hood::Rehash(map, map.capacity * 2); });
}

void PtrHashMap::Remove(int32_t index) { robin_hood::RemoveAt(*this, index); }

bool PtrHashMap::Erase(const void* address) {
    int32_t index = Find(address);
    if (index < 0) return false;
    Remove(index);
    return true;
}

PtrHashMap::Entry* PtrHashMap::Next(int32_t* cursor) { return robin_hood::Next(*this, cursor); }

void PtrHashMap::Clear() { robin_hood::Clear(*this); }

void PtrHashMap::Resize(int32_t newCapacity) {
    if (newCapacity < kInitialCapacity || (newCapacity & (newCapacity - 1)) != 0) return;
    // Capacity 8 has threshold 4, so a map of five entries can't shrink to it.
    if (robin_hood::GrowthThreshold(newCapacity) < count || newCapacity == capacity) return;
    robin_hood::Rehash(*this, newCapacity);
}
