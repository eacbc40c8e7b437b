/*
 * Hands out integer indices for heap buffers and owns those buffers until they are freed. Creation
 * builds the buffer first and then adopts it: a slot is reserved under the lock and filled
 * afterwards without it. Lookups turn an index back into a pointer, and the write helpers go
 * through that lookup, so a bad index becomes a runtime error there. Growing may move the slot
 * array, so no pointer into it may be kept across a creation.
 */
#include "engine/storage/buffer_table.h"

#include "engine/base/memory_manager.h"
#include "engine/base/mutex.h"
#include "engine/core/runtime_error.h"
#include "engine/storage/byte_buffer.h"

namespace {

IBuffer** g_slots = nullptr;
int32_t g_capacity = 0;
// Every slot below this one is in use (under the allocation lock), so the search starts here.
int32_t g_firstFree = 0;

// The marker of a reserved slot: an address that is no buffer.
char g_reservedMarker;
// Compared by address and never dereferenced; being non-null, it makes another search pass over
// the slot.
IBuffer* const kReserved = reinterpret_cast<IBuffer*>(&g_reservedMarker);

Mutex& AllocLock() {
    static Mutex lock("Buffer_Alloc");
    return lock;
}

// The lowest empty slot, reserved; -1 when the table cannot grow.
int32_t ReserveSlot() {
    MutexLock hold(AllocLock());
    for (int32_t i = g_firstFree; i < g_capacity; ++i) {
        if (!g_slots[i]) {
            g_slots[i] = kReserved;
            g_firstFree = i + 1;
            return i;
        }
    }
    // Beyond this, doubling would overflow int32_t.
    if (g_capacity > INT32_MAX / 2) return -1;
    const int32_t grown = g_capacity == 0 ? 32 : g_capacity * 2;
    void* table = MemoryManager_Realloc(g_slots, sizeof(IBuffer*) * static_cast<size_t>(grown), __FILE__, __LINE__);
    if (!table) return -1;
    g_slots = static_cast<IBuffer**>(table);
    // The old capacity is the first new slot: with 32 full slots the table grows to 64 and index
    // 32 is returned.
    const int32_t index = g_capacity;
    g_capacity = grown;
    g_slots[index] = kReserved;
    g_firstFree = index + 1;
    return index;
}

} // namespace

void Buffer_InitAllocLock() { AllocLock(); }

int32_t Buffer_Adopt(IBuffer* buffer) {
    if (!buffer) return -1;
    const int32_t index = ReserveSlot();
    if (index < 0) {
        // Ownership passes even on failure, so the caller must not touch its pointer after a -1.
        delete buffer;
        return -1;
    }
    g_slots[index] = buffer;
    return index;
}

int32_t Buffer_Create(int32_t size, int32_t type, int32_t alignment) {
    if (type < eBuffer_Fixed || type > eBuffer_Vertex) {
        Error_Runtime("Unknown buffer type, should be one of buffer_fixed, buffer_grow, buffer_wrap, buffer_fast, "
                      "buffer_vbuffer");
        return -1;
    }
    // The cast gives both arms of the conditional one pointer type.
    IBuffer* buffer = type == eBuffer_Fast ? static_cast<IBuffer*>(new Buffer_Fast(size, type, alignment))
                                           : new Buffer_Standard(size, type, alignment);
    return Buffer_Adopt(buffer);
}

int32_t Buffer_CreateFromMemory(void* block, int32_t size, bool ownsMemory, int32_t type, int32_t alignment) {
    IBuffer* buffer;
    if (type == eBuffer_Fast) {
        buffer = new Buffer_Fast(size, type, alignment);
        buffer->WriteArray(eBuffer_U8, static_cast<const uint8_t*>(block), size);
        if (ownsMemory) MemoryManager_Free(block);
    } else {
        buffer = new Buffer_Standard();
        buffer->InitExternal(block, size, type, alignment, ownsMemory);
    }
    buffer->usedSize = buffer->size;
    return Buffer_Adopt(buffer);
}

IBuffer* Buffer_Get(int32_t index) {
    if (index < 0 || index >= g_capacity) return nullptr;
    IBuffer* slot = g_slots[index];
    return slot == kReserved ? nullptr : slot;
}

void Buffer_Free(int32_t index) {
    if (index < 0 || index >= g_capacity) return;
    IBuffer* slot;
    {
        MutexLock hold(AllocLock());
        slot = g_slots[index];
        g_slots[index] = nullptr;
        // Lowering the mark keeps every slot below it in use: freeing 5 with the mark at 9 sets it
        // to 5, while freeing 12 leaves it at 9.
        if (index < g_firstFree) g_firstFree = index;
    }
    // Done after the lock is released, so the buffer's destructor runs outside it; deleting null
    // does nothing.
    if (slot != kReserved) delete slot;
}

void Buffer_FreeAll() {
    // Each call takes the lock itself, so it is taken here only after the loop.
    for (int32_t i = 0; i < g_capacity; ++i) Buffer_Free(i);
    MutexLock hold(AllocLock());
    MemoryManager_Free(g_slots);
    g_slots = nullptr;
    g_capacity = 0;
    g_firstFree = 0;
}

int Buffer_WriteRaw(int32_t index, const uint8_t* bytes, int32_t count) {
    IBuffer* buffer = Buffer_Get(index);
    if (!buffer) {
        Error_Runtime("Illegal Buffer Index %d", index);
        return -1;
    }
    return buffer->WriteArray(eBuffer_U8, bytes, count);
}

int Buffer_WriteValue(int32_t index, int32_t type, const RValue* value) {
    IBuffer* buffer = Buffer_Get(index);
    if (!buffer) {
        Error_Runtime("Illegal Buffer Index %d", index);
        return -1;
    }
    return buffer->Write(type, value);
}

int32_t Buffer_CountLive() {
    int32_t live = 0;
    for (int32_t i = 0; i < g_capacity; ++i) live += g_slots[i] != nullptr;
    return live;
}

int32_t Buffer_TableCapacity() { return g_capacity; }
