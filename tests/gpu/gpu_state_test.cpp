// The GPU state's dirty bits, its flush into the render-state manager, its stack and its helpers.
#include <gtest/gtest.h>

#include <bit>

#include "engine/gpu/gpu_device.h"
#include "engine/gpu/gpu_state.h"
#include "engine/gpu/render_state.h"
#include "tests/gpu/recording_backend.h"

namespace {

class GpuStateTest : public ::testing::Test {
  protected:
    void SetUp() override {
        backend.device = true;
        Gpu_SetBackend(&backend);
        for (int s = 0; s < 8; ++s) StateManager_NoteStageTexture(s, false);
        state.Reset();
        state.Flush();
        StateManager_Apply(true); // everything sent: no flag left
        backend.calls.clear();
    }
    void TearDown() override { Gpu_SetBackend(nullptr); }

    RecordingBackend backend;
    CGPUState state;
};

TEST_F(GpuStateTest, ChangesThatReturnToTheCommittedValueLeaveNothingDirty) {
    state.SetRenderState(8, 2);
    EXPECT_EQ(state.RenderDirty(), uint64_t{1} << 8);
    state.SetRenderState(8, 0);
    EXPECT_EQ(state.AnyDirty(), 0u);
    state.SetSamplerState(3, 2, 0);
    EXPECT_TRUE(state.SamplerDirty(3, 2));
    EXPECT_EQ(state.AnyDirty(), 1u); // sampler bits show as bit 0
    state.SetSamplerState(3, 2, 1);
    EXPECT_EQ(state.AnyDirty(), 0u);
    state.Flush();
    EXPECT_EQ(StateManager_Flags(), 0u);
}

TEST_F(GpuStateTest, SettingTheSameValueTwiceKeepsTheBits) {
    state.SetRenderState(12, 0);
    const uint64_t once = state.RenderDirty();
    state.SetRenderState(12, 0);
    EXPECT_EQ(state.RenderDirty(), once);
}

TEST_F(GpuStateTest, OutOfRangeIndicesAreIgnoredAndReadAsZero) {
    state.SetRenderState(36, 5);
    state.SetSamplerState(8, 0, 5);
    state.SetSamplerState(0, 10, 5);
    EXPECT_EQ(state.AnyDirty(), 0u);
    EXPECT_EQ(state.GetRenderState(36), 0u);
    EXPECT_EQ(state.GetSamplerState(8, 0), 0u);
    EXPECT_EQ(state.GetCommittedSamplerState(0, 10), 0u);
}

TEST_F(GpuStateTest, ResetMakesTheFirstFlushSendEveryGroup) {
    state.Reset();
    EXPECT_EQ(state.RenderDirty(), ~uint64_t{0});
    state.Flush();
    EXPECT_EQ(state.AnyDirty(), 0u);
    // Every group the render states feed is dirty in the manager: blend, depth-stencil, rasterizer,
    // pixel and fog-lighting constants.
    EXPECT_EQ(StateManager_Flags() & 0x300E, 0x300Eu);
    const RenderStateBlock& b = StateManager_Block();
    EXPECT_EQ(b.srcColour, 5);
    EXPECT_EQ(b.dstColour, 6);
    EXPECT_TRUE(b.blend);
    EXPECT_EQ(b.depthFunc, 4);
    EXPECT_EQ(b.fogEnd, 1.0f);
    EXPECT_EQ(b.maxLod[7], 16.0f);
    EXPECT_EQ(b.maxAnisotropy[7], 16);
}

TEST_F(GpuStateTest, PushOnAFullStackStoresNothingAndPopRestoresTheTop) {
    for (int i = 0; i < CGPUState::kStackDepth; ++i) {
        state.SetRenderState(10, static_cast<uint32_t>(i));
        state.Push();
    }
    state.SetRenderState(10, 99);
    state.Push(); // the 33rd
    EXPECT_EQ(state.Depth(), 32);
    state.Pop();
    EXPECT_EQ(state.GetRenderState(10), 31u);
    EXPECT_EQ(state.Depth(), 31);
}

TEST_F(GpuStateTest, PopOnAnEmptyStackReappliesSnapshotZero) {
    state.SetRenderState(10, 7);
    state.Push();
    state.Pop();
    state.SetRenderState(10, 50);
    state.Pop(); // depth 0: logs, applies snapshot 0 again
    EXPECT_EQ(state.Depth(), 0);
    EXPECT_EQ(state.GetRenderState(10), 7u);
}

// While nothing was ever pushed, an empty stack's pop has nothing to go back to and changes nothing: the
// first game start pops so, after the start-up scripts have chosen the state the game draws with (the
// alpha test and its reference, depth testing, filtering and addressing).
TEST_F(GpuStateTest, PopBeforeAnyPushKeepsTheWholeState) {
    const struct {
        int index;
        uint32_t value;
    } render[] = {{5, 1}, {10, 128}, {1, 1}, {24, 0}, {12, 0}};
    for (const auto& r : render) state.SetRenderState(r.index, r.value);
    state.SetSamplerState(3, 0, 0);
    state.SetSamplerState(7, 2, 0);
    state.Flush();
    state.Pop();
    EXPECT_EQ(state.Depth(), 0);
    EXPECT_EQ(state.AnyDirty(), 0u);
    for (const auto& r : render) EXPECT_EQ(state.GetRenderState(r.index), r.value) << r.index;
    EXPECT_EQ(state.GetSamplerState(3, 0), 0u);
    EXPECT_EQ(state.GetSamplerState(7, 2), 0u);
    // The push that follows saves that state as the bottom, which later pops go back to.
    state.Push();
    state.SetRenderState(5, 0);
    state.Pop();
    state.Pop();
    EXPECT_EQ(state.GetRenderState(5), 1u);
    EXPECT_EQ(state.GetRenderState(10), 128u);
}

TEST_F(GpuStateTest, HelpersSetTheirStates) {
    struct Case {
        int mode;
        uint32_t src, dst;
    };
    for (const Case c : {Case{1, 5, 2}, Case{2, 5, 4}, Case{3, 1, 4}, Case{0, 5, 6}, Case{7, 5, 6}}) {
        GPU_SetBlendModeSimple(c.mode);
        EXPECT_EQ(GPU_State().GetRenderState(6), c.src) << c.mode;
        EXPECT_EQ(GPU_State().GetRenderState(34), c.src) << c.mode;
        EXPECT_EQ(GPU_State().GetRenderState(7), c.dst) << c.mode;
        EXPECT_EQ(GPU_State().GetRenderState(35), c.dst) << c.mode;
    }
    GPU_SetFog(true, 0x123456, 70000, -1);
    EXPECT_EQ(std::bit_cast<float>(GPU_State().GetRenderState(17)), 4464.0f);
    EXPECT_EQ(std::bit_cast<float>(GPU_State().GetRenderState(18)), -1.0f);
    EXPECT_EQ(GPU_State().GetRenderState(15), 0xFF123456u);
    GPU_SetTextureRepeat(true);
    EXPECT_EQ(GPU_State().GetSamplerState(5, 2), 0u);
    GPU_SetTextureInterpolation(false);
    EXPECT_EQ(GPU_State().GetSamplerState(7, 1), 0u);
    EXPECT_FALSE(GPU_GetTextureInterpolation());
}

bool g_Switch = false;

TEST_F(GpuStateTest, DepthTestNeedsBothTheRequestAndTheDrawSwitch) {
    struct Case {
        bool reader, drawSwitch, request;
        uint32_t depthTest;
    };
    const Case cases[] = {{true, true, true, 1},   {true, true, false, 0}, {true, false, true, 0},
                          {true, false, false, 0}, {false, true, true, 0}};
    for (const Case& c : cases) {
        GPU_SetDepthTestSwitchReader(c.reader ? +[] { return g_Switch; } : nullptr);
        g_Switch = c.drawSwitch;
        GPU_State().Reset();
        EXPECT_TRUE(GPU_GetZTestRequest()) << "a reset asks for z testing";
        GPU_SetZTestEnable(c.request);
        EXPECT_EQ(GPU_State().GetRenderState(1), c.depthTest);
        // The reset path keeps the request and reads the switch again.
        GPU_State().SetRenderState(1, 1 - c.depthTest);
        Graphics_ResetRenderState();
        EXPECT_EQ(GPU_GetZTestRequest(), c.request);
        EXPECT_EQ(GPU_State().GetRenderState(1), c.depthTest);
        EXPECT_EQ(StateManager_Block().depthTest, c.depthTest == 1) << "flushed to the manager";
    }
    GPU_SetDepthTestSwitchReader(nullptr);
}

} // namespace
