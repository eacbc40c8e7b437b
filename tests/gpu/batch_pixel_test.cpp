// Pixel tests of the drawing path on a real GL context: triangles written through VertexBatch_Alloc
// with the built-in shaders, and game shaders made from GLSL shader blocks, read back exactly
// (integer-aligned quads, point filtering).
#include <cstring>
#include <string>
#include <utility>

#include "engine/gpu/current_shader.h"
#include "engine/gpu/gpu_state.h"
#include "engine/gpu/graphics_clear.h"
#include "engine/gpu/shaders.h"
#include "engine/gpu/texture_pages.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/gpu/vertex_formats.h"
#include "tests/gpu/gl_test_context.h"
#include "tests/gpu/shader_block_writer.h"

namespace {

constexpr uint32_t kRed = 0xFF0000FF, kGreen = 0xFF00FF00, kBlue = 0xFFFF0000, kBlack = 0xFF000000;

struct Coloured {
    float x, y, z;
    uint32_t colour;
};
struct Textured {
    float u, v;
    uint32_t colour;
    float x, y, z;
};

class BatchPixelTest : public GlContextTest {
  protected:
    void SetUp() override {
        GlContextTest::SetUp();
        if (IsSkipped()) return;
        GPU_State().SetRenderState(21, 0); // lighting off
        GPU_State().SetRenderState(1, 0);  // no depth test
    }
    void TearDown() override {
        CurrentShader_Reset();
        GlContextTest::TearDown();
    }
    // Clip-space rectangle as two clockwise triangles of format 16.
    void ColourQuad(float x0, float y0, float x1, float y1, uint32_t colour) {
        auto* v = static_cast<Coloured*>(VertexBatch_Alloc(4, nullptr, kVertexFormatColoured, 6));
        const Coloured q[6] = {{x0, y1, 0.5f, colour}, {x1, y1, 0.5f, colour}, {x0, y0, 0.5f, colour},
                               {x1, y1, 0.5f, colour}, {x1, y0, 0.5f, colour}, {x0, y0, 0.5f, colour}};
        std::memcpy(v, q, sizeof q);
    }
    // The whole target as a fan of format 24 with the texture's corners.
    void TexturedFan(GRTexture* texture, uint32_t colour) {
        auto* v = static_cast<Textured*>(VertexBatch_Alloc(6, texture, kVertexFormatTextured, 4));
        const Textured q[4] = {{0, 0, colour, -1, 1, 0.5f},
                               {1, 0, colour, 1, 1, 0.5f},
                               {1, 1, colour, 1, -1, 0.5f},
                               {0, 1, colour, -1, -1, 0.5f}};
        std::memcpy(v, q, sizeof q);
    }
    // A 4 x 4 texture: row r, column c has red = 64 * c, green = 64 * r, alpha = 64 * c + 63.
    GRTexture* Texture() {
        uint32_t pixels[16];
        for (uint32_t r = 0; r < 4; ++r)
            for (uint32_t c = 0; c < 4; ++c) pixels[r * 4 + c] = (64 * c) | (64 * r) << 8 | (64 * c + 63) << 24;
        const int id = Texture_CreateFromPixels(4, 4, pixels, sizeof pixels);
        GPU_SetTextureInterpolation(false);
        return Texture_GetGRTexture(id);
    }
    std::vector<uint32_t> Drawn(int w, int h) {
        VertexBatch_Flush();
        EXPECT_EQ(backend->LastError(), "");
        EXPECT_EQ(backend->Gl().GetError(), 0u);
        return Read(w, h);
    }
};

TEST_F(BatchPixelTest, ColouredQuads) {
    Target(4, 4);
    Graphics_Clear(kBlack, 1.0f, 0, 7);
    ColourQuad(-1, 0, 0, 1, kRed);   // top left
    ColourQuad(0, -1, 1, 0, kGreen); // bottom right
    const std::vector<uint32_t> p = Drawn(4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const uint32_t expected = x < 2 && y < 2 ? kRed : x >= 2 && y >= 2 ? kGreen : kBlack;
            EXPECT_EQ(p[static_cast<size_t>(y) * 4 + x], expected) << x << "," << y;
        }
}

TEST_F(BatchPixelTest, TexturedFanSamplesEachTexelOnce) {
    Target(4, 4);
    Graphics_Clear(kBlack, 1.0f, 0, 7);
    GPU_State().SetRenderState(12, 0); // no blending: the texel's alpha is kept
    TexturedFan(Texture(), 0xFFFFFFFF);
    const std::vector<uint32_t> p = Drawn(4, 4);
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x)
            EXPECT_EQ(p[y * 4 + x], (64 * x) | (64 * y) << 8 | (64 * x + 63) << 24) << x << "," << y;
}

// Alpha test: texels whose alpha is at most the reference are discarded.
TEST_F(BatchPixelTest, AlphaTestDiscards) {
    Target(4, 4);
    Graphics_Clear(kBlue, 1.0f, 0, 7);
    GPU_State().SetRenderState(12, 0);
    GPU_State().SetRenderState(5, 1);
    GPU_State().SetRenderState(10, 128); // columns 0 (alpha 63) and 1 (alpha 127) go
    TexturedFan(Texture(), 0xFFFFFFFF);
    const std::vector<uint32_t> p = Drawn(4, 4);
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x)
            EXPECT_EQ(p[y * 4 + x], x < 2 ? kBlue : (64 * x) | (64 * y) << 8 | (64 * x + 63) << 24) << x << "," << y;
    GPU_State().SetRenderState(5, 0);
}

// Alpha test by the vertices' alpha: a quad whose alpha is at most the reference is discarded, one above
// it is drawn, whether its draw holds a vertex that fails (and keeps the test) or none does (and leaves
// it out); the white texture, drawn with the textured format, changes nothing.
TEST_F(BatchPixelTest, AlphaTestByVertexAlpha) {
    Target(4, 4);
    Graphics_Clear(kBlue, 1.0f, 0, 7);
    GPU_State().SetRenderState(12, 0);
    GPU_State().SetRenderState(5, 1);
    GPU_State().SetRenderState(10, 128);
    // Each row a draw of its own: alphas 129 and 255 (none fails), 128 and 255, 127 and 129, 255 and 0.
    const uint8_t alphas[4][2] = {{129, 255}, {128, 255}, {127, 129}, {255, 0}};
    for (int row = 0; row < 4; ++row) {
        const float top = 1.0f - 0.5f * static_cast<float>(row), bottom = top - 0.5f;
        for (int half = 0; half < 2; ++half) {
            const uint32_t colour = (kRed & 0xFFFFFFu) | static_cast<uint32_t>(alphas[row][half]) << 24;
            const float left = half == 0 ? -1.0f : 0.0f, right = left + 1.0f;
            if (row % 2 == 0) {
                ColourQuad(left, bottom, right, top, colour);
            } else {
                auto* v = static_cast<Textured*>(VertexBatch_Alloc(4, Texture_White(), kVertexFormatTextured, 6));
                const Textured q[6] = {{0, 1, colour, left, bottom, 0.5f},  {1, 1, colour, right, bottom, 0.5f},
                                       {0, 0, colour, left, top, 0.5f},     {1, 1, colour, right, bottom, 0.5f},
                                       {1, 0, colour, right, top, 0.5f},    {0, 0, colour, left, top, 0.5f}};
                std::memcpy(v, q, sizeof q);
            }
        }
        VertexBatch_Flush();
    }
    const std::vector<uint32_t> p = Drawn(4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const uint8_t alpha = alphas[y][x / 2];
            const uint32_t expected = alpha > 128 ? (kRed & 0xFFFFFFu) | static_cast<uint32_t>(alpha) << 24 : kBlue;
            EXPECT_EQ(p[static_cast<size_t>(y) * 4 + x], expected) << x << "," << y;
        }
    GPU_State().SetRenderState(5, 0);
}

// Untextured quads drawn after a textured draw in the same pass (they then share its shaders and
// texture) keep their own colours exactly, and the alpha test still applies to them by their alpha.
TEST_F(BatchPixelTest, UntexturedQuadsAfterTexturedOnesKeepTheirColours) {
    GRTexture* texture = Texture();
    const uint32_t halfGreen = (kGreen & 0xFFFFFFu) | 0x80u << 24;
    for (const bool alphaTest : {false, true}) {
        SCOPED_TRACE(alphaTest ? "alpha test" : "no alpha test");
        Target(4, 4);
        Graphics_Clear(kBlack, 1.0f, 0, 7);
        GPU_State().SetRenderState(12, 0);
        GPU_State().SetRenderState(5, alphaTest ? 1 : 0);
        GPU_State().SetRenderState(10, 128); // texture columns 0 and 1 and the green quad fail it
        TexturedFan(texture, 0xFFFFFFFF);
        ColourQuad(-1, 0, 0, 1, kRed);      // top left
        ColourQuad(0, -1, 1, 0, halfGreen); // bottom right
        const std::vector<uint32_t> p = Drawn(4, 4);
        for (uint32_t y = 0; y < 4; ++y)
            for (uint32_t x = 0; x < 4; ++x) {
                uint32_t expected = alphaTest && x < 2 ? kBlack : (64 * x) | (64 * y) << 8 | (64 * x + 63) << 24;
                if (x < 2 && y < 2) expected = kRed;
                if (x >= 2 && y >= 2 && !alphaTest) expected = halfGreen;
                EXPECT_EQ(p[y * 4 + x], expected) << x << "," << y;
            }
    }
    GPU_State().SetRenderState(5, 0);
}

// Blending by the vertices' alpha: an opaque quad under the usual blend (drawn without blending) covers
// the background exactly, a quad of alpha 0 leaves it, and an opaque quad under an additive blend adds
// to it.
TEST_F(BatchPixelTest, OpaqueDrawsAsBlended) {
    Target(4, 4);
    Graphics_Clear(kBlue, 1.0f, 0, 7);
    GPU_State().SetRenderState(12, 1);
    struct Row {
        uint32_t colour;
        uint32_t dst, dstAlpha; // the destination factors (the source ones: the source alpha)
        uint32_t expected;
    };
    const Row rows[] = {
        {kRed, 6, 6, kRed},
        {kRed & 0xFFFFFFu, 6, 6, kBlue},
        {kRed, 2, 1, 0xFFFF00FFu},
    };
    GPU_State().SetRenderState(6, 5);
    GPU_State().SetRenderState(34, 5);
    for (int row = 0; row < 3; ++row) {
        GPU_State().SetRenderState(7, rows[row].dst);
        GPU_State().SetRenderState(35, rows[row].dstAlpha);
        const float top = 1.0f - 0.5f * static_cast<float>(row);
        ColourQuad(-1.0f, top - 0.5f, 1.0f, top, rows[row].colour);
        VertexBatch_Flush();
    }
    const std::vector<uint32_t> p = Drawn(4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(p[static_cast<size_t>(y) * 4 + x], y < 3 ? rows[y].expected : kBlue) << x << "," << y;
    for (const auto& [state, value] : {std::pair{12, 0}, {6, 2}, {7, 1}, {34, 2}, {35, 1}})
        GPU_State().SetRenderState(state, static_cast<uint32_t>(value));
}

// A game shader from GLSL blocks: the red byte of each texel indexes a palette of 16 colours held in a
// uniform float array (three floats per colour, one float per 16 bytes as std140 lays it out).
TEST_F(BatchPixelTest, PaletteGameShader) {
    ShaderReflection vertex;
    vertex.kind = kShaderBlockKindGlsl;
    vertex.inputs = {{"POSITION", 0}, {"COLOR", 0}, {"TEXCOORD", 0}};
    vertex.code = "#version 330 core\n"
                  "in vec3 in_POSITION0;\nin vec4 in_COLOR0;\nin vec2 in_TEXCOORD0;\n"
                  "out vec2 v_uv;\n"
                  "void main() { v_uv = in_TEXCOORD0; gl_Position = vec4(in_POSITION0, 1.0); }\n";
    ShaderReflection pixel;
    pixel.kind = kShaderBlockKindGlsl;
    pixel.buffers = {{"Palette", 0, 768}};
    pixel.variables = {{"palette[0]", 0, 0, 768, 3, 1, 1, 48}};
    pixel.samplers = {{"tw_BaseTexture", 1}};
    pixel.code = "layout(std140) uniform Palette { float palette[48]; };\n"
                 "uniform sampler2D tw_BaseTexture;\n"
                 "in vec2 v_uv;\nout vec4 o;\n"
                 "void main() {\n"
                 "    int i = int(texture(tw_BaseTexture, v_uv).r * 255.0 + 0.5);\n"
                 "    o = vec4(palette[3 * i], palette[3 * i + 1], palette[3 * i + 2], 1.0);\n"
                 "}\n";
    const std::vector<uint8_t> vb = WriteShaderBlock(vertex), pb = WriteShaderBlock(pixel);
    std::string log;
    const int index = ShaderM_Create(vb.data(), vb.size(), pb.data(), pb.size(), &log);
    ASSERT_GE(index, 0) << log;
    const int slot = GRShader_GetSamplerIndex(index, "tw_BaseTexture");
    ASSERT_EQ(slot, 1);
    CurrentShader_Set(index, 0, slot);

    float palette[48];
    for (int i = 0; i < 16; ++i) {
        palette[3 * i] = static_cast<float>(i * 16) / 255.0f;
        palette[3 * i + 1] = static_cast<float>(255 - i * 16) / 255.0f;
        palette[3 * i + 2] = static_cast<float>(i * 8) / 255.0f;
    }
    ASSERT_TRUE(Shader_SetUniformFArray(GRShader_GetUniform(index, "palette"), 48, palette));
    uint32_t indices[16];
    for (uint32_t i = 0; i < 16; ++i) indices[i] = i | 0xFF000000u;
    const int id = Texture_CreateFromPixels(4, 4, indices, sizeof indices);
    GPU_SetTextureInterpolation(false);

    Target(4, 4);
    Graphics_Clear(kBlack, 1.0f, 0, 7);
    TexturedFan(Texture_GetGRTexture(id), 0xFFFFFFFF);
    const std::vector<uint32_t> p = Drawn(4, 4);
    for (uint32_t i = 0; i < 16; ++i)
        EXPECT_EQ(p[i], (i * 16) | (255 - i * 16) << 8 | (i * 8) << 16 | 0xFF000000u) << i;
}

// The lit pair: a directional light shining along +z onto a face whose normal points at the viewer
// (-z) adds its colour times the vertex colour; the ambient colour is added; point lights count only
// within their range. With lighting off the normal pair passes the colour through.
TEST_F(BatchPixelTest, LightingOfTheLitPair) {
    struct Lit {
        float x, y, z, nx, ny, nz;
        uint32_t colour;
        float u, v;
    };
    struct Case {
        const char* what;
        bool lighting;
        uint32_t directional, ambient;
        float pointRange;
        uint32_t expected;
    };
    const Case cases[] = {
        {"off", false, 0x00004080, 0x00200000, 0, 0xFF808080},
        {"directional and ambient", true, 0x00004080, 0x00200000, 0, 0xFF202040}, // grey halves the light
        {"saturates", true, 0x00FFFFFF, 0x00FFFFFF, 0, 0xFFFFFFFF},
        {"point light out of range", true, 0, 0x00102030, 0.5f, 0xFF102030},
        // From (0, 0, -1) every corner (+-1, +-1, 0.5) is 2.06 away at a cosine of 1.5 / 2.06:
        // 0.728 x 0.502 of white is 93.
        {"point light in range", true, 0, 0, 10.0f, 0xFF5D5D5D},
    };
    Target(4, 4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Graphics_Clear(kBlack, 1.0f, 0, 7);
        GPU_State().SetRenderState(21, c.lighting ? 1 : 0);
        StateManager_DefineDirectionalLight(0, 0, 0, 1, c.directional);
        StateManager_EnableLight(0, 1);
        StateManager_DefinePointLight(1, 0, 0, -1, c.pointRange, 0x00FFFFFF);
        StateManager_EnableLight(1, c.pointRange > 0 ? 1 : 0);
        StateManager_SetAmbientColour(c.ambient);
        const uint32_t grey = 0xFF808080;
        auto* v = static_cast<Lit*>(VertexBatch_Alloc(5, nullptr, kVertexFormatLit, 4));
        const Lit strip[4] = {{-1, 1, 0.5f, 0, 0, -1, grey, 0, 0},
                              {1, 1, 0.5f, 0, 0, -1, grey, 1, 0},
                              {-1, -1, 0.5f, 0, 0, -1, grey, 0, 1},
                              {1, -1, 0.5f, 0, 0, -1, grey, 1, 1}};
        std::memcpy(v, strip, sizeof strip);
        const std::vector<uint32_t> p = Drawn(4, 4);
        EXPECT_EQ(p[5], c.expected);
    }
    StateManager_EnableLight(0, 0);
    StateManager_EnableLight(1, 0);
}

// Linear fog by the view-space depth: amount (z - start) / (end - start), saturated.
TEST_F(BatchPixelTest, FogMixesTowardsTheFogColour) {
    Target(4, 4);
    Graphics_Clear(kBlack, 1.0f, 0, 7);
    GPU_SetFog(true, kRed, 0, 2); // z = 0.5: a quarter of the way to red
    ColourQuad(-1, -1, 1, 1, kGreen);
    const uint32_t p = Drawn(4, 4)[5];
    EXPECT_NEAR(static_cast<int>(p & 0xFF), 64, 1);
    EXPECT_NEAR(static_cast<int>((p >> 8) & 0xFF), 191, 1);
    EXPECT_EQ(p >> 16, 0xFF00u);
    GPU_SetFog(false, 0, 0, 1);
}

} // namespace
