// The surface built-ins as script code calls them, on the recording back end: the errors each raises
// (sizes, missing surfaces, surfaces in use), the size limits of surface_resize, the application
// surface's special cases, and the results of the queries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/app/graphic_registration.h"
#include "engine/core/code/builtin_table.h"
#include "engine/core/code/game_header.h"
#include "engine/gpu/gpu_device.h"
#include "engine/gpu/gui_settings.h"
#include "engine/gpu/texture_pages.h"
#include "engine/gpu/textures.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/net/debugger_link.h"
#include "engine/render/draw_state.h"
#include "engine/render/surfaces.h"
#include "tests/gpu/recording_backend.h"
#include "tests/library/builtin_call_support.h"

namespace {

using builtincall::ErrorOfReals;
using builtincall::Real;

// An id none of these tests creates. Every test starts from an emptied surface table and makes
// only a few surfaces, the first of them with id 0, so 99 takes the missing-surface path in
// whichever built-in receives it.
constexpr double kMissing = 99;
const std::string kMissingSurface = "Trying to use non-existing surface.";
const std::string kNoError = "<no error>";

// Gives each test a device on a recording back end and a clean set of the engine's global tables,
// so surface ids, draw counts and the target stack don't depend on which test ran before. Tests
// call built-ins by name and then check the engine functions behind them, such as Surface_Exists,
// to see that the state agrees with what the script was told.
class SurfaceBuiltinsTest : public ::testing::Test {
  protected:
    // The device has to come up first. Registration comes last because Code_Function_FreeAll
    // empties the function table: in the other order the built-ins would be gone before a test
    // could call them by name.
    void SetUp() override {
        ASSERT_TRUE(GR_Init(&backend, 64, 48, 0));
        TexturePageTable_Clear();
        Surface_ResetAll();
        Gui_ResetSettings();
        Draw_ResetState();
        Code_Function_FreeAll();
        Graphic_RegisterFunctions();
    }
    // GR_Shutdown comes last so that the flush and the release of surfaces and texture pages still
    // have a device. The back end is a member of the fixture, so it outlives this whole sequence.
    void TearDown() override {
        Surface_ResetAll();
        VertexBatch_Flush();
        Code_Function_FreeAll();
        Draw_ResetState();
        Gui_ResetSettings();
        TexturePages_FreeAll();
        GR_Shutdown();
    }
    // Returns the draws recorded since the previous call. The flush pushes out quads still waiting
    // in the batch, which would otherwise be missed here and counted for a later row; clearing the
    // list makes the next count start at zero.
    int DrawCount() {
        VertexBatch_Flush();
        const int n = static_cast<int>(backend.draws.size());
        backend.draws.clear();
        return n;
    }

    RecordingBackend backend;
};

// The rows run in order on one shared surface, so a row may depend on what earlier ones left
// behind. The accepted resize to 8192 x 8192, for example, stays in force for all the rows after
// it.
TEST_F(SurfaceBuiltinsTest, ErrorTable) {
    const double s = builtincall::Real("surface_create", {16, 16});
    // Ids start at 0 in an emptied table, so 0 is a valid surface and failure has to be told by
    // -1.
    ASSERT_EQ(s, 0);
    // The resize rows sit on both sides of the limit: 8192 passes on both axes at once, while 8193
    // fails on either one alone. Creation has a different bound, the texture limit of 16384, and
    // going past it raises nothing. A zero size raises on creation, but a negative one doesn't.
    const struct {
        const char* name;
        std::vector<double> args;
        std::string error;
    } table[] = {
        {"surface_create", {0, 10}, "Can't create a surface with either a width or height of 0"},
        {"surface_create", {10, 0}, "Can't create a surface with either a width or height of 0"},
        {"surface_create", {-5, 10}, kNoError},
        // Above the GPU's texture limit: no texture, so no surface (-1), and no error.
        {"surface_create", {16385, 4}, kNoError},
        {"surface_create_ext", {8, 8, 0}, "surface_create_ext() not supported"},
        {"surface_resize", {s, 0, 10}, "Invalid surface dimensions"},
        {"surface_resize", {s, 10, -1}, "Invalid surface dimensions"},
        {"surface_resize", {s, 8193, 10}, "Invalid surface dimensions"},
        {"surface_resize", {s, 10, 8193}, "Invalid surface dimensions"},
        {"surface_resize", {s, 8192, 8192}, kNoError},
        {"surface_resize", {kMissing, 10, 10}, "Surface does not exist"},
        {"surface_set_target", {kMissing}, "Trying to set a surface target that does not exist."},
        {"surface_set_target_ext", {1, kMissing}, "Trying to set a surface target that does not exist."},
        {"surface_reset_target",
         {},
         "Unbalanced surface stack. you are trying to pop a surface that has not been set."},
        {"draw_surface", {kMissing, 0, 0}, kMissingSurface},
        {"draw_surface_ext", {kMissing, 0, 0, 1, 1, 0, 0xFFFFFF, 1}, kMissingSurface},
        {"draw_surface_stretched", {kMissing, 0, 0, 4, 4}, kMissingSurface},
        {"draw_surface_stretched_ext", {kMissing, 0, 0, 4, 4, 0xFFFFFF, 1}, kMissingSurface},
        {"draw_surface_part", {kMissing, 0, 0, 4, 4, 0, 0}, kMissingSurface},
        {"draw_surface_part_ext", {kMissing, 0, 0, 4, 4, 0, 0, 1, 1, 0xFFFFFF, 1}, kMissingSurface},
        {"draw_surface_general", {kMissing, 0, 0, 4, 4, 0, 0, 1, 1, 0, 1, 1, 1, 1, 1}, kMissingSurface},
        {"draw_surface_tiled", {kMissing, 0, 0}, kMissingSurface},
        {"draw_surface_tiled_ext", {kMissing, 0, 0, 1, 1, 0xFFFFFF, 1}, kMissingSurface},
        {"surface_getpixel", {kMissing, 0, 0}, kMissingSurface},
        {"surface_getpixel_ext", {kMissing, 0, 0}, kMissingSurface},
        {"surface_copy", {kMissing, 0, 0, s}, kMissingSurface},
        {"surface_copy", {s, 0, 0, kMissing}, kMissingSurface},
        {"surface_copy_part", {kMissing, 0, 0, s, 0, 0, 1, 1}, kMissingSurface},
        {"surface_copy_part", {s, 0, 0, kMissing, 0, 0, 1, 1}, kMissingSurface},
        // Outside a room the tiled forms draw nothing and raise nothing.
        {"draw_surface_tiled", {s, 0, 0}, kNoError},
        {"draw_surface_tiled_ext", {s, 0, 0, 1, 1, 0xFFFFFF, 1}, kNoError},
        {"surface_free", {-1}, kNoError},
    };
    for (const auto& row : table) {
        EXPECT_EQ(ErrorOfReals(row.name, row.args), row.error)
            << row.name << " " << ::testing::PrintToString(row.args);
        // A refused surface_set_target must not leave an entry on the stack. If it did, the later
        // surface_reset_target row would pop that entry and not raise its unbalanced-stack error.
        EXPECT_EQ(Surface_StackDepth(), 0) << row.name;
        // Holds for the rows without an error too: the tiled forms given an existing surface must
        // record no draw here.
        EXPECT_EQ(DrawCount(), 0) << row.name;
    }
    // Shows that the one accepted resize took effect and that no later row undid it.
    EXPECT_EQ(Surface_GetWidth(static_cast<int32_t>(s)), 8192);
    // Neither the -5 x 10 nor the 16385 x 4 surface was made.
    EXPECT_EQ(Texture_MaxSize(), 16384);
    // The table row could only show that no error was raised; this repeats the call to see its
    // result.
    EXPECT_EQ(Real("surface_create", {16385, 4}), -1);
    // Only the first surface is left, so none of the refused creations kept an entry in the table.
    EXPECT_EQ(Surface_Count(), 1);
}

// Two nested targets cover both positions on the stack: a lies underneath and b is current. A
// check of the current target alone would let a be freed, and the later reset would then return to
// a surface that is gone.
TEST_F(SurfaceBuiltinsTest, FreeingASurfaceInUseRaisesAndKeepsIt) {
    const std::string inUse =
        "Surface in use via surface_set_target(). It can not be freed until it has been removed "
        "from the surface stack.";
    const double a = builtincall::Real("surface_create", {8, 8});
    const double b = builtincall::Real("surface_create", {8, 8});
    ASSERT_EQ(builtincall::Real("surface_set_target", {a}), 1);
    ASSERT_EQ(builtincall::Real("surface_set_target", {b}), 1);
    // On the stack below the current target, and the current target itself.
    EXPECT_EQ(ErrorOfReals("surface_free", {a}), inUse);
    EXPECT_EQ(ErrorOfReals("surface_free", {b}), inUse);
    EXPECT_EQ(
        ErrorOfReals("surface_resize", {a, 4, 4}),
        "Surface in use via surface_set_target(). It can not be resized until it has been removed from the "
        "surface stack.");
    // The refused calls must have no side effects: both surfaces still exist and b is still the
    // current target.
    EXPECT_TRUE(Surface_Exists(static_cast<int32_t>(a)));
    EXPECT_TRUE(Surface_Exists(static_cast<int32_t>(b)));
    EXPECT_EQ(builtincall::Real("surface_get_target", {}), b);
    // The first reset pops b and returns to a, the second pops a. The target then reads -1, and
    // the same surface_free call that raised before goes through.
    ASSERT_EQ(builtincall::Real("surface_reset_target", {}), 1);
    ASSERT_EQ(builtincall::Real("surface_reset_target", {}), 1);
    EXPECT_EQ(builtincall::Real("surface_get_target", {}), -1);
    EXPECT_EQ(ErrorOfReals("surface_free", {a}), kNoError);
    EXPECT_FALSE(Surface_Exists(static_cast<int32_t>(a)));
}

TEST_F(SurfaceBuiltinsTest, QueriesOfSurfacesAndTargets) {
    const double a = builtincall::Real("surface_create", {30, 20});
    // A missing surface answers these queries with 0 or -1 and raises nothing, unlike the drawing
    // built-ins. Target slots with nothing set answer -1 as well.
    const struct {
        const char* name;
        std::vector<double> args;
        double result;
    } table[] = {
        {"surface_exists", {a}, 1},
        {"surface_exists", {kMissing}, 0},
        {"surface_get_width", {a}, 30},
        {"surface_get_height", {a}, 20},
        {"surface_get_width", {kMissing}, -1},
        {"surface_get_height", {kMissing}, -1},
        {"surface_get_target", {}, -1},
        {"surface_get_target_ext", {0}, -1},
        {"surface_get_target_ext", {4}, -1},
        {"surface_get_depth_disable", {}, 0},
    };
    for (const auto& row : table) {
        builtincall::Owned result = builtincall::CallReals(row.name, row.args);
        // Fatal on purpose, since the next line reads the real member, which means something only
        // when the value is of that kind.
        ASSERT_EQ(result.v.Kind(), VALUE_REAL) << row.name;
        EXPECT_EQ(result.v.real, row.result) << row.name << " " << ::testing::PrintToString(row.args);
    }
    builtincall::Owned texture = builtincall::CallReals("surface_get_texture", {a});
    ASSERT_EQ(texture.v.Kind(), VALUE_PTR);
    // The texture handle travels as an integer inside a pointer value, so it is cast back and
    // compared as a number, never dereferenced.
    EXPECT_EQ(reinterpret_cast<intptr_t>(texture.v.ptr), Surface_GetTexture(static_cast<int32_t>(a)));
    builtincall::Owned none = builtincall::CallReals("surface_get_texture", {kMissing});
    ASSERT_EQ(none.v.Kind(), VALUE_PTR);
    // No texture is the pointer value -1, not null, so a null test would not detect it.
    EXPECT_EQ(reinterpret_cast<intptr_t>(none.v.ptr), -1);

    // The switch is read when a surface is created: the 4 x 4 surface made after it has a texture
    // that wants no depth.
    builtincall::CallReals("surface_depth_disable", {1});
    EXPECT_EQ(builtincall::Real("surface_get_depth_disable", {}), 1);
    EXPECT_FALSE(
        Texture_GetGRTexture(Surface_GetTexture(builtincall::Real("surface_create", {4, 4})))->depthWanted);

    // Slot 2 accepts the surface and reports it back, while slot 5 is refused with a result of 0.
    ASSERT_EQ(builtincall::Real("surface_set_target_ext", {2, a}), 1);
    EXPECT_EQ(builtincall::Real("surface_get_target_ext", {2}), a);
    EXPECT_EQ(builtincall::Real("surface_set_target_ext", {5, a}), 0);
}

// The application surface: not freed by scripts, and resized only when the next frame starts.
TEST_F(SurfaceBuiltinsTest, TheApplicationSurfaceIsResizedLaterAndNeverFreed) {
    const int32_t app = Surface_Create(128, 128);
    Surface_SetApplicationSurface(app);
    // The call reports success at once although nothing has changed yet: width and height still
    // read 128 below, and 320 x 200 is only stored as pending.
    EXPECT_EQ(builtincall::Real("surface_resize", {static_cast<double>(app), 320, 200}), 1);
    EXPECT_EQ(builtincall::Real("surface_get_width", {static_cast<double>(app)}), 128);
    EXPECT_EQ(builtincall::Real("surface_get_height", {static_cast<double>(app)}), 128);
    int32_t w = 0, h = 0;
    // Taking the pending size is how the stored request is handed over; the result tells whether
    // there was one, and w and h are filled from it.
    ASSERT_TRUE(Surface_TakePendingApplicationSize(w, h));
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 200);
    // The request is ignored silently, so only the existence check that follows can show that the
    // surface was kept.
    EXPECT_EQ(ErrorOfReals("surface_free", {static_cast<double>(app)}), kNoError);
    EXPECT_TRUE(Surface_Exists(app));
}

// Each drawing built-in draws one quad of an existing surface.
TEST_F(SurfaceBuiltinsTest, DrawingBuiltinsDrawTheSurface) {
    const double s = builtincall::Real("surface_create", {8, 8});
    // A stretched width of 0 is no error but records no draw, which is why this table has a count
    // for each row.
    const struct {
        const char* name;
        std::vector<double> args;
        int draws;
    } table[] = {
        {"draw_surface", {s, 1, 2}, 1},
        {"draw_surface_ext", {s, 1, 2, 2, 2, 45, 0xFFFFFF, 1}, 1},
        {"draw_surface_stretched", {s, 0, 0, 16, 4}, 1},
        {"draw_surface_stretched", {s, 0, 0, 0, 4}, 0},
        {"draw_surface_stretched_ext", {s, 0, 0, 16, 4, 0xFF, 0.5}, 1},
        {"draw_surface_part", {s, 1, 1, 4, 4, 0, 0}, 1},
        {"draw_surface_part_ext", {s, 1, 1, 4, 4, 0, 0, 2, 2, 0xFF, 1}, 1},
        {"draw_surface_general", {s, 1, 1, 4, 4, 0, 0, 1, 1, 30, 1, 2, 3, 4, 1}, 1},
    };
    for (const auto& row : table) {
        EXPECT_EQ(ErrorOfReals(row.name, row.args), kNoError) << row.name;
        EXPECT_EQ(DrawCount(), row.draws) << row.name;
    }
}

// In version-2 games (debug byte 0) creating, resizing and freeing a surface are graphics events of
// the debugger's message log (level 4); other games log nothing.
TEST_F(SurfaceBuiltinsTest, SurfaceChangesAreGraphicsEventsOfTheDebuggerLog) {
    for (const bool versionTwo : {true, false}) {
        GameHeader_SetVersionTwoMode(versionTwo);
        // Taking the log also empties it, so entries left from before this pass can't mix with
        // those of the three calls below.
        Debugger_TakeLog();
        const double s = builtincall::Real("surface_create", {16, 8});
        EXPECT_EQ(builtincall::Real("surface_resize", {s, 32, 4}), 1);
        EXPECT_EQ(ErrorOfReals("surface_free", {s}), kNoError);
        std::vector<std::string> logged;
        // Joins level and text so that one comparison covers both, along with the order and number
        // of entries. Creating a 16 x 8 surface with id 0 gives "4 Create 16x8 surface (id 0)".
        for (const DebugLogEntry& e : Debugger_TakeLog()) logged.push_back(std::to_string(e.level) + " " + e.text);
        const std::string id = std::to_string(static_cast<int>(s));
        const std::vector<std::string> expected =
            versionTwo ? std::vector<std::string>{"4 Create 16x8 surface (id " + id + ")",
                                                  "4 Resize surface to 32x4 (id " + id + ")", "4 Free surface (id " + id + ")"}
                       : std::vector<std::string>{};
        EXPECT_EQ(logged, expected) << versionTwo;
    }
    // The mode is global and the fixture doesn't set it back. The last pass already leaves it
    // false; this line keeps that true for later tests even if the order of the passes changes.
    GameHeader_SetVersionTwoMode(false);
}

} // namespace
