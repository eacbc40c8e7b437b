// A small game for the game family's and the resource family's built-ins, written by the game-data
// builder and loaded as start-up loads a game, with C++ handlers that log "<object>@<event>".
//
// Objects: obj_base (sprite 0; pre-create, create, destroy and clean-up handlers); obj_child, child of obj_base
// (a step handler of its own); obj_grand, child of obj_child; obj_other (create and end-of-path
// handlers). Sprite 0 is a 16 x 16 sprite with its origin at the top left (given through the sprite facts provider).
// rm_main (room 0) holds obj_base at (10, 10), obj_child at (50, 50) and obj_other at (100, 100) on
// the layer "Instances" (id 1, depth 0); a layer "Top" (id 2, depth -100) is empty. rm_second (room 1)
// is empty; the room order is rm_main, rm_second.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/app/game_builtins.h"
#include "engine/app/game_data_file.h"
#include "engine/app/resource_registration.h"
#include "engine/core/code/builtin_table.h"
#include "engine/core/code/game_code_link.h"
#include "engine/core/code/script_helpers.h"
#include "engine/core/code/scripts.h"
#include "engine/core/instance.h"
#include "engine/core/instance_selection.h"
#include "engine/world/event_context.h"
#include "engine/world/frame_loop.h"
#include "engine/world/object_names.h"
#include "engine/world/room.h"
#include "engine/world/sprite_skeleton_hooks.h"
#include "tests/support/frame_driver.h"
#include "tests/support/handler_link.h"
#include "tools/game_data_builder/game_data_image.h"

namespace game_family {

constexpr int32_t kBase = 0, kChild = 1, kGrand = 2, kOther = 3;
constexpr int32_t kMainRoom = 0, kSecondRoom = 1;
constexpr int32_t kInstancesLayer = 1, kTopLayer = 2;

inline std::vector<std::string> g_log;

inline const char* EventName(int type) {
    switch (type) {
    case 0: return "create";
    case 1: return "destroy";
    case 3: return "step";
    case 12: return "clean up";
    case 14: return "pre-create";
    default: return "other";
    }
}

inline RValue& Handler(PLObjectBase* self, PLObjectBase*, RValue& result, int, RValue**) {
    g_log.push_back(std::string(Object_GetName(Instance_GetObjectIndex(self))) + "@" + EventName(g_CurrentEventType));
    return result;
}

inline bool Sprites(int32_t sprite, SpriteFacts* out) {
    if (sprite != 0) return false;
    *out = SpriteFacts{16, 16, 0, 0, 1, false, 0, 0, 15, 15, false, false};
    return true;
}

inline gamedata::GameDataContents Game() {
    using namespace gamedata;
    GameDataContents g;
    g.header.roomOrder = {kMainRoom, kSecondRoom};
    g.codeNames = {"handler"};
    ObjectDef base;
    base.name = "obj_base";
    base.sprite = 0;
    base.events = {{14, 0, 0}, {0, 0, 0}, {1, 0, 0}, {12, 0, 0}};
    ObjectDef child;
    child.name = "obj_child";
    child.parent = kBase;
    child.events = {{3, 0, 0}};
    ObjectDef grand;
    grand.name = "obj_grand";
    grand.parent = kChild;
    ObjectDef other;
    other.name = "obj_other";
    other.events = {{0, 0, 0}, {7, 8, 0}}; // create, end of path
    g.objects = {base, child, grand, other};
    RoomDef main;
    main.name = "rm_main";
    main.instances = {{10, 10, kBase}, {50, 50, kChild}, {100, 100, kOther}};
    RoomLayerDef instances;
    instances.name = "Instances";
    instances.id = kInstancesLayer;
    instances.instances = {0, 1, 2};
    RoomLayerDef top;
    top.name = "Top";
    top.id = kTopLayer;
    top.depth = -100;
    main.layers = {top, instances};
    RoomDef second;
    second.name = "rm_second";
    g.rooms = {main, second};
    return g;
}

// The game loaded with the game and resource families registered; Start() enters rm_main.
class GameFamilyWorld : public ::testing::Test {
protected:
    void SetUp() override {
        g_log.clear();
        GameCodeLink_SetFillFunction(testsupport::HandlerLink<Handler>::Fill);
        const std::vector<uint8_t> bytes = gamedata::WriteGameData(Game());
        std::string error;
        ASSERT_TRUE(GameData_Load(bytes.data(), bytes.size(), &error)) << error;
        m_sprites = Sprite_SetFactsProvider(Sprites);
        Code_Function_FreeAll();
        Game_RegisterFunctions();
        Resource_RegisterFunctions();
    }
    void TearDown() override {
        Run_SetPrototypeObjectModel(false);
        Game_EndAll();
        GameData_Free();
        GameCodeLink_SetFillFunction(nullptr);
        Code_Function_FreeAll();
        Sprite_SetFactsProvider(m_sprites);
    }

    void Start() {
        Run_Start();
        g_log.clear();
    }
    std::vector<std::string> TakeLog() {
        std::vector<std::string> out;
        out.swap(g_log);
        return out;
    }
    // The first live instance of an object (or of -3).
    static CInstance* First(int32_t target) {
        return static_cast<CInstance*>(Instance_FindFirst(nullptr, nullptr, target));
    }

    // Calls a built-in by name with self and other.
    static ScriptValue Call(const char* name, PLObjectBase* self, std::initializer_list<ScriptValue> args) {
        int32_t id = -1;
        EXPECT_TRUE(Code_Function_Find(name, &id)) << name;
        std::vector<RValue*> pointers;
        for (const ScriptValue& v : args) pointers.push_back(const_cast<RValue*>(&v.Raw()));
        ScriptValue out;
        Builtin_CallByIndex(self, self, out.Raw(), static_cast<int>(pointers.size()), id, pointers.data());
        return out;
    }
    static ScriptValue Call(const char* name, std::initializer_list<ScriptValue> args) {
        return Call(name, nullptr, args);
    }

    FrameDriver driver;

private:
    SpriteFactsProvider m_sprites = nullptr;
};

} // namespace game_family
