// A small game for saved-game tests (and the saved-game fuzz target), written by the game-data builder
// and loaded as start-up loads a game, with a C++ handler that logs "<object>@<event>" for every event.
//
// Compiled game: two globals (and instance slots) "coins" and "name".
// Objects: obj_a and obj_b (create and room-start handlers).
// rm_keep (room 0, persistent): obj_a at (10, 10) and obj_b at (20, 20) on the layer "Instances" (id
//   1), a 3 x 2 tilemap layer "Ground" (id 2, depth 100) and a legacy tile.
// rm_play (room 1): obj_a at (30, 30) on the layer "Instances" (id 1).
// rm_never (room 2): empty, and never visited by the tests.
// The room order is 0, 1, 2.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/app/game_builtins.h"
#include "engine/app/game_data_file.h"
#include "engine/core/code/builtin_table.h"
#include "engine/core/code/game_code_link.h"
#include "engine/core/code/script_helpers.h"
#include "engine/core/code/scripts.h"
#include "engine/core/instance.h"
#include "engine/core/instance_selection.h"
#include "engine/world/event_context.h"
#include "engine/world/object_names.h"
#include "engine/world/room.h"
#include "tools/game_data_builder/game_data_image.h"

namespace savedgame {

constexpr int32_t kObjA = 0, kObjB = 1;
constexpr int32_t kKeepRoom = 0, kPlayRoom = 1, kNeverRoom = 2;
constexpr int32_t kCoins = 100000, kName = 100001; // the globals' (and instance slots') ids

inline std::vector<std::string> g_log;

inline RValue& Handler(PLObjectBase* self, PLObjectBase*, RValue& result, int, RValue**) {
    const char* event = g_CurrentEventType == 0 ? "create" : g_CurrentEventType == 7 ? "other" : "event";
    g_log.push_back(std::string(Object_GetName(Instance_GetObjectIndex(self))) + "@" + event);
    return result;
}

inline NameIdRef v_coins{"coins", kCoins}, v_name{"name", kName};
inline NameIdRef* g_variableRefs[] = {&v_coins, &v_name, nullptr};

inline GameCodeLink* Fill(GameCodeLink* link) {
    static NameIdRef ref{"handler", 0};
    static ScriptTableEntry scripts[] = {{"handler", Handler, &ref}};
    static NameIdRef* functions[] = {nullptr};
    static ScriptStackFrame* stack = nullptr;
    *link = GameCodeLink{nullptr, 0, 2, 2, 1, g_variableRefs, functions, scripts, &stack};
    return link;
}

inline gamedata::GameDataContents Game() {
    using namespace gamedata;
    GameDataContents g;
    g.header.roomOrder = {kKeepRoom, kPlayRoom, kNeverRoom};
    g.codeNames = {"handler"};
    ObjectDef a;
    a.name = "obj_a";
    a.events = {{0, 0, 0}, {7, 4, 0}};
    ObjectDef b;
    b.name = "obj_b";
    b.events = {{0, 0, 0}, {7, 4, 0}};
    g.objects = {a, b};

    RoomDef keep;
    keep.name = "rm_keep";
    keep.caption = "Keep";
    keep.persistent = true;
    keep.instances = {{10, 10, kObjA}, {20, 20, kObjB}};
    keep.tiles = {RoomTileDef{}};
    RoomLayerDef instances;
    instances.name = "Instances";
    instances.id = 1;
    instances.instances = {0, 1};
    RoomLayerDef ground;
    ground.name = "Ground";
    ground.id = 2;
    ground.type = 4;
    ground.depth = 100;
    ground.tilemapWidth = 3;
    ground.tilemapHeight = 2;
    ground.cells = {1, 2, 3, 4, 5, 6};
    keep.layers = {instances, ground};

    RoomDef play;
    play.name = "rm_play";
    play.instances = {{30, 30, kObjA}};
    RoomLayerDef playInstances;
    playInstances.name = "Instances";
    playInstances.id = 1;
    playInstances.instances = {0};
    play.layers = {playInstances};

    RoomDef never;
    never.name = "rm_never";
    g.rooms = {keep, play, never};
    return g;
}

// Loads the game with the game family registered (Run_Start is the caller's); false with the loader's
// message in *error.
inline bool LoadGame(std::string* error) {
    g_log.clear();
    GameCodeLink_SetFillFunction(Fill);
    const std::vector<uint8_t> bytes = gamedata::WriteGameData(Game());
    if (!GameData_Load(bytes.data(), bytes.size(), error)) return false;
    Code_Function_FreeAll();
    Game_RegisterFunctions();
    return true;
}

inline void EndGame() {
    Game_EndAll();
    GameData_Free();
    GameCodeLink_SetFillFunction(nullptr);
    Code_Function_FreeAll();
}

} // namespace savedgame
