// M-ORB's data file run windowed under SDL's offscreen driver, in this process, with a clock that only
// the frame waits move: the window is fitted to the 576 x 512 room, the 128 x 128 application surface
// is copied into it with keep-aspect, and a frame is read back from the frame texture. The room's
// colour is set to red for the frames read, as a script would set it.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <vector>

#include "engine/app/program_entry.h"
#include "engine/base/memory_manager.h"
#include "engine/core/code/game_code_link.h"
#include "engine/gpu/frame_pacer.h"
#include "engine/gpu/gpu_device.h"
#include "engine/gpu/texture_read_back.h"
#include "engine/platform/window_messages.h"
#include "engine/render/surfaces.h"
#include "engine/world/frame_loop.h"
#include "engine/world/room.h"
#include "game/game_code.h"

namespace {

constexpr int kFramesBeforeReading = 20; // past the window's resize countdown

struct Seen {
    int waits = 0;
    bool device = false;
    int frameWidth = 0, frameHeight = 0;
    int appWidth = 0, appHeight = 0;
    bool keepAspect = false;
    std::vector<uint32_t> pixels;
};
Seen g_seen;
int64_t g_now = 1000000;

int64_t Now() { return g_now; }

// Every main-loop pass waits once before its frame: the frame texture then still holds the last frame.
void Wait(int64_t microseconds) {
    g_now += microseconds > 0 ? microseconds : 0;
    ++g_seen.waits;
    // The room's colour as a script sets background_colour: red fills the application surface.
    if (g_seen.waits == kFramesBeforeReading - 2)
        if (CRoom* room = Room_GetCurrent()) room->colour = 0x0000FF;
    if (g_seen.waits != kFramesBeforeReading) return;
    const DisplayState& d = GR_Display();
    g_seen.device = GR_HasDevice();
    g_seen.frameWidth = d.frameWidth;
    g_seen.frameHeight = d.frameHeight;
    g_seen.keepAspect = d.keepAspect;
    const int32_t app = Surface_GetApplicationSurface();
    g_seen.appWidth = Surface_GetWidth(app);
    g_seen.appHeight = Surface_GetHeight(app);
    if (uint32_t* p = Screen_ReadPixels(0, 0, d.frameWidth, d.frameHeight)) {
        g_seen.pixels.assign(p, p + static_cast<size_t>(d.frameWidth) * static_cast<size_t>(d.frameHeight));
        MemoryManager_Free(p);
    }
    Window_PostQuit();
}

TEST(MorbWindowedFrame, TheApplicationSurfaceFillsTheRoomSizedWindowLetterboxed) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    Run_SetClock(Now);
    Run_SetWait(Wait);
    FramePacer_SetClock(Now);
    FramePacer_SetWait(Wait);
    GameCodeLink_SetFillFunction(Game_FillCodeLink);
    char program[] = "dorevu", game[] = "-game", file[] = MORB_DATA_FILE;
    char* argv[] = {program, game, file, nullptr};
    const int status = Dorevu_Main(3, argv);
    Run_SetClock(nullptr);
    Run_SetWait(nullptr);
    FramePacer_SetClock(nullptr);
    FramePacer_SetWait(nullptr);
    FramePacer_Reset();
    EXPECT_EQ(status, 0);
    ASSERT_GE(g_seen.waits, kFramesBeforeReading);
    if (!g_seen.device) GTEST_SKIP() << "no GL context: nothing was drawn";
    EXPECT_TRUE(g_seen.keepAspect);
    EXPECT_EQ(g_seen.appWidth, 128);
    EXPECT_EQ(g_seen.appHeight, 128);
    ASSERT_EQ(g_seen.frameWidth, 576);
    ASSERT_EQ(g_seen.frameHeight, 512);
    ASSERT_EQ(g_seen.pixels.size(), 576u * 512u);
    // The red 128 x 128 picture scaled to 512 x 512 from x = 32; the window colour (black) beside it.
    for (int y = 0; y < 512; y += 17)
        for (int x = 0; x < 576; ++x)
            ASSERT_EQ(g_seen.pixels[static_cast<size_t>(y) * 576 + static_cast<size_t>(x)],
                      x >= 32 && x < 544 ? 0xFF0000FFu : 0xFF000000u)
                << x << "," << y;
}

} // namespace
