/*
 * Owns the room resources and the running or kept rooms made from them, and carries the game from
 * one room to the next. A resource is a template: Room_Start copies it into a running room with
 * its own instances, or reopens a persistent room kept earlier. Room_End closes the current room
 * first and sets persistent instances aside in g_carried, from which the next Room_Start takes
 * them. Instances live in global lists that serve the current room alone, so a kept room holds its
 * instances in its own list meanwhile. Many steps act on g_current, so when it is set or cleared
 * matters.
 */
#include "engine/world/room.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <unordered_map>

#include "engine/base/memory_manager.h"
#include "engine/core/code/code_records.h"
#include "engine/core/code/global_object.h"
#include "engine/core/gc.h"
#include "engine/core/game_speed.h"
#include "engine/core/instance.h"
#include "engine/core/number_conversion.h"
#include "engine/core/instance_selection.h"
#include "engine/core/object_container.h"
#include "engine/input/input_clear.h"
#include "engine/input/virtual_keys.h"
#include "engine/net/debugger_link.h"
#include "engine/platform/debug_output.h"
#include "engine/particles/particle_effects.h"
#include "engine/platform/window_sources.h"
#include "engine/world/camera.h"
#include "engine/world/collision_tree.h"
#include "engine/world/event_context.h"
#include "engine/world/events.h"
#include "engine/core/code/extension_functions.h"
#include "engine/world/frame_loop.h"
#include "engine/world/game_resets.h"
#include "engine/world/instance_commands.h"
#include "engine/world/instance_state.h"
#include "engine/world/layer.h"
#include "engine/world/layer_pools.h"
#include "engine/world/object_event_lists.h"
#include "engine/world/object_table.h"
#include "engine/world/particle_rooms.h"
#include "engine/world/pending_changes.h"
#include "engine/world/physics_room.h"
#include "engine/world/room_layers.h"
#include "engine/world/room_names.h"

namespace {

// Held through never-destroyed objects: a program that ends without freeing the game still reaches
// its rooms at exit.
std::vector<CRoom*>& g_rooms = *new std::vector<CRoom*>();       // the room table (resources)
std::vector<int32_t>& g_order = *new std::vector<int32_t>();     // the room order
// A null slot makes the next start of that room a fresh one; a filled slot is the current room or
// a persistent one waiting to be reopened.
std::vector<CRoom*>& g_states = *new std::vector<CRoom*>();      // running or kept room per index
// A persistent instance between rooms, with the name of the layer it was on (none when its layer was
// missing or automatic).
struct CarriedInstance {
    CInstance* instance;
    std::optional<std::string> layer;
};
// Filled by Room_End and emptied by the next Room_Start. In between, these instances are in no
// room's lists, so whoever drops the list instead must also remove them from the registry.
std::vector<CarriedInstance>& g_carried = *new std::vector<CarriedInstance>(); // in the order they leave
CRoom* g_current = nullptr;
void (*g_windowFitter)() = nullptr;
int32_t g_currentIndex = -1;
int32_t g_lastInstanceId = 100000;
int32_t g_lastTileId = 10000000;
bool g_gameStarted = false;

// More instances destroyed at once than this rebuild the collision tree instead of leaving it one by one.
constexpr int32_t kManyDestroyed = 250;

void DeleteCode(CCode*& code) {
    delete code;
    code = nullptr;
}

// Takes an instance off its layer and out of the lookup tables and hands it to the collector.
void ReleaseInstance(CInstance* instance) {
    // Needs g_current to be the room the instance is in, so callers release instances before they
    // clear or replace it.
    Layer_RemoveInstance(g_current, instance);
    InstanceLists_RemovePending(instance);
    Instance_RemoveFromCollisionTree(instance);
    World_RemoveInstance(instance);
    ObjectRegistry_Remove(instance);
}

// Queued changes go first, so the purge walks lists that already show them.
void ProcessAndPurge() {
    Run_ProcessPendingChanges();
    Room_PurgeDeleted();
}

// The current room's instances: the active ones, then the deactivated ones.
std::vector<PLObjectBase*> RoomInstances() {
    // A copy, because callers release instances while they walk it and that changes the lists.
    std::vector<PLObjectBase*> items = Room_ActiveSnapshot();
    for (int32_t k = 0; k < InstanceList_Count(InstanceListKind::RoomDeactivated); ++k)
        items.push_back(InstanceList_At(InstanceListKind::RoomDeactivated, k));
    return items;
}

bool IsCarriedId(int32_t id) {
    for (const CarriedInstance& c : g_carried)
        if (c.instance->id == id) return true;
    return false;
}

// The drawing fields of a room record: scale, image speed and index, blend and alpha from the colour
// word, angle, and the simple-draw flag when they leave the image untransformed.
void ApplyRecord(CInstance* instance, const RoomInstanceRecord& r) {
    instance->imageXScale = r.xscale;
    instance->imageYScale = r.yscale;
    instance->imageSpeed = r.imageSpeed;
    instance->imageIndex = static_cast<float>(r.imageIndex);
    instance->imageBlend = r.colour & 0xFFFFFFu;
    // The top byte of the colour word is the alpha and the low three bytes are the blend:
    // 0x80FFFFFF gives white at 128 / 255, about 0.502.
    instance->imageAlpha = static_cast<float>(r.colour >> 24) / 255.0f;
    instance->imageAngle = r.angle;
    // The flag must be cleared as well as set, and it tests the converted alpha, so only a top
    // byte of 255 qualifies.
    const bool simple = r.xscale == 1 && r.yscale == 1 && r.angle == 0 && instance->imageBlend == 0xFFFFFF &&
                        instance->imageAlpha == 1;
    if (simple) {
        instance->flags |= kInstanceFlagSimpleDraw;
    } else {
        instance->flags &= ~kInstanceFlagSimpleDraw;
    }
}

// A new room with another's settings, slots (views without their surfaces), tiles and layers; the
// name and the creation code are the caller's.
CRoom* NewRoomLike(const CRoom& from) {
    auto* room = new CRoom();
    room->caption = from.caption;
    room->speed = from.speed;
    room->width = from.width;
    room->height = from.height;
    room->persistent = from.persistent;
    room->colour = from.colour;
    room->showColour = from.showColour;
    room->enableViews = from.enableViews;
    room->viewClear = from.viewClear;
    room->clearDisplay = from.clearDisplay;
    for (int k = 0; k < kRoomSlots; ++k) {
        room->backgrounds[k] = from.backgrounds[k];
        room->views[k] = from.views[k];
        // A surface belongs to one view, so the copy must not go on naming the source's.
        room->views[k].surfaceId = -1;
    }
    room->tiles = from.tiles;
    room->physics = from.physics;
    room->gravityX = from.gravityX;
    room->gravityY = from.gravityY;
    room->pixelsToMetres = from.pixelsToMetres;
    // The update speed is an integer, so a fractional game speed is cut: 59.94 becomes 59.
    Physics_CopyRoomWorld(room, from, Run_IsVersionTwoMode() ? Real_TruncateToInt32(GameSpeed_GetFPS()) : from.speed);
    Room_CopyLayers(room, &from);
    return room;
}

// Each view of a fresh running room gets its own copy of the resource view's camera (-1 when the
// resource view names none).
void CloneViewCameras(CRoom* room) {
    for (RoomView& v : room->views) {
        const CCamera* camera = CameraManager().CloneCamera(v.cameraId);
        v.cameraId = camera ? camera->GetID() : -1;
    }
}

// A fresh running room from the resource, with the data's instances made.
CRoom* StartFresh(const CRoom& resource) {
    // Instances enter the world lists here, but no event runs yet: Create events need the room to
    // be current, so Room_Start raises them later from the creation list.
    CRoom* room = NewRoomLike(resource);
    room->name = resource.name;
    room->creationCode = resource.creationCode; // shared with the resource
    for (const RoomInstanceRecord& r : resource.instances) {
        // A carried instance with the same id is about to enter, and making another would put two
        // instances under one id.
        if (r.objectIndex < 0 || IsCarriedId(r.id)) continue;
        CObjectResource* object = Object_Find(r.objectIndex);
        auto* instance = new CInstance(static_cast<float>(r.x), static_cast<float>(r.y), r.id, r.objectIndex, true);
        // A record whose object no longer exists still makes an instance, at depth 0.
        instance->depth = object ? static_cast<float>(object->depth) : 0.0f;
        ApplyRecord(instance, r);
        Instance_CreatePhysicsBody(instance, room);
        instance->creationStamp = Run_GetPassCounter();
        instance->creationCode = r.creationCode;
        instance->preCreateCode = r.preCreateCode;
        if (object && (object->flags & kObjectFlagPersistent)) instance->flags |= kInstanceFlagPersistent;
        g_CurrentObjectIndex = r.objectIndex;
        // On the layer whose element names its id, taking that layer's depth.
        if (Run_IsVersionTwoMode())
            if (CLayer* layer = Layer_FindById(room, Layer_FindInstanceLayerId(room, r.id)))
                Layer_AddInstanceToLayer(room, layer, instance);
        ObjectContainer_Add(instance);
        World_InsertActiveByDepth(instance, r.id, r.objectIndex, instance->depth);
        Instance_AddToCollisionTree(instance);
        // Record order is creation order, whatever depth the instances were inserted at.
        room->creationList.push_back(r.id);
    }
    return room;
}

// What the window layer reads of the rooms: whether one is current, its size and which of its views
// are visible (null: no room).
void PublishToWindow(const CRoom* room) {
    static_assert(kRoomSlots == kWindowRoomViews);
    g_WindowSources.roomCurrent = room != nullptr;
    g_WindowSources.roomWidth = room ? room->width : 0;
    g_WindowSources.roomHeight = room ? room->height : 0;
    for (int k = 0; k < kWindowRoomViews; ++k) g_WindowSources.roomViewVisible[k] = room && room->views[k].enabled;
}

void RunCode(CCode* code, PLObjectBase* self) {
    // A missing code is an ordinary case: records and rooms need not have one, so callers do not
    // test for it.
    if (!code) return;
    RValue result = RValue_MakeUndefined();
    Code_RunChecked(self, self, code, &result, 0);
    RValue_FreeToUndefined(&result);
}

} // namespace

CRoom::~CRoom() {
    // Only rooms put in the table own their codes. A running room shares the resource's pointers,
    // and deleting them there would break the resource.
    if (ownsCodes) {
        for (RoomInstanceRecord& r : instances) {
            DeleteCode(r.creationCode);
            DeleteCode(r.preCreateCode);
        }
        DeleteCode(creationCode);
    }
    // Instances held by a kept room are in no world list, so nothing else would remove them from
    // the registry.
    for (CInstance* i : kept) ObjectRegistry_Remove(i);
    Room_FreeLayers(this);
    Physics_DestroyRoomWorld(this);
}

// ---- The room table --------------------------------------------------------------------------------

void Room_InitGlobals() { Room_FreeAll(); }

// The table takes ownership of the room and deletes the one it replaces. A null room just empties
// the slot, and a negative index stores nothing, so the caller keeps the room.
void Room_SetData(int32_t index, CRoom* room) {
    if (index < 0) return;
    // The gap up to a high index is filled with nulls, which Room_Exists reports as missing
    // although Room_Count counts them.
    if (static_cast<size_t>(index) >= g_rooms.size()) g_rooms.resize(static_cast<size_t>(index) + 1, nullptr);
    delete g_rooms[static_cast<size_t>(index)];
    if (room) room->ownsCodes = true;
    g_rooms[static_cast<size_t>(index)] = room;
}

void Room_SetOrder(const std::vector<int32_t>& order) { g_order = order; }
const std::vector<int32_t>& Room_GetOrder() { return g_order; }

CRoom* Room_Data(int32_t index) {
    return index >= 0 && static_cast<size_t>(index) < g_rooms.size() ? g_rooms[static_cast<size_t>(index)] : nullptr;
}
bool Room_Exists(int32_t index) { return Room_Data(index) != nullptr; }
int32_t Room_Count() { return static_cast<int32_t>(g_rooms.size()); }

const char* Room_Name(int index) {
    CRoom* room = Room_Data(index);
    return room ? room->name.c_str() : "<undefined>";
}

int32_t Room_Find(const char* name) {
    if (!name) return -1;
    for (size_t i = 0; i < g_rooms.size(); ++i)
        if (g_rooms[i] && g_rooms[i]->name == name) return static_cast<int32_t>(i);
    return -1;
}

int32_t Room_GetFirst() {
    if (g_order.empty()) {
        Platform_DebugOutput("Room_GetFirst: the room order is empty\n");
        return -1;
    }
    return g_order.front();
}

int32_t Room_GetLast() {
    if (g_order.empty()) {
        Platform_DebugOutput("Room_GetLast: the room order is empty\n");
        return -1;
    }
    return g_order.back();
}

// Searches from the back, while Room_Previous searches from the front, which matters when a room
// is listed twice. In the order 1, 2, 1, 3 the room after 1 is 3, and there is none before 1.
int32_t Room_Next(int32_t room) {
    for (size_t i = g_order.size(); i-- > 0;)
        if (g_order[i] == room) return i + 1 < g_order.size() ? g_order[i + 1] : -1;
    return -1;
}

int32_t Room_Previous(int32_t room) {
    for (size_t i = 0; i < g_order.size(); ++i)
        if (g_order[i] == room) return i > 0 ? g_order[i - 1] : -1;
    return -1;
}

void Room_SetLastInstanceId(int32_t id) { g_lastInstanceId = id; }
int32_t Room_GetLastInstanceId() { return g_lastInstanceId; }
// Counts up before returning, so the stored number is the last id given out, not the next free
// one.
int32_t Room_NextInstanceId() { return ++g_lastInstanceId; }
void Room_SetLastTileId(int32_t id) { g_lastTileId = id; }
int32_t Room_GetLastTileId() { return g_lastTileId; }
int32_t Room_NextTileId() { return ++g_lastTileId; }

namespace {

// Builds a new record from the index and the constructor bit alone; the other flags are not taken
// over.
CCode* CopyCode(const CCode* code) {
    return code ? new CCode(static_cast<int32_t>(static_cast<uint32_t>(code->index) | (code->flags & kCodeIndexConstructorBit)), 0)
                : nullptr;
}

// A resource room copying another's settings, slots, tiles and records, with codes of its own.
CRoom* CopyResource(const CRoom& source, const std::string& name) {
    CRoom* room = NewRoomLike(source);
    room->name = name;
    room->creationCode = CopyCode(source.creationCode);
    // The records are copied with the source's code pointers, which the loop then replaces. Left
    // shared, two owning rooms would each delete the same codes.
    room->instances = source.instances;
    for (RoomInstanceRecord& r : room->instances) {
        r.creationCode = CopyCode(r.creationCode);
        r.preCreateCode = CopyCode(r.preCreateCode);
    }
    return room;
}

} // namespace

int32_t Room_Add() {
    const int32_t index = Room_Count();
    auto* room = new CRoom();
    room->name = "__newroom" + std::to_string(index);
    room->speed = 30;
    Room_SetData(index, room);
    return index;
}

int32_t Room_Duplicate(int32_t index) {
    const CRoom* source = Room_Data(index);
    if (!source) return -1;
    const int32_t copy = Room_Count();
    // The copy is complete before the table grows, and growing moves only pointers, so source
    // stays valid.
    Room_SetData(copy, CopyResource(*source, "__newroom" + std::to_string(copy)));
    // The copied views name the same camera ids as the source's, so this changes cameras that both
    // rooms refer to.
    for (const RoomView& v : Room_Data(copy)->views)
        if (CCamera* camera = CameraManager().Find(v.cameraId)) camera->forRoomInstance = false;
    return copy;
}

bool Room_Assign(int32_t target, int32_t source) {
    const CRoom* from = Room_Data(source);
    const CRoom* to = Room_Data(target);
    if (!from || !to) return false;
    if (from == to) return true;
    // CopyResource runs first, as an argument, so the target's name is read before Room_SetData
    // deletes that room.
    Room_SetData(target, CopyResource(*from, to->name));
    return true;
}

// Changes the resource only: a room already running does not gain the instance, but the next fresh
// start makes it.
int32_t Room_AddInstanceRecord(int32_t index, float x, float y, int32_t object) {
    CRoom* room = Room_Data(index);
    if (!room) return -1;
    RoomInstanceRecord r;
    r.x = Real_TruncateToInt32(x);
    r.y = Real_TruncateToInt32(y);
    r.objectIndex = object;
    r.id = Room_NextInstanceId();
    room->instances.push_back(r);
    return r.id;
}

// The tile's own id is overwritten with a new one. The result is its position in the list, which
// holds only until Room_SortTiles moves tiles.
int32_t Room_AddTile(CRoom* room, const RoomTile& tile) {
    room->tiles.push_back(tile);
    room->tiles.back().id = Room_NextTileId();
    return static_cast<int32_t>(room->tiles.size()) - 1;
}

// Deepest first, and tiles of equal depth keep their order, so overlapping tiles on one depth do
// not swap places.
void Room_SortTiles(CRoom* room) {
    auto deeper = [](const RoomTile& a, const RoomTile& b) { return a.depth > b.depth; };
    if (!std::is_sorted(room->tiles.begin(), room->tiles.end(), deeper))
        std::stable_sort(room->tiles.begin(), room->tiles.end(), deeper);
}

void Room_FreeAll() {
    if (g_current) {
        // Instances go first, while their room and its layers still exist to be taken off.
        for (PLObjectBase* i : RoomInstances()) ReleaseInstance(static_cast<CInstance*>(i));
    }
    for (CRoom* s : g_states) delete s;
    g_states.clear();
    for (const CarriedInstance& c : g_carried) ObjectRegistry_Remove(c.instance);
    g_carried.clear();
    // Cleared only after the rooms are deleted, because the physics clean-up in the destructor
    // compares the room with the current one.
    g_current = nullptr;
    g_currentIndex = -1;
    PublishToWindow(nullptr);
    // Resources go after the running rooms, which share their creation codes.
    for (CRoom* r : g_rooms) delete r;
    g_rooms.clear();
    g_order.clear();
    g_gameStarted = false;
}

void Room_Shutdown() {
    Room_FreeAll();
    Run_ResetRoomStepCount();
    // Every room is gone, so every layer record is back in its pool.
    Layer_FreePools();
}

// ---- The running room ------------------------------------------------------------------------------

CRoom* Room_GetCurrent() { return g_current; }
// The stored index outlives Room_End, so it is reported only while a room is current.
int Room_GetCurrentIndex() { return g_current ? g_currentIndex : -1; }

std::vector<PLObjectBase*> Room_ActiveSnapshot() {
    std::vector<PLObjectBase*> items;
    const int32_t n = InstanceList_Count(InstanceListKind::RoomActive);
    items.reserve(static_cast<size_t>(n));
    for (int32_t k = 0; k < n; ++k) items.push_back(InstanceList_At(InstanceListKind::RoomActive, k));
    return items;
}

// The destroyed count says how many marked instances are left to find. It falls with each release,
// so the deactivated list is searched only when the active one did not account for all of them.
void Room_PurgeDeleted() {
    int32_t count = Instance_GetDestroyedCount();
    // Exactly 250 still leave the tree one by one; from 251 the tree is dropped first and rebuilt
    // once afterwards.
    const bool many = count > kManyDestroyed;
    if (many) CollisionTree_Drop();
    for (PLObjectBase* i : Room_ActiveSnapshot()) {
        if (Instance_GetFlags(i) & kInstanceFlagDeleted) {
            ReleaseInstance(static_cast<CInstance*>(i));
            --count;
        }
    }
    if (count > 0) {
        std::vector<PLObjectBase*> deactivated;
        for (int32_t k = 0; k < InstanceList_Count(InstanceListKind::RoomDeactivated); ++k)
            deactivated.push_back(InstanceList_At(InstanceListKind::RoomDeactivated, k));
        for (PLObjectBase* i : deactivated) {
            if (count <= 0) break;
            if (Instance_GetFlags(i) & kInstanceFlagDeleted) {
                ReleaseInstance(static_cast<CInstance*>(i));
                --count;
            }
        }
    }
    if (many) CollisionTree_Rebuild(false);
    Instance_ResetDestroyedCount();
}

void Room_ScrollBackgrounds(CRoom* room) {
    for (RoomBackground& b : room->backgrounds) {
        b.x += b.hspeed;
        b.y += b.vspeed;
    }
}

void Room_End(bool gameEnding) {
    CRoom* room = g_current;
    if (!room) return;
    ProcessAndPurge();
    // The pending room change is set aside while the Room End and Game End handlers run and is put
    // back after them, so a change they ask for is lost.
    const int32_t saved = Run_GetRoomChangeCode();
    Run_SetRoomChangeCode(kRoomChangeNone);
    Event_PerformAll(kEventOther, kOtherRoomEnd);
    ProcessAndPurge();
    // Persistent instances survive an ordinary room change without a clean-up event, so they get
    // it here, before Game End.
    if (gameEnding) {
        for (PLObjectBase* i : Room_ActiveSnapshot())
            if (Instance_GetFlags(i) & kInstanceFlagPersistent) Event_PerformOnInstance(i, i, kEventCleanUp, 0);
        Event_PerformAll(kEventOther, kOtherGameEnd);
        ProcessAndPurge();
    }
    Run_SetRoomChangeCode(saved);
    Particles_LeaveRoom();
    IO_ClearVirtualKeys();
    // The loop below looks at active instances alone, so queued activations must have taken effect
    // by now.
    Run_ApplyActivationNow();

    g_carried.clear();
    for (PLObjectBase* i : Room_ActiveSnapshot()) {
        auto* instance = static_cast<CInstance*>(i);
        // Bodies belong to this room's world, so carried and kept instances lose them as well;
        // Room_Start gives them new ones.
        Physics_FreeInstanceObject(instance);
        const uint32_t f = Instance_GetFlags(i);
        if (!(f & kInstanceFlagPersistent) || (f & (kInstanceFlagDeleted | kInstanceFlagDeactivated))) continue;
        std::optional<std::string> layer;
        // The name is kept because layer ids mean nothing in the next room.
        if (const CLayer* l = Layer_FindById(room, instance->layerId); l && !l->automatic && l->name) layer = l->name;
        g_carried.push_back({instance, std::move(layer)});
    }
    // Carried instances leave the room's lists and the collision tree but stay alive.
    for (const CarriedInstance& c : g_carried) {
        // Once out of the lists, they are not found by the RoomInstances call below, which would
        // release or keep them with the room.
        Instance_RemoveFromCollisionTree(c.instance);
        World_RemoveInstance(c.instance);
    }
    ProcessAndPurge();

    // Instance elements let go of their instances (a kept room binds them again when it starts).
    Room_ReleaseLayerData(room);
    // The room's cameras go with it unless the room is kept.
    for (const RoomView& v : room->views)
        if (CCamera* camera = CameraManager().Find(v.cameraId)) camera->keepWithRoom = room->persistent;
    if (Run_IsVersionTwoMode()) CameraManager().FreeRoomCameras();
    std::vector<PLObjectBase*> left = RoomInstances();
    // The room object stays in its state slot with its instances in kept, and no clean-up event is
    // raised for them.
    if (room->persistent) {
        for (PLObjectBase* i : left) {
            World_RemoveInstance(i);
            room->kept.push_back(static_cast<CInstance*>(i));
        }
    } else {
        if (Run_IsVersionTwoMode())
            for (PLObjectBase* i : left)
                if (!(Instance_GetFlags(i) & (kInstanceFlagDeleted | kInstanceFlagDeactivated | kInstanceFlagPersistent)))
                    Event_PerformOnInstance(i, i, kEventCleanUp, 0);
        // The list is read again, since a clean-up handler may have made or changed instances
        // after the first copy.
        for (PLObjectBase* i : RoomInstances()) ReleaseInstance(static_cast<CInstance*>(i));
        delete room;
        // Without this the slot would point to the deleted room, and the next visit would reopen
        // it instead of starting fresh.
        g_states[static_cast<size_t>(g_currentIndex)] = nullptr;
    }
    CollisionTree_Reset();
    g_current = nullptr;
    PublishToWindow(nullptr);
}

void Room_SetWindowFitter(void (*fit)()) { g_windowFitter = fit; }

// Expects the previous room to have been closed. An index that is negative or names no resource
// returns early and leaves no room current; otherwise the order is instances, layers, carried
// instances, then events.
void Room_Start(int32_t index, bool first) {
    Run_SetRoomChangeCode(kRoomChangeNone);
    if (first) IO_Clear();
    Effect_ClearAll();
    if (index < 0) return;
    // Only a room that exists may grow the state table: the index may come from anywhere.
    g_currentIndex = index;
    if (static_cast<size_t>(index) >= g_states.size()) {
        if (!Room_Data(index)) return;
        g_states.resize(static_cast<size_t>(index) + 1, nullptr);
    }
    // A reference into the state table, so nothing may resize the table while it is in use.
    CRoom*& slot = g_states[static_cast<size_t>(index)];
    const bool fresh = slot == nullptr;
    if (fresh) {
        CRoom* resource = Room_Data(index);
        if (!resource) return;
        // A new room starts from an empty tree that no query has tracked objects into.
        CollisionTree_Rebuild(true);
        slot = StartFresh(*resource);
        if (Run_IsVersionTwoMode()) CloneViewCameras(slot);
    } else {
        for (CInstance* i : slot->kept) {
            // Every kept instance enters as active first, and deactivated ones are moved over
            // afterwards, so both kinds pass through the same insertion and get their bodies back.
            World_InsertActiveByDepth(i, i->id, i->objectIndex, i->depth);
            Instance_RecreatePhysicsBody(i, slot);
            if (i->flags & kInstanceFlagDeactivated) World_MoveToDeactivated(i);
        }
        slot->kept.clear();
        CollisionTree_Rebuild(true);
    }
    // Must come before carried instances enter and events run, since releasing an instance and
    // raising events both work on the current room.
    g_current = slot;
    CRoom* room = slot;
    PublishToWindow(room);
    if (Run_IsVersionTwoMode()) CameraManager().PrepareForRoom();
    Layer_BuildRoomElements(room);
    Particles_EnterRoom();
    if (g_windowFitter) g_windowFitter();

    // Carried instances enter; a kept copy with the same id is replaced by the carried one.
    for (const CarriedInstance& carried : g_carried) {
        CInstance* c = carried.instance;
        // The layer of its name in this room, else a new one of that name at its depth; without a name,
        // a layer by depth as for any instance.
        CLayer* layer = nullptr;
        if (carried.layer && Run_IsVersionTwoMode()) {
            layer = Layer_FindByName(room, carried.layer->c_str());
            if (!layer) layer = Layer_Create(room, Layer_DepthOf(c->depth), carried.layer->c_str());
        }
        // This must precede the insertion: the lookup by id would otherwise be ambiguous between
        // the old copy and the carried instance.
        if (PLObjectBase* copy = CInstance_Find(c->id); copy && copy != c) ReleaseInstance(static_cast<CInstance*>(copy));
        World_InsertActiveByDepth(c, c->id, c->objectIndex, c->depth);
        Instance_RecreatePhysicsBody(c, room);
        if (layer) {
            Layer_AddInstanceToLayer(room, layer, c);
        } else {
            c->layerId = -1; // an id of the room it left names nothing here
            Layer_AddInstance(room, c);
        }
        // The tree flag is cleared because Room_End took the instance out of the tree, and the
        // bounds are stale in the new room.
        c->flags = (c->flags & ~kInstanceFlagInCollisionTree) | kInstanceFlagCarried | kInstanceFlagBoundsStale;
        // Tracked before it is queued, so that a tracked object's carried instance enters the tree.
        Object_TrackIfAncestorCollides(c->objectIndex);
        Instance_MarkCollisionDirty(c);
    }
    g_carried.clear();

    if (fresh) {
        std::vector<int32_t> ids;
        // The list is moved out first, so code run from here cannot change it under the loop. Ids
        // are used and not pointers, because an earlier handler may already have removed a later
        // instance.
        ids.swap(room->creationList);
        for (int32_t id : ids) {
            auto* i = static_cast<CInstance*>(CInstance_Find(id));
            if (!i) continue;
            // A carried instance had its Create event in an earlier room, so it must not be
            // created twice.
            if (i->flags & kInstanceFlagCarried) {
                i->flags &= ~kInstanceFlagCarried;
                continue;
            }
            if (i->flags & kInstanceFlagDeleted) continue;
            // The order is fixed: the object's pre-create event, the record's pre-create code, the
            // Create event, then the record's creation code, which can therefore override what
            // Create set.
            Event_PerformOnInstance(i, i, kEventPreCreate, 0);
            RunCode(i->preCreateCode, i);
            Event_PerformOnInstance(i, i, kEventCreate, 0);
            RunCode(i->creationCode, i);
            i->flags |= kInstanceFlagCreated;
        }
    }
    ProcessAndPurge();
    if (first) {
        Event_PerformAll(kEventOther, kOtherGameStart);
        ProcessAndPurge();
    }
    // Runs after all Create events and Game Start but before Room Start, and only for a fresh
    // room; reopening a kept one does not repeat it.
    if (fresh && room->creationCode) {
        const int savedType = g_CurrentEventType, savedSubtype = g_CurrentEventSubtype, savedObject = g_CurrentObjectIndex;
        g_CurrentObjectIndex = -1;
        g_CurrentEventType = kEventTypeRoomCreationCode;
        g_CurrentEventSubtype = -1;
        PLObjectBase* self = Run_IsPrototypeObjectModel() ? Variable_GetGlobalObject() : nullptr;
        CInstance* context = nullptr;
        // Outside the prototype model the code needs an instance to run on, so a temporary one
        // with id 0 is made. It joins no room list, and the root below keeps the collector from
        // taking it while the code runs.
        if (!self) {
            context = new CInstance(0, 0, 0, g_InternalObjectIndex, false);
            self = context;
        }
        GCRootScope root(self);
        RunCode(room->creationCode, self);
        g_CurrentEventType = savedType;
        g_CurrentEventSubtype = savedSubtype;
        g_CurrentObjectIndex = savedObject;
    }
    Event_PerformAll(kEventOther, kOtherRoomStart);
    ProcessAndPurge();
}

void Room_Goto(int32_t index) {
    if (Run_IsDebuggerLogOn()) Debugger_LogMessage(2, "Room switch from %s to %s", Room_Name(g_currentIndex), Room_Name(index));
    char event[300];
    // A long room name is cut to fit: the buffer holds 299 characters and the terminator.
    std::snprintf(event, sizeof event, "SwitchRoom to %s", Room_Name(index));
    Debugger_SendEvent(event);
    Room_End(false);
    Room_Start(index, false);
}

// Rebuilds the object lists and runs the extensions' start functions before any room exists. If
// those fail, no room is started.
void Game_StartFirstRoom() {
    Run_ResetRoomStepCount();
    Graphics_ResetStateStack();
    ObjectLists_Rebuild();
    if (!Extension_RunInitFunctions()) return;
    for (CRoom* s : g_states) delete s;
    g_states.assign(g_rooms.size(), nullptr);
    g_carried.clear();
    const int32_t first = Room_GetFirst();
    if (first < 0) return;
    Run_SetRoomChangeCode(first);
    Room_Start(first, true);
    // Room_Start cleared the code on entry, so a room index here was asked for by the first room's
    // own events. It is followed once; an index that names no room ends the game.
    const int32_t code = Run_GetRoomChangeCode();
    if (code >= 0) {
        if (Room_Exists(code)) {
            Room_Goto(code);
        } else {
            Run_SetRoomChangeCode(kRoomChangeQuit);
        }
    }
    MemoryManager_DumpTotals();
}

void Game_EndAll() {
    Room_End(true);
    // Room_End has cleared the current room and emptied its slot unless the room was kept, so this
    // frees the kept rooms.
    for (CRoom* s : g_states)
        if (s != g_current) delete s;
    g_states.clear();
    // The persistent instances of the last room go with the game.
    for (const CarriedInstance& c : g_carried) ObjectRegistry_Remove(c.instance);
    g_carried.clear();
    g_current = nullptr;
    g_currentIndex = -1;
    g_gameStarted = false;
    // When the extensions' final functions fail, the subsystem resets and the final collection are
    // skipped.
    if (!Extension_RunFinalFunctions()) return;
    Game_ResetSubsystems();
    GC_CollectGenerations(4);
}

int32_t Room_StateCount() { return static_cast<int32_t>(g_states.size()); }

CRoom* Room_State(int32_t index) {
    return index >= 0 && static_cast<size_t>(index) < g_states.size() ? g_states[static_cast<size_t>(index)] : nullptr;
}

// Takes ownership of the rooms given and throws away all running state. The chosen room is entered
// quietly, from its kept list and without any Create or Room Start event; an index that names none
// leaves no room current.
void Room_ReplaceStates(std::vector<CRoom*> states, int32_t current) {
    if (g_current) {
        for (PLObjectBase* i : RoomInstances()) ReleaseInstance(static_cast<CInstance*>(i));
        Room_ReleaseLayerData(g_current);
    }
    // Instances marked deleted have just been released along with the others, so the next purge
    // has none of them left to look for.
    Instance_ResetDestroyedCount();
    for (const CarriedInstance& c : g_carried) ObjectRegistry_Remove(c.instance);
    g_carried.clear();
    for (CRoom* s : g_states) delete s;
    g_states = std::move(states);
    g_current = nullptr;
    g_currentIndex = -1;
    CollisionTree_Reset();
    CRoom* room = Room_State(current);
    if (!room) {
        PublishToWindow(nullptr);
        return;
    }
    g_currentIndex = current;
    g_current = room;
    std::unordered_map<const PLObjectBase*, float> entered; // the depth each one entered by
    for (CInstance* i : room->kept) {
        World_InsertActiveByDepth(i, i->id, i->objectIndex, i->depth);
        entered.emplace(i, i->depth);
        // The flag may come in already set, so it is cleared first and then set only for instances
        // really moved to that list.
        i->flags &= ~kInstanceFlagInDeactivatedList;
        if (i->flags & kInstanceFlagDeactivated) {
            World_MoveToDeactivated(i);
            i->flags |= kInstanceFlagInDeactivatedList;
        }
    }
    room->kept.clear();
    CollisionTree_Rebuild(true);
    PublishToWindow(room);
    Layer_BuildRoomElements(room);
    // An instance on a layer takes the layer's depth; one whose recorded depth was another (a damaged
    // save) moves to where that depth puts it in the active list.
    std::vector<CInstance*> moved;
    for (PLObjectBase* i : Room_ActiveSnapshot()) {
        auto* instance = static_cast<CInstance*>(i);
        const auto at = entered.find(i);
        // Written as a negated equality so that a depth that is not a number also counts as
        // changed. One recorded at 50 on a layer of depth 100 is unlinked here and goes back in at
        // 100.
        if (at != entered.end() && !(at->second == instance->depth) && World_UnlinkActive(instance))
            moved.push_back(instance);
    }
    // Reinsertion waits until all of them are unlinked, so each is placed among instances whose
    // positions already match their depths.
    for (CInstance* instance : moved) World_InsertActive(instance, instance->depth);
    if (g_windowFitter) g_windowFitter();
}

// Frees only the instances waiting between rooms; those in the current room or in kept rooms are
// untouched.
void Run_FreeInstances() {
    for (const CarriedInstance& c : g_carried) ObjectRegistry_Remove(c.instance);
    g_carried.clear();
}

void Run_Start() {
    // The flag is set before the first room starts, so a further call goes straight to the main
    // loop until Game_EndAll or Room_FreeAll clears it.
    if (!g_gameStarted) {
        g_gameStarted = true;
        Game_StartFirstRoom();
    }
    Run_SetDebuggerPaused(false);
    Run_EnterMainLoop();
}
