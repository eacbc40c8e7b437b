// Room layers and layer elements.
//
// A room (CRoom, engine/world/room.h) is drawn and organised as a stack of layers kept in a doubly
// linked list in ascending depth order; among layers of equal depth a later one stands after the
// earlier ones. The draw pass goes from the last layer (highest depth) to the first, and through each
// layer's element list from first to last. An element is one of eight kinds: 1 background, 2 instance,
// 3 legacy tile list, 4 sprite, 5 tilemap, 6 particle system, 7 tile, 8 sequence.
//
// A room finds its layers, elements and instance elements through three maps (CHashMap,
// engine/world/layer_map.h) and remembers the element found last (the element cache). Layer and
// element records come from free-list pools (engine/world/layer_pools.h) and go back there; no record
// is ever handed back to the memory manager while the program runs.
//
// Element ids come from one counter for the whole run and are never reused, except that a room copy
// keeps its source's ids. Layers read from room data keep their data ids; a layer made at run time
// takes max(last run-time id, highest data id) + 1.
//
// Instances are put on layers only in version-2 mode. An instance on a layer has flag 0x400
// (kInstanceFlagOnLayer) and its layer id set; within a layer, the elements of deactivated instances
// stand after all others.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/core/object_base.h"
#include "engine/core/rvalue.h"

class CInstance;
class CLayer;
class CRoom;

// ---- Element records ---------------------------------------------------------------------------------

enum LayerElementKind : uint32_t {
    kLayerElementBackground = 1,
    kLayerElementInstance = 2,
    kLayerElementOldTiles = 3,
    kLayerElementSprite = 4,
    kLayerElementTilemap = 5,
    kLayerElementParticleSystem = 6,
    kLayerElementTile = 7,
    kLayerElementSequence = 8,
};

// An instance id that element removal never destroys.
inline constexpr int32_t kLayerInstanceNeverDestroyed = -14;

// The head of every element record.
struct CLayerElement {
    uint32_t kind;
    int32_t id = -1;            // key of the room's element map
    bool built = false;         // its run-time data exists (instance bound, tile blocks built, ...)
    const char* name = nullptr; // not owned: room data or shared with a layer
    CLayer* layer = nullptr;    // the layer that holds it
    CLayerElement* next = nullptr; // drawn later
    CLayerElement* prev = nullptr;

protected:
    explicit CLayerElement(uint32_t k) : kind(k) {}
};

// Owned by a background element; zero-filled when made.
struct CLayerBackgroundData {
    bool visible;
    bool foreground;
    int32_t sprite;
    bool htiled;
    bool vtiled;
    float xscale;
    float yscale;
    bool stretch;
    uint32_t blend; // 0xBBGGRR
    float alpha;    // 0 .. 1
    float imageIndex;
    float animationSpeed;
    int32_t speedType; // 1 frames per step, otherwise frames per second
};

struct CLayerBackgroundElement : CLayerElement {
    static constexpr uint32_t kKind = kLayerElementBackground;
    CLayerBackgroundElement() : CLayerElement(kKind) {}
    CLayerBackgroundData* data = nullptr; // owned (memory manager)
};

struct CLayerInstanceElement : CLayerElement {
    static constexpr uint32_t kKind = kLayerElementInstance;
    CLayerInstanceElement() : CLayerElement(kKind) {}
    int32_t instanceId = -1;
    CInstance* instance = nullptr; // bound instance; null until bound (room start for room data)
};

struct LegacyTile {
    float x = 0, y = 0;
    int32_t background = 0;
    int32_t sourceLeft = 0, sourceTop = 0;
    int32_t width = 0, height = 0;
    float depth = 0;
    int32_t id = 0;
    float xscale = 0, yscale = 0;
    uint32_t blend = 0; // 24-bit colour
    float alpha = 0;
    bool visible = false;
};

inline constexpr int32_t kLegacyTileBlockSlots = 32;

struct LegacyTileBlock {
    LegacyTile tiles[kLegacyTileBlockSlots];
    int32_t used = 0;
    LegacyTileBlock* next = nullptr;
    LegacyTileBlock* prev = nullptr;
};

struct LayerBlockList {
    LegacyTileBlock* first = nullptr;
    LegacyTileBlock* last = nullptr;
    int32_t count = 0;
    int32_t ownership = 1;
};

// The 48-byte legacy tile record of room data (and of a copied tile list).
inline constexpr int32_t kLegacyTileRecordSize = 48;

struct CLayerOldTileElement : CLayerElement {
    static constexpr uint32_t kKind = kLayerElementOldTiles;
    CLayerOldTileElement() : CLayerElement(kKind) {}
    // {int32 count; count pointers to 48-byte legacy tile records}. Owned when `sourceOwned`
    // (memory manager); otherwise it points into the loaded game data.
    void* source = nullptr;
    bool sourceOwned = false;
    int32_t tileCount = 0;
    LayerBlockList blocks;
};

struct CLayerSpriteElement : CLayerElement {
    static constexpr uint32_t kKind = kLayerElementSprite;
    CLayerSpriteElement() : CLayerElement(kKind) {}
    int32_t sprite = -1;
    float headPosition = 0;
    float headDirection = 1;
    float imageIndex = 0;
    float imageSpeed = 1;
    int32_t speedType = 0; // 1 frames per step, otherwise frames per second
    float xscale = 1, yscale = 1;
    float angle = 0;
    uint32_t blend = 0xFFFFFFFF;
    float alpha = 1;
    float x = 0, y = 0;

    // Sets the image index; for a sprite whose frames a sprite-frames track with keys drives, the index
    // is wrapped into 0 .. key count and the head position moves as far into key trunc(index) as the
    // index's fraction says.
    void SetImageIndex(float index);
};

struct CLayerTilemapElement : CLayerElement {
    static constexpr uint32_t kKind = kLayerElementTilemap;
    CLayerTilemapElement() : CLayerElement(kKind) {}
    int32_t tileset = -1;
    float x = 0, y = 0;
    int32_t width = 0, height = 0;
    float frame = 0;
    uint32_t* cells = nullptr; // width x height words, row after row
    uint32_t mask = 0x7FFFFFFF;
    bool cellsOwned = false;   // the cell block is the memory manager's (else it lies in the game data)
};

struct CLayerParticleElement : CLayerElement {
    static constexpr uint32_t kKind = kLayerElementParticleSystem;
    CLayerParticleElement() : CLayerElement(kKind) {}
    int32_t systemId = -1;
};

struct CLayerTileElement : CLayerElement {
    static constexpr uint32_t kKind = kLayerElementTile;
    CLayerTileElement() : CLayerElement(kKind) {}
    bool visible = false; // the pool leaves it as it was when a record comes back
    int32_t sprite = -1;
    float x = 0, y = 0;
    int32_t width = 0, height = 0;
    float xscale = 1, yscale = 1;
    float angle = 0;
    uint32_t blend = 0xFFFFFFFF;
    float alpha = 1;
    int32_t left = 0, top = 0;
};

struct CLayerSequenceElement : CLayerElement {
    static constexpr uint32_t kKind = kLayerElementSequence;
    CLayerSequenceElement() : CLayerElement(kKind) {}
    int32_t sequence = -1;
    int32_t instance = -1; // id of the sequence instance playing it
    float speedScale = 1;
    int32_t speedType = 0;
    float xscale = 1, yscale = 1;
    float angle = 0;
    uint32_t blend = 0xFFFFFFFF;
    float alpha = 1;
    float x = 0, y = 0;
    float headPosition = 0;
    uint32_t overrideFlags = 0; // 0x4000 position, 0x8000 scale, 0x80000 rotation
};

// ---- Layer record --------------------------------------------------------------------------------------

class Layer_GCProxy;

struct LayerElementList {
    CLayerElement* first = nullptr;
    CLayerElement* last = nullptr;
    int32_t count = 0;
    int32_t ownership = 1;
};

class CLayer {
public:
    int32_t id = -1;
    int32_t depth = 0;
    float x = 0, y = 0;
    float hspeed = 0, vspeed = 0;
    bool visible = true;
    bool beingDestroyed = false;
    bool automatic = false; // made by the engine for a depth
    char* name = nullptr;
    bool nameOwned = false; // the name is the memory manager's (else it lies in the game data)
    RValue beginScript{{-1.0}, 0, VALUE_REAL};
    RValue endScript{{-1.0}, 0, VALUE_REAL};
    int32_t shader = -1;
    LayerElementList elements;
    CLayer* next = nullptr; // toward higher depth
    CLayer* prev = nullptr; // toward lower depth
    Layer_GCProxy* gcProxy = nullptr;

    // Frees an owned old name, then stores an owned copy of the text (null for null).
    void SetName(const char* text);
    // Stores a script value: a real, int32, int64, boolean or method value; anything else raises the
    // runtime error "layer_script_begin :: invalid script reference" (or "layer_script_end ...").
    void SetBeginScript(const RValue& value);
    void SetEndScript(const RValue& value);
    // True for a non-object value whose integer is 0 or more, or a method value.
    bool HasBeginScript() const;
    bool HasEndScript() const;
};

// The collector's view of a layer's script values (object type 7): marking it queues the layer's begin
// and end scripts. Made when a method value is first stored as a layer script; detached (layer pointer
// cleared, out of the object registry) when the layer goes back to its pool, after which the collector
// frees it.
class Layer_GCProxy : public PLObjectBase {
public:
    explicit Layer_GCProxy(CLayer* owner);
    ~Layer_GCProxy() override;
    bool Mark(uint32_t* bitmap, int32_t bitCount) override;
    void Free(bool keepMap) override;
    void FreeOnThread(bool keepMap, void* deferList) override;
    CLayer* layer;
};
// Clears the proxy's layer pointer and removes it from the object registry.
void GCProxy_Detach(Layer_GCProxy* proxy);

// ---- Process-wide layer state --------------------------------------------------------------------------

// Takes the next element id (the counter goes up by one; never reset).
int32_t Layer_TakeElementId();
// The value the next element id will have.
int32_t Layer_PeekElementId();
// Highest layer id read from room data; raised (never lowered) by room data and the sequence system.
int32_t Layer_GetHighestDataLayerId();
void Layer_RaiseDataLayerId(int32_t id);
// A new run-time layer id: max(last run-time id, highest data id) + 1.
int32_t Layer_TakeRunTimeLayerId();
// The target room of the layer built-ins: a room index, -1 for the current room.
void Layer_SetTargetRoomIndex(int32_t room);
int32_t Layer_GetTargetRoomIndex();
// The shared instance that is `self` while a layer script runs: made on demand; Layer_DeleteScriptInstance
// deletes it (only forgets it while the collector runs, which then frees it).
CInstance* Layer_GetScriptInstance();
CInstance* Layer_EnsureScriptInstance();
void Layer_DeleteScriptInstance();

// ---- Finding ------------------------------------------------------------------------------------------

// The room of the target room index when it is not -1 and exists; otherwise the current room.
CRoom* Layer_GetTargetRoom();
CLayer* Layer_FindById(CRoom* room, int32_t id);
// First layer (from the lowest depth) whose name equals the text ignoring ASCII case.
CLayer* Layer_FindByName(CRoom* room, const char* name);
// First layer at exactly that depth (automatic only when asked); the walk stops at a greater depth.
CLayer* Layer_FindAtDepth(CRoom* room, int32_t depth, bool automaticOnly);
// Through the element cache, then the element map; a found element becomes the cache. `outLayer`
// (may be null) receives its layer.
CLayerElement* Layer_FindElement(CRoom* room, int32_t elementId, CLayer** outLayer);
CLayerElement* Layer_FindElementInLayer(CLayer* layer, int32_t elementId);
// Ignores case; skips elements without a name.
CLayerElement* Layer_FindElementByName(CLayer* layer, const char* name);
// The id of the layer holding the instance element of that instance id, or -1.
int32_t Layer_FindInstanceLayerId(CRoom* room, int32_t instanceId);

// ---- Layers -------------------------------------------------------------------------------------------

// A new layer with the next run-time id, the depth and an owned copy of the name (when given).
CLayer* Layer_Create(CRoom* room, int32_t depth, const char* name);
// An instance depth as a layer depth: truncated toward zero, NaN as 0, held to the int32 range.
int32_t Layer_DepthOf(float depth);
// The same without a name, automatic.
CLayer* Layer_CreateAuto(CRoom* room, int32_t depth);
// Gives a layer that no room holds any more back to its pool: its owned name freed, its collector
// proxy detached, its begin and end scripts released, its element list forgotten (the elements go
// first).
void Layer_Return(CLayer* layer);
// Links the layer before the first layer of a greater depth (or at the end), counts it and enters it
// in the layer map.
void Room_InsertLayer(CRoom* room, CLayer* layer);
// Moves the layer to the new depth: lower, before the layers of that depth; higher, after them. With
// `merge`, an automatic layer moving onto the depth of another automatic layer passes its elements to
// that layer and goes back to its pool.
void Layer_SetDepth(CRoom* room, CLayer* layer, int32_t depth, bool merge);
// Destroys the layer with its elements and the instances on it. `flag` is not used.
void Layer_DestroyById(CRoom* room, int32_t layerId, bool flag);

// ---- Elements -----------------------------------------------------------------------------------------

// Gives the element the next element id and links it (Layer_InsertElement); builds its run-time data
// when asked. The element id, or -1 for a null argument.
int32_t Layer_AddElement(CRoom* room, CLayer* layer, CLayerElement* element, bool buildNow);
// The same on the layer at that depth (only automatic layers when `useAutomatic`; one is made when
// missing, and without `useAutomatic` a missing layer gives -1).
int32_t Layer_AddElementAtDepth(CRoom* room, int32_t depth, CLayerElement* element, bool buildNow,
                                bool useAutomatic);
// Links the element into the layer: at the end when asked; else an instance element at the front and
// any other element after the leading run of bound, active instance elements. Then enters it in the
// element map (and an instance element in the instance map).
void Layer_InsertElement(CRoom* room, CLayer* layer, CLayerElement* element, bool atEnd);
// Makes the element's run-time data (nothing when built or of an unknown kind).
void Layer_BuildElement(CRoom* room, CLayer* layer, CLayerElement* element);
// Releases the element's run-time data (nothing unless built); the element stays on its layer.
void Layer_ReleaseElementData(CRoom* room, CLayerElement* element);
// Removes the element from the room and gives it back to its pool; an instance element's instance
// leaves the layer and, when asked, is destroyed with its destroy event.
void Layer_RemoveElement(CRoom* room, CLayer* layer, CLayerElement* element, bool destroyInstance);
// By id; with `destroyEmptyAutomatic` an automatic layer left empty is destroyed too.
void Layer_RemoveElementById(CRoom* room, int32_t elementId, bool destroyEmptyAutomatic, bool destroyInstance);
void Layer_MoveElement(CRoom* room, CLayerElement* element, CLayer* layer);
// Records of kind 6 and 8 for the particle and sequence systems, which fill and add them.
CLayerParticleElement* Layer_NewParticleSystemElement();
CLayerSequenceElement* Layer_NewSequenceElement();

// Run-time data of the element kinds (used by Layer_BuildElement, Layer_ReleaseElementData and room
// start and end).
// Binds the live instance of the element's instance id (nothing when there is none). An instance on a
// layer already leaves the element it was on, which goes back to its pool.
void Layer_BindInstanceElement(CRoom* room, CLayer* layer, CLayerInstanceElement* element);
// The bound instance leaves the layer (flag cleared, layer id -1); the element keeps its instance id.
void Layer_UnbindInstanceElement(CLayerInstanceElement* element);
// Legacy tile blocks from the element's tile list; ReleaseTileList gives the blocks back.
void Layer_BuildTileList(CRoom* room, CLayer* layer, CLayerOldTileElement* element);
void Layer_ReleaseTileList(CLayerOldTileElement* element);
// Sequence instances (engine/world/sequence_playback.cpp): building makes the element's instance, enters
// the element among the room's playing sequence elements and calls the instance's "event_create";
// releasing calls its "event_clean_up" and frees it.
void Layer_CreateSequenceInstance(CRoom* room, CLayer* layer, CLayerSequenceElement* element);
void Layer_ReleaseSequenceElement(CRoom* room, CLayerSequenceElement* element);

// ---- Instances ----------------------------------------------------------------------------------------

// Version-2 mode: puts the instance on the layer of its layer id, or on the automatic layer at its
// depth (made when missing).
void Layer_AddInstance(CRoom* room, CInstance* instance);
// Puts the instance on the layer (its depth becomes the layer's).
void Layer_AddInstanceToLayer(CRoom* room, CLayer* layer, CInstance* instance);
void Layer_RemoveInstance(CRoom* room, CInstance* instance);
// Takes the instance's element off the layer; an automatic layer left empty is destroyed.
void Layer_RemoveInstanceElement(CRoom* room, CLayer* layer, CInstance* instance);
// The same by instance id for a room that is not running.
void Layer_RemoveInstanceIdElement(CRoom* room, CLayer* layer, int32_t instanceId);
// A depth change applied between phases.
void Layer_InstanceDepthChanged(CRoom* room, CInstance* instance);
// Moves the instance's element to the end of its layer when deactivated, to the front otherwise.
void Layer_InstanceActivationChanged(CRoom* room, CInstance* instance);
// Moves the elements of deactivated instances to the end of the layer.
void Layer_SortDeactivatedInstances(CLayer* layer);

// ---- The current room -----------------------------------------------------------------------------------

// Whether the current room has a layer with that id that the engine did not make for a depth; any
// layer with that id.
bool Layer_IsUserLayerInCurrentRoom(int32_t layerId);
bool Layer_ExistsInCurrentRoom(int32_t layerId);
