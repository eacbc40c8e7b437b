// Clearing the current targets against the recording back end: which clear the back end is asked for.
#include <gtest/gtest.h>

#include "engine/gpu/gpu_device.h"
#include "engine/gpu/graphics_clear.h"
#include "engine/gpu/textures.h"
#include "engine/gpu/viewport.h"
#include "tests/gpu/recording_backend.h"

namespace {

// Each test runs on a fresh device made by GR_Init over a recording back end, with a 64 x 48 back
// buffer. The tests set a target and a viewport, empty the call log, clear, and then read which
// call arrived last and with what arguments. Targets, viewport and clear count are reached through
// free functions, not the fixture, so whatever a test changes has to be put back in TearDown.
class GraphicsClearTest : public ::testing::Test {
  protected:
    void SetUp() override { GR_Init(&backend, 64, 48, 0); }
    // A failed ASSERT leaves a test at once, possibly with a target level still pushed, so the
    // levels are popped here before the target and viewport go back to the window's. GR_Shutdown
    // comes last. It also runs after the test that has already shut the device down, so these
    // calls must cope with having no device.
    void TearDown() override {
        while (RenderTarget_Level() > 0) RenderTarget_PopLevel();
        RenderTarget_Set(0, nullptr);
        GR_SetViewportScissor(0, 0, 64, 48);
        GR_Shutdown();
    }
    // A fixture member, so it outlives the GR_Shutdown in TearDown.
    RecordingBackend backend;
};

enum class Target { BackBuffer, WithDepth, NoDepth };

// A clear counts as whole only when the viewport matches the current target exactly. 64 x 47 on
// the back buffer is one row short and becomes ClearRect, and so does the window's 64 x 48 on a 16
// x 8 target, with the rectangle passed on unclipped. Flag 1 is colour, 2 depth and 4 stencil; a
// target without depth drops the last two.
TEST_F(GraphicsClearTest, WholeTargetOrViewportOnly) {
    struct Case {
        Target target;
        int vx, vy, vw, vh; // viewport
        int flags;
        const char* call;
        bool colour, depth, stencil;
        // Compared only when depth is expected, so in colour-only rows this value has no effect.
        float z;
    };
    // Targets are 16 x 8; the back buffer 64 x 48. Whole-target clears write depth 1.0 whatever is
    // passed (0.25 here); viewport clears write the given depth and leave the stencil.
    const Case cases[] = {
        {Target::BackBuffer, 0, 0, 64, 48, 7, "Clear", true, true, true, 1.0f},
        {Target::BackBuffer, 0, 0, 64, 48, 6, "Clear", false, true, true, 1.0f},
        {Target::BackBuffer, 0, 0, 64, 48, 1, "Clear", true, false, false, 1.0f},
        {Target::BackBuffer, 32, 0, 32, 48, 7, "ClearRect", true, true, false, 0.25f},
        {Target::BackBuffer, 32, 0, 32, 48, 6, "ClearRect", false, true, false, 0.25f},
        {Target::BackBuffer, 0, 0, 64, 47, 1, "ClearRect", true, false, false, 0.25f},
        {Target::WithDepth, 0, 0, 16, 8, 7, "Clear", true, true, true, 1.0f},
        {Target::WithDepth, 0, 0, 64, 48, 7, "ClearRect", true, true, false, 0.25f}, // the window's viewport
        {Target::WithDepth, 8, 4, 8, 4, 3, "ClearRect", true, true, false, 0.25f},
        {Target::NoDepth, 0, 0, 16, 8, 7, "Clear", true, false, false, 1.0f},
        {Target::NoDepth, 8, 0, 8, 8, 7, "ClearRect", true, false, false, 0.25f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.target) << " viewport " << c.vx << "," << c.vy
                                        << " " << c.vw << "x" << c.vh << " flags " << c.flags);
        // Stays null for the back buffer, which also tells the end of the loop that there is no
        // level to pop.
        GRTexture* t = nullptr;
        if (c.target != Target::BackBuffer) {
            const uint32_t f = kTextureRenderTarget | (c.target == Target::WithDepth ? kTextureWithDepth : 0);
            t = GRTexture_Create(16, 8, 0, f, 6);
            ASSERT_NE(t, nullptr);
            RenderTarget_PushLevel();
            RenderTarget_Set(0, t);
        }
        // Set after the target is bound, so the case's rectangle is the one in force at the clear.
        // The log is emptied next to drop the calls made by this setup.
        GR_SetViewportScissor(c.vx, c.vy, c.vw, c.vh);
        backend.calls.clear();
        // The count runs on over the cases, so only its growth is checked.
        const int before = Graphics_ClearCount();
        Graphics_Clear(0x80FF3300, 0.25f, 9, c.flags);
        EXPECT_EQ(Graphics_ClearCount(), before + 1);
        ASSERT_FALSE(backend.calls.empty());
        EXPECT_EQ(backend.calls.back(), c.call);
        const auto& k = backend.lastClear;
        // The conversion to std::string makes this compare text; two const char pointers would
        // compare addresses.
        if (std::string(c.call) == "ClearRect") {
            EXPECT_EQ(k.x, c.vx);
            EXPECT_EQ(k.y, c.vy);
            EXPECT_EQ(k.width, c.vw);
            EXPECT_EQ(k.height, c.vh);
        }
        EXPECT_EQ(k.colour, c.colour);
        EXPECT_EQ(k.depth, c.depth);
        EXPECT_EQ(k.stencil, c.stencil);
        if (c.depth) {
            EXPECT_EQ(k.z, c.z);
        }
        if (c.stencil) {
            EXPECT_EQ(k.s, 0) << "the stencil argument is not read";
        }
        // The colour's lowest byte is red: 0x80FF3300 gives red 0x00, green 0x33, blue 0xFF and
        // alpha 0x80.
        if (c.colour) {
            EXPECT_FLOAT_EQ(k.rgba[0], 0.0f);
            EXPECT_FLOAT_EQ(k.rgba[1], 0x33 / 255.0f);
            EXPECT_FLOAT_EQ(k.rgba[2], 1.0f);
            EXPECT_FLOAT_EQ(k.rgba[3], 0x80 / 255.0f);
        }
        if (t) {
            // The level is popped before the texture is freed, so the current target is never a
            // freed texture.
            RenderTarget_PopLevel();
            GRTexture_Free(t);
        }
    }
}

// Flags 0 and 4 must not reach the back end at all. After GR_Shutdown even flags 7 must record
// nothing; the log is emptied in between so that calls made by the shutdown itself do not count.
TEST_F(GraphicsClearTest, NothingWithoutFlagsOrDevice) {
    backend.calls.clear();
    Graphics_Clear(0xFFFFFFFF, 1.0f, 0, 0);
    Graphics_Clear(0xFFFFFFFF, 1.0f, 0, 4); // the stencil bit alone is not a flag of its own
    EXPECT_EQ(backend.Count("Clear") + backend.Count("ClearRect"), 0);
    GR_Shutdown();
    backend.calls.clear();
    Graphics_Clear(0xFFFFFFFF, 1.0f, 0, 7);
    EXPECT_TRUE(backend.calls.empty());
}

TEST_F(GraphicsClearTest, ViewportIsRecordedAndSetWithItsScissor) {
    backend.calls.clear();
    GR_SetViewportScissor(3, 4, 20, 10);
    EXPECT_EQ(GR_Viewport(), (GpuViewport{3, 4, 20, 10, true}));
    EXPECT_EQ(backend.Count("SetViewport"), 1);
    EXPECT_EQ(backend.Count("SetScissor"), 1);
}

} // namespace
