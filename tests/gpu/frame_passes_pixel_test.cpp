// The back buffer as swapped, with and without FramePassBackend in front of the GL back end (Mesa's
// llvmpipe on SDL's offscreen driver, the window made at the frame's size): a picture of uneven pixels
// stretched over the frame texture, as the draw pass copies the application surface, then presented,
// for a few frames. Each row places the copy differently; the back buffers must be the same word for
// word both ways, and the rows that land on whole pixels at whole-number scales with nearest sampling
// must have been drawn straight into the back buffer (and the unchanged frames after skipped).
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/gpu/frame_passes.h"
#include "engine/gpu/frame_present.h"
#include "engine/gpu/gl/gl_backend.h"
#include "engine/gpu/gpu_device.h"
#include "engine/gpu/gpu_state.h"
#include "engine/gpu/graphics_clear.h"
#include "engine/gpu/matrices.h"
#include "engine/gpu/matrix_slots.h"
#include "engine/gpu/render_state.h"
#include "engine/gpu/screen_geometry.h"
#include "engine/gpu/texture_pages.h"
#include "engine/gpu/texture_read_back.h"
#include "engine/gpu/textured_quads.h"
#include "engine/gpu/textures.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/gpu/viewport.h"
#include "engine/platform/matrix_identity.h"
#include "tests/gpu/gl_test_context.h"

namespace {

constexpr int kWidth = 288, kHeight = 256, kSourceWidth = 72, kSourceHeight = 64, kFrames = 5;

struct Placement {
    const char* name;
    float x, y, width, height;
    bool linear;
    bool direct; // drawn straight into the back buffer
};

const Placement kPlacements[] = {
    {"four times, filling the window", 0, 0, 288, 256, false, true},
    {"twice, with bands left and right", 72, 0, 144, 128, false, true},
    {"once, off the corner", 5, 7, 72, 64, false, true},
    {"four times, sampled linearly", 0, 0, 288, 256, true, false},
    {"at half a pixel", 0.5f, 0, 144, 128, false, false},
    {"three and a half times", 0, 0, 252, 224, false, false},
};

// SDL's video as the GL pixel tests start it; each run makes its own window, back ends and layer.
class FramePassesPixelTest : public GlContextTest {
  protected:
    void SetUp() override {
        if (std::string why = gltest::StartVideo(); !why.empty()) GTEST_SKIP() << why;
    }
    void TearDown() override {}

    // The back buffer at each swap; counts of the shortened run in *counts.
    std::vector<std::vector<uint32_t>> Run(const Placement& p, bool shortened, FramePassCounts* counts) {
        std::vector<std::vector<uint32_t>> shown;
        SDL_Window* window =
            SDL_CreateWindow("", 0, 0, kWidth, kHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!window) return shown;
        auto* gl = new GlBackend(window);
        FramePassBackend* passes = shortened ? new FramePassBackend(gl) : nullptr;
        GR_Init(passes ? static_cast<GpuBackend*>(passes) : gl, kWidth, kHeight, 0);
        if (gl->HasDevice()) {
            gl->KeepPresented(true);
            // A source of uneven pixels: every pixel its own colour.
            const int source = Texture_CreateEmpty(kSourceWidth, kSourceHeight, true, 4);
            std::vector<uint32_t> pixels(static_cast<size_t>(kSourceWidth) * kSourceHeight);
            for (size_t i = 0; i < pixels.size(); ++i)
                pixels[i] = 0xFF000000u | static_cast<uint32_t>(i * 2654435761u >> 8);
            Texture_WritePixels(pixels.data(), Texture_GetGRTexture(source), 0, 0, kSourceWidth, kSourceHeight);
            for (int f = 0; f < kFrames; ++f) {
                Graphics_StartFrame();
                GR_SetViewportScissor(0, 0, kWidth, kHeight);
                float identity[16];
                Matrix_Identity(identity);
                Matrix_Set(kMatrixWorld, identity);
                Graphics_SetOrthoView(0, 0, kWidth, kHeight, 0);
                GPU_State().SetRenderState(12, 0); // no blending
                GPU_State().SetRenderState(1, 0);  // no depth test
                GPU_SetTextureInterpolation(p.linear);
                Graphics_Clear(0xFF203040, 1.0f, 0);
                const bool aligned = FramePasses_BeginAlignedCopy(p.x, p.y, p.width, p.height, kSourceWidth,
                                                                  kSourceHeight);
                Texture_DrawExt(source, 0, 0, p.x, p.y, p.width / kSourceWidth, p.height / kSourceHeight, 0,
                                0xFFFFFF, 1.0f);
                VertexBatch_Flush();
                if (aligned) FramePasses_EndAlignedCopy();
                Graphics_EndFrame(true);
                shown.push_back(gl->Presented());
            }
            if (passes) *counts = passes->Counts();
        }
        while (RenderTarget_Level() > 0) RenderTarget_PopLevel();
        RenderTarget_Set(0, nullptr);
        TexturePages_FreeAll();
        GR_Shutdown();
        delete passes;
        delete gl;
        SDL_DestroyWindow(window);
        return shown;
    }
};

TEST_F(FramePassesPixelTest, TheBackBufferIsTheSameWithTheFramePassesShortened) {
    for (const Placement& p : kPlacements) {
        SCOPED_TRACE(p.name);
        FramePassCounts counts;
        const auto full = Run(p, false, &counts);
        if (full.empty()) GTEST_SKIP() << "no GL 3.3 core context";
        const auto shortened = Run(p, true, &counts);
        ASSERT_EQ(full.size(), static_cast<size_t>(kFrames));
        ASSERT_EQ(shortened.size(), full.size());
        for (int f = 0; f < kFrames; ++f) {
            ASSERT_EQ(full[f].size(), static_cast<size_t>(kWidth) * kHeight);
            int wrong = 0;
            for (size_t i = 0; i < full[f].size(); ++i)
                if ((full[f][i] & 0xFFFFFF) != (shortened[f][i] & 0xFFFFFF) && ++wrong <= 5)
                    ADD_FAILURE() << "frame " << f << " pixel (" << i % kWidth << ", " << i / kWidth << "): full "
                                  << std::hex << full[f][i] << ", shortened " << shortened[f][i];
            EXPECT_EQ(wrong, 0) << "frame " << f;
        }
        // The picture is there: a pixel of the source in the middle of the copy.
        const int cx = static_cast<int>(p.x + p.width / 2), cy = static_cast<int>(p.y + p.height / 2);
        EXPECT_NE(full.back()[static_cast<size_t>(cy) * kWidth + cx] & 0xFFFFFF, 0x403020u);
        if (p.direct) {
            EXPECT_GT(counts.direct, 0u);
            EXPECT_GT(counts.skipped, 0u);
        } else {
            EXPECT_EQ(counts.direct, 0u);
        }
    }
}

} // namespace
