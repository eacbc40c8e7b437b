// The engine stages the profiler times, met in a small game run on a GL context (llvmpipe under SDL's
// offscreen driver): two instances of a precise sprite overlap, one handling a collision with the
// other, one drawn plain and one scaled, in a room with a view; then the room gets a physics world.
// Each stage is looked for, by its name in the report, among the sections of the frames run.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/app/draw_pass.h"
#include "engine/core/profiler.h"
#include "engine/gpu/frame_pacer.h"
#include "engine/gpu/gl/gl_backend.h"
#include "engine/gpu/gpu_device.h"
#include "engine/gpu/gpu_state.h"
#include "engine/gpu/texture_pages.h"
#include "engine/gpu/textures.h"
#include "engine/render/surfaces.h"
#include "engine/world/physics_room.h"
#include "engine/world/room.h"
#include "tests/gpu/gl_test_window.h"
#include "tests/support/builder_sprites.h"
#include "tests/support/frame_driver.h"
#include "tests/support/handler_link.h"
#include "tools/game_data_builder/game_data_image.h"

namespace {

constexpr int32_t kWidth = 64, kHeight = 48;
constexpr int32_t kObjA = 0, kObjB = 1;

RValue& Handler(PLObjectBase*, PLObjectBase*, RValue& result, int, RValue**) { return result; }

// obj_a (drawn plain) at (10, 10) handles a collision with obj_b (drawn at twice the width) at
// (12, 10); both show a 4 x 4 precise sprite whose mask is full.
gamedata::GameDataContents Game() {
    using namespace gamedata;
    GameDataContents g;
    g.header.roomOrder = {0};
    g.header.windowWidth = kWidth;
    g.header.windowHeight = kHeight;
    g.codeNames = {"handler"};
    const int32_t sprite =
        buildersprites::AddSprite(g, "spr_solid", 4, 4, 0, 0, buildersprites::kPrecise, {"xxxx", "xxxx", "xxxx", "xxxx"});
    ObjectDef a;
    a.name = "obj_a";
    a.sprite = sprite;
    a.events = {{4, static_cast<uint32_t>(kObjB), 0}};
    ObjectDef b;
    b.name = "obj_b";
    b.sprite = sprite;
    g.objects = {a, b};
    RoomDef room;
    room.name = "rm_stages";
    room.width = kWidth;
    room.height = kHeight;
    room.enableViews = true;
    RoomViewDef view;
    view.width = view.portWidth = kWidth;
    view.height = view.portHeight = kHeight;
    room.views = {view};
    RoomInstanceDef first{10, 10, kObjA};
    RoomInstanceDef second{12, 10, kObjB};
    second.xscale = 2;
    room.instances = {first, second};
    g.rooms = {room};
    return g;
}

class ProfilerStagesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { gltest::StartVideo(); }
    void SetUp() override {
        GPU_State() = CGPUState();
        GPU_State().Reset();
        if (std::string why = gltest::OpenWindow(kWidth, kHeight, 0, window, backend); !why.empty())
            GTEST_SKIP() << why;
        FramePacer_Reset();
        std::string error;
        ASSERT_TRUE(testsupport::StartHandlerGame<Handler>(gamedata::WriteGameData(Game()), &error)) << error;
        started = true;
    }
    void TearDown() override {
        Profiler_Free();
        if (started) testsupport::EndHandlerGame();
        Render_ResetDrawState();
        FramePacer_Reset();
        Surface_ResetAll();
        gltest::CloseWindow(window, backend);
    }

    // The report of `frames` frames run with the profiler on from their start.
    std::string Profile(int frames) {
        Profiler_Free();
        Profiler_Start(nullptr, 0);
        Profiler_SetEnabled(true);
        driver.Step(frames);
        return Profiler_Report();
    }

    SDL_Window* window = nullptr;
    GlBackend* backend = nullptr;
    bool started = false;
    FrameDriver driver;
};

TEST_F(ProfilerStagesTest, EachStageOpensWhereTheEngineDoesItsWork) {
    const std::string plain = Profile(3);
    Physics_CreateRoomWorld(Room_GetCurrent(), 0.1f, 30);
    const std::string physics = Profile(3);
    const struct {
        const char* stage;
        bool withPhysics; // looked for in the frames of the room with a world
    } rows[] = {
        {"HandleCollision", false},  {"Collision_Instance", false}, {"Compute_BoundingBox", false},
        {"PreciseCollision", false}, {"HandleStep", false},         {"PhysicsWorldUpdate", true},
        {"UpdateActiveLists", false}, {"HandleMouse", false},       {"ParticleSystem_UpdateAll", false},
        {"DrawRoom", false},          {"DrawTheRoom", false},       {"SpriteDraw", false},
        {"SpriteDrawSimple", false},  {"RoomSpeedSync", false},     {"DoAStep", false},
        {"Start_Frame", false},       {"End_Frame", false},
    };
    for (const auto& row : rows) {
        const std::string& report = row.withPhysics ? physics : plain;
        EXPECT_NE(report.find(std::string("[") + row.stage + "]"), std::string::npos) << row.stage << "\n" << report;
    }
    // The collision-event pass gives way to the physics world's contacts.
    EXPECT_EQ(physics.find("[HandleCollision]"), std::string::npos);
}

} // namespace
