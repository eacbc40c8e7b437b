// Slot-block helpers shared by the grid, stack, queue and priority containers.
#pragma once

#include <cstdint>
#include <cstring>

#include "engine/base/memory_manager.h"
#include "engine/core/rvalue.h"
#include "engine/library/ds_proxy.h"

// Sets a slot to all zero bits: the real 0, holding nothing.
inline void DsSlot_Zero(RValue* slot) { std::memset(static_cast<void*>(slot), 0, sizeof(RValue)); }

// Stores a copy of the value over an initialised slot. The copy is taken before the old contents are
// released, so a value that lives in the slot itself (or shares its string or array) survives.
inline void DsSlot_Overwrite(DS_GCProxy* proxy, RValue* slot, const RValue* value) {
    RValue fresh;
    DS_StoreValue(proxy, &fresh, value);
    slot->Free();
    *slot = fresh;
}

// Grows a slot block from oldCapacity to newCapacity slots; the added slots read as the real 0.
inline void DsSlots_Grow(RValue*& block, int32_t oldCapacity, int32_t newCapacity, const char* file, int line) {
    if (newCapacity <= oldCapacity) return;
    MemoryManager_ReallocInto(block, sizeof(RValue) * static_cast<size_t>(newCapacity), file, line);
    // A block that was already large enough comes back unchanged: zero the added part here.
    std::memset(static_cast<void*>(block + oldCapacity), 0, sizeof(RValue) * static_cast<size_t>(newCapacity - oldCapacity));
}

// Copies `count` values into a block holding `capacity` initialised slots (the block must hold at
// least count slots); the remaining slots are released and read as the real 0.
inline void DsSlots_CopyFrom(DS_GCProxy* proxy, RValue* block, int32_t capacity, const RValue* source, int32_t count) {
    for (int32_t i = 0; i < count; ++i) DsSlot_Overwrite(proxy, &block[i], &source[i]);
    for (int32_t i = count; i < capacity; ++i) {
        block[i].Free();
        DsSlot_Zero(&block[i]);
    }
}
