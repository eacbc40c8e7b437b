// The platform family inside start-up: its device positions and surface rectangle come from the
// window's mapping, every name of its families is registered once among all families, and its
// built-in variables and constants.
#include <SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/app/builtin_registration.h"
#include "engine/app/builtin_variable_families.h"
#include "engine/app/view_mapping.h"
#include "engine/core/argument_readers.h"
#include "engine/core/code/builtin_table.h"
#include "engine/core/code/builtin_variables.h"
#include "engine/core/runtime_error.h"
#include "engine/core/rvalue.h"
#include "engine/core/script_array.h"
#include "engine/gpu/adapter_info.h"
#include "engine/platform/main_window.h"
#include "engine/platform/window_messages.h"
#include "engine/platform/window_sources.h"
#include "engine/services/os_services.h"
#include "engine/services/platform_registration.h"
#include "engine/services/platform_service_state.h"
#include "engine/storage/save_area.h"
#include "engine/world/frame_loop.h"
#include "tests/support/environment_scope.h"

namespace {

namespace fs = std::filesystem;

// Runs platform built-ins as a script would, through the function table, and compares their
// answers with window state the test has set by hand. SetUp empties the window sources, points the
// view mapping at m_frame and registers all families; tests then change g_WindowSources or m_frame
// and read results through Call. Number results come back directly, array results through
// s_lastArray. The sources, view mapping and function table are process-wide, so TearDown has to
// put them back before the next test.
class PlatformFamilyJoins : public testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running at the same time out of each other's folder,
        // which TearDown deletes whole.
        m_dir = fs::temp_directory_path() / ("dorevu-platform-joins-" + std::to_string(::getpid()));
        fs::create_directories(m_dir);
        m_environment.Set("XDG_DATA_HOME", m_dir.c_str());
        SaveArea_SetGameName("platform-joins");
        m_savedSources = g_WindowSources;
        g_WindowSources = WindowSources {};
        Window_InitViewMapping();
        // Window, back buffer and base size start equal, so positions map one to one until a test
        // changes a size or adds a view.
        m_frame.clientWidth = m_frame.backBufferWidth = m_frame.baseWidth = 800;
        m_frame.clientHeight = m_frame.backBufferHeight = m_frame.baseHeight = 600;
        Window_SetViewFrameForTest(&m_frame);
        Code_Function_FreeAll();
        InitTWCFunctions();
    }
    void TearDown() override {
        Code_Function_FreeAll();
        CallStack_Reset();
        // The mapping holds a pointer to m_frame, a member of this fixture, so it must be detached
        // before the fixture is destroyed.
        Window_SetViewFrameForTest(nullptr);
        Window_InitViewMapping();
        g_WindowSources = m_savedSources;
        SaveArea_SetGameName("");
        fs::remove_all(m_dir);
    }

    // The built-in's real result for numeric arguments (undefined reads as -12345).
    static double Call(const char* name, std::vector<double> numbers = {}) {
        int32_t id = -1;
        EXPECT_TRUE(Code_Function_Find(name, &id)) << name;
        const BuiltinFunction* entry = Code_Function_GetEntry(id);
        if (entry == nullptr) return -12345;
        std::vector<RValue> args;
        for (double n : numbers) args.push_back(RValue_MakeReal(n));
        // One undefined value follows the real arguments but is left out of the count passed
        // below. It gives a built-in called with no arguments a valid element to point at.
        args.push_back(RValue_MakeUndefined());
        RValue result = RValue_MakeUndefined();
        entry->function(result, nullptr, nullptr, static_cast<int>(numbers.size()), args.data());
        const double real = result.Kind() == VALUE_REAL ? result.real : -12345;
        if (result.Kind() == VALUE_ARRAY) {
            // The items are copied out before result.Free() lets go of the array. A call that
            // returns no array leaves the previous list in place.
            std::vector<double> items;
            for (int32_t i = 0; i < Array_GetLength(result.arr); ++i) items.push_back(Array_GetItem(result.arr, i)->real);
            s_lastArray = items;
        }
        result.Free();
        return real;
    }

    ViewFrame m_frame;
    fs::path m_dir;
    static inline std::vector<double> s_lastArray;

private:
    EnvironmentScope m_environment;
    WindowSources m_savedSources;
};

TEST_F(PlatformFamilyJoins, DeviceMousePositionsMapThroughTheWindowsViews) {
    g_WindowSources.mouseX[0] = 100;
    g_WindowSources.mouseY[0] = 60;
    g_WindowSources.mouseX[4] = 8;
    g_WindowSources.mouseY[4] = 6;
    // View 0 shows the 400 x 300 room area starting at (1000, 0) in an 800 x 600 port, so each
    // window pixel covers half a room unit.
    Window_SetViewMapping(0, 0, 0, 800, 600, 1000, 0, 400, 300, 0, -1, -1);
    struct Case {
        const char* name;
        double device;
        double withoutRoom;
        double inRoom;
    };
    // With the view, x 100 becomes 1000 + 100 * 400 / 800 = 1050 and y 60 becomes 60 * 300 / 600 =
    // 30. Device 4 at x 8 gives 1004. Devices 10 and -1 are expected to read 0 both with and
    // without a room.
    const Case cases[] = {
        {"device_mouse_x", 0, 100, 1050}, {"Pellarin_MouseX", 0, 100, 1050}, {"device_mouse_y", 0, 60, 30},
        {"Pellarin_MouseY", 0, 60, 30},   {"device_mouse_x", 4, 8, 1004},    {"device_mouse_y", 10, 0, 0},
        {"device_mouse_x", -1, 0, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(Call(c.name, {c.device}), c.withoutRoom) << c.name << " " << c.device;
    // The mapping was set before the first pass, yet it takes effect only now that a room is
    // current and its view 0 is visible.
    g_WindowSources.roomCurrent = true;
    g_WindowSources.roomWidth = 800;
    g_WindowSources.roomHeight = 600;
    g_WindowSources.roomViewVisible[0] = true;
    for (const Case& c : cases) EXPECT_EQ(Call(c.name, {c.device}), c.inRoom) << c.name << " " << c.device;
    // The raw position stays in window pixels.
    EXPECT_EQ(Call("device_mouse_raw_x", {0}), 100);
}

TEST_F(PlatformFamilyJoins, ApplicationPositionIsTheLetterboxedSurface) {
    // The 800 x 600 base keeps its 4:3 shape in a 1600 x 900 window: full height 900 gives width
    // 1200, leaving (1600 - 1200) / 2 = 200 on each side. The array holds left, top, right and
    // bottom, hence 1400 rather than a width.
    m_frame.clientWidth = m_frame.backBufferWidth = 1600;
    m_frame.clientHeight = m_frame.backBufferHeight = 900;
    m_frame.keepAspect = true;
    Call("application_get_position");
    EXPECT_EQ(s_lastArray, (std::vector<double> {200, 0, 1400, 900}));
}

TEST_F(PlatformFamilyJoins, EveryPlatformNameIsRegisteredOnceAmongAllFamilies) {
    std::map<std::string, int> counts;
    // Counted while the table still holds every family from SetUp. The string keys are copies, so
    // the counts outlast the clearing below.
    for (int32_t i = 0; i < Code_Function_GetCount(); ++i) ++counts[Code_Function_GetEntry(i)->name];
    Code_Function_FreeAll();
    Pellarin_RegisterFunctions();
    LiveTile_RegisterFunctions();
    InitPushFunctions();
    // Guards the loop below, which would pass without checking anything if the table were empty.
    ASSERT_GT(Code_Function_GetCount(), 500);
    for (int32_t i = 0; i < Code_Function_GetCount(); ++i) {
        const char* name = Code_Function_GetEntry(i)->name;
        // A name these three families register but the full start-up does not would count 0, so
        // this catches missing names as well as duplicates.
        EXPECT_EQ(counts[name], 1) << name;
    }
}

TEST_F(PlatformFamilyJoins, PlatformVariablesAreTheLastReadOnlyGlobals) {
    BuiltinVariables_InstallFamilies();
    Variable_BuiltIn_Init();
    struct Case {
        const char* name;
        double value;
    };
    const Case cases[] = {
        {"os_type", 0},
        {"os_device", -1},
        {"os_version", OS_GetVersion()},
        {"os_browser", -1},
        {"browser_width", static_cast<double>(Gpu_BackBufferWidth())},
        {"browser_height", static_cast<double>(Gpu_BackBufferHeight())},
    };
    // Six rows are expected to fill the last six slots in the order listed; with 100 variables
    // they would be 94 to 99.
    int32_t index = Variable_BuiltIn_GetCount() - static_cast<int32_t>(std::size(cases));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Variable_BuiltIn_Find(c.name), index++);
        const int32_t at = Variable_BuiltIn_Find(c.name);
        RValue value = RValue_MakeUndefined();
        ASSERT_TRUE(Variable_BuiltIn_Get(nullptr, at, 0, &value));
        ASSERT_EQ(value.Kind(), VALUE_REAL);
        EXPECT_EQ(value.real, c.value);
        EXPECT_EQ(Variable_BuiltIn_Data(at)->writable, 0);
        // Stays empty if the write raises nothing, so the message comparison below fails in that
        // case too.
        std::string error;
        const RValue two = RValue_MakeReal(2);
        try {
            Variable_BuiltIn_Set(nullptr, at, 0, &two);
        } catch (const ScriptRuntimeError& e) {
            error = e.what();
        }
        EXPECT_EQ(error, std::string("unable to set built in variable ") + c.name + "\n");
    }
    Variable_BuiltIn_FreeAll();
}

// The family joins the frame loop and the window: losing the focus to another program raises the
// pause event for the next frame only, and after the family's shutdown neither reaches it any more.
TEST_F(PlatformFamilyJoins, WindowDeactivationPausesTheNextFrameOnly) {
    ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
    Window_Create(64, 64);
    if (!Window_Exists()) GTEST_SKIP() << "SDL's offscreen video driver is not available: " << SDL_GetError();
    SDL_Event focusLost{};
    focusLost.type = SDL_WINDOWEVENT;
    focusLost.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    // The event carries the real window's id, so it is addressed to the window created above.
    focusLost.window.windowID = Window_Id();
    PauseEvent_Reset();
    Window_HandleEvent(focusLost);
    EXPECT_EQ(Call("os_is_paused"), 0); // raised for the next frame
    Run_Frame();
    EXPECT_EQ(Call("os_is_paused"), 1);
    Run_Frame();
    EXPECT_EQ(Call("os_is_paused"), 0);

    // Only the family is shut down here. The function table stays filled, so os_is_paused can
    // still be called to show that a second focus loss has no effect.
    PellarinFunctions_Free();
    Window_HandleEvent(focusLost);
    Run_Frame();
    EXPECT_EQ(Call("os_is_paused"), 0);
    PauseEvent_Reset();
    Window_Destroy();
}

} // namespace
