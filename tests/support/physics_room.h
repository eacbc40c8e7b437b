// A physics room for tests: a small game of four 8 x 8 box objects (obj_a and obj_b handle each
// other, obj_ground handles obj_a, obj_plain handles nothing) in a persistent room at speed 60 (and a
// second room without physics to go to), loaded with the handler link of the test, the built-in variables registered and the room given a world at
// scale 0.1 (physics_world_create). The physics built-ins are called through their bodies.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/app/builtin_variable_families.h"
#include "engine/app/physics_builtins.h"
#include "engine/core/code/builtin_variables.h"
#include "engine/core/instance.h"
#include "engine/core/rvalue.h"
#include "engine/core/script_array.h"
#include "engine/physics/physics_fixture.h"
#include "engine/physics/physics_joints.h"
#include "engine/physics/physics_world.h"
#include "engine/world/instance_commands.h"
#include "engine/world/object_event_lists.h"
#include "engine/world/physics_room.h"
#include "tests/support/builder_sprites.h"
#include "tests/support/frame_driver.h"
#include "tests/support/handler_link.h"
#include "tools/game_data_builder/game_data_image.h"

namespace testsupport {

inline constexpr int32_t kPhysicsA = 0, kPhysicsB = 1, kPhysicsPlain = 2, kPhysicsGround = 3;

inline gamedata::GameDataContents PhysicsGame() {
    using namespace gamedata;
    GameDataContents g;
    g.header.roomOrder = {0, 1};
    g.codeNames = {"handler"};
    const int32_t box = buildersprites::AddSprite(g, "spr_box", 8, 8, 0, 0);
    const auto object = [box](const char* name, std::vector<ObjectEvent> events) {
        ObjectDef o;
        o.name = name;
        o.sprite = box;
        o.events = std::move(events);
        return o;
    };
    const auto collideWith = [](int32_t other) { return ObjectEvent{4, static_cast<uint32_t>(other), 0}; };
    g.objects = {object("obj_a", {collideWith(kPhysicsB)}), object("obj_b", {collideWith(kPhysicsA)}),
                 object("obj_plain", {}), object("obj_ground", {collideWith(kPhysicsA)})};
    RoomDef room;
    room.name = "rm_physics";
    room.speed = 60;
    room.persistent = true;
    RoomDef other;
    other.name = "rm_other";
    other.speed = 60;
    g.rooms = {room, other};
    return g;
}

// Calls a physics built-in by its body (self and other the same); the result as a real, NaN when it
// gave none.
inline double CallPhysics(const char* name, PLObjectBase* self, std::vector<double> args) {
    for (const PhysicsBuiltin& b : PhysicsBuiltins_All()) {
        if (std::string(b.name) != name) continue;
        std::vector<RValue> values;
        for (double a : args) values.push_back(RValue_MakeReal(a));
        RValue result = RValue_MakeUndefined();
        b.function(result, self, self, static_cast<int>(values.size()), values.data());
        const double real = result.Kind() == VALUE_REAL ? result.real : NAN;
        result.Free();
        return real;
    }
    ADD_FAILURE() << name << " is no physics built-in";
    return NAN;
}

// A phy_ variable of an instance (NaN when it reads no real).
inline double Phy(PLObjectBase* self, const char* name, int32_t index = kNoIndex) {
    RValue out = RValue_MakeUndefined();
    Variable_BuiltIn_Get(self, Variable_BuiltIn_Find(name), index, &out);
    const double v = out.Kind() == VALUE_REAL ? out.real : NAN;
    out.Free();
    return v;
}

template <RValue& (*Body)(PLObjectBase* self, PLObjectBase* other, RValue& result, int argc, RValue** args)>
class PhysicsRoomTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(StartHandlerGame<Body>(gamedata::WriteGameData(PhysicsGame()), &error)) << error;
        BuiltinVariables_InstallFamilies();
        Variable_BuiltIn_Init();
        // The pair list is kept for games that use the collision built-ins (or physics objects).
        ObjectLists_SetCollisionFunctionsUsed(true);
        ObjectLists_BuildCollisionPairs();
        Call("physics_world_create", nullptr, {0.1});
    }
    void TearDown() override {
        EndHandlerGame();
        Variable_BuiltIn_FreeAll();
        PhysicsFixture_FreeAll();
        PhysicsJoint_FreeAll();
    }

    static double Call(const char* name, PLObjectBase* self, std::vector<double> args) {
        return CallPhysics(name, self, std::move(args));
    }
    // A box fixture of half extents (pixels) and density.
    static int32_t BoxFixture(double hw, double hh, double density, bool sensor = false) {
        const double f = Call("physics_fixture_create", nullptr, {});
        Call("physics_fixture_set_box_shape", nullptr, {f, hw, hh});
        Call("physics_fixture_set_density", nullptr, {f, density});
        Call("physics_fixture_set_sensor", nullptr, {f, sensor ? 1.0 : 0.0});
        return static_cast<int32_t>(f);
    }
    // An instance of the object with the fixture bound.
    static CInstance* Make(int32_t object, float x, float y, int32_t fixture) {
        CInstance* i = Command_InstanceCreateDepth(object, x, y, 0);
        EXPECT_EQ(Call("physics_fixture_bind", i, {static_cast<double>(fixture), -1}), 0);
        return i;
    }
    PhysicsWorld& World() { return *Physics_CurrentWorld(); }

    FrameDriver driver;
};

} // namespace testsupport
