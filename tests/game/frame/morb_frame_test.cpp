// M-ORB's data file run by the program windowed under SDL's offscreen driver, in this process, with a
// clock that only the frame waits move. The screen (the first instance of every room) asks for the
// window of scale 4, 576 x 512, and shows its 128 x 128 picture through the palette shader; the
// application surface is copied into the window with keep-aspect, so the picture fills 512 x 512 from
// x = 32 with the window colour in the bands beside it. The tests look at the game between frames,
// where each main-loop pass waits once before its frame. The game stays in its first room, which holds
// only the screen and the controller.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "engine/base/memory_manager.h"
#include "engine/core/code/script_helpers.h"
#include "engine/core/instance.h"
#include "engine/core/instance_selection.h"
#include "engine/gpu/gpu_device.h"
#include "engine/gpu/texture_read_back.h"
#include "engine/input/input_state.h"
#include "engine/input/input_update.h"
#include "engine/platform/main_window.h"
#include "engine/platform/window_geometry.h"
#include "engine/platform/window_messages.h"
#include "engine/render/surfaces.h"
#include "engine/storage/buffer_table.h"
#include "engine/world/instance_commands.h"
#include "game/console/console_names.h"
#include "game/console/palette.h"
#include "game/console/screen.h"
#include "game/lang/lang_names.h"
#include "tests/game/frame/stay_in_first_room.h"
#include "tests/support/morb_main_run.h"
#include "tests/support/surface_pixels.h"

namespace {

namespace fs = std::filesystem;

int g_waits = 0;
// Called at each wait with the number of waits so far; returns false to end the run.
std::function<bool(int)> g_onWait;

// Runs the program on M-ORB's data file with these extra arguments; returns its exit status.
int RunGame(std::vector<std::string> extra) {
    const StayInFirstRoom stay;
    const int status = MorbGame_RunOnWaits(extra, g_onWait, &g_waits);
    g_onWait = nullptr;
    return status;
}

PLObjectBase* ScreenInstance() { return Instance_FindFirst(nullptr, nullptr, console::kScreenObject); }

ScriptValue ScreenVar(const NameIdRef& var) {
    PLObjectBase* screen = ScreenInstance();
    return screen ? ScriptEntry::Get(screen, var.id) : ScriptValue();
}

struct CreateState {
    bool seen = false;
    double scale = 0, surface = 0, width = 0, height = 0, borderW = 0, depth = 0;
    int requestedWidth = 0, requestedHeight = 0;
    std::vector<double> palette;
    int32_t buffers = 0;
};

TEST(MorbScreen, CreatesItsStateAndShowsPaletteEntryZeroLetterboxedAtScaleFour) {
    constexpr int kReadAt = 20; // past the window's resize countdown
    constexpr uint32_t kEntry40 = 0xFF5B5B;
    CreateState created;
    std::vector<double> updated;
    int screensAfterSecond = 0;
    int32_t buffersBeforeSecond = -1, buffersAfterSecond = -1;
    bool device = false, keepAspect = false;
    int frameWidth = 0, frameHeight = 0, appWidth = 0, appHeight = 0;
    std::vector<uint32_t> pixels;
    g_onWait = [&](int waits) {
        if (waits == 1) {
            // The room has started: the screen made in its Create, before any drawing.
            created.seen = ScreenInstance() != nullptr;
            created.scale = ScreenVar(console::v_scale).Real();
            created.surface = ScreenVar(console::v_surface).Real();
            created.width = ScreenVar(lang::v_width).Real();
            created.height = ScreenVar(console::v_height).Real();
            created.borderW = ScreenVar(console::v_borderW).Real();
            if (created.seen) created.depth = static_cast<CInstance*>(ScreenInstance())->depth;
            created.requestedWidth = Window_State().requestedWidth;
            created.requestedHeight = Window_State().requestedHeight;
            for (int i = 0; i < console::kScreenPaletteElements; ++i)
                created.palette.push_back(console::Screen::PaletteElement(i));
            created.buffers = Buffer_CountLive();
            // The colours of two entries no frame shows (the picture holds index 0 only).
            console::Screen::UpdatePalette(ScriptValue(15), ScriptValue(0xFFFFFF));
            console::Screen::UpdatePalette(ScriptValue(8), ScriptValue(0xFF004D));
            for (int i : {45, 46, 47, 24, 25, 26}) updated.push_back(console::Screen::PaletteElement(i));
        }
        if (waits == 3) {
            // A second screen removes itself at once and keeps nothing.
            buffersBeforeSecond = Buffer_CountLive();
            Command_InstanceCreateDepth(console::kScreenObject, 0, 0, 0);
            screensAfterSecond = Instance_Count(console::kScreenObject);
            buffersAfterSecond = Buffer_CountLive();
        }
        if (waits == kReadAt - 2) console::Screen::UpdatePalette(ScriptValue(0), ScriptValue(static_cast<double>(kEntry40)));
        if (waits < kReadAt) return true;
        const DisplayState& d = GR_Display();
        device = GR_HasDevice();
        frameWidth = d.frameWidth;
        frameHeight = d.frameHeight;
        keepAspect = d.keepAspect;
        const int32_t app = Surface_GetApplicationSurface();
        appWidth = Surface_GetWidth(app);
        appHeight = Surface_GetHeight(app);
        if (uint32_t* p = Screen_ReadPixels(0, 0, d.frameWidth, d.frameHeight)) {
            pixels.assign(p, p + static_cast<size_t>(d.frameWidth) * static_cast<size_t>(d.frameHeight));
            MemoryManager_Free(p);
        }
        return false;
    };
    EXPECT_EQ(RunGame({}), 0);
    ASSERT_GE(g_waits, kReadAt);

    ASSERT_TRUE(created.seen);
    EXPECT_EQ(created.scale, 4);
    EXPECT_EQ(created.surface, -1);
    EXPECT_EQ(created.width, 128);
    EXPECT_EQ(created.height, 128);
    EXPECT_EQ(created.borderW, 8);
    EXPECT_EQ(created.depth, -10000);
    EXPECT_EQ(created.requestedWidth, 576);
    EXPECT_EQ(created.requestedHeight, 512);
    EXPECT_GE(created.buffers, 1);
    // Set 0 of the master palette, each channel / 256.
    ASSERT_EQ(created.palette.size(), 48u);
    for (int i = 0; i < 48; ++i) {
        const uint32_t c = console::MasterPalette()[i / 3];
        EXPECT_EQ(created.palette[i], static_cast<double>(c >> (16 - 8 * (i % 3)) & 255) / 256) << i;
    }
    EXPECT_EQ(created.palette[3], 0.11328125);
    EXPECT_EQ(created.palette[4], 0.16796875);
    EXPECT_EQ(created.palette[5], 0.32421875);
    EXPECT_EQ(updated, (std::vector<double>{0.99609375, 0.99609375, 0.99609375, 0.99609375, 0, 0.30078125}));

    EXPECT_EQ(screensAfterSecond, 1);
    EXPECT_EQ(buffersAfterSecond, buffersBeforeSecond);

    if (!device) GTEST_SKIP() << "no GL context: nothing was drawn";
    EXPECT_TRUE(keepAspect);
    EXPECT_EQ(appWidth, 128);
    EXPECT_EQ(appHeight, 128);
    ASSERT_EQ(frameWidth, 576);
    ASSERT_EQ(frameHeight, 512);
    ASSERT_EQ(pixels.size(), 576u * 512u);
    // Nothing drew into the picture: all of it shows palette entry 0, here master entry 40; the
    // window colour (black) in the bands of 8 x 4 pixels beside it.
    for (int y = 0; y < 512; y += 17)
        for (int x = 0; x < 576; ++x)
            ASSERT_EQ(pixels[static_cast<size_t>(y) * 576 + static_cast<size_t>(x)],
                      x >= 32 && x < 544 ? ReadBackWord(kEntry40) : 0xFF000000u)
                << x << "," << y;
}

// The window keys through input playback: one frame of the file per row, each a step of the game.
TEST(MorbScreen, WindowKeysScaleAndToggleFullScreen) {
    constexpr int F1 = 112, F2 = 113, F3 = 114, F4 = 115, Enter = 13, Shift = 16, Alt = 18;
    struct Row {
        std::vector<int> held, pressed;
    };
    const std::vector<Row> rows = {
        {{}, {}},
        {{F2}, {F2}},                       // scale 2
        {{Shift, F3}, {F3}},                // Shift+F3: scale 8
        {{F1, F3}, {F1, F3}},               // F1 then F3 in one step: scale 4 last
        {{Shift, F1}, {F1}},                // scale 3
        {{Shift, F2}, {F2}},                // scale 6
        {{F1}, {F1}},                       // scale 1
        {{Enter}, {Enter}},                 // Enter alone: nothing
        {{Alt, Enter}, {Enter}},            // Alt+Enter: full screen
        {{Alt, Enter, F4}, {Enter, F4}},    // F4 and Alt+Enter: one toggle, windowed
        {{Shift, F4}, {F4}},                // F4 with a modifier: full screen
        {{Shift, F4, F1}, {F4, F1}},        // the toggle (windowed again, old scale), then scale 3
        {{}, {}},
        {{}, {}},
    };
    const fs::path file = fs::temp_directory_path() / ("dorevu_screen_keys_" + std::to_string(getpid()));
    {
        std::FILE* f = std::fopen(file.string().c_str(), "wb");
        ASSERT_NE(f, nullptr);
        for (const Row& r : rows) {
            InputFrameState s;
            for (int k : r.held) s.held[k] = 1;
            for (int k : r.pressed) s.pressed[k] = 1;
            uint8_t record[kInputRecordFrameSize];
            IO_EncodeFrame(s, record);
            ASSERT_EQ(std::fwrite(record, 1, sizeof record, f), sizeof record);
        }
        std::fclose(f);
    }
    // (scale, full screen, requested width, requested height), each change once.
    using State = std::tuple<double, bool, int, int>;
    std::vector<State> seen;
    g_onWait = [&](int waits) {
        if (ScreenInstance()) {
            const State now{ScreenVar(console::v_scale).Real(), Window_GetFullscreen(), Window_State().requestedWidth,
                            Window_State().requestedHeight};
            if (seen.empty() || seen.back() != now) seen.push_back(now);
        }
        return waits < static_cast<int>(rows.size()) + 4;
    };
    const int status = RunGame({"-playback", file.string()});
    fs::remove(file);
    IO_ResetRecording();
    IO_ResetState();
    EXPECT_EQ(status, 0);
    const std::vector<State> expected = {
        {4, false, 576, 512}, {2, false, 288, 256}, {8, false, 1152, 1024}, {4, false, 576, 512},
        {3, false, 432, 384}, {6, false, 864, 768}, {1, false, 144, 128},   {1, true, 144, 128},
        {1, false, 144, 128}, {1, true, 144, 128},  {3, false, 432, 384},
    };
    EXPECT_EQ(seen, expected);
}

} // namespace
