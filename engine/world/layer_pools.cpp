/*
 * Keeps free lists of layer and element records so that they are reused instead of allocated each
 * time. Take pops the front of a pool's list and, when the list is empty, has Allocate add a batch
 * first; Give resets a record and pushes it back on the front. Layer_TakeElement and
 * Layer_GiveElement pick the pool by element kind. Layer_InitPools fills the pools once, guarded
 * by a flag that Layer_FreePools clears, so a later init fills them again.
 */
#include "engine/world/layer_pools.h"

#include <new>
#include <type_traits>

#include "engine/base/memory_manager.h"

uint32_t g_TilemapGlobalMask = 0x7FFFFFFF;

namespace {

bool g_poolsSetUp = false;

// A returned record gets its kind's defaults; a tile element keeps its visible flag.
template <typename T> void ResetRecord(T* record) { *record = T(); }
template <> void ResetRecord<CLayerTileElement>(CLayerTileElement* record) {
    const bool visible = record->visible;
    *record = CLayerTileElement();
    record->visible = visible;
}

// Records are built by placement new in memory manager memory, so the destructor is called by hand
// before the memory is released. Mode 0 leaves the record allocated; every other mode does the
// same thing.
template <typename T> void DestroyRecord(T* record, int32_t mode) {
    if (mode == 0) return;
    record->~T();
    MemoryManager_Free(record);
}

void FreeBlocks(CLayerOldTileElement* element) {
    LayerBlockList& list = element->blocks;
    // With ownership 0 the blocks are left alone and only the list is emptied.
    if (list.ownership != 0) {
        for (LegacyTileBlock* b = list.first; b;) {
            LegacyTileBlock* next = b->next;
            b->~LegacyTileBlock();
            MemoryManager_Free(b);
            b = next;
        }
    }
    list = LayerBlockList();
}

} // namespace

template <typename T> void LayerRecordPool<T>::LinkFront(T* record) {
    record->prev = nullptr;
    record->next = firstFree;
    if (firstFree)
        firstFree->prev = record;
    else
        lastFree = record;
    firstFree = record;
    ++freeCount;
}

template <typename T> void LayerRecordPool<T>::Allocate(int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        void* memory = MemoryManager_Alloc(sizeof(T), __FILE__, __LINE__, true);
        LinkFront(new (memory) T());
    }
}

// The old lists are dropped, not freed, so the pool must hold no free records when this runs.
// Ownership 3 is the mode Layer_FreePools later hands to FreeAll.
template <typename T> void LayerRecordPool<T>::Init(int32_t count) {
    firstFree = lastFree = nullptr;
    freeCount = 0;
    ownership = 3;
    Allocate(count);
    batchSize = count;
    initialCount = count;
}

template <typename T> T* LayerRecordPool<T>::Take() {
    if (freeCount == 0) {
        // A pool used before it was filled starts with a batch of one.
        if (batchSize < 1) batchSize = 1;
        // In a pool first filled with 32, a take that finds it dry adds 32 records and sets the
        // next batch to 64; the next dry take adds 64 and sets 128.
        Allocate(batchSize);
        batchSize *= 2;
    }
    T* record = firstFree;
    firstFree = static_cast<T*>(record->next);
    if (firstFree)
        firstFree->prev = nullptr;
    else
        lastFree = nullptr;
    --freeCount;
    record->next = record->prev = nullptr;
    return record;
}

template <typename T> void LayerRecordPool<T>::Give(T* record) {
    if (!record) return;
    // Reset comes before linking, because the assignment overwrites the next and prev fields too.
    ResetRecord(record);
    LinkFront(record);
}

// Reaches only records on the free list; those still taken are not touched. With mode 0 the
// records stay allocated, but the pool forgets them.
template <typename T> void LayerRecordPool<T>::FreeAll(int32_t mode) {
    for (T* r = firstFree; r;) {
        T* next = static_cast<T*>(r->next);
        if constexpr (std::is_same_v<T, CLayerOldTileElement>) FreeBlocks(r);
        DestroyRecord(r, mode);
        r = next;
    }
    firstFree = lastFree = nullptr;
    freeCount = 0;
}

// The template bodies are in this source file, so other files can link only against the kinds
// instantiated here; a new record kind needs its own line.
template class LayerRecordPool<CLayer>;
template class LayerRecordPool<CLayerBackgroundElement>;
template class LayerRecordPool<CLayerInstanceElement>;
template class LayerRecordPool<CLayerOldTileElement>;
template class LayerRecordPool<CLayerSpriteElement>;
template class LayerRecordPool<CLayerTilemapElement>;
template class LayerRecordPool<CLayerParticleElement>;
template class LayerRecordPool<CLayerTileElement>;
template class LayerRecordPool<CLayerSequenceElement>;
template class LayerRecordPool<LegacyTileBlock>;

LayerPools& Layer_Pools() {
    // Allocated and never deleted, so no static destructor runs on the pools and they stay usable
    // during program exit.
    static LayerPools& pools = *new LayerPools();
    return pools;
}

void Layer_InitPools() {
    g_TilemapGlobalMask = 0x7FFFFFFF;
    if (g_poolsSetUp) return;
    LayerPools& p = Layer_Pools();
    p.layers.Init(32);
    p.backgrounds.Init(32);
    p.instances.Init(256);
    p.oldTiles.Init(32);
    p.sprites.Init(64);
    p.tilemaps.Init(32);
    p.particles.Init(32);
    p.tiles.Init(1024);
    p.sequences.Init(32);
    p.tileBlocks.Init(32);
    Layer_DeleteScriptInstance();
    g_poolsSetUp = true;
}

bool Layer_PoolsSetUp() { return g_poolsSetUp; }

void Layer_FreePools() {
    LayerPools& p = Layer_Pools();
    p.layers.FreeAll(p.layers.ownership);
    p.backgrounds.FreeAll(p.backgrounds.ownership);
    p.instances.FreeAll(p.instances.ownership);
    p.oldTiles.FreeAll(p.oldTiles.ownership);
    p.sprites.FreeAll(p.sprites.ownership);
    p.tilemaps.FreeAll(p.tilemaps.ownership);
    p.particles.FreeAll(p.particles.ownership);
    p.tiles.FreeAll(p.tiles.ownership);
    p.sequences.FreeAll(p.sequences.ownership);
    p.tileBlocks.FreeAll(p.tileBlocks.ownership);
    // The next start fills the pools again with their first batches; left set up, every take from an
    // empty pool would go on doubling the batch of the run before.
    g_poolsSetUp = false;
}

CLayerElement* Layer_TakeElement(uint32_t kind) {
    LayerPools& p = Layer_Pools();
    switch (kind) {
    case kLayerElementBackground: return p.backgrounds.Take();
    case kLayerElementInstance: return p.instances.Take();
    case kLayerElementOldTiles: return p.oldTiles.Take();
    case kLayerElementSprite: return p.sprites.Take();
    case kLayerElementTilemap: return p.tilemaps.Take();
    case kLayerElementParticleSystem: return p.particles.Take();
    case kLayerElementTile: return p.tiles.Take();
    case kLayerElementSequence: return p.sequences.Take();
    default: return nullptr;
    }
}

void Layer_GiveElement(CLayerElement* element) {
    if (!element) return;
    LayerPools& p = Layer_Pools();
    // The kind picks both the pool and the cast, so it must match the record's real type. A record
    // of an unknown kind is left as it is.
    switch (element->kind) {
    case kLayerElementBackground: p.backgrounds.Give(static_cast<CLayerBackgroundElement*>(element)); break;
    case kLayerElementInstance: p.instances.Give(static_cast<CLayerInstanceElement*>(element)); break;
    case kLayerElementOldTiles: p.oldTiles.Give(static_cast<CLayerOldTileElement*>(element)); break;
    case kLayerElementSprite: p.sprites.Give(static_cast<CLayerSpriteElement*>(element)); break;
    case kLayerElementTilemap: p.tilemaps.Give(static_cast<CLayerTilemapElement*>(element)); break;
    case kLayerElementParticleSystem: p.particles.Give(static_cast<CLayerParticleElement*>(element)); break;
    case kLayerElementTile: p.tiles.Give(static_cast<CLayerTileElement*>(element)); break;
    case kLayerElementSequence: p.sequences.Give(static_cast<CLayerSequenceElement*>(element)); break;
    default: break;
    }
}
