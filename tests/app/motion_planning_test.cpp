// The motion-planning built-ins in a running room: linear and potential steps round instances of
// obj_base (16 x 16 boxes), the order in which the potential planner probes directions, the path forms
// and the place they restore, the settings, and the grid built-ins that reach instances, ds_grids and
// paths.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/core/instance.h"
#include "engine/gpu/gpu_device.h"
#include "engine/gpu/texture_pages.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/render/draw_state.h"
#include "engine/render/primitives.h"
#include "engine/library/ds_registration.h"
#include "engine/world/instance_state.h"
#include "engine/world/motion_planning.h"
#include "engine/world/mp_grid.h"
#include "engine/world/path_table.h"
#include "tests/app/game_family_world.h"
#include "tests/gpu/recording_backend.h"
#include "tests/support/error_of.h"

namespace {

using game_family::GameFamilyWorld;
using game_family::kBase;

class MotionPlanning : public GameFamilyWorld {
protected:
    void SetUp() override {
        GameFamilyWorld::SetUp();
        Start();
        mover = First(kBase); // at (10, 10), facing 0
        path = Path_Add();
    }
    void TearDown() override {
        MP_SetPotentialSettings(30, 10, 3, true);
        MPGrid_FreeAll();
        Path_FreeAll();
        GameFamilyWorld::TearDown();
    }
    // Another obj_base instance, in the way of the mover.
    static void Blocker(float x, float y) { Call("instance_create_depth", {x, y, 0, kBase}); }
    void Place(float x, float y, float direction) {
        Instance_SetPosition(mover, x, y);
        Instance_SetDirection(mover, direction);
    }
    double CallSelf(const char* name, std::initializer_list<ScriptValue> args) { return Call(name, mover, args).Real(); }
    const CPath& ThePath() const { return *Path_Data(path); }

    CInstance* mover = nullptr;
    int32_t path = -1;
};

TEST(MotionPlanningDirections, PointDirectionWithYDown) {
    const struct {
        float x2, y2, direction;
    } cases[] = {{0, 10, 270}, {10, 0, 0}, {0, -10, 90}, {-10, 0, 180}, {10, -10, 45}, {0, 0, 0}, {-10, 10, 225}};
    for (const auto& c : cases) EXPECT_NEAR(MP_PointDirection(0, 0, c.x2, c.y2), c.direction, 1e-4) << c.x2 << "," << c.y2;
}

TEST_F(MotionPlanning, LinearSteps) {
    struct Case {
        const char* name;
        const char* builtin;
        float xg, yg;
        bool blocker; // an instance at (20, 10), in the way of every step right
        double result;
        float x, y, direction;
    };
    const Case cases[] = {
        {"a goal within the step is reached", "mp_linear_step_object", 12, 10, false, 1, 12, 10, 0},
        {"a blocked goal within the step still reports it", "mp_linear_step_object", 12, 10, true, 1, 10, 10, 0},
        {"one step towards a far goal", "mp_linear_step_object", 30, 10, false, 0, 14, 10, 0},
        {"one step down", "mp_linear_step_object", 10, 30, false, 0, 10, 14, 270},
        {"a blocked step stays", "mp_linear_step_object", 30, 10, true, 0, 10, 10, 0},
        {"all instances: blocked", "mp_linear_step", 30, 10, true, 0, 10, 10, 0},
        {"solid instances only: the blocker is not solid", "mp_linear_step", 30, 10, true, 0, 14, 10, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (&c != cases) {
            TearDown();
            SetUp();
        }
        if (c.blocker) Blocker(20, 10);
        const bool object = std::string(c.builtin).ends_with("_object");
        const bool all = std::string(c.name).starts_with("all");
        EXPECT_EQ(CallSelf(c.builtin, {c.xg, c.yg, 4, object ? ScriptValue(kBase) : ScriptValue(all ? 1 : 0)}), c.result);
        EXPECT_FLOAT_EQ(mover->x, c.x);
        EXPECT_FLOAT_EQ(mover->y, c.y);
        EXPECT_FLOAT_EQ(mover->direction, c.direction);
    }
}

TEST_F(MotionPlanning, LinearPathsRecordTheStepsAndRestoreThePlace) {
    Place(10, 10, 45);
    EXPECT_EQ(CallSelf("mp_linear_path_object", {path, 30, 10, 4, kBase}), 1);
    ASSERT_EQ(ThePath().GetNumber(), 6);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(ThePath().GetPoint(k).x, 10 + 4 * k);
    EXPECT_FALSE(ThePath().GetClosed());
    EXPECT_EQ(mover->x, 10);
    EXPECT_EQ(mover->direction, 45);

    // Blocked at the first step: the start point only, and the instance where it was.
    Blocker(27, 10);
    EXPECT_EQ(CallSelf("mp_linear_path_object", {path, 100, 10, 4, kBase}), 0);
    EXPECT_EQ(ThePath().GetNumber(), 1);
    EXPECT_EQ(mover->x, 10);
    EXPECT_EQ(mover->direction, 45);

    EXPECT_EQ(CallSelf("mp_linear_path_object", {path, 100, 10, 0, kBase}), 0); // no step size
    EXPECT_EQ(ErrorOf([&] { CallSelf("mp_linear_path", {path + 1, 30, 10, 4, 1}); }),
              "Trying to assign to a non-existing path.");
}

TEST_F(MotionPlanning, PotentialStepsProbeAwayFromTheGoalWithinTheTurnLimit) {
    // The goal lies straight behind (direction 180): the first directions within 30 degrees of the
    // facing 0 come at offset 150, in the order 30, 330, 20, 340, 10, 350.
    struct Case {
        const char* name;
        std::vector<std::pair<float, float>> blockers;
        bool onSpot;
        float direction;
        bool moved;
    };
    const Case cases[] = {
        {"nothing in the way: 30 first", {}, true, 30, true},
        // Overlaps the mover's box at the look-ahead point of 30 (12 units up-right) but none of 330's.
        {"30 blocked ahead: 330", {{20, -10}}, true, 330, true},
        {"everything blocked: turns on the spot", {{10, 10}}, true, 30, false},
        {"everything blocked, no turning on the spot", {{10, 10}}, false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (&c != cases) {
            TearDown();
            SetUp();
        }
        MP_SetPotentialSettings(30, 10, 3, c.onSpot);
        for (auto [x, y] : c.blockers) Blocker(x, y);
        EXPECT_EQ(CallSelf("mp_potential_step_object", {-200, 10, 4, kBase}), 0);
        EXPECT_NEAR(mover->direction, c.direction, 1e-4);
        if (c.moved) {
            const float r = c.direction * 3.1415927f / 180.0f;
            EXPECT_FLOAT_EQ(mover->x, 10 + static_cast<float>(std::cos(static_cast<double>(r))) * 4);
            EXPECT_FLOAT_EQ(mover->y, 10 - static_cast<float>(std::sin(static_cast<double>(r))) * 4);
        } else {
            EXPECT_EQ(mover->x, 10);
            EXPECT_EQ(mover->y, 10);
        }
    }
}

TEST_F(MotionPlanning, PotentialSettingsAreRaisedToOne) {
    Call("mp_potential_settings", {0, 0, 0, 0});
    const PotentialSettings& s = MP_GetPotentialSettings();
    EXPECT_EQ(s.maxRotation, 1);
    EXPECT_EQ(s.rotationStep, 1);
    EXPECT_EQ(s.ahead, 1);
    EXPECT_FALSE(s.rotateOnSpot);
    Call("mp_potential_settings", {45, 5, 2, 1});
    EXPECT_EQ(s.maxRotation, 45);
    EXPECT_EQ(s.rotationStep, 5);
    EXPECT_EQ(s.ahead, 2);
    EXPECT_TRUE(s.rotateOnSpot);
}

TEST_F(MotionPlanning, PotentialPaths) {
    Place(10, 10, 0);
    EXPECT_EQ(CallSelf("mp_potential_path_object", {path, 30, 10, 4, 2, kBase}), 1);
    ASSERT_EQ(ThePath().GetNumber(), 6);
    EXPECT_EQ(ThePath().GetPoint(5).x, 30);
    EXPECT_EQ(mover->x, 10);

    // A factor below 1 refuses at once.
    EXPECT_EQ(CallSelf("mp_potential_path_object", {path, 200, 10, 4, 0.5, kBase}), 0);
    EXPECT_EQ(ThePath().GetNumber(), 6);

    // Boxed in: the instance only turns, the path stops growing, and after 100 such steps it gives up.
    Blocker(10, 10);
    Place(10, 10, 90);
    EXPECT_EQ(CallSelf("mp_potential_path_object", {path, 200, 10, 4, 10, kBase}), 0);
    EXPECT_EQ(ThePath().GetNumber(), 1 + 101);
    EXPECT_EQ(mover->x, 10);
    EXPECT_EQ(mover->direction, 90);
    EXPECT_EQ(ErrorOf([&] { CallSelf("mp_potential_path", {path + 1, 30, 10, 4, 2, 1}); }),
              "Trying to assign to a non-existing path.");
}

TEST_F(MotionPlanning, GridBuiltins) {
    const int32_t grid = static_cast<int32_t>(Call("mp_grid_create", {0, 0, 8, 8, 16, 16}).Real());
    EXPECT_EQ(grid, 0);
    const auto blocked = [grid] {
        std::vector<std::pair<int, int>> out;
        for (int i = 0; i < 8; ++i)
            for (int j = 0; j < 8; ++j)
                if (Call("mp_grid_get_cell", {grid, i, j}).Real() == -1) out.emplace_back(i, j);
        return out;
    };
    // obj_base's instance at (10, 10) covers cells (0..1, 0..1); its child obj_child at (50, 50) has
    // no sprite, and its box is the point where it stands: without a test its cell is blocked too.
    Call("mp_grid_add_instances", {grid, kBase, 0});
    EXPECT_EQ(blocked(), (std::vector<std::pair<int, int>>{{0, 0}, {0, 1}, {1, 0}, {1, 1}, {3, 3}}));
    // Tested cell by cell, the instance without a shape touches none.
    Call("mp_grid_clear_all", {grid});
    Call("mp_grid_add_instances", {grid, kBase, 1});
    EXPECT_EQ(blocked(), (std::vector<std::pair<int, int>>{{0, 0}, {0, 1}, {1, 0}, {1, 1}}));

    EXPECT_EQ(Call("mp_grid_path", {grid, path, 40, 8, 40, 100, 0}).Real(), 1);
    EXPECT_EQ(ThePath().GetPoint(0).x, 40);
    EXPECT_EQ(ErrorOf([&] { Call("mp_grid_path", {grid, path + 1, 40, 8, 40, 100, 0}); }),
              "Trying to assign to a non-existing path.");

    // Into a ds_grid of the same size: -1 for blocked, 0 for free, cell (i, j) at (i, j).
    DS_RegisterFunctions();
    const ScriptValue ds = Call("ds_grid_create", {8, 8});
    Call("mp_grid_to_ds_grid", {grid, ds});
    EXPECT_EQ(Call("ds_grid_get", {ds, 1, 0}).Real(), -1);
    EXPECT_EQ(Call("ds_grid_get", {ds, 2, 0}).Real(), 0);
    const ScriptValue other = Call("ds_grid_create", {8, 7});
    EXPECT_EQ(ErrorOf([&] { Call("mp_grid_to_ds_grid", {grid, other}); }),
              "Error, grid sizes do not match (mp_grid_to_ds_grid) ");
    EXPECT_EQ(ErrorOf([&] { Call("mp_grid_to_ds_grid", {grid + 1, ds}); }), "Invalid source or destination grid");
    EXPECT_EQ(ErrorOf([&] { Call("mp_grid_to_ds_grid", {grid, 99}); }), "Invalid source or destination grid");

    Call("mp_grid_destroy", {grid});
    EXPECT_EQ(Call("mp_grid_create", {0, 0, 2, 2, 16, 16}).Real(), 0);
    EXPECT_EQ(Call("mp_grid_create", {0, 0, 2, 2, 0, 16}).Real(), -1);
}

// Each cell a filled rectangle (two triangles) column by column: green when free, red when blocked.
TEST_F(MotionPlanning, GridDrawing) {
    RecordingBackend backend;
    ASSERT_TRUE(GR_Init(&backend, 64, 48, 0));
    TexturePageTable_Clear();
    Draw_ResetState();
    VertexBatch_Flush();
    backend.draws.clear();
    const int32_t grid = MPGrid_Create(10, 20, 2, 1, 8, 4);
    MPGrid_AddCell(grid, 1, 0);
    Call("mp_grid_draw", {grid});
    Call("mp_grid_draw", {grid + 1}); // no grid: nothing
    VertexBatch_Flush();
    const std::vector<ColourVertex> v = backend.TakeVertices<ColourVertex>();
    ASSERT_EQ(v.size(), 12u);
    float minX = 1e9f, maxX = -1e9f;
    for (size_t k = 0; k < v.size(); ++k) {
        EXPECT_EQ(v[k].colour, k < 6 ? 0xFF008000u : 0xFF0000FFu) << k;
        if (k < 6) {
            minX = std::min(minX, v[k].x);
            maxX = std::max(maxX, v[k].x);
        }
    }
    // The first cell's rectangle runs from x 10 to 18, the start of the next (a filled rectangle's far
    // edge takes in its last pixel).
    EXPECT_NEAR(minX, 10, 1e-3);
    EXPECT_NEAR(maxX, 19.01f, 1e-3);
    Draw_ResetState();
    TexturePages_FreeAll();
    GR_Shutdown();
}

} // namespace
