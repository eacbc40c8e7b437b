// Pixel tests on a real OpenGL 3.3 core context (Mesa's llvmpipe on SDL's offscreen driver, no
// display needed). Each pins one of the conventions the GL back end takes over from Direct3D.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/gpu/frame_pacer.h"
#include "engine/gpu/frame_present.h"
#include "engine/gpu/gl/gl_backend.h"
#include "engine/gpu/gl/gl_mapping.h"
#include "engine/gpu/gpu_device.h"
#include "engine/gpu/gpu_state.h"
#include "engine/gpu/graphics_clear.h"
#include "engine/gpu/render_state.h"
#include "engine/gpu/texture_pages.h"
#include "engine/gpu/textures.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/gpu/vertex_formats.h"
#include "engine/gpu/viewport.h"
#include "tests/gpu/gl_test_context.h"

namespace {

// A vertex as the tests write it; drawn as the textured built-in format.
struct V {
    float x, y, z;
    uint32_t colour;
    float u, v;
};

class GlPixelTest : public GlContextTest {
  protected:
    void SetUp() override {
        GlContextTest::SetUp();
        if (IsSkipped()) return;
        GPU_State().SetRenderState(4, 1);
    }

    // A clip-space rectangle (Direct3D clip space: y up, z in [0, 1]) as two clockwise triangles.
    void Quad(float x0, float y0, float x1, float y1, uint32_t colour, float z = 0.5f) {
        const V v[6] = {{x0, y1, z, colour, 0, 0}, {x1, y1, z, colour, 1, 0}, {x0, y0, z, colour, 0, 1},
                        {x1, y1, z, colour, 1, 0}, {x1, y0, z, colour, 1, 1}, {x0, y0, z, colour, 0, 1}};
        Draw(v, 6);
    }
    // Triangles through the vertex batch, textured by what stage 0 holds, drawn at once.
    void Draw(const V* v, int n) {
        auto* out = static_cast<float*>(VertexBatch_Alloc(4, Texture_StageTexture(0), kVertexFormatTextured, n));
        for (int i = 0; i < n; ++i, out += 6) {
            const float vertex[6] = {v[i].u, v[i].v, 0.0f, v[i].x, v[i].y, v[i].z};
            std::memcpy(out, vertex, sizeof vertex);
            std::memcpy(out + 2, &v[i].colour, 4);
        }
        VertexBatch_Flush();
    }
};

constexpr uint32_t kRed = 0xFF0000FF, kGreen = 0xFF00FF00, kBlue = 0xFFFF0000, kBlack = 0xFF000000;

TEST_F(GlPixelTest, MaximumTextureSizeIsTheContextsOwn) {
    GLint size = 0;
    backend->Gl().GetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
    EXPECT_EQ(backend->MaxTextureSize(), size);
    EXPECT_GE(Texture_MaxSize(), 1024);
    EXPECT_EQ(Texture_MaxSize(), std::min(size, 16384));
}

TEST_F(GlPixelTest, ClearedRenderTargetReadsBack) {
    Target(8, 4);
    Graphics_Clear(0xFF3366CC, 1.0f, 0);
    for (uint32_t p : Read(8, 4)) EXPECT_EQ(p, 0xFF3366CCu);
}

TEST_F(GlPixelTest, ClearsIgnoreScissorAndWriteMasks) {
    Target(4, 4);
    GPU_State().SetRenderState(24, 0); // no colour writes
    GPU_State().Flush();
    StateManager_Apply(true);
    backend->SetScissor(1, 1, 1, 1);
    Graphics_Clear(kRed, 1.0f, 0);
    for (uint32_t p : Read(4, 4)) EXPECT_EQ(p, kRed);
    // The mask still holds for drawing.
    backend->SetScissor(0, 0, 4, 4);
    Quad(-1, -1, 1, 1, kGreen);
    for (uint32_t p : Read(4, 4)) EXPECT_EQ(p, kRed);
}

TEST_F(GlPixelTest, BlendedQuad) {
    Target(4, 4);
    Graphics_Clear(kBlue, 1.0f, 0);
    Quad(-1, -1, 1, 1, 0x800000FF);
    for (uint32_t p : Read(4, 4)) {
        EXPECT_NEAR(static_cast<int>(p & 0xFF), 128, 1);
        EXPECT_EQ((p >> 8) & 0xFF, 0u);
        EXPECT_NEAR(static_cast<int>((p >> 16) & 0xFF), 127, 1);
    }
}

TEST_F(GlPixelTest, FramesAreUprightInTargetsAndOnTheWindow) {
    GRTexture* target = Target(16, 16);
    Graphics_Clear(kBlack, 1.0f, 0);
    Quad(-1, 0, 1, 1, kRed); // the top half
    std::vector<uint32_t> t = Read(16, 16);
    EXPECT_EQ(t[0], kRed);           // row 0 is the top row
    EXPECT_EQ(t[15 * 16], kBlack);
    // The target drawn onto the window keeps its top at the top.
    RenderTarget_PopLevel();
    backend->SetViewport(0, 0, kWindowSize, kWindowSize);
    backend->SetScissor(0, 0, kWindowSize, kWindowSize);
    Graphics_Clear(kGreen, 1.0f, 0);
    Texture_SetStage(0, target);
    Quad(-1, -1, 1, 1, 0xFFFFFFFF);
    std::vector<uint32_t> w = Read(kWindowSize, kWindowSize);
    EXPECT_EQ(w[0], kRed);
    EXPECT_EQ(w[(kWindowSize - 1) * kWindowSize], kBlack);
    // Drawing straight onto the window is upright too.
    Texture_SetStage(0, nullptr);
    Graphics_Clear(kBlack, 1.0f, 0);
    Quad(-1, 0, 1, 1, kGreen);
    w = Read(kWindowSize, kWindowSize);
    EXPECT_EQ(w[0], kGreen);
    EXPECT_EQ(w[(kWindowSize - 1) * kWindowSize], kBlack);
}

TEST_F(GlPixelTest, MultisampledTargetsSmoothEdgesAndResolveWhenBound) {
    const uint32_t support = GR_Display().antialiasSupport;
    if (support == 0) GTEST_SKIP() << "no multisampling";
    int best = 16;
    while (!(support & static_cast<uint32_t>(best))) best /= 2;
    for (int level : {0, best}) {
        GPU_SetAntialiasLevel(level);
        GRTexture* t = Target(8, 8);
        Graphics_Clear(kBlack, 1.0f, 0);
        const V v[3] = {{-1, 1, 0.5f, kRed, 0, 0}, {1, 1, 0.5f, kRed, 1, 0}, {-1, -1, 0.5f, kRed, 0, 1}};
        Draw(v, 3);
        // Sampled as a texture (binding resolves it), the diagonal edge has pixels between the colours.
        RenderTarget_PopLevel();
        GPU_SetAntialiasLevel(0);
        Target(8, 8);
        Texture_SetStage(0, t);
        Quad(-1, -1, 1, 1, 0xFFFFFFFF);
        const std::vector<uint32_t> sampled = Read(8, 8);
        int partial = 0;
        for (uint32_t p : sampled) partial += (p & 0xFF) != 0 && (p & 0xFF) != 0xFF;
        EXPECT_EQ(partial > 0, level > 0) << level;
        // Read back as a target it is the same picture.
        Texture_SetStage(0, nullptr);
        while (RenderTarget_Level() > 0) RenderTarget_PopLevel();
        RenderTarget_PushLevel();
        RenderTarget_Set(0, t);
        EXPECT_EQ(Read(8, 8), sampled) << level;
        Texture_SetStage(0, nullptr);
        while (RenderTarget_Level() > 0) RenderTarget_PopLevel();
    }
}

TEST_F(GlPixelTest, DepthRunsFromZeroToOne) {
    Target(4, 4);
    GPU_State().SetRenderState(1, 1);
    GPU_State().SetRenderState(9, 2); // less
    Graphics_Clear(kBlack, 1.0f, 0);
    Quad(-1, -1, 1, 1, kGreen, 0.5f);
    Quad(-1, -1, 1, 1, kRed, 0.75f); // behind
    EXPECT_EQ(Read(4, 4)[5], kGreen);
    Quad(-1, -1, 1, 1, kRed, -0.25f); // before the near plane: clipped
    EXPECT_EQ(Read(4, 4)[5], kGreen);
    Quad(-1, -1, 1, 1, kBlue, 0.25f); // in front
    EXPECT_EQ(Read(4, 4)[5], kBlue);
}

TEST_F(GlPixelTest, ClockwiseTrianglesAreFrontFacesOnBothTargets) {
    struct Case {
        bool texture;
        int cull;
        bool drawn;
    };
    for (const Case c : {Case{true, 0, true}, Case{true, 1, false}, Case{true, 2, true}, Case{false, 0, true},
                         Case{false, 1, false}, Case{false, 2, true}}) {
        int size = kWindowSize;
        if (c.texture) {
            Target(4, 4);
            size = 4;
        } else {
            while (RenderTarget_Level() > 0) RenderTarget_PopLevel();
            backend->SetViewport(0, 0, kWindowSize, kWindowSize);
            backend->SetScissor(0, 0, kWindowSize, kWindowSize);
        }
        Graphics_Clear(kBlack, 1.0f, 0);
        GPU_State().SetRenderState(8, static_cast<uint32_t>(c.cull));
        // Top left, top right, bottom left: clockwise as seen.
        const V v[3] = {{-1, 1, 0.5f, kRed, 0, 0}, {1, 1, 0.5f, kRed, 0, 0}, {-1, -1, 0.5f, kRed, 0, 0}};
        Draw(v, 3);
        EXPECT_EQ(Read(size, size)[0], c.drawn ? kRed : kBlack) << "texture " << c.texture << " cull " << c.cull;
    }
}

TEST_F(GlPixelTest, NoHalfPixelOffset) {
    Target(4, 4);
    Graphics_Clear(kBlack, 1.0f, 0);
    Quad(-0.5f, 0.0f, 0.0f, 0.5f, kRed); // exactly pixel (1, 1)
    const std::vector<uint32_t> p = Read(4, 4);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(p[i], i == 5 ? kRed : kBlack) << i;
}

TEST_F(GlPixelTest, TexturesAreCompleteAtTheirLevelCount) {
    Target(4, 4);
    const uint32_t red[4] = {kRed, kRed, kRed, kRed};
    const int id = Texture_CreateFromPixels(2, 2, red, sizeof red);
    GPU_State().SetSamplerState(0, 9, 0); // mip off: one level, while the sampler filters with mips
    GPU_State().Flush();
    Texture_SetStage(0, Texture_GetGRTexture(id));
    ASSERT_EQ(Texture_GetGRTexture(id)->gpuLevels, 1);
    Quad(-1, -1, 1, 1, 0xFFFFFFFF);
    EXPECT_EQ(Read(4, 4)[5], kRed);
}

TEST_F(GlPixelTest, VertexAttributesSitAtFixedLocations) {
    const char* vs =
        "#version 330 core\nin vec2 in_Texcoord;\nin vec4 in_Colour;\nout vec4 c;\n"
        "void main() { c = in_Colour + vec4(in_Texcoord, 0.0, 0.0); gl_Position = vec4(0.0); }\n";
    const char* fs = "#version 330 core\nin vec4 c;\nout vec4 o;\nvoid main() { o = c; }\n";
    const GLuint program = backend->LinkProgram(vs, fs);
    ASSERT_NE(program, 0u) << backend->LastError();
    EXPECT_EQ(backend->Gl().GetAttribLocation(program, "in_Colour"), static_cast<GLint>(kGlAttribColour));
    EXPECT_EQ(backend->Gl().GetAttribLocation(program, "in_Texcoord"), static_cast<GLint>(kGlAttribTexcoord));
    backend->Gl().DeleteProgram(program);
}

TEST_F(GlPixelTest, ForcedDeviceLossRemakesEverything) {
    const uint32_t green[4] = {kGreen, kGreen, kGreen, kGreen};
    const int id = Texture_CreateFromPixels(2, 2, green, sizeof green);
    GR_RecreateDevice();
    ASSERT_TRUE(backend->HasDevice());
    EXPECT_EQ(GR_Display().recreations, 1);
    EXPECT_EQ(Texture_GetGRTexture(id)->gpu, 0u); // comes back on next use
    Target(4, 4);
    Texture_SetStage(0, Texture_GetGRTexture(id));
    Quad(-1, -1, 1, 1, 0xFFFFFFFF);
    EXPECT_EQ(Read(4, 4)[0], kGreen);
}

// The back end skips binding what the context already holds. GL may hand the names of deleted
// textures and buffers out again: a texture or vertex buffer made after another was freed must still
// be bound and read, whatever name it got.
TEST_F(GlPixelTest, ObjectsMadeAfterOthersWereFreedDrawWhatTheyHold) {
    Target(4, 4);
    Graphics_Clear(kBlack, 1.0f, 0);
    struct Row {
        const char* what;
        uint32_t first, second;
    };
    const Row rows[] = {{"textures", kRed, kGreen}, {"vertex buffers", kBlue, kRed}};
    // A whole-target quad of one colour from a vertex buffer of its own, untextured.
    auto drawFromBuffer = [](uint32_t colour) {
        const float c = 0.0f;
        float v[6][6];
        const float corners[6][2] = {{-1, 1}, {1, 1}, {-1, -1}, {1, 1}, {1, -1}, {-1, -1}};
        for (int i = 0; i < 6; ++i) {
            const float vertex[6] = {c, c, 0.0f, corners[i][0], corners[i][1], 0.5f};
            std::memcpy(v[i], vertex, sizeof vertex);
            std::memcpy(&v[i][2], &colour, 4);
        }
        GRVertexBuffer buffer;
        buffer.Create(kVertexFormatTextured, 6, 0);
        buffer.Upload(v, sizeof v);
        VertexBatch_DrawBuffer(4, 6, 0, kVertexFormatTextured, nullptr, &buffer);
        buffer.Release();
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        for (const uint32_t colour : {row.first, row.second}) {
            if (row.first == kRed) {
                const uint32_t pixels[4] = {colour, colour, colour, colour};
                const int id = Texture_CreateFromPixels(2, 2, pixels, sizeof pixels);
                Texture_SetStage(0, Texture_GetGRTexture(id));
                Quad(-1, -1, 1, 1, 0xFFFFFFFF);
                Texture_SetStage(0, nullptr);
                Texture_Free(id);
            } else {
                drawFromBuffer(colour);
            }
            EXPECT_EQ(Read(4, 4)[5], colour);
        }
    }
}

// A view covering part of the target clears only that part, though GL's own clear would take the
// whole target once the scissor is opened for whole-target clears. The window case also pins the row
// flip: a top-half viewport clears the top rows.
TEST_F(GlPixelTest, PartViewportClearChangesOnlyTheViewport) {
    struct Case {
        bool window;
        int vx, vy, vw, vh;
    };
    const Case cases[] = {{false, 4, 0, 4, 4}, {false, 0, 0, 8, 2}, {true, 16, 0, 16, 32}, {true, 0, 0, 32, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.window ? "window " : "target ") << c.vx << "," << c.vy << " "
                                        << c.vw << "x" << c.vh);
        const int w = c.window ? kWindowSize : 8, h = c.window ? kWindowSize : 4;
        if (!c.window) Target(w, h);
        GR_SetViewportScissor(0, 0, w, h);
        Graphics_Clear(kBlue, 1.0f, 0, 7);
        GR_SetViewportScissor(c.vx, c.vy, c.vw, c.vh);
        Graphics_Clear(0xFF3366CC, 1.0f, 0, 7);
        const std::vector<uint32_t> p = Read(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const bool inside = x >= c.vx && x < c.vx + c.vw && y >= c.vy && y < c.vy + c.vh;
                ASSERT_EQ(p[static_cast<size_t>(y) * w + x], inside ? 0xFF3366CCu : kBlue) << x << "," << y;
            }
        // The scissor is the viewport's again for drawing.
        Quad(-1, -1, 1, 1, kGreen);
        const std::vector<uint32_t> q = Read(w, h);
        EXPECT_EQ(q[static_cast<size_t>(c.vy) * w + c.vx], kGreen);
        if (c.vx > 0) {
            EXPECT_EQ(q[0], kBlue);
        }
        if (c.vy + c.vh < h) {
            EXPECT_EQ(q[static_cast<size_t>(h - 1) * w], kBlue);
        }
        if (!c.window) RenderTarget_PopLevel();
        GR_SetViewportScissor(0, 0, kWindowSize, kWindowSize);
    }
}

// A depth-only clear of part of the window writes the given depth there and leaves its colour.
TEST_F(GlPixelTest, PartViewportDepthClearKeepsColour) {
    GR_SetViewportScissor(0, 0, kWindowSize, kWindowSize);
    Graphics_Clear(kBlack, 1.0f, 0, 7);
    GR_SetViewportScissor(0, 0, 16, kWindowSize); // the left half
    Graphics_Clear(kRed, 0.25f, 0, 6);
    GR_SetViewportScissor(0, 0, kWindowSize, kWindowSize);
    std::vector<uint32_t> p = Read(kWindowSize, kWindowSize);
    EXPECT_EQ(p[0], kBlack);
    // A quad at depth 0.5 with the depth test on: hidden on the left, drawn on the right.
    GPU_State().SetRenderState(1, 1);
    Quad(-1, -1, 1, 1, kGreen, 0.5f);
    p = Read(kWindowSize, kWindowSize);
    EXPECT_EQ(p[5 * kWindowSize + 3], kBlack);
    EXPECT_EQ(p[5 * kWindowSize + 20], kGreen);
    GPU_State().SetRenderState(1, 0);
}

// The vertex batch under Graphics_EndFrame, with the window read back right after the blit's flush,
// before the swap.
struct PresentBatch {
    static inline GlBackend* backend = nullptr;
    static inline int blits = 0;
    static inline std::vector<uint32_t> window;

    static void* Alloc(int type, GRTexture* t, int format, int n) {
        if (type == 5 && n == 4) ++blits;
        return VertexBatch_Alloc(type, t, format, n);
    }
    static void Flush() {
        VertexBatch_Flush();
        if (blits != 1 || !window.empty()) return;
        window.assign(static_cast<size_t>(GlContextTest::kWindowSize) * GlContextTest::kWindowSize, 0);
        backend->ReadPixels(0, 0, GlContextTest::kWindowSize, GlContextTest::kWindowSize, window.data());
    }
};

TEST_F(GlPixelTest, PresentedFrameIsUpright) {
    FramePacer_Reset();
    PresentBatch::backend = backend;
    PresentBatch::window.clear();
    PresentBatch::blits = 0;
    Graphics_SetFrameBatchHooks({PresentBatch::Alloc, PresentBatch::Flush, VertexBatch_EndFrame});
    ASSERT_TRUE(Graphics_StartFrame());
    ASSERT_EQ(RenderTarget_Colour(0), Texture_Frame());
    GR_SetViewportScissor(0, 0, GlContextTest::kWindowSize, GlContextTest::kWindowSize);
    Graphics_Clear(kBlack, 1.0f, 0);
    Quad(-1, 0, 1, 0.5f, kRed);     // the frame's second quarter from the top
    Quad(-1, -1, 0, -0.5f, kGreen); // the bottom quarter's left half
    EXPECT_TRUE(Graphics_EndFrame(true));
    Graphics_SetFrameBatchHooks(FrameBatchHooks{});
    FramePacer_Reset();
    ASSERT_EQ(PresentBatch::window.size(), static_cast<size_t>(kWindowSize) * kWindowSize);
    for (int y = 0; y < kWindowSize; ++y)
        for (int x = 0; x < kWindowSize; ++x) {
            const uint32_t want = y >= 8 && y < 16 ? kRed : y >= 24 && x < 16 ? kGreen : kBlack;
            ASSERT_EQ(PresentBatch::window[static_cast<size_t>(y) * kWindowSize + x], want) << x << "," << y;
        }
}

} // namespace
