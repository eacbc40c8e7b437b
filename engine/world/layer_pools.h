// Free-list pools of layer and element records.
//
// One pool per record kind. A pool is filled once (Layer_InitPools, the first time a room's layers are
// built from the game data) and grows when it runs dry by a batch that doubles after every growth.
// Records are allocated one by one from the memory manager, set to their defaults, and linked through
// their own next and prev fields; a record given back is reset to its defaults. Records are freed only
// at program exit (Layer_FreePools).
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/world/layer.h"

template <typename T> class LayerRecordPool {
public:
    // Empties the lists, allocates `count` records, sets batch size and initial count to count.
    void Init(int32_t count);
    // A free record; allocates a batch first when the pool is dry, then doubles the batch size.
    T* Take();
    // Resets the record to its defaults and links it at the front of the free list (null: nothing).
    void Give(T* record);
    // Frees every free record as the mode says (0 not at all, 1 delete, 2 or 3 the memory manager's free)
    // and empties the pool.
    void FreeAll(int32_t mode);

    T* firstFree = nullptr;
    T* lastFree = nullptr;
    int32_t freeCount = 0;
    int32_t ownership = 1;
    int32_t batchSize = 0;
    int32_t initialCount = 0;

private:
    void Allocate(int32_t count);
    void LinkFront(T* record);
};

struct LayerPools {
    LayerRecordPool<CLayer> layers;
    LayerRecordPool<CLayerBackgroundElement> backgrounds;
    LayerRecordPool<CLayerInstanceElement> instances;
    LayerRecordPool<CLayerOldTileElement> oldTiles;
    LayerRecordPool<CLayerSpriteElement> sprites;
    LayerRecordPool<CLayerTilemapElement> tilemaps;
    LayerRecordPool<CLayerParticleElement> particles;
    LayerRecordPool<CLayerTileElement> tiles;
    LayerRecordPool<CLayerSequenceElement> sequences;
    LayerRecordPool<LegacyTileBlock> tileBlocks;
};

// The process-wide pools.
LayerPools& Layer_Pools();
// Once per run: fills every pool with its initial count (layers 32, background 32, instance 256,
// legacy tile list 32, sprite 64, tilemap 32, particle system 32, tile 1024, sequence 32, legacy tile
// blocks 32), deletes the shared layer-script instance, and marks the pools set up. Every call sets
// the global tile mask to 0x7FFFFFFF.
void Layer_InitPools();
bool Layer_PoolsSetUp();
// Program exit: frees every free record of every pool.
void Layer_FreePools();

// The program-wide tile mask applied to every tilemap's cells when drawn.
extern uint32_t g_TilemapGlobalMask;

// Takes a record of an element kind from its pool (null for a kind outside 1 to 8), and gives any
// element back to the pool of its kind.
CLayerElement* Layer_TakeElement(uint32_t kind);
void Layer_GiveElement(CLayerElement* element);
template <typename T> T* Layer_TakeElementOf() { return static_cast<T*>(Layer_TakeElement(T::kKind)); }
