// Rooms: the room table (one resource CRoom per room of the game data, with the room order), the
// running room and the moves between rooms.
//
// A running room is a separate CRoom made from the resource when the room starts fresh; its
// instances are those of the lookup tables' active list (engine/core/instance_selection.h) while it
// is current. A persistent room keeps its state when left: its instances are taken out of the tables
// and kept in the CRoom until it is current again. Persistent instances (flag 0x40) are carried from
// room to room.
//
// Room start order for each instance of a fresh room's data: pre-create event, its pre-create code,
// create event, its creation code; then game start (first room only), the room's creation code and
// room start on all instances.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/world/layer_map.h"

class CCode;
class CInstance;
class CLayer;
struct CLayerElement;
class PLObjectBase;
class PhysicsWorld;

// One instance of a room's data.
struct RoomInstanceRecord {
    int32_t x = 0, y = 0;
    int32_t objectIndex = -1; // negative: not created
    int32_t id = 0;
    float xscale = 1, yscale = 1, imageSpeed = 1;
    int32_t imageIndex = 0;
    uint32_t colour = 0xFFFFFFFF;
    float angle = 0;
    CCode* creationCode = nullptr; // owned by the resource room
    CCode* preCreateCode = nullptr;
};

// A legacy background slot (8 per room).
struct RoomBackground {
    bool visible = false, foreground = false;
    int32_t background = -1; // background (tile set) index
    float x = 0, y = 0;
    bool htiled = true, vtiled = true;
    float hspeed = 0, vspeed = 0;
    float xscale = 1, yscale = 1;
    int32_t blend = 0xFFFFFF;
    float alpha = 1;
};

// A view slot (8 per room): the part of the room shown and the port it is shown in.
struct RoomView {
    bool enabled = false;
    float viewX = 0, viewY = 0, viewWidth = 640, viewHeight = 480;
    int32_t portX = 0, portY = 0, portWidth = 640, portHeight = 480;
    float angle = 0;
    int32_t borderH = 32, borderV = 32;
    int32_t hspeed = -1, vspeed = -1;
    int32_t object = -1; // the followed object
    int32_t surfaceId = -1;
    int32_t cameraId = -1;
};

// A legacy tile: a part of a tile set drawn at a place and depth.
struct RoomTile {
    float x = 0, y = 0;
    int32_t background = -1;
    int32_t sourceLeft = 0, sourceTop = 0, width = 0, height = 0;
    float depth = 0;
    int32_t id = 0;
    float xscale = 1, yscale = 1;
    int32_t blend = 0xFFFFFF;
    float alpha = 1;
    bool visible = true;
};

inline constexpr int kRoomSlots = 8;

class CRoom {
public:
    CRoom() = default;
    // A resource room deletes its codes; a running room deletes the instances it still keeps.
    ~CRoom();
    CRoom(const CRoom&) = delete;
    CRoom& operator=(const CRoom&) = delete;

    std::string name;
    std::string caption;
    int32_t speed = 30;
    int32_t width = 640;
    int32_t height = 480;
    bool persistent = false;
    int32_t colour = 0xC0C0C0;
    bool showColour = true;
    bool enableViews = false, viewClear = false, clearDisplay = true;
    CCode* creationCode = nullptr;
    RoomBackground backgrounds[kRoomSlots];
    RoomView views[kRoomSlots];
    bool physics = false;          // the room has a physics world
    int32_t gravityX = 0, gravityY = 0;
    float pixelsToMetres = 0.1f;
    PhysicsWorld* physicsWorld = nullptr; // owned (engine/world/physics_room.h); null without physics
    std::vector<RoomInstanceRecord> instances; // the room data's instances
    std::vector<RoomTile> tiles;                // the room data's tiles; a running room's own copy

    // Running room only.
    bool ownsCodes = false;                       // a resource room: its codes are its own
    std::vector<CInstance*> kept;                 // the instances of a persistent room while not current
    std::vector<int32_t> creationList;            // instance ids made from the data, in data order

    // Layers (engine/world/layer.h), in ascending depth order from the first to the last.
    CLayer* firstLayer = nullptr;
    CLayer* lastLayer = nullptr;
    int32_t layerCount = 0;
    int32_t layerOwnership = 1;
    CHashMap layerMap{128};           // layer id -> CLayer
    CHashMap elementMap{128};         // element id -> CLayerElement
    CLayerElement* elementCache = nullptr; // the element Layer_FindElement found last
    CHashMap instanceElementMap{128}; // instance id -> the CLayerInstanceElement holding it
    std::vector<int32_t> sequenceElements; // ids of the sequence elements that play (in order of building)
};

// ---- The room table --------------------------------------------------------------------------------
// Empties the table and the room order.
void Room_InitGlobals();
// Takes a resource room into the table at an index (null leaves the index empty); the table grows.
void Room_SetData(int32_t index, CRoom* room);
void Room_SetOrder(const std::vector<int32_t>& order);
const std::vector<int32_t>& Room_GetOrder();
CRoom* Room_Data(int32_t index);
bool Room_Exists(int32_t index);
int32_t Room_Count();
// First index whose name equals the text exactly; -1 when none.
int32_t Room_Find(const char* name);
// The first and last entries of the room order; -1 and a message on the debug output when the order
// is empty.
int32_t Room_GetFirst();
int32_t Room_GetLast();
// The next and previous rooms in the room order; -1 when none.
int32_t Room_Next(int32_t room);
int32_t Room_Previous(int32_t room);
// The process-wide last instance and tile ids (the next one made at run time takes it plus one).
void Room_SetLastInstanceId(int32_t id);
int32_t Room_GetLastInstanceId();
int32_t Room_NextInstanceId();
void Room_SetLastTileId(int32_t id);
int32_t Room_GetLastTileId();
int32_t Room_NextTileId();
// A new empty room at the end of the table, named "__newroom<index>", with speed 30; its index.
int32_t Room_Add();
// A new room at the end of the table, named "__newroom<index>", copying an existing room's settings,
// slots and records (codes made afresh); -1 when the index names no room.
int32_t Room_Duplicate(int32_t index);
// Replaces room `target` by a copy of room `source` (its name kept); false unless both exist.
bool Room_Assign(int32_t target, int32_t source);
// Appends an instance record (the next instance id, x and y truncated toward zero (INT32_MIN for NaN
// and beyond the range), scale and image speed 1, colour 0xFFFFFFFF, no codes) to a room; its id, or
// -1 when the index names no room.
int32_t Room_AddInstanceRecord(int32_t room, float x, float y, int32_t object);
// Appends a tile with the next tile id; its position in the room's tiles.
int32_t Room_AddTile(CRoom* room, const RoomTile& tile);
// Orders the tiles by descending depth (stable) unless they already are.
void Room_SortTiles(CRoom* room);
// Frees the table, the order and every running room; the instances of the current room leave the
// lookup tables and the collector's registry.
void Room_FreeAll();
// Shutdown: frees the room tables (Room_FreeAll), zeroes the room-step counter and frees the free
// records of the layer pools.
void Room_Shutdown();

// ---- The running room ------------------------------------------------------------------------------
// Room start, once the room's layers are prepared: the window is fitted to the room's views (the
// render pipeline installs it; nothing without one).
void Room_SetWindowFitter(void (*fit)());
CRoom* Room_GetCurrent();
// The current room's active instances, in list order, as a copy.
std::vector<PLObjectBase*> Room_ActiveSnapshot();
// Makes room `index` current (from its kept state when persistent and visited before); `first` only
// for the first room of a game start.
void Room_Start(int32_t index, bool first);
// Ends the current room; gameEnding only from Game_EndAll (clean-up and game-end events).
void Room_End(bool gameEnding);
void Room_Goto(int32_t index);
// (Re)starts the game from the first room of the room order; a room_goto during its room start
// switches at once, before any frame.
void Game_StartFirstRoom();
// Ends the running game: the room ends with the game-end events, every kept room is destroyed.
void Game_EndAll();
// Start-up's last step: starts the game and enters the main loop.
void Run_Start();
// The room-state array (running or kept room per index; null where none), as saved games keep it.
int32_t Room_StateCount();
CRoom* Room_State(int32_t index);
// A saved game's rooms replace every room state at once, with no room end, room start or events: the
// current room's instances leave the world, the carried instances and every old state go, the new
// array is taken over (its rooms' instances waiting in their kept lists) and the state at `current`
// becomes the current room, its instances entered into the world, the collision tree and their
// layers, and the window fitted to its views. No current room when that slot is empty.
void Room_ReplaceStates(std::vector<CRoom*> states, int32_t current);
// Shutdown: the persistent instances still carried between rooms leave the collector's registry.
void Run_FreeInstances();
// Frees the instances marked deleted since the last purge: those of the active list, then, while
// some of the count are still unfound, those of the deactivated list. More than 250 at once drop the
// collision tree first and rebuild it afterwards.
void Room_PurgeDeleted();
// Each background slot moves by its speeds (once per step).
void Room_ScrollBackgrounds(CRoom* room);
