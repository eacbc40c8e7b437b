// The frame's GPU-state flush, the game start's state-stack reset and the game end's cursor and GPU
// state reset.
#include "engine/world/game_resets.h"

#include <gtest/gtest.h>

#include "engine/gpu/gpu_state.h"
#include "engine/gpu/render_state.h"
#include "engine/platform/main_window.h"
#include "engine/platform/window_appearance.h"
#include "engine/platform/window_sources.h"

namespace {

constexpr int kCullMode = 8;

class GameResetsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        savedSources = g_WindowSources;
        CGPUState& state = GPU_State();
        while (state.Depth() > 0) state.Pop();
        state.Reset();
        state.Flush();
    }
    void TearDown() override {
        CGPUState& state = GPU_State();
        while (state.Depth() > 0) state.Pop();
        state.Reset();
        state.Flush();
        g_WindowSources = savedSources;
        Window_State().cursorConstant = 0;
    }
    WindowSources savedSources;
};

// The render-state manager's copy drifted (as after a device reset): the flush sends every value again,
// not only the ones the GPU state knows to be dirty.
TEST_F(GameResetsTest, FlushRewritesTheWholeState) {
    StateManager_SetRenderState(kCullMode, 2);
    ASSERT_EQ(StateManager_Block().cull, 2);
    Graphics_FlushState();
    EXPECT_EQ(StateManager_Block().cull, 0);
    EXPECT_EQ(GPU_State().AnyDirty(), 0u);
}

// Each game start goes back to the state saved by the previous one (the bottom of the stack) and
// saves it again: the stack does not grow from start to start.
TEST_F(GameResetsTest, StateStackResetRestoresTheBottomAndKeepsOneSnapshot) {
    CGPUState& state = GPU_State();
    state.Push(); // the bottom snapshot: the reset values
    for (int start = 0; start < 3; ++start) {
        state.SetRenderState(kCullMode, 2); // changed during the game
        Graphics_ResetStateStack();
        EXPECT_EQ(state.GetRenderState(kCullMode), 0u) << start;
        EXPECT_EQ(state.Depth(), 1) << start;
    }
}

TEST_F(GameResetsTest, GameEndResetsTheCursorAndTheGpuState) {
    const struct {
        uint32_t infoFlags;
        bool optionShowCursor;
        int cursor;
    } cases[] = {
        {kWindowFlagShowCursor, true, 0},
        {kWindowFlagShowCursor, false, -1},
        {0, true, -1},
    };
    for (const auto& c : cases) {
        g_WindowSources.infoFlags = c.infoFlags;
        g_WindowSources.optionShowCursor = c.optionShowCursor;
        Window_SetCursor(-3);
        Window_State().cursorConstant = -3;
        GPU_State().SetRenderState(kCullMode, 2);
        GPU_State().Flush();
        Game_ResetSubsystems();
        EXPECT_EQ(Window_GetCursor(), c.cursor) << c.infoFlags << c.optionShowCursor;
        EXPECT_EQ(Window_State().cursorSlot, c.cursor == 0 ? 0 : -1);
        EXPECT_EQ(GPU_State().GetRenderState(kCullMode), 0u);
        EXPECT_NE(GPU_State().RenderDirty() & (uint64_t{1} << kCullMode), 0u); // to be sent again
    }
}

} // namespace
