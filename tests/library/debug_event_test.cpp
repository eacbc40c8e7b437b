// debug_event's command table and resource report, and show_debug_overlay, through the built-in table.
#include "engine/library/debug_event.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/debug_console.h"
#include "engine/base/settings.h"
#include "engine/core/code/builtin_table.h"
#include "engine/core/gc.h"
#include "engine/library/ds_tables.h"
#include "engine/gpu/gpu_device.h"
#include "engine/gpu/texture_pages.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/library/misc_registration.h"
#include "engine/render/font.h"
#include "engine/render/font_table.h"
#include "engine/render/sprite.h"
#include "engine/render/sprite_table.h"
#include "engine/render/surfaces.h"
#include "engine/world/mp_grid.h"
#include "engine/world/path_table.h"
#include "engine/world/timelines.h"
#include "tests/gpu/recording_backend.h"
#include "tests/library/builtin_call_support.h"
#include "tests/support/recording_console.h"

namespace {

using builtincall::CallArgs;

// Swaps in a recording console and keeps the collector, debug output and overlay settings, since
// the commands under test change process-wide state. The built-in table is emptied before
// Misc_RegisterFunctions fills it and again afterwards, so no test depends on what an earlier one
// registered.
class DebugEventTest : public ::testing::Test {
protected:
    void SetUp() override {
        Code_Function_FreeAll();
        Misc_RegisterFunctions();
        m_saved = DebugConsole;
        DebugConsole = &console;
        m_gc = GCMultithreaded;
        m_outputDebug = g_Settings.debugOutputString;
        m_overlay = g_Settings.overlayFlags;
    }
    void TearDown() override {
        DebugConsole = m_saved;
        GCMultithreaded = m_gc;
        g_Settings.debugOutputString = m_outputDebug;
        g_Settings.overlayFlags = m_overlay;
        // These two flags are not saved in SetUp; each test simply leaves them false, whatever a
        // command set.
        g_VMBadRefsIgnore = false;
        g_DebugBreakOnError = false;
        Code_Function_FreeAll();
    }
    RecordingConsole console;

private:
    tagIConsole* m_saved = nullptr;
    bool m_gc = true, m_outputDebug = false;
    uint32_t m_overlay = 0;
};

// Each command matches on its leading characters only; the first match in table order acts.
TEST_F(DebugEventTest, CommandsMatchByTheirLeadingCharacters) {
    struct Case {
        const char* text;
        bool* flag;
        bool before, after;
    };
    // Each row sets the flag to the opposite of the expected result, so a command that did nothing
    // would fail. The rows where before equals after are the ones that must not match: there the
    // flag has to stay as it was.
    const Case cases[] = {
        {"MultithreadGCOffline", &GCMultithreaded, true, false}, // "MultithreadGCOf" is compared
        {"MultithreadGCOn", &GCMultithreaded, false, true},
        {"MultithreadGC", &GCMultithreaded, true, true},         // too short for either
        {"VMBadRefsIgnoreAll", &g_VMBadRefsIgnore, false, true},
        {"VMBadRefsCrash", &g_VMBadRefsIgnore, true, false},
        {"OutputDebugOn", &g_Settings.debugOutputString, false, true},
        {"OutputDebugOffNow", &g_Settings.debugOutputString, true, false},
        {"BreakOnError", &g_DebugBreakOnError, false, true},
        {"breakonerror", &g_DebugBreakOnError, false, false},    // case counts
    };
    for (const Case& c : cases) {
        *c.flag = c.before;
        // The name goes through the registered table, so the test covers the registration as well
        // as the command matching.
        CallArgs("debug_event", {c.text});
        EXPECT_EQ(*c.flag, c.after) << c.text;
    }
    // Commands that switch a flag write nothing to the console; text comes only from the resource
    // report.
    EXPECT_TRUE(console.Pieces().empty());
}

TEST_F(DebugEventTest, ResourceCountsReportsLiveDataStructures) {
    // The count is taken before the call rather than assumed to be zero, so lists left alive by
    // other tests do not break the comparison.
    const int32_t lists = DsList_LiveCount();
    CallArgs("debug_event", {"ResourceCountsPlease"});
    const std::vector<std::string> lines = console.Pieces();
    // Stops the test here if the report is too short, because the next lines index the first two
    // pieces and the last one.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Resource Counts\n");
    EXPECT_EQ(lines[1], "DS Lists: " + std::to_string(lists) + "\n");
    EXPECT_EQ(lines.back(), "Particle Emitters: 0\n");
    // No room is current: the instance line is left out.
    for (const std::string& l : lines) EXPECT_EQ(l.rfind("Instances:", 0), std::string::npos) << l;
    // One heading and eighteen further pieces. A new line in the report changes this number, and
    // the last-line check above if it is added at the end.
    EXPECT_EQ(lines.size(), 19u);
}

// Sprites and fonts count the table slots that hold one (emptied slots are passed over), surfaces
// the entries of the surface table.
TEST_F(DebugEventTest, ResourceCountsCountsSpritesSurfacesAndFonts) {
    // The device works through this local back end, so GR_Shutdown has to run before the function
    // returns.
    RecordingBackend backend;
    ASSERT_TRUE(GR_Init(&backend, 64, 48, 0));
    Surface_ResetAll();
    Sprite_ResetSlots(4);
    // Four slots with three filled leave slot 1 empty, so a count of slots would give 4 where the
    // report must say 3. The font table does the same with one font in three slots.
    for (int32_t slot : {0, 2, 3}) Sprite_FillSlot(slot, std::make_unique<CSprite>(), "spr");
    Font_ResetSlots(3);
    Font_FillSlot(1, std::make_unique<CFontTW>(), "fnt");
    // After Surface_ResetAll the ids start at 0 again, which the two assertions rely on.
    ASSERT_EQ(Surface_Create(8, 8), 0);
    ASSERT_EQ(Surface_Create(4, 4), 1);
    CallArgs("debug_event", {"ResourceCounts"});
    const std::vector<std::string> lines = console.Pieces();
    // Looks a line up anywhere in the report, so these checks do not depend on the order of the
    // counts.
    const auto has = [&](const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    };
    EXPECT_TRUE(has("Sprites: 3\n"));
    EXPECT_TRUE(has("Surfaces: 2\n"));
    EXPECT_TRUE(has("Fonts: 1\n"));
    Surface_ResetAll();
    Sprite_FreeAll();
    Font_ResetSlots(0);
    VertexBatch_Flush();
    TexturePages_FreeAll();
    GR_Shutdown();
}

// The motion-planning grids, paths and timelines that exist are counted: the ones made and not deleted.
TEST_F(DebugEventTest, ResourceCountsCountsGridsPathsAndTimelines) {
    // The counts are compared with fixed numbers, so the three tables must be empty before
    // anything is made.
    MPGrid_FreeAll();
    Path_FreeAll();
    TimeLine_Init();
    int32_t grid = -1, path = -1;
    // Only the last index is kept. Three grids less the one destroyed leave 2, and four paths less
    // the one deleted leave 3.
    for (int k = 0; k < 3; ++k) grid = MPGrid_Create(0, 0, 4, 4, 8, 8);
    MPGrid_Destroy(grid);
    for (int k = 0; k < 4; ++k) path = Path_Add();
    ASSERT_TRUE(Path_Delete(path));
    TimeLine_Add();
    TimeLine_Add();
    CallArgs("debug_event", {"ResourceCounts"});
    const std::vector<std::string> lines = console.Pieces();
    for (const char* line : {"MP Grids: 2\n", "Paths: 3\n", "Timelines: 2\n"})
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
    MPGrid_FreeAll();
    Path_FreeAll();
    TimeLine_Init();
}

TEST_F(DebugEventTest, ShowDebugOverlaySetsAndClearsOnlyTheFrameRateBit) {
    // Starts with another bit set to show that it survives: 0x10 becomes 0x12 when bit 0x02 is
    // switched on, and returns to 0x10 when it is switched off.
    g_Settings.overlayFlags = 0x10;
    CallArgs("show_debug_overlay", {1.0});
    EXPECT_EQ(g_Settings.overlayFlags, 0x12u);
    CallArgs("show_debug_overlay", {0.0});
    EXPECT_EQ(g_Settings.overlayFlags, 0x10u);
}

} // namespace
