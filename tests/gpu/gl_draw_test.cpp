// The GL back end's drawing objects on a real context: shaders from GLSL text with semantic-named
// inputs, input layouts checked against the vertex shader, constant buffers bound per stage and
// register, the draw, and each program's own clip-space fix-up.
#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "engine/gpu/graphics_clear.h"
#include "tests/gpu/gl_test_context.h"

namespace {

class GlDrawTest : public GlContextTest {
  protected:
    GpuShaderHandle Make(GpuStage stage, const std::string& text, std::string* log = nullptr,
                         const GpuShaderBinding* blocks = nullptr, int blockCount = 0) {
        GpuShaderDesc d;
        d.stage = stage;
        d.text = text.data();
        d.length = text.size();
        d.blocks = blocks;
        d.blockCount = blockCount;
        return backend->CreateShader(d, log);
    }
};

// Position only, straight to clip space; the colour comes from a constant buffer at pixel register 2.
const char* const kVertex = "in vec3 in_POSITION0;\nvoid main() { gl_Position = vec4(in_POSITION0, 1.0); }\n";
const char* const kPixel = "#version 330 core\nlayout(std140) uniform Tint { vec4 tint; };\nout vec4 o;\n"
                           "void main() { o = tint; }\n";

TEST_F(GlDrawTest, ConstantBufferColourReachesTheTarget) {
    Target(4, 4);
    Graphics_Clear(0xFF000000, 1.0f, 0, 7);
    std::string log;
    const GpuShaderHandle vs = Make(GpuStage::Vertex, kVertex, &log);
    ASSERT_NE(vs, 0u) << log;
    const GpuShaderBinding tint{"Tint", 2};
    const GpuShaderHandle ps = Make(GpuStage::Pixel, kPixel, &log, &tint, 1);
    ASSERT_NE(ps, 0u) << log;
    // The left half of the target, as a strip; a padding float makes the stride 16.
    const float quad[16] = {-1, 1, 0.5f, 0, 0, 1, 0.5f, 0, -1, -1, 0.5f, 0, 0, -1, 0.5f, 0};
    const GpuBufferHandle vb = backend->CreateBuffer(GpuBufferKind::DynamicVertex, 2 * sizeof quad);
    ASSERT_TRUE(backend->WriteBuffer(vb, sizeof quad, quad, sizeof quad, true)); // at offset 64
    const GpuInputElement position{"position", 0, GpuElementFormat::Float3, 0};
    const GpuLayoutHandle layout = backend->CreateInputLayout(&position, 1, vs, &log);
    ASSERT_NE(layout, 0u) << log;
    const float green[4] = {0, 1, 0, 1};
    const GpuBufferHandle cb = backend->CreateBuffer(GpuBufferKind::Constant, sizeof green);
    ASSERT_TRUE(backend->WriteBuffer(cb, 0, green, sizeof green, true));
    backend->BindConstantBuffer(GpuStage::Pixel, 2, cb);
    backend->Draw(GpuTopology::TriangleStrip, 4, vb, 16, sizeof quad, layout, vs, ps);
    const std::vector<uint32_t> p = Read(4, 4);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(p[i], (i % 4) < 2 ? 0xFF00FF00u : 0xFF000000u) << i;
    // Draws that would read past the buffer's end are dropped: a fifth vertex, or an element lying
    // past the last vertex's stride.
    const float red[4] = {1, 0, 0, 1};
    backend->WriteBuffer(cb, 0, red, sizeof red, false);
    backend->Draw(GpuTopology::TriangleStrip, 5, vb, 16, sizeof quad, layout, vs, ps);
    const GpuInputElement late{"POSITION", 0, GpuElementFormat::Float3, 8};
    const GpuLayoutHandle lateLayout = backend->CreateInputLayout(&late, 1, vs, &log);
    backend->Draw(GpuTopology::TriangleStrip, 4, vb, 16, sizeof quad, lateLayout, vs, ps);
    EXPECT_EQ(Read(4, 4)[0], 0xFF00FF00u);
    backend->Draw(GpuTopology::TriangleStrip, 4, vb, 16, sizeof quad - 8, lateLayout, vs, ps);
    EXPECT_EQ(Read(4, 4)[0], 0xFF0000FFu);
}

// The vertex ring's pattern: a discarding write at the start of a buffer, then writes after it that
// keep what is there. A write after the start must leave the earlier vertices for draws still to
// come, and a discarding write must not change what draws before it drew.
TEST_F(GlDrawTest, WritesAfterADiscardKeepTheVerticesBeforeThem) {
    Target(4, 4);
    Graphics_Clear(0xFF000000, 1.0f, 0, 7);
    std::string log;
    const GpuShaderHandle vs = Make(GpuStage::Vertex, kVertex, &log);
    const GpuShaderHandle green = Make(GpuStage::Pixel, "out vec4 o;\nvoid main() { o = vec4(0, 1, 0, 1); }\n", &log);
    const GpuShaderHandle red = Make(GpuStage::Pixel, "out vec4 o;\nvoid main() { o = vec4(1, 0, 0, 1); }\n", &log);
    const GpuShaderHandle blue = Make(GpuStage::Pixel, "out vec4 o;\nvoid main() { o = vec4(0, 0, 1, 1); }\n", &log);
    for (GpuShaderHandle h : {vs, green, red, blue}) ASSERT_NE(h, 0u) << log;
    const float left[12] = {-1, 1, 0.5f, 0, 1, 0.5f, -1, -1, 0.5f, 0, -1, 0.5f};
    const float right[12] = {0, 1, 0.5f, 1, 1, 0.5f, 0, -1, 0.5f, 1, -1, 0.5f};
    const GpuBufferHandle vb = backend->CreateBuffer(GpuBufferKind::DynamicVertex, 3 * sizeof left);
    const GpuInputElement position{"POSITION", 0, GpuElementFormat::Float3, 0};
    const GpuLayoutHandle layout = backend->CreateInputLayout(&position, 1, vs, &log);
    ASSERT_NE(layout, 0u) << log;
    const auto expect = [&](uint32_t leftColour, uint32_t rightColour, const char* when) {
        const std::vector<uint32_t> p = Read(4, 4);
        for (int i = 0; i < 16; ++i) EXPECT_EQ(p[i], (i % 4) < 2 ? leftColour : rightColour) << when << ", pixel " << i;
    };
    ASSERT_TRUE(backend->WriteBuffer(vb, 0, left, sizeof left, true));
    backend->Draw(GpuTopology::TriangleStrip, 4, vb, 12, 0, layout, vs, green);
    expect(0xFF00FF00u, 0xFF000000u, "the first draw");
    ASSERT_TRUE(backend->WriteBuffer(vb, sizeof left, right, sizeof right, false));
    backend->Draw(GpuTopology::TriangleStrip, 4, vb, 12, sizeof left, layout, vs, red);
    backend->Draw(GpuTopology::TriangleStrip, 4, vb, 12, 0, layout, vs, blue); // the first vertices again
    expect(0xFFFF0000u, 0xFF0000FFu, "after a write behind them");
    // The ring comes round: the start is discarded and written again.
    ASSERT_TRUE(backend->WriteBuffer(vb, 0, right, sizeof right, true));
    backend->Draw(GpuTopology::TriangleStrip, 4, vb, 12, 0, layout, vs, green);
    expect(0xFFFF0000u, 0xFF00FF00u, "after the discarding write");
}

// The driver is told to start on what was drawn once 8,192 vertices have been drawn since it last
// started on its work; a change of targets and a present start it too, so the count begins again there
// and a small pass after a large one is not cut in two.
int g_flushes = 0;
decltype(&::glFlush) g_realFlush = nullptr;
void CountedFlush() {
    ++g_flushes;
    g_realFlush();
}

TEST_F(GlDrawTest, TheCountTowardsAFlushStartsAgainAtATargetChangeAndAPresent) {
    const GpuTextureHandle texture = Target(4, 4)->gpu;
    ASSERT_NE(texture, 0u);
    std::string log;
    const GpuShaderHandle vs = Make(GpuStage::Vertex, kVertex, &log);
    const GpuShaderHandle ps = Make(GpuStage::Pixel, "out vec4 o;\nvoid main() { o = vec4(1); }\n", &log);
    ASSERT_NE(vs, 0u) << log;
    ASSERT_NE(ps, 0u) << log;
    // Degenerate triangles: only their number counts.
    const std::vector<float> zeros(3 * 6000, 0.0f);
    const GpuBufferHandle vb = backend->CreateBuffer(GpuBufferKind::DefaultVertex, zeros.size() * sizeof(float));
    ASSERT_TRUE(backend->WriteBuffer(vb, 0, zeros.data(), zeros.size() * sizeof(float), true));
    const GpuInputElement position{"POSITION", 0, GpuElementFormat::Float3, 0};
    const GpuLayoutHandle layout = backend->CreateInputLayout(&position, 1, vs, &log);
    ASSERT_NE(layout, 0u) << log;
    const GpuTextureHandle onTexture[4] = {texture, 0, 0, 0}, onWindow[4] = {};
    auto& gl = const_cast<GlFunctions&>(backend->Gl());
    g_realFlush = gl.Flush;
    gl.Flush = &CountedFlush;
    g_flushes = 0;
    auto draw = [&](int vertices) { backend->Draw(GpuTopology::TriangleList, vertices, vb, 12, 0, layout, vs, ps); };
    const struct {
        const char* step;
        int targets;  // 0 keeps them, 1 the texture, 2 the window, 3 presents first
        int vertices;
        int flushes;  // so far
    } steps[] = {
        {"6,000 on the texture", 1, 6000, 0},
        {"2,192 more on it reach the count", 0, 2192, 1},
        {"6,000 after the flush", 0, 6000, 1},
        {"6,000 on the window after the texture", 2, 6000, 1},
        {"the same targets again keep the count", 2, 3000, 2},
        {"6,000 on the texture", 1, 6000, 2},
        {"6,000 after a present", 3, 6000, 2},
        {"3,000 more reach the count", 0, 3000, 3},
    };
    for (const auto& s : steps) {
        if (s.targets == 1) backend->SetRenderTargets(onTexture, 0);
        if (s.targets == 2) backend->SetRenderTargets(onWindow, 0);
        if (s.targets == 3) backend->Present(0);
        draw(s.vertices);
        EXPECT_EQ(g_flushes, s.flushes) << s.step;
    }
    gl.Flush = g_realFlush;
}

// A whole clear waits for the next draw into its targets (the draw's state reaching the driver first);
// whatever comes before that draw and needs the target finds the clear done, in order: a read, a change
// of targets, an upload into it, a clear of a rectangle, a present. The clear itself ignores the scissor
// box and the write mask set for the draw after it.
TEST_F(GlDrawTest, AWaitingClearIsDoneBeforeWhateverNeedsItsTarget) {
    constexpr uint32_t kRed = 0xFF0000FFu, kGreen = 0xFF00FF00u, kBlue = 0xFFFF0000u, kWhite = 0xFFFFFFFFu;
    const float red[4] = {1, 0, 0, 1}, green[4] = {0, 1, 0, 1}, blue[4] = {0, 0, 1, 1};
    const GpuTextureHandle first = Target(4, 4)->gpu, second = Target(4, 4)->gpu;
    ASSERT_NE(first, 0u);
    ASSERT_NE(second, 0u);
    const GpuTextureHandle onFirst[4] = {first, 0, 0, 0}, onSecond[4] = {second, 0, 0, 0}, onWindow[4] = {};
    auto count = [](const std::vector<uint32_t>& pixels, uint32_t colour) {
        return std::count(pixels.begin(), pixels.end(), colour);
    };

    // Read at once, and after a change of targets.
    backend->SetRenderTargets(onFirst, 0);
    backend->Clear(true, red, false, 1, false, 0);
    EXPECT_EQ(count(Read(4, 4), kRed), 16);
    backend->Clear(true, green, false, 1, false, 0);
    backend->SetRenderTargets(onSecond, 0);
    backend->Clear(true, blue, false, 1, false, 0);
    backend->SetRenderTargets(onFirst, 0);
    EXPECT_EQ(count(Read(4, 4), kGreen), 16) << "the first target";
    backend->SetRenderTargets(onSecond, 0);
    EXPECT_EQ(count(Read(4, 4), kBlue), 16) << "the second target";

    // An upload into the target and a clear of a rectangle land on top of it.
    backend->SetRenderTargets(onFirst, 0);
    backend->Clear(true, green, false, 1, false, 0);
    const uint32_t white = kWhite;
    backend->UploadTexture(first, 0, 1, 1, 1, 1, &white, 4);
    std::vector<uint32_t> got = Read(4, 4);
    EXPECT_EQ(count(got, kWhite), 1);
    EXPECT_EQ(count(got, kGreen), 15);
    backend->Clear(true, red, false, 1, false, 0);
    backend->ClearRect(0, 0, 2, 4, true, blue, false, 1);
    got = Read(4, 4);
    EXPECT_EQ(count(got, kBlue), 8);
    EXPECT_EQ(count(got, kRed), 8);

    // A draw sampling the first target (red) into the second: the clear before it covers the whole
    // target in every channel; the draw keeps to its scissor column and writes red and alpha only.
    std::string log;
    const GpuShaderHandle vs = Make(GpuStage::Vertex,
                                    "in vec3 in_POSITION0;\nin vec2 in_TEXCOORD0;\nout vec2 uv;\n"
                                    "void main() { gl_Position = vec4(in_POSITION0, 1.0); uv = in_TEXCOORD0; }\n",
                                    &log);
    const GpuShaderHandle ps = Make(GpuStage::Pixel,
                                    "uniform sampler2D s_Texture0;\nin vec2 uv;\nout vec4 o;\n"
                                    "void main() { o = texture(s_Texture0, uv); }\n",
                                    &log);
    ASSERT_NE(vs, 0u) << log;
    ASSERT_NE(ps, 0u) << log;
    const float left[20] = {-1, 1, 0.5f, 0, 0, 0, 1, 0.5f, 1, 0, -1, -1, 0.5f, 0, 1, 0, -1, 0.5f, 1, 1};
    const GpuBufferHandle vb = backend->CreateBuffer(GpuBufferKind::DefaultVertex, sizeof left);
    ASSERT_TRUE(backend->WriteBuffer(vb, 0, left, sizeof left, true));
    const GpuInputElement elements[2] = {{"POSITION", 0, GpuElementFormat::Float3, 0},
                                         {"TEXCOORD", 0, GpuElementFormat::Float2, 12}};
    const GpuLayoutHandle layout = backend->CreateInputLayout(elements, 2, vs, &log);
    ASSERT_NE(layout, 0u) << log;
    backend->SetRenderTargets(onFirst, 0);
    backend->Clear(true, red, false, 1, false, 0);
    backend->SetRenderTargets(onSecond, 0);
    backend->SetViewport(0, 0, 4, 4);
    backend->Clear(true, blue, false, 1, false, 0);
    backend->SetScissor(0, 0, 1, 4);
    GpuBlendDesc redAndAlpha;
    redAndAlpha.writeMask = 1 | 8;
    backend->ApplyBlend(redAndAlpha);
    backend->BindTexture(0, first);
    backend->Draw(GpuTopology::TriangleStrip, 4, vb, 20, 0, layout, vs, ps);
    backend->ApplyBlend(GpuBlendDesc{});
    backend->SetScissor(0, 0, 4, 4);
    backend->BindTexture(0, 0);
    got = Read(4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(got[static_cast<size_t>(y) * 4 + x], x == 0 ? 0xFFFF00FFu : kBlue) << x << "," << y;

    // A clear of colour alone before a draw that writes depth: the draw's primitives pass the depth test
    // (less) as they would after the clear done at once, none of them finding its own depth before it.
    GpuTextureDesc withDepth;
    withDepth.width = withDepth.height = 4;
    withDepth.renderTarget = withDepth.depthStencil = true;
    const GpuTextureHandle third = backend->CreateTexture(withDepth);
    ASSERT_NE(third, 0u);
    const GpuTextureHandle onThird[4] = {third, 0, 0, 0};
    backend->SetRenderTargets(onThird, third);
    backend->Clear(true, blue, true, 1.0f, false, 0);
    backend->Clear(true, green, false, 1.0f, false, 0);
    GpuDepthStencilDesc less;
    less.depthEnable = less.depthWrite = true;
    less.depthFunc = 2;
    backend->ApplyDepthStencil(less);
    backend->BindTexture(0, first);
    backend->Draw(GpuTopology::TriangleStrip, 4, vb, 20, 0, layout, vs, ps);
    backend->ApplyDepthStencil(GpuDepthStencilDesc{});
    backend->BindTexture(0, 0);
    got = Read(4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(got[static_cast<size_t>(y) * 4 + x], x < 2 ? kRed : kGreen) << "depth: " << x << "," << y;

    // A clear of the window with nothing drawn after it is shown.
    backend->SetRenderTargets(onWindow, 0);
    backend->KeepPresented(true);
    backend->Clear(true, green, false, 1, false, 0);
    backend->Present(0);
    backend->KeepPresented(false);
    EXPECT_EQ(count(backend->Presented(), 0xFF00FF00u), kWindowSize * kWindowSize);
}

// Each program holds its own clip-space fix-up (the flip of texture targets, the bias of points and
// lines), so a program must be given the one its draw wants even when the program drawn just before
// was given that same value. Two programs alternate between a texture target and the window, with
// bands (triangles) and lines; every draw lands where it would on its own: a band over the top
// quarter, a line along the middle edge lighting the row above it.
TEST_F(GlDrawTest, ProgramsAlternatingBetweenTargetsAndTopologiesKeepTheirOwnFlipAndBias) {
    constexpr int kSide = 8;
    const GpuTextureHandle texture = Target(kSide, kSide)->gpu;
    ASSERT_NE(texture, 0u);
    std::string log;
    // One vertex shader made twice: two programs.
    const GpuShaderHandle vertex[2] = {Make(GpuStage::Vertex, kVertex, &log),
                                       Make(GpuStage::Vertex, kVertex, &log)};
    const GpuShaderHandle pixel[2] = {
        Make(GpuStage::Pixel, "out vec4 o;\nvoid main() { o = vec4(1.0, 0.0, 0.0, 1.0); }\n", &log),
        Make(GpuStage::Pixel, "out vec4 o;\nvoid main() { o = vec4(0.0, 1.0, 0.0, 1.0); }\n", &log)};
    for (GpuShaderHandle h : {vertex[0], vertex[1], pixel[0], pixel[1]}) ASSERT_NE(h, 0u) << log;
    const uint32_t colour[2] = {0xFF0000FFu, 0xFF00FF00u};
    // The band (clip y 0.5 to 1, a clockwise strip), then the line along clip y 0.
    const float vertices[18] = {-1, 1, 0.5f, 1, 1, 0.5f, -1, 0.5f, 0.5f, 1, 0.5f, 0.5f, // band
                                -1, 0, 0.5f, 1, 0, 0.5f};                                // line
    const GpuBufferHandle vb = backend->CreateBuffer(GpuBufferKind::DefaultVertex, sizeof vertices);
    ASSERT_TRUE(backend->WriteBuffer(vb, 0, vertices, sizeof vertices, true));
    const GpuInputElement position{"POSITION", 0, GpuElementFormat::Float3, 0};
    const GpuLayoutHandle layout[2] = {backend->CreateInputLayout(&position, 1, vertex[0], &log),
                                       backend->CreateInputLayout(&position, 1, vertex[1], &log)};
    ASSERT_NE(layout[0], 0u) << log;
    ASSERT_NE(layout[1], 0u) << log;
    const struct {
        bool window;
        int program;
        bool line;
    } steps[] = {
        // Program 0 takes the target's flip that program 1 was just given.
        {true, 0, false}, {false, 1, false}, {false, 0, false},
        // Program 1 takes the window's fix-up for lines that program 0 was just given.
        {false, 1, true}, {true, 0, true}, {true, 1, true},
        // On the window: program 0 takes the bias of lines that program 1 was just given.
        {true, 0, false}, {true, 1, false}, {true, 1, true}, {true, 0, true},
        // Program 1 takes the bias alone: it already holds the window's flip.
        {false, 1, false}, {true, 1, false}, {true, 1, true},
    };
    const float black[4] = {0, 0, 0, 1};
    for (size_t i = 0; i < std::size(steps); ++i) {
        const auto& step = steps[i];
        const int side = step.window ? kWindowSize : kSide;
        const GpuTextureHandle colours[4] = {step.window ? 0 : texture, 0, 0, 0};
        backend->SetRenderTargets(colours, 0);
        backend->SetViewport(0, 0, side, side);
        backend->SetScissor(0, 0, side, side);
        backend->Clear(true, black, false, 0, false, 0);
        const int p = step.program;
        if (step.line)
            backend->Draw(GpuTopology::LineList, 2, vb, 12, 12 * 4, layout[p], vertex[p], pixel[p]);
        else
            backend->Draw(GpuTopology::TriangleStrip, 4, vb, 12, 0, layout[p], vertex[p], pixel[p]);
        const std::vector<uint32_t> got = Read(side, side);
        for (int y = 0; y < side; ++y) {
            const bool lit = step.line ? y == side / 2 - 1 : y < side / 4;
            for (int x = 0; x < side; ++x)
                ASSERT_EQ(got[static_cast<size_t>(y) * side + x], lit ? colour[p] : 0xFF000000u)
                    << "step " << i << " pixel " << x << "," << y;
        }
    }
}

// Triangles reaching past the viewport's edge are drawn through the wide viewport (clip-space x and y
// halved, the scissor box cut to the viewport) instead of being clipped by the driver: the pixels must
// be the same either way, to the bit. Random triangles with colours blended across them, some wholly
// inside, many across the edges, a few reaching beyond even the wide viewport; then lines (which keep
// the viewport as set), and triangles inside marked so, which keep whichever viewport is set: after the
// lines and after triangles across the edge. On a texture target and the window, with the viewport
// inside the target and scissor boxes larger, the same and smaller than it; an odd-sized viewport
// (which keeps the viewport as set) among them.
TEST_F(GlDrawTest, TrianglesPastTheViewportsEdgeLightTheSamePixelsThroughTheWideViewport) {
    constexpr int kWide = 64, kHigh = 48;
    const GpuTextureHandle texture = Target(kWide, kHigh)->gpu;
    ASSERT_NE(texture, 0u);
    std::string log;
    const GpuShaderHandle vs = Make(GpuStage::Vertex,
                                    "in vec3 in_POSITION0;\nin vec4 in_COLOR0;\nout vec4 colour;\n"
                                    "void main() { colour = in_COLOR0; gl_Position = vec4(in_POSITION0, 1.0); }\n",
                                    &log);
    const GpuShaderHandle ps =
        Make(GpuStage::Pixel, "in vec4 colour;\nout vec4 o;\nvoid main() { o = colour; }\n", &log);
    ASSERT_NE(vs, 0u) << log;
    ASSERT_NE(ps, 0u) << log;
    struct Vertex {
        float x, y, z;
        uint32_t colour;
    };
    std::vector<Vertex> vertices;
    uint32_t seed = 12345;
    const auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    const auto coordinate = [&](float reach) { return (static_cast<float>(next() >> 8) / 16777216.0f * 2 - 1) * reach; };
    for (int t = 0; t < 300; ++t) {
        // Mostly within 1.6 of the middle (past the edge, inside the wide viewport); one in ten up to 5.
        const float reach = t % 10 == 0 ? 5.0f : t % 3 == 0 ? 0.9f : 1.6f;
        const float cx = coordinate(reach), cy = coordinate(reach);
        for (int v = 0; v < 3; ++v)
            vertices.push_back({cx + coordinate(0.4f), cy + coordinate(0.4f), 0.5f, next() | 0xFF000000u});
    }
    const int triangles = static_cast<int>(vertices.size());
    // Triangles inside: up to 0.95 of the way to each edge.
    for (int t = 0; t < 100; ++t) {
        const float cx = coordinate(0.75f), cy = coordinate(0.75f);
        for (int v = 0; v < 3; ++v)
            vertices.push_back({cx + coordinate(0.2f), cy + coordinate(0.2f), 0.5f, next() | 0xFF000000u});
    }
    const int inside = static_cast<int>(vertices.size()) - triangles;
    const GpuBufferHandle vb =
        backend->CreateBuffer(GpuBufferKind::DefaultVertex, vertices.size() * sizeof(Vertex));
    ASSERT_TRUE(backend->WriteBuffer(vb, 0, vertices.data(), vertices.size() * sizeof(Vertex), true));
    const GpuInputElement elements[2] = {{"POSITION", 0, GpuElementFormat::Float3, 0},
                                         {"COLOR", 0, GpuElementFormat::Colour, 12}};
    const GpuLayoutHandle layout = backend->CreateInputLayout(elements, 2, vs, &log);
    ASSERT_NE(layout, 0u) << log;
    const struct {
        const char* name;
        bool window;
        int viewport[4], scissor[4];
    } rows[] = {
        {"texture, scissor the target", false, {8, 6, 40, 30}, {0, 0, kWide, kHigh}},
        {"texture, scissor the viewport", false, {8, 6, 40, 30}, {8, 6, 40, 30}},
        {"texture, scissor across the viewport", false, {8, 6, 40, 30}, {20, 0, 40, 20}},
        {"texture, viewport the target", false, {0, 0, kWide, kHigh}, {0, 0, kWide, kHigh}},
        {"texture, odd viewport", false, {3, 5, 41, 29}, {0, 0, kWide, kHigh}},
        {"window, scissor the window", true, {4, 6, 20, 16}, {0, 0, kWindowSize, kWindowSize}},
        {"window, scissor across the viewport", true, {4, 6, 20, 16}, {10, 2, 30, 10}},
    };
    const float grey[4] = {0.25f, 0.25f, 0.25f, 1};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const int w = row.window ? kWindowSize : kWide, h = row.window ? kWindowSize : kHigh;
        std::vector<uint32_t> got[2], then[2];
        for (int wide = 0; wide < 2; ++wide) {
            backend->AllowWideViewport(wide != 0);
            const GpuTextureHandle colours[4] = {row.window ? 0 : texture, 0, 0, 0};
            backend->SetRenderTargets(colours, 0);
            backend->SetViewport(row.viewport[0], row.viewport[1], row.viewport[2], row.viewport[3]);
            backend->SetScissor(row.scissor[0], row.scissor[1], row.scissor[2], row.scissor[3]);
            backend->Clear(true, grey, false, 0, false, 0);
            const int stride = static_cast<int>(sizeof(Vertex)), at = triangles * stride;
            backend->Draw(GpuTopology::TriangleList, triangles, vb, stride, 0, layout, vs, ps);
            got[wide] = Read(w, h);
            // Lines, then triangles inside, then some across the edge, then triangles inside again.
            backend->Draw(GpuTopology::LineList, inside, vb, stride, at, layout, vs, ps);
            backend->Hint(GpuHint::InsideClipVolume, 0);
            backend->Draw(GpuTopology::TriangleList, inside / 2, vb, stride, at, layout, vs, ps);
            backend->Draw(GpuTopology::TriangleList, 30, vb, stride, 0, layout, vs, ps);
            backend->Hint(GpuHint::InsideClipVolume, 0);
            backend->Draw(GpuTopology::TriangleList, inside / 2, vb, stride, at + inside / 2 * stride, layout, vs, ps);
            then[wide] = Read(w, h);
        }
        ASSERT_EQ(got[0].size(), got[1].size());
        int differ = 0, lit = 0, outside = 0;
        const int* v = row.viewport;
        const int* sc = row.scissor;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const size_t i = static_cast<size_t>(y) * w + x;
                if (then[1][i] != then[0][i] && ++differ <= 5)
                    ADD_FAILURE() << "after lines and marked triangles, pixel " << x << "," << y << ": as set "
                                  << std::hex << then[0][i] << ", wide " << then[1][i];
                if (got[1][i] != got[0][i] && ++differ <= 5)
                    ADD_FAILURE() << "pixel " << x << "," << y << ": as set " << std::hex << got[0][i] << ", wide "
                                  << got[1][i];
                const bool inside = x >= v[0] && x < v[0] + v[2] && y >= v[1] && y < v[1] + v[3] && x >= sc[0] &&
                                    x < sc[0] + sc[2] && y >= sc[1] && y < sc[1] + sc[3];
                const bool grey = (got[1][i] & 0xFFFFFFu) == 0x404040u;
                lit += inside && !grey;
                outside += !inside && !grey;
            }
        EXPECT_EQ(differ, 0);
        EXPECT_GT(lit, 0);
        EXPECT_EQ(outside, 0); // nothing past the viewport or the scissor box
    }
    backend->AllowWideViewport(true);
}

TEST_F(GlDrawTest, CreationFailuresCarryTheReason) {
    std::string log;
    EXPECT_EQ(Make(GpuStage::Vertex, "void main() { undeclared = 1; }", &log), 0u);
    EXPECT_NE(log.find("undeclared"), std::string::npos) << log;
    // A layout must feed every input the vertex shader reads; unread elements are fine.
    const GpuShaderHandle vs = Make(GpuStage::Vertex, kVertex, &log);
    ASSERT_NE(vs, 0u);
    const GpuInputElement colour{"COLOR", 0, GpuElementFormat::Colour, 0};
    EXPECT_EQ(backend->CreateInputLayout(&colour, 1, vs, &log), 0u);
    EXPECT_NE(log.find("in_POSITION0"), std::string::npos) << log;
    const GpuInputElement both[2] = {{"COLOR", 0, GpuElementFormat::Colour, 0},
                                     {"POSITION", 0, GpuElementFormat::Float3, 4}};
    EXPECT_NE(backend->CreateInputLayout(both, 2, vs, &log), 0u) << log;
    // A pair that does not link draws nothing; why is kept.
    Target(4, 4);
    Graphics_Clear(0xFF000000, 1.0f, 0, 7);
    const GpuShaderHandle passes = Make(GpuStage::Vertex,
                                        "in vec3 in_POSITION0;\nout vec2 handed;\n"
                                        "void main() { handed = vec2(1.0); gl_Position = vec4(in_POSITION0, 1.0); }\n",
                                        &log);
    const GpuShaderHandle unfed =
        Make(GpuStage::Pixel, "in vec4 handed;\nout vec4 o;\nvoid main() { o = handed; }\n", &log);
    ASSERT_NE(passes, 0u) << log;
    ASSERT_NE(unfed, 0u) << log;
    const float quad[12] = {-1, 1, 0.5f, 1, 1, 0.5f, -1, -1, 0.5f, 1, -1, 0.5f};
    const GpuBufferHandle vb = backend->CreateBuffer(GpuBufferKind::DefaultVertex, sizeof quad);
    backend->WriteBuffer(vb, 0, quad, sizeof quad, true);
    const GpuInputElement position{"POSITION", 0, GpuElementFormat::Float3, 0};
    backend->Draw(GpuTopology::TriangleStrip, 4, vb, 12, 0, backend->CreateInputLayout(&position, 1, passes, &log),
                  passes, unfed);
    EXPECT_NE(backend->LastError().find("handed"), std::string::npos) << backend->LastError();
    EXPECT_EQ(Read(4, 4)[0], 0xFF000000u);
    // Writes outside the buffer are refused.
    const GpuBufferHandle b = backend->CreateBuffer(GpuBufferKind::DynamicVertex, 16);
    const float four[4] = {};
    EXPECT_FALSE(backend->WriteBuffer(b, 4, four, sizeof four, false));
    EXPECT_TRUE(backend->WriteBuffer(b, 0, four, sizeof four, false));
}

} // namespace
