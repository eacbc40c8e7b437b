// Render targets on a real GL context: the back end keeps a framebuffer object per set of targets, so
// these check that every set draws into its own textures however often the sets change, when there
// are more sets than it keeps, and after a texture of a set is destroyed and its GL name reused.
#include <gtest/gtest.h>

#include <vector>

#include "engine/gpu/gl/gl_backend.h"
#include "tests/gpu/gl_test_context.h"

namespace {

class GlTargetSetsTest : public GlContextTest {
  protected:
    static constexpr int kSide = 4;

    GpuTextureHandle MakeTarget() {
        GpuTextureDesc d;
        d.width = d.height = kSide;
        d.renderTarget = true;
        const GpuTextureHandle t = backend->CreateTexture(d);
        EXPECT_NE(t, 0u);
        return t;
    }
    void Bind(GpuTextureHandle colour) {
        const GpuTextureHandle set[4] = {colour, 0, 0, 0};
        backend->SetRenderTargets(set, 0);
        backend->SetViewport(0, 0, kSide, kSide);
        backend->SetScissor(0, 0, kSide, kSide);
    }
    // Clears the bound target to grey level `v` (0..255), opaque.
    void ClearTo(int v) {
        const float rgba[4] = {v / 255.0f, v / 255.0f, v / 255.0f, 1.0f};
        backend->Clear(true, rgba, false, 1.0f, false, 0);
    }
    void ClearPixelTo(int x, int v) {
        const float rgba[4] = {v / 255.0f, v / 255.0f, v / 255.0f, 1.0f};
        backend->ClearRect(x, 0, 1, 1, true, rgba, false, 1.0f);
    }
    // The red channel of each pixel of the top row.
    std::vector<int> TopRow(GpuTextureHandle t) {
        std::vector<uint32_t> pixels(kSide * kSide);
        EXPECT_TRUE(backend->ReadTexture(t, 0, 0, kSide, kSide, pixels.data(), kSide * 4));
        std::vector<int> row;
        for (int x = 0; x < kSide; ++x) row.push_back(static_cast<int>(pixels[x] & 0xFF));
        return row;
    }
};

TEST_F(GlTargetSetsTest, EverySetDrawsIntoItsOwnTexturesBeyondTheKeptSets) {
    // More targets than the back end keeps framebuffers for, visited in two orders.
    constexpr int kTargets = 24;
    std::vector<GpuTextureHandle> targets;
    for (int i = 0; i < kTargets; ++i) {
        targets.push_back(MakeTarget());
        Bind(targets.back());
        ClearTo(10 * i);
    }
    for (int i = kTargets - 1; i >= 0; --i) {
        Bind(targets[static_cast<size_t>(i)]);
        ClearPixelTo(1, 10 * i + 5);
    }
    for (int i = 0; i < kTargets; ++i)
        EXPECT_EQ(TopRow(targets[static_cast<size_t>(i)]), (std::vector<int>{10 * i, 10 * i + 5, 10 * i, 10 * i}))
            << "target " << i;
    for (GpuTextureHandle t : targets) backend->DestroyTexture(t);
}

TEST_F(GlTargetSetsTest, DestroyedTargetsLeaveNoFramebufferBehind) {
    struct Row {
        const char* name;
        bool destroyWhileBound;
    };
    const Row rows[] = {{"destroyed while bound", true}, {"destroyed after another was bound", false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const GpuTextureHandle kept = MakeTarget();
        Bind(kept);
        ClearTo(40);
        GpuTextureHandle gone = MakeTarget();
        Bind(gone);
        ClearTo(80);
        if (!row.destroyWhileBound) Bind(kept);
        backend->DestroyTexture(gone);
        // A new texture may get the destroyed one's GL name; it must still be drawn into.
        const GpuTextureHandle fresh = MakeTarget();
        Bind(fresh);
        ClearTo(120);
        Bind(kept);
        ClearPixelTo(0, 160);
        EXPECT_EQ(TopRow(fresh), (std::vector<int>{120, 120, 120, 120}));
        EXPECT_EQ(TopRow(kept), (std::vector<int>{160, 40, 40, 40}));
        backend->DestroyTexture(fresh);
        backend->DestroyTexture(kept);
    }
}

} // namespace
