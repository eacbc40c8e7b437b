/*
 * Keeps a room's layers in a list sorted by rising depth, and the elements that stand on them in a
 * linked list per layer. The room's maps find layers by id and elements by element id or instance
 * id, so lists, maps and the one-entry element cache have to change together. An instance mirrors
 * its place in its on-layer flag and layerId. Layers and elements come from pools, so a removal
 * first takes them out of the maps and lists and only then gives them back. Destroying an instance
 * can run events that change the layers, so it comes last and layers are looked up again after it.
 */
#include "engine/world/layer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/base/debug_console.h"
#include "engine/base/memory_manager.h"
#include "engine/core/gc.h"
#include "engine/core/instance.h"
#include "engine/core/instance_selection.h"
#include "engine/core/object_container.h"
#include "engine/core/runtime_error.h"
#include "engine/core/value_conversion.h"
#include "engine/sequence/sequence.h"
#include "engine/world/frame_loop.h"
#include "engine/world/instance_commands.h"
#include "engine/world/instance_state.h"
#include "engine/world/layer_pools.h"
#include "engine/world/object_table.h"
#include "engine/world/room.h"
#include "engine/world/sequence_playback.h"

namespace {

// Shared by all rooms and only counted up here, so an element id taken from it names one element
// whatever room that element is in.
int32_t g_nextElementId = 0;
// Highest layer id reported through Layer_RaiseDataLayerId; run-time ids are taken from above it.
int32_t g_highestDataLayerId = 0;
int32_t g_lastRunTimeLayerId = 0;
// -1 means no target is set, and Layer_GetTargetRoom then gives the current room.
int32_t g_targetRoom = -1;
CInstance* g_scriptInstance = nullptr;

// Folds only A to Z, so bytes above 127 have to match exactly and the locale plays no part. A
// shorter string fails where its terminator meets a letter. Neither pointer may be null; the
// callers test for that first.
bool AsciiEqualIgnoringCase(const char* a, const char* b) {
    for (;; ++a, ++b) {
        unsigned char ca = static_cast<unsigned char>(*a), cb = static_cast<unsigned char>(*b);
        if (ca >= 'A' && ca <= 'Z') ca = static_cast<unsigned char>(ca - 'A' + 'a');
        if (cb >= 'A' && cb <= 'Z') cb = static_cast<unsigned char>(cb - 'A' + 'a');
        if (ca != cb) return false;
        if (ca == 0) return true;
    }
}

// A depth as an integer: truncated toward zero, NaN as 0, beyond the int32 range at its ends.
int32_t TruncDepth(float depth) {
    if (std::isnan(depth)) return 0;
    // As a float 2147483647 rounds up to 2147483648, so this test catches every value the cast
    // could not hold. The next float below is 2147483520, which still fits.
    if (depth >= 2147483647.0f) return INT32_MAX;
    if (depth <= -2147483648.0f) return INT32_MIN;
    return static_cast<int32_t>(depth);
}

bool V2() { return Run_IsVersionTwoMode(); }

bool Deactivated(const CInstance* instance) { return (instance->flags & kInstanceFlagDeactivated) != 0; }

// Gives null both for a null element and for another kind, so callers can test the result alone.
CLayerInstanceElement* AsInstanceElement(CLayerElement* element) {
    return element && element->kind == kLayerElementInstance ? static_cast<CLayerInstanceElement*>(element) : nullptr;
}

// ---- Element list links ----

void UnlinkElement(CLayer* layer, CLayerElement* element) {
    // The element has to be in this layer's list, or the ends and the count go wrong. Its layer
    // field and its map entries stay as they are and are the caller's to update.
    LayerElementList& list = layer->elements;
    if (element->prev)
        element->prev->next = element->next;
    else
        list.first = element->next;
    if (element->next)
        element->next->prev = element->prev;
    else
        list.last = element->prev;
    element->next = element->prev = nullptr;
    --list.count;
}

// Links after `after` (null: at the front).
void LinkElementAfter(CLayer* layer, CLayerElement* element, CLayerElement* after) {
    // The element must not be in a list at this point: its old neighbours are overwritten, not
    // repaired.
    LayerElementList& list = layer->elements;
    element->prev = after;
    element->next = after ? after->next : list.first;
    if (element->next)
        element->next->prev = element;
    else
        list.last = element;
    if (after)
        after->next = element;
    else
        list.first = element;
    ++list.count;
}

void LinkElementAtEnd(CLayer* layer, CLayerElement* element) { LinkElementAfter(layer, element, layer->elements.last); }

// ---- Layer list links ----

void UnlinkLayer(CRoom* room, CLayer* layer) {
    // Touches the list and the count only. The layer map keeps its entry until the caller removes
    // it.
    if (layer->prev)
        layer->prev->next = layer->next;
    else
        room->firstLayer = layer->next;
    if (layer->next)
        layer->next->prev = layer->prev;
    else
        room->lastLayer = layer->prev;
    layer->next = layer->prev = nullptr;
    --room->layerCount;
}

void LinkLayerAfter(CRoom* room, CLayer* layer, CLayer* after) {
    // Does not compare depths. The caller has to pick an `after` that keeps the list sorted,
    // because Layer_FindAtDepth stops at the first deeper layer.
    layer->prev = after;
    layer->next = after ? after->next : room->firstLayer;
    if (layer->next)
        layer->next->prev = layer;
    else
        room->lastLayer = layer;
    if (after)
        after->next = layer;
    else
        room->firstLayer = layer;
    ++room->layerCount;
}

// ---- Map entries ----

// Removes the element's entries from the element and instance maps (only entries that name this
// element) and clears the cache when it holds it.
void ForgetElement(CRoom* room, CLayerElement* element) {
    // The maps may already name another element: when an instance moves to a new element, that one
    // is entered under the same instance id before the old one is forgotten. Comparing first keeps
    // the newer entry. Run this before ReturnElement, while the ids can still be read.
    if (room->elementMap.Find(element->id) == element) room->elementMap.Remove(element->id);
    if (room->elementCache == element) room->elementCache = nullptr;
    if (CLayerInstanceElement* ie = AsInstanceElement(element))
        if (room->instanceElementMap.Find(ie->instanceId) == ie) room->instanceElementMap.Remove(ie->instanceId);
}

// Undoes the instance side of BindInstance. Flag and id change together: the flag blocks a second
// add, and a layerId of -1 makes Layer_AddInstance choose by depth.
void ClearInstanceLayer(CInstance* instance) {
    instance->flags &= ~kInstanceFlagOnLayer;
    instance->layerId = -1;
}

char* CopyText(const char* text) {
    const size_t n = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(MemoryManager_Alloc(n, __FILE__, __LINE__, false));
    std::memcpy(copy, text, n);
    return copy;
}

// A name that is not owned is only dropped, since its memory belongs to someone else.
void FreeLayerName(CLayer* layer) {
    if (layer->name && layer->nameOwned) MemoryManager_Free(layer->name);
    layer->name = nullptr;
    layer->nameOwned = false;
}


// Gives an element back to its pool, freeing what it owns.
void ReturnElement(CLayerElement* element) {
    // The element must already be out of its list and the maps, because the pool may hand it out
    // again. Pointers are cleared after freeing so that the pooled element keeps no stale ones.
    switch (element->kind) {
    case kLayerElementBackground: {
        auto* e = static_cast<CLayerBackgroundElement*>(element);
        if (e->data) MemoryManager_Free(e->data);
        e->data = nullptr;
        break;
    }
    case kLayerElementOldTiles: {
        auto* e = static_cast<CLayerOldTileElement*>(element);
        // Harmless when Layer_ReleaseElementData has already released the blocks: the list is then
        // empty.
        Layer_ReleaseTileList(e);
        if (e->source && e->sourceOwned) MemoryManager_Free(e->source);
        e->source = nullptr;
        break;
    }
    case kLayerElementTilemap: {
        auto* e = static_cast<CLayerTilemapElement*>(element);
        if (e->cells && e->cellsOwned) MemoryManager_Free(e->cells);
        e->cells = nullptr;
        break;
    }
    default: break;
    }
    Layer_GiveElement(element);
}

void DestroyInstanceById(int32_t id) {
    // This id marks "destroy nothing". An instance already deleted or in the middle of being
    // destroyed is left alone too, so its destruction is not started a second time from here.
    if (id == kLayerInstanceNeverDestroyed) return;
    PLObjectBase* found = CInstance_Find(id);
    if (!found || (Instance_GetFlags(found) & (kInstanceFlagDeleted | kInstanceFlagDestroying))) return;
    Command_InstanceDestroy(found);
}

// Sets both directions of the link, element to instance and instance to layer. It neither links
// the element into the layer nor enters it in a map.
void BindInstance(CLayerInstanceElement* element, CLayer* layer, CInstance* instance) {
    element->instance = instance;
    instance->flags |= kInstanceFlagOnLayer;
    instance->layerId = layer->id;
    element->built = true;
}

// Legacy tile lists: {int32 count; count pointers to 48-byte records}, the pointers 8-byte aligned.
constexpr size_t kTileListPointers = 8;

int32_t TileListCount(const void* list) {
    int32_t count = 0;
    std::memcpy(&count, list, sizeof count);
    // A negative count is taken as an empty list, so the build loop does not run.
    return count < 0 ? 0 : count;
}

const unsigned char* TileListRecord(const void* list, int32_t i) {
    const unsigned char* p = nullptr;
    // The count fills bytes 0 to 3 and the pointers begin at byte 8. With 8-byte pointers, i = 2
    // is read at 8 + 2 * 8 = byte 24.
    std::memcpy(&p, static_cast<const unsigned char*>(list) + kTileListPointers + static_cast<size_t>(i) * sizeof p,
                sizeof p);
    return p;
}

template <typename T> T ReadAt(const unsigned char* record, size_t offset) {
    T v;
    // Copied byte by byte, so the record needs no particular alignment for T.
    std::memcpy(&v, record + offset, sizeof v);
    return v;
}

} // namespace

// Ends a layer's life. The caller has already unlinked it, removed it from the layer map and
// emptied or handed over its elements; the pointer must not be used afterwards.
void Layer_Return(CLayer* layer) {
    FreeLayerName(layer);
    // Detached before the scripts are freed, so that the proxy no longer points at a layer that is
    // about to be reused.
    if (layer->gcProxy) GCProxy_Detach(layer->gcProxy);
    layer->gcProxy = nullptr;
    layer->beginScript.Free();
    layer->endScript.Free();
    // Resets only the list head. Elements still linked here would be lost to the pool, not
    // returned.
    layer->elements = LayerElementList();
    Layer_Pools().layers.Give(layer);
}

// ---- CLayer ------------------------------------------------------------------------------------------

void CLayer::SetName(const char* text) {
    // Passing null leaves the layer without a name, and the name searches then pass over it.
    FreeLayerName(this);
    if (text) {
        name = CopyText(text);
        nameOwned = true;
    }
}

namespace {

bool IsMethodValue(const RValue& value) {
    return value.Kind() == VALUE_OBJECT && value.obj && value.obj->objectType == OBJECT_TYPE_METHOD;
}

void StoreScript(CLayer* layer, RValue* slot, const RValue& value, const char* what) {
    // Accepts numbers, booleans and methods. Anything else, such as a string or a plain struct,
    // raises an error and leaves the stored script as it was.
    const uint32_t k = value.Kind();
    const bool method = IsMethodValue(value);
    if (!(k == VALUE_REAL || k == VALUE_INT32 || k == VALUE_INT64 || k == VALUE_BOOL || method)) {
        Error_Runtime("%s :: invalid script reference", what);
        return;
    }
    // A layer is not a collected object itself, so a method it holds needs the proxy to be marked
    // through. Layers that only hold numeric scripts never get one from here.
    if (method && !layer->gcProxy) layer->gcProxy = new Layer_GCProxy(layer);
    RValue copy;
    // With a proxy present the copy is made under it as root, so that the collector ties the
    // copied value to this layer.
    if (layer->gcProxy) {
        GCRootScope root(layer->gcProxy);
        RValue_Copy(&copy, &value);
    } else {
        RValue_Copy(&copy, &value);
    }
    // The old value is freed only after the copy is complete, so storing a slot's own value back
    // into it still works.
    slot->Free();
    *slot = copy;
}

bool HasScript(const RValue& value) {
    // An object counts only if it is a method. For numbers, 0 and above name a script and a
    // negative value such as -1 means none.
    if (value.Kind() == VALUE_OBJECT) return IsMethodValue(value);
    return RValue_ToInt64(&value) >= 0;
}

} // namespace

void CLayer::SetBeginScript(const RValue& value) { StoreScript(this, &beginScript, value, "layer_script_begin"); }
void CLayer::SetEndScript(const RValue& value) { StoreScript(this, &endScript, value, "layer_script_end"); }
bool CLayer::HasBeginScript() const { return HasScript(beginScript); }
bool CLayer::HasEndScript() const { return HasScript(endScript); }

void CLayerSpriteElement::SetImageIndex(float index) {
    // The frames are read from the first track of the sprite's sequence. If there is no such track
    // or it has no keys, the index is stored unwrapped and the head position is left alone.
    CSequence* sequence = Sprite_GetFrameSequence(sprite);
    CSequenceBaseTrack* frames = sequence ? sequence->firstTrack : nullptr;
    const int32_t keys = frames && frames->type == kTrackSpriteFrames ? frames->GetKeyCount() : 0;
    if (keys <= 0) {
        imageIndex = index;
        return;
    }
    const float p = PositiveFmod(index, static_cast<float>(keys));
    imageIndex = p;
    if (!std::isfinite(p)) return; // no key to move the head to
    // The clamp keeps j a valid key even if rounding makes p equal to the key count.
    const auto j = std::clamp(static_cast<int32_t>(std::trunc(p)), 0, keys - 1);
    const CKeyframe* key = frames->EffectiveKeyframeStore()->keyframes[static_cast<size_t>(j)];
    // The whole part picks the key and the fraction moves through its length. With 4 keys, index
    // 5.5 wraps to 1.5: key 1 is chosen and the head goes to its frame plus 0.5 of its length.
    headPosition = key->frame + (p - std::trunc(p)) * key->length;
}

// ---- Layer_GCProxy -------------------------------------------------------------------------------------

Layer_GCProxy::Layer_GCProxy(CLayer* owner) : PLObjectBase(0, VALUE_UNSET), layer(owner) {
    // Registered with the collector and added to the object container, so the proxy takes part in
    // collection on behalf of its layer until GCProxy_Detach.
    GC_RegisterNewObject(this);
    objectType = OBJECT_TYPE_CONTAINER;
    ObjectContainer_Add(this);
}

Layer_GCProxy::~Layer_GCProxy() = default;

bool Layer_GCProxy::Mark(uint32_t* bitmap, int32_t bitCount) {
    const bool marked = PLObjectBase::Mark(bitmap, bitCount);
    // The scripts are queued only when the base class reports the proxy as marked, and not after a
    // detach, when layer is null.
    if (marked && layer) {
        GC_QueueValue(&layer->beginScript);
        GC_QueueValue(&layer->endScript);
    }
    return marked;
}

void Layer_GCProxy::Free(bool keepMap) {
    // The slots go first because they belong to the object deleted on the next line. The caller
    // must not touch the proxy afterwards.
    PLObjectBase_FreeSlots(this, keepMap, nullptr);
    delete this;
}

void Layer_GCProxy::FreeOnThread(bool keepMap, void* deferList) {
    // Same steps as Free, but the defer list is passed on to the slot release.
    PLObjectBase_FreeSlots(this, keepMap, deferList);
    delete this;
}

void GCProxy_Detach(Layer_GCProxy* proxy) {
    if (!proxy) return;
    // Cleared before the proxy leaves the registry: the object may outlive the layer, and Mark
    // would otherwise queue the scripts of whatever layer the pool makes from that memory.
    proxy->layer = nullptr;
    ObjectRegistry_Remove(proxy);
}

// ---- Process-wide state ----------------------------------------------------------------------------------

int32_t Layer_TakeElementId() { return g_nextElementId++; }
int32_t Layer_PeekElementId() { return g_nextElementId; }
int32_t Layer_GetHighestDataLayerId() { return g_highestDataLayerId; }
void Layer_RaiseDataLayerId(int32_t id) {
    // Only rises, so ids may be reported in any order.
    if (id > g_highestDataLayerId) g_highestDataLayerId = id;
}
int32_t Layer_TakeRunTimeLayerId() {
    // Continues from the larger of the two counters. With 5 as the last run-time id and 12 as the
    // highest data id the result is 13, and the next call gives 14.
    const int32_t base = g_lastRunTimeLayerId > g_highestDataLayerId ? g_lastRunTimeLayerId : g_highestDataLayerId;
    g_lastRunTimeLayerId = base + 1;
    return g_lastRunTimeLayerId;
}
void Layer_SetTargetRoomIndex(int32_t room) { g_targetRoom = room; }
int32_t Layer_GetTargetRoomIndex() { return g_targetRoom; }

CInstance* Layer_GetScriptInstance() { return g_scriptInstance; }

// Created on first use and then shared. After Layer_DeleteScriptInstance the next call makes a new
// one, so callers should not keep the pointer across a delete.
CInstance* Layer_EnsureScriptInstance() {
    if (!g_scriptInstance) {
        g_scriptInstance = new CInstance(0, 0, 0, g_InternalObjectIndex, false);
        ObjectContainer_Add(g_scriptInstance);
    }
    return g_scriptInstance;
}

void Layer_DeleteScriptInstance() {
    if (!g_scriptInstance) return;
    ObjectRegistry_Remove(g_scriptInstance);
    g_scriptInstance = nullptr;
}

// ---- Finding ------------------------------------------------------------------------------------------

CRoom* Layer_GetTargetRoom() {
    // A target index that yields no room data falls back to the current room, just as -1 does.
    if (g_targetRoom != -1)
        if (CRoom* room = Room_Data(g_targetRoom)) return room;
    return Room_GetCurrent();
}

CLayer* Layer_FindById(CRoom* room, int32_t id) { return room ? room->layerMap.FindAs<CLayer>(id) : nullptr; }

CLayer* Layer_FindByName(CRoom* room, const char* name) {
    if (!room || !name) return nullptr;
    // The list runs by rising depth, so of several layers with the same name the one with the
    // lowest depth wins.
    for (CLayer* l = room->firstLayer; l; l = l->next)
        if (l->name && AsciiEqualIgnoringCase(l->name, name)) return l;
    return nullptr;
}

CLayer* Layer_FindAtDepth(CRoom* room, int32_t depth, bool automaticOnly) {
    if (!room) return nullptr;
    for (CLayer* l = room->firstLayer; l; l = l->next) {
        // The list is sorted, so nothing further on can match.
        if (l->depth > depth) break;
        if (l->depth == depth && (!automaticOnly || l->automatic)) return l;
    }
    return nullptr;
}

CLayerElement* Layer_FindElement(CRoom* room, int32_t elementId, CLayer** outLayer) {
    if (!room) return nullptr;
    // Repeated lookups of the same id skip the map. The cache stays valid because ForgetElement
    // clears it before an element goes back to its pool. On failure outLayer is not written.
    CLayerElement* e = room->elementCache;
    if (!e || e->id != elementId) {
        e = room->elementMap.FindAs<CLayerElement>(elementId);
        if (!e) return nullptr;
        room->elementCache = e;
    }
    if (outLayer) *outLayer = e->layer;
    return e;
}

CLayerElement* Layer_FindElementInLayer(CLayer* layer, int32_t elementId) {
    if (!layer) return nullptr;
    // Walks the list instead of using the map, so an element that stands on another layer is not
    // found.
    for (CLayerElement* e = layer->elements.first; e; e = e->next)
        if (e->id == elementId) return e;
    return nullptr;
}

CLayerElement* Layer_FindElementByName(CLayer* layer, const char* name) {
    if (!layer || !name) return nullptr;
    for (CLayerElement* e = layer->elements.first; e; e = e->next)
        if (e->name && AsciiEqualIgnoringCase(e->name, name)) return e;
    return nullptr;
}

int32_t Layer_FindInstanceLayerId(CRoom* room, int32_t instanceId) {
    if (!room) return -1;
    auto* e = room->instanceElementMap.FindAs<CLayerInstanceElement>(instanceId);
    // Gives -1 if the instance has no element, or one that is on no layer.
    return e && e->layer ? e->layer->id : -1;
}

// ---- Layers -------------------------------------------------------------------------------------------

CLayer* Layer_Create(CRoom* room, int32_t depth, const char* name) {
    if (!room) return nullptr;
    CLayer* layer = Layer_Pools().layers.Take();
    // Id and depth are set before Room_InsertLayer, which sorts by the one and keys the map by the
    // other.
    layer->id = Layer_TakeRunTimeLayerId();
    layer->depth = depth;
    layer->automatic = false;
    if (name) layer->SetName(name);
    Room_InsertLayer(room, layer);
    return layer;
}

// Exposes the truncation used for instances, so that a caller picks the same layer: 99.7 gives 99
// and -3.7 gives -3.
int32_t Layer_DepthOf(float depth) { return TruncDepth(depth); }

CLayer* Layer_CreateAuto(CRoom* room, int32_t depth) {
    CLayer* layer = Layer_Create(room, depth, nullptr);
    // Automatic layers are made on demand for a depth. They can be merged with each other, and
    // they are destroyed when the removal of an instance empties them.
    if (layer) layer->automatic = true;
    return layer;
}

void Room_InsertLayer(CRoom* room, CLayer* layer) {
    if (!room || !layer) return;
    CLayer* after = nullptr;
    // Goes behind the layers of equal depth. With depths 0, 100, 100, 200 a new layer at 100 lands
    // just before the 200.
    for (CLayer* l = room->firstLayer; l && layer->depth >= l->depth; l = l->next) after = l;
    LinkLayerAfter(room, layer, after);
    room->layerMap.Insert(layer->id, layer);
}

// Moves the layer and keeps the list sorted. When a merge happens the layer itself goes back to
// the pool, so a caller that passes merge must not use its pointer afterwards.
void Layer_SetDepth(CRoom* room, CLayer* layer, int32_t depth, bool merge) {
    if (!room || !layer || layer->depth == depth) return;
    const bool lower = depth < layer->depth;
    layer->depth = depth;
    if (lower) {
        // A layer that sinks stops in front of those with equal depth. In 0, 50, 100, 200, moving
        // the 200 to 50 places it between 0 and the old 50. Merging is not considered in this
        // direction.
        CLayer* after = layer->prev;
        while (after && after->depth >= depth) after = after->prev;
        // Already in the right place, so the new depth is all that changes.
        if (layer->prev == after) return;
        UnlinkLayer(room, layer);
        LinkLayerAfter(room, layer, after);
        return;
    }
    // A layer that rises passes those of equal depth. In 0, 50, 100, 200, moving the 0 to 100
    // places it between the old 100 and the 200, unless it merges on the way.
    CLayer* before = layer->next;
    for (; before && before->depth <= depth; before = before->next) {
        if (before->depth == depth && merge && layer->automatic && before->automatic) {
            CLayer* into = before;
            // Elements and bound instances are pointed at the receiving layer before the lists are
            // joined, while this list still holds exactly the elements that move.
            for (CLayerElement* e = layer->elements.first; e; e = e->next) {
                e->layer = into;
                if (CLayerInstanceElement* ie = AsInstanceElement(e))
                    if (ie->instance) ie->instance->layerId = into->id;
            }
            if (layer->elements.first) {
                LayerElementList& to = into->elements;
                LayerElementList& from = layer->elements;
                // Joins the whole chain behind the receiver's last element in one step. Element
                // ids do not change, so the element maps stay correct.
                from.first->prev = to.last;
                if (to.last)
                    to.last->next = from.first;
                else
                    to.first = from.first;
                to.last = from.last;
                to.count += from.count;
                from = LayerElementList();
            }
            // The moved elements now stand behind the receiver's deactivated instances, so those
            // are sent to the end again.
            Layer_SortDeactivatedInstances(into);
            UnlinkLayer(room, layer);
            if (room->layerMap.Find(layer->id) == layer) room->layerMap.Remove(layer->id);
            Layer_Return(layer);
            return;
        }
    }
    if (layer->next == before) return;
    UnlinkLayer(room, layer);
    // Read after the unlink, so before->prev and lastLayer are positions in the list without this
    // layer. A null `before` means no deeper layer exists and it goes last.
    LinkLayerAfter(room, layer, before ? before->prev : room->lastLayer);
}

void Layer_DestroyById(CRoom* room, int32_t layerId, bool) {
    CLayer* layer = Layer_FindById(room, layerId);
    // The mark stops recursion: a destroy event, or the removal of the last element, can ask for
    // this same layer again while the loop below is still emptying it.
    if (!layer || layer->beingDestroyed) return;
    layer->beingDestroyed = true;
    while (layer->elements.first) Layer_RemoveElement(room, layer, layer->elements.first, true);
    // A destroy event may have taken the layer out already.
    if (room->layerMap.Find(layerId) != layer) return;
    UnlinkLayer(room, layer);
    room->layerMap.Remove(layerId);
    Layer_Return(layer);
}

// ---- Elements -----------------------------------------------------------------------------------------

int32_t Layer_AddElement(CRoom* room, CLayer* layer, CLayerElement* element, bool buildNow) {
    if (!room || !layer || !element) return -1;
    // The id has to be set before the insert, which uses it as map key. Building comes after, so
    // the element is already on its layer and findable by then.
    element->id = Layer_TakeElementId();
    Layer_InsertElement(room, layer, element, false);
    if (buildNow) Layer_BuildElement(room, layer, element);
    return element->id;
}

int32_t Layer_AddElementAtDepth(CRoom* room, int32_t depth, CLayerElement* element, bool buildNow,
                                bool useAutomatic) {
    if (!room || !element) return -1;
    // With useAutomatic only automatic layers match and one is created if needed. Without it any
    // layer at that depth will do, but none is created and the result is -1.
    CLayer* layer = Layer_FindAtDepth(room, depth, useAutomatic);
    if (!layer) {
        if (!useAutomatic) return -1;
        layer = Layer_CreateAuto(room, depth);
    }
    return Layer_AddElement(room, layer, element, buildNow);
}

void Layer_InsertElement(CRoom* room, CLayer* layer, CLayerElement* element, bool atEnd) {
    if (!room || !layer || !element) return;
    // Instances go to the front and other kinds behind the leading run of active instances. With
    // active A, sprite S and deactivated D in the list, a new background lands between A and S,
    // while a new instance goes before A.
    if (atEnd) {
        LinkElementAtEnd(layer, element);
    } else if (element->kind == kLayerElementInstance) {
        LinkElementAfter(layer, element, nullptr);
    } else {
        CLayerElement* after = nullptr;
        for (CLayerElement* e = layer->elements.first; e; e = e->next) {
            CLayerInstanceElement* ie = AsInstanceElement(e);
            if (!ie || !ie->instance || Deactivated(ie->instance)) break;
            after = e;
        }
        LinkElementAfter(layer, element, after);
    }
    // The element must not be on another layer's list here. For an instance element instanceId has
    // to be set already, because it is the key of the second map.
    element->layer = layer;
    room->elementMap.Insert(element->id, element);
    if (CLayerInstanceElement* ie = AsInstanceElement(element)) room->instanceElementMap.Insert(ie->instanceId, ie);
}

void Layer_BuildElement(CRoom* room, CLayer* layer, CLayerElement* element) {
    // The built flag makes a second call harmless. An instance element whose instance does not
    // exist yet stays unbuilt, so a later call can still bind it.
    if (!element || element->built) return;
    switch (element->kind) {
    case kLayerElementInstance: Layer_BindInstanceElement(room, layer, static_cast<CLayerInstanceElement*>(element)); break;
    case kLayerElementOldTiles: Layer_BuildTileList(room, layer, static_cast<CLayerOldTileElement*>(element)); break;
    case kLayerElementSequence:
        Layer_CreateSequenceInstance(room, layer, static_cast<CLayerSequenceElement*>(element));
        break;
    case kLayerElementBackground:
    case kLayerElementSprite:
    case kLayerElementTilemap:
    case kLayerElementParticleSystem:
    case kLayerElementTile: element->built = true; break;
    default: break;
    }
}

void Layer_ReleaseElementData(CRoom* room, CLayerElement* element) {
    if (!element || !element->built) return;
    switch (element->kind) {
    case kLayerElementInstance: Layer_UnbindInstanceElement(static_cast<CLayerInstanceElement*>(element)); break;
    case kLayerElementOldTiles: Layer_ReleaseTileList(static_cast<CLayerOldTileElement*>(element)); break;
    case kLayerElementSequence: Layer_ReleaseSequenceElement(room, static_cast<CLayerSequenceElement*>(element)); break;
    default: break;
    }
    // Cleared so that the element can be built again; it keeps its place in the list and the maps.
    element->built = false;
}

void Layer_RemoveElement(CRoom* room, CLayer* layer, CLayerElement* element, bool destroyInstance) {
    if (!room || !layer || !element) return;
    // Done first, while the element still holds its ids and before anything can look it up half
    // released.
    ForgetElement(room, element);
    Layer_ReleaseElementData(room, element);
    int32_t destroyId = kLayerInstanceNeverDestroyed;
    if (CLayerInstanceElement* ie = AsInstanceElement(element)) {
        // Still set only if the element was not marked built, since the release above has unbound
        // it otherwise.
        if (ie->instance) ClearInstanceLayer(ie->instance);
        // Saved now because the element is back in its pool by the time the instance is destroyed.
        if (destroyInstance) destroyId = ie->instanceId;
    }
    if (element->layer) UnlinkElement(element->layer, element);
    ReturnElement(element);
    // Last: the destroy event may change the layers.
    if (destroyId != kLayerInstanceNeverDestroyed) DestroyInstanceById(destroyId);
}

void Layer_RemoveElementById(CRoom* room, int32_t elementId, bool destroyEmptyAutomatic, bool destroyInstance) {
    CLayer* layer = nullptr;
    CLayerElement* element = Layer_FindElement(room, elementId, &layer);
    if (!element || !layer) return;
    // Kept by value, since the layer itself may be gone after the removal.
    const int32_t layerId = layer->id;
    Layer_RemoveElement(room, layer, element, destroyInstance);
    if (!destroyEmptyAutomatic) return;
    // Looked up again: the destroy event may have destroyed the layer.
    CLayer* still = Layer_FindById(room, layerId);
    if (still == layer && still->automatic && still->elements.count == 0) Layer_DestroyById(room, layerId, false);
}

void Layer_MoveElement(CRoom* room, CLayerElement* element, CLayer* layer) {
    // Moving to the layer it is already on does nothing, so the element keeps its position there.
    if (!room || !element || !layer || element->layer == layer) return;
    if (element->layer) UnlinkElement(element->layer, element);
    CLayerInstanceElement* ie = AsInstanceElement(element);
    if (ie && ie->instance) {
        ie->instance->layerId = layer->id;
        ie->instance->flags |= kInstanceFlagOnLayer;
    }
    // The element keeps its id and its memory, so a cached pointer to it stays good.
    Layer_InsertElement(room, layer, element, false);
    // The insert puts an instance at the front; this sends a deactivated one on to the end.
    if (ie && ie->instance) Layer_InstanceActivationChanged(room, ie->instance);
}

CLayerParticleElement* Layer_NewParticleSystemElement() { return Layer_TakeElementOf<CLayerParticleElement>(); }
CLayerSequenceElement* Layer_NewSequenceElement() { return Layer_TakeElementOf<CLayerSequenceElement>(); }

// ---- Run-time data of the element kinds ------------------------------------------------------------------

void Layer_BindInstanceElement(CRoom* room, CLayer* layer, CLayerInstanceElement* element) {
    if (!room || !layer || !element) return;
    // The lookup gives a base object, and the cast turns anything that is not a CInstance into
    // null. In that case the element stays unbuilt.
    auto* instance = dynamic_cast<CInstance*>(CInstance_Find(element->instanceId));
    if (!instance) return;
    // The old element is searched for through the layers, not the map, because an insert may
    // already have entered the new element under this instance id.
    if (instance->flags & kInstanceFlagOnLayer) {
        // The instance leaves the element it was on; that element goes back to its pool.
        for (CLayer* l = room->firstLayer; l; l = l->next) {
            if (l->id != instance->layerId) continue;
            for (CLayerElement* e = l->elements.first; e; e = e->next) {
                CLayerInstanceElement* other = AsInstanceElement(e);
                if (!other || other == element || other->instance != instance) continue;
                ForgetElement(room, other);
                UnlinkElement(l, other);
                ReturnElement(other);
                // Has to leave the loop here: the element just returned belongs to the pool and
                // its next link must not be followed.
                break;
            }
            break;
        }
    }
    room->instanceElementMap.Insert(element->instanceId, element);
    BindInstance(element, layer, instance);
}

void Layer_UnbindInstanceElement(CLayerInstanceElement* element) {
    if (!element) return;
    if (element->instance) ClearInstanceLayer(element->instance);
    // The element keeps instanceId, its map entries and its place on the layer, so it can be bound
    // again later.
    element->instance = nullptr;
}

void Layer_BuildTileList(CRoom*, CLayer*, CLayerOldTileElement* element) {
    // The tiles are appended to the block list, so a second run on a built element would double
    // them. An element without a source is built with no tiles.
    if (!element || element->built) return;
    const int32_t count = element->source ? TileListCount(element->source) : 0;
    element->tileCount = count;
    LayerBlockList& blocks = element->blocks;
    for (int32_t i = 0; i < count; ++i) {
        // A new block is started at each multiple of the block size, so every block but the last
        // is full and tile i sits in slot i modulo that size.
        if (i % kLegacyTileBlockSlots == 0) {
            LegacyTileBlock* b = Layer_Pools().tileBlocks.Take();
            b->used = 0;
            b->prev = blocks.last;
            b->next = nullptr;
            if (blocks.last)
                blocks.last->next = b;
            else
                blocks.first = b;
            blocks.last = b;
            ++blocks.count;
        }
        const unsigned char* r = TileListRecord(element->source, i);
        LegacyTile& t = blocks.last->tiles[i % kLegacyTileBlockSlots];
        // The top byte is alpha and the lower 24 bits are the blend colour: 0x80FF0000 gives blend
        // 0xFF0000 and alpha 128 / 255, about 0.502.
        const uint32_t colour = ReadAt<uint32_t>(r, 44);
        t.x = static_cast<float>(ReadAt<int32_t>(r, 0));
        t.y = static_cast<float>(ReadAt<int32_t>(r, 4));
        t.background = ReadAt<int32_t>(r, 8);
        t.sourceLeft = ReadAt<int32_t>(r, 12);
        t.sourceTop = ReadAt<int32_t>(r, 16);
        t.width = ReadAt<int32_t>(r, 20);
        t.height = ReadAt<int32_t>(r, 24);
        t.depth = static_cast<float>(ReadAt<int32_t>(r, 28));
        t.id = ReadAt<int32_t>(r, 32);
        t.xscale = ReadAt<float>(r, 36);
        t.yscale = ReadAt<float>(r, 40);
        t.blend = colour & 0xFFFFFFu;
        t.alpha = static_cast<float>(colour >> 24) / 255.0f;
        t.visible = true;
        ++blocks.last->used;
    }
    element->built = true;
}

void Layer_ReleaseTileList(CLayerOldTileElement* element) {
    if (!element) return;
    LayerBlockList& blocks = element->blocks;
    for (LegacyTileBlock* b = blocks.first; b;) {
        // Read before the block is given back, since the pool may change its links.
        LegacyTileBlock* next = b->next;
        b->used = 0;
        Layer_Pools().tileBlocks.Give(b);
        b = next;
    }
    blocks.first = blocks.last = nullptr;
    blocks.count = 0;
}

// ---- Instances ----------------------------------------------------------------------------------------

void Layer_AddInstanceToLayer(CRoom* room, CLayer* layer, CInstance* instance) {
    if (!room || !layer || !instance || (instance->flags & kInstanceFlagOnLayer)) return;
    auto* element = room->instanceElementMap.FindAs<CLayerInstanceElement>(instance->id);
    const bool reused = element != nullptr && element->layer != nullptr;
    // The instance says it is on no layer but an element is still bound to it, so the two
    // disagree. The call is reported and refused, and no second element is made.
    if (element && element->instance) {
        DebugConsole->Output("Attempting to add instance %d multiple times to a layer\n", instance->id);
        return;
    }
    // An element may wait on a layer with only the id of an instance that was not bound yet. It is
    // taken over, so its id and position are kept, even if another layer was asked for.
    if (reused) {
        // A reused element stays where it stands: the instance joins that element's layer.
        layer = element->layer;
    } else {
        element = Layer_TakeElementOf<CLayerInstanceElement>();
        element->id = Layer_TakeElementId();
        // Set before Layer_InsertElement, which enters the element in the instance map under this
        // id.
        element->instanceId = instance->id;
    }
    BindInstance(element, layer, instance);
    // The instance takes the depth of its layer, so a fraction is lost: an instance at 99.7 put on
    // an automatic layer at 99 ends at 99.
    instance->depth = static_cast<float>(layer->depth);
    if (!reused) {
        Layer_InsertElement(room, layer, element, (instance->flags & kInstanceFlagInDeactivatedList) != 0);
    } else if (Deactivated(instance)) {
        Layer_InstanceActivationChanged(room, instance);
    }
}

void Layer_AddInstance(CRoom* room, CInstance* instance) {
    if (!V2() || !room || !instance || (instance->flags & kInstanceFlagOnLayer)) return;
    // An assigned layer wins over the depth. If that id names no layer in this room, an automatic
    // layer at the truncated depth is found or created.
    if (instance->layerId != -1)
        if (CLayer* layer = Layer_FindById(room, instance->layerId)) {
            Layer_AddInstanceToLayer(room, layer, instance);
            return;
        }
    const int32_t depth = TruncDepth(instance->depth);
    CLayer* layer = Layer_FindAtDepth(room, depth, true);
    if (!layer) layer = Layer_CreateAuto(room, depth);
    Layer_AddInstanceToLayer(room, layer, instance);
}

void Layer_RemoveInstance(CRoom* room, CInstance* instance) {
    if (!instance || !(instance->flags & kInstanceFlagOnLayer)) return;
    if (CLayer* layer = Layer_FindById(room, instance->layerId)) {
        Layer_RemoveInstanceElement(room, layer, instance);
    } else {
        // There is no layer to take it off, so only the instance's own marks are cleared.
        ClearInstanceLayer(instance);
    }
}

void Layer_RemoveInstanceElement(CRoom* room, CLayer* layer, CInstance* instance) {
    if (!room || !layer || !instance || !(instance->flags & kInstanceFlagOnLayer)) return;
    auto* element = room->instanceElementMap.FindAs<CLayerInstanceElement>(instance->id);
    if (!element || !element->layer) return;
    // Element and caller disagree about the layer. Unlinking from the wrong list would damage its
    // ends and count, so this only reports and changes nothing.
    if (element->layer != layer) {
        DebugConsole->Output("Layer system integrity compromised, instance %d not on layer %d\n", instance->id, layer->id);
        return;
    }
    ForgetElement(room, element);
    UnlinkElement(layer, element);
    ReturnElement(element);
    ClearInstanceLayer(instance);
    // May give the layer back to the pool, so callers must not use their layer pointer after this
    // call.
    if (layer->automatic && layer->elements.count == 0) Layer_DestroyById(room, layer->id, false);
}

// Works from the id alone, so it also removes an element that was never bound to an instance.
void Layer_RemoveInstanceIdElement(CRoom* room, CLayer* layer, int32_t instanceId) {
    if (!room || !layer) return;
    auto* element = room->instanceElementMap.FindAs<CLayerInstanceElement>(instanceId);
    if (!element || !element->layer) return;
    if (element->layer != layer) {
        DebugConsole->Output("Layer system integrity compromised, instance %d not on layer %d\n", instanceId, layer->id);
        return;
    }
    ForgetElement(room, element);
    UnlinkElement(layer, element);
    // Done before the element is returned, because the instance is reached through it.
    if (element->instance) ClearInstanceLayer(element->instance);
    ReturnElement(element);
    if (layer->automatic && layer->elements.count == 0) Layer_DestroyById(room, layer->id, false);
}

void Layer_InstanceDepthChanged(CRoom* room, CInstance* instance) {
    if (!room || !instance || !(instance->flags & kInstanceFlagOnLayer)) return;
    CLayer* layer = Layer_FindById(room, instance->layerId);
    if (!layer) return;
    const int32_t d = TruncDepth(instance->depth);
    if (d == layer->depth) return;
    const auto* only = AsInstanceElement(layer->elements.first);
    // If the instance is alone on its automatic layer and the change is under 20, the layer moves
    // instead of the instance. From 100 to 105.5 the layer goes to 105, or merges into an
    // automatic layer already there. With other elements present this would shift them as well.
    if (std::fabs(instance->depth - static_cast<float>(layer->depth)) < 20.0f && layer->automatic &&
        layer->elements.count == 1 && only && only->instance == instance) {
        Layer_SetDepth(room, layer, d, true);
        return;
    }
    Layer_RemoveInstance(room, instance);
    // With -1 the add below goes by depth and not back to the old layer. That layer may have been
    // destroyed by the removal, so it is not used again.
    instance->layerId = -1;
    Layer_AddInstance(room, instance);
}

void Layer_InstanceActivationChanged(CRoom* room, CInstance* instance) {
    if (!V2() || !room || !instance || !(instance->flags & kInstanceFlagOnLayer)) return;
    if (!Layer_FindById(room, instance->layerId)) return;
    auto* element = room->instanceElementMap.FindAs<CLayerInstanceElement>(instance->id);
    if (!element || !element->layer) return;
    CLayer* layer = element->layer;
    // Only the position within the list changes, so the maps and the instance's layerId need no
    // update.
    UnlinkElement(layer, element);
    if (Deactivated(instance))
        LinkElementAtEnd(layer, element);
    else
        LinkElementAfter(layer, element, nullptr);
}

void Layer_SortDeactivatedInstances(CLayer* layer) {
    if (!layer) return;
    // Backwards over the elements as they stood: each element moved to the end is never met again.
    for (CLayerElement* e = layer->elements.last; e;) {
        // Saved before the move, which rewrites the element's links. Walking backwards reverses
        // the deactivated ones: A, d1, B, d2 becomes A, B, d2, d1.
        CLayerElement* prev = e->prev;
        CLayerInstanceElement* ie = AsInstanceElement(e);
        if (ie && ie->instance && Deactivated(ie->instance)) {
            UnlinkElement(layer, e);
            LinkElementAtEnd(layer, e);
        }
        e = prev;
    }
}

// ---- The current room -----------------------------------------------------------------------------------

bool Layer_IsUserLayerInCurrentRoom(int32_t layerId) {
    // Asks the current room, not the target room, and gives false for an unknown id as well as for
    // an automatic layer.
    const CLayer* layer = Layer_FindById(Room_GetCurrent(), layerId);
    return layer && !layer->automatic;
}

bool Layer_ExistsInCurrentRoom(int32_t layerId) { return Layer_FindById(Room_GetCurrent(), layerId) != nullptr; }
