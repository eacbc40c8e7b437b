/*
 * Checks the depth that layers are drawn at: the clamp to 16000 either way, the forced depth that
 * replaces a layer's own, and the depth-test switch with the GPU state behind it. All of this is
 * global state, like the version-two mode. The fixture therefore resets the depth state before and
 * after a test and puts the mode back at the end.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "engine/gpu/gpu_state.h"
#include "engine/gpu/quad_draw_state.h"
#include "engine/world/frame_loop.h"
#include "engine/world/layer_draw_depth.h"

namespace {

class DrawDepthTest : public testing::Test {
protected:
    void SetUp() override {
        m_wasVersionTwo = Run_IsVersionTwoMode();
        Draw_ResetDepthState();
    }
    void TearDown() override {
        Draw_ResetDepthState();
        Run_SetVersionTwoMode(m_wasVersionTwo);
    }

private:
    bool m_wasVersionTwo = false;
};

TEST_F(DrawDepthTest, TheDrawDepthIsClampedInVersionTwoModeOrWithTheDepthTestAndZeroOtherwise) {
    struct Row {
        bool versionTwo, depthTest;
        float depth, drawn;
    };
    const Row rows[] = {
        {true, false, 20000, 16000},   {true, false, -20000, -16000}, {true, false, 123.5f, 123.5f},
        {true, false, 16000, 16000},   {false, true, 20000, 16000},   {false, true, -7, -7},
        {false, false, 500, 0},        {false, false, -20000, 0},
    };
    for (const Row& r : rows) {
        Run_SetVersionTwoMode(r.versionTwo);
        Draw_SetZTestEnable(r.depthTest);
        // No row expects 99, so a Draw_SetDepth that left the depth alone would fail, also where 0
        // is expected.
        Draw_SetDepthValue(99);
        Draw_SetDepth(r.depth);
        EXPECT_EQ(Draw_GetDepth(), r.drawn) << r.versionTwo << r.depthTest << " " << r.depth;
    }
}

TEST_F(DrawDepthTest, TheForcedDepthIsClampedAndReplacesEveryLayersDepth) {
    struct Row {
        bool force;
        int32_t depth;
        float stored, layer50;
    };
    // The clamp does not depend on the force flag: the last row stores 16000 for 20000, yet layer
    // 50 keeps its own depth.
    const Row rows[] = {{true, 20000, 16000, 16000}, {true, -20000, -16000, -16000}, {true, 7, 7, 7}, {false, 20000, 16000, 50}};
    for (const Row& r : rows) {
        Layer_ForceDrawDepth(r.force, r.depth);
        EXPECT_EQ(Layer_IsDrawDepthForced(), r.force);
        EXPECT_EQ(Layer_GetForcedDepth(), r.stored) << r.depth;
        EXPECT_EQ(Layer_DrawDepthFor(50), r.layer50) << r.depth;
    }
}

TEST_F(DrawDepthTest, TheDepthTestSwitchReachesTheGpuOnlyWhenItChanges) {
    // The GPU's request and depth-view flag set from elsewhere stay while the switch keeps its value.
    GPU_SetZTestEnable(true);
    GPU_SetZWriteEnable(true);
    EXPECT_TRUE(Draw_SetZTestEnable(false));
    EXPECT_TRUE(GPU_GetZTestRequest());
    EXPECT_TRUE(GPU_GetDepthView());
    EXPECT_FALSE(GPU_DepthTestSwitch());

    EXPECT_TRUE(Draw_SetZTestEnable(true));
    EXPECT_TRUE(Draw_GetZTestEnable());
    EXPECT_TRUE(GPU_DepthTestSwitch());
    EXPECT_EQ(GPU_ZTestState(), 1u);

    // Changed behind the switch, which still holds true, so setting true again must not bring the
    // GPU request back.
    GPU_SetZTestEnable(false);
    EXPECT_TRUE(Draw_SetZTestEnable(true));
    EXPECT_FALSE(GPU_GetZTestRequest());

    EXPECT_TRUE(Draw_SetZTestEnable(false));
    EXPECT_FALSE(GPU_GetZTestRequest());
    EXPECT_FALSE(GPU_GetDepthView());
    EXPECT_EQ(GPU_ZTestState(), 0u);
}

} // namespace
