// M-ORB's shaders as its manifest gives them: shader 1 is the palette shader with the uniform the
// screen sets, and both shaders are made by the engine's shader layer from the blocks the builder
// writes, and draw through the vertex batch on a real OpenGL 3.3 core context (Mesa's llvmpipe on
// SDL's offscreen driver).
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/gpu/current_shader.h"
#include "engine/gpu/gpu_state.h"
#include "engine/gpu/graphics_clear.h"
#include "engine/gpu/shaders.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/gpu/vertex_formats.h"
#include "tests/gpu/gl_test_context.h"
#include "tools/game_data_builder/manifest.h"
#include "tools/game_data_builder/shader_source.h"

namespace {

gamedata::GameDataContents ReadMorbManifest() {
    std::ifstream in(MORB_MANIFEST);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string path = MORB_MANIFEST;
    gamedata::GameDataContents game;
    std::string error;
    EXPECT_TRUE(gamedata::ReadManifest(text, path.substr(0, path.rfind('/')), &game, &error, MORB_SOUNDS_DIR)) << error;
    return game;
}

class MorbShadersTest : public GlContextTest {
  protected:
    void TearDown() override {
        CurrentShader_Reset();
        GlContextTest::TearDown();
    }
    // The engine's shader made from the builder's blocks of shader `k`; -1 (with a failure) when none.
    int Make(size_t k) {
        const std::vector<uint8_t> vb = gamedata::WriteShaderBlock(game.shaders[k].vertex);
        const std::vector<uint8_t> pb = gamedata::WriteShaderBlock(game.shaders[k].pixel);
        std::string log;
        const int index = ShaderM_Create(vb.data(), vb.size(), pb.data(), pb.size(), &log);
        EXPECT_GE(index, 0) << game.shaders[k].name << ": " << log;
        return index;
    }
    gamedata::GameDataContents game = ReadMorbManifest();
};

TEST(MorbShaders, ShaderOneIsThePaletteShader) {
    const gamedata::GameDataContents game = ReadMorbManifest();
    ASSERT_EQ(game.shaders.size(), 2u);
    const gamedata::ShaderStage& pixel = game.shaders[1].pixel;
    ASSERT_EQ(pixel.variables.size(), 1u);
    const gamedata::ShaderVariable& palette = pixel.variables[0];
    EXPECT_EQ(palette.name, "palette");
    EXPECT_EQ(palette.type, 3u) << "float";
    EXPECT_EQ(palette.elements, 48u) << "16 red, green, blue triples";
    ASSERT_EQ(pixel.samplers.size(), 1u);
    EXPECT_EQ(pixel.samplers[0].name, "tw_BaseTexture");
    EXPECT_EQ(pixel.samplers[0].slot, 0u);
    // Both vertex stages take the engine's matrices and the textured vertex format.
    for (const gamedata::ShaderDef& s : game.shaders) {
        ASSERT_EQ(s.vertex.variables.size(), 1u) << s.name;
        EXPECT_EQ(s.vertex.variables[0].name, "tw_Matrices") << s.name;
        EXPECT_EQ(s.vertex.variables[0].size, 320u) << s.name;
        EXPECT_EQ(s.attributes, (std::vector<std::string>{"in_POSITION0", "in_COLOR0", "in_TEXCOORD0"})) << s.name;
    }
}

// Both shaders are made from their blocks and draw through the vertex batch.
TEST_F(MorbShadersTest, ShadersAreMadeFromTheirBlocks) {
    ASSERT_EQ(game.shaders.size(), 2u);
    for (size_t k = 0; k < game.shaders.size(); ++k) EXPECT_GE(Make(k), 0);
}

// Indices 0 to 15 in the red byte of a 16 x 1 picture, drawn 1:1 through the palette shader with the
// engine's uniform setters: each pixel comes out in its palette entry's colour, opaque (vertex alpha
// 1); a texel nothing drew (alpha 0) shows entry 0 whatever its red byte holds.
TEST_F(MorbShadersTest, PaletteShaderShowsEachIndexInItsEntry) {
    ASSERT_EQ(game.shaders.size(), 2u);
    const int index = Make(1);
    ASSERT_GE(index, 0);
    CurrentShader_Set(index, 0, GRShader_GetSamplerIndex(index, "tw_BaseTexture"));

    // Entry k: red 17k, green 255 - 17k, blue 255 for odd k (each byte / 256, as the screen stores it).
    float palette[48];
    for (int k = 0; k < 16; ++k) {
        palette[3 * k] = static_cast<float>(17 * k) / 256.0f;
        palette[3 * k + 1] = static_cast<float>(255 - 17 * k) / 256.0f;
        palette[3 * k + 2] = k % 2 ? 255.0f / 256.0f : 0.0f;
    }
    ASSERT_TRUE(Shader_SetUniformFArray(GRShader_GetUniform(index, "palette"), 48, palette));
    float matrices[5][16] = {};
    for (auto& m : matrices)
        for (int i = 0; i < 4; ++i) m[i * 5] = 1.0f;
    ASSERT_TRUE(Shader_SetUniformMatrix(GRShader_GetUniform(index, "tw_Matrices"), 5, &matrices[0][0]));

    uint32_t texels[16];
    for (uint32_t k = 0; k < 16; ++k) texels[k] = k | (k == 3 ? 0u : 0xFF000000u); // index 3 drawn at alpha 0
    const int picture = Texture_CreateFromPixels(16, 1, texels, sizeof texels);
    GPU_SetTextureInterpolation(false);
    GPU_State().SetRenderState(12, 0); // no blending: the shader's alpha is kept
    Target(16, 1);
    Graphics_Clear(0, 1.0f, 0, 7);
    struct Textured {
        float u, v;
        uint32_t colour;
        float x, y, z;
    };
    const Textured fan[4] = {{0, 0, 0xFFFFFFFF, -1, 1, 0.5f},
                             {1, 0, 0xFFFFFFFF, 1, 1, 0.5f},
                             {1, 1, 0xFFFFFFFF, 1, -1, 0.5f},
                             {0, 1, 0xFFFFFFFF, -1, -1, 0.5f}};
    std::memcpy(VertexBatch_Alloc(6, Texture_GetGRTexture(picture), kVertexFormatTextured, 4), fan, sizeof fan);
    VertexBatch_Flush();

    const std::vector<uint32_t> out = Read(16, 1);
    for (uint32_t k = 0; k < 16; ++k) {
        const uint32_t shown = k == 3 ? 0u : k;
        const uint32_t want = (17 * shown) | ((255 - 17 * shown) << 8) | ((shown % 2 ? 255u : 0u) << 16) | 0xFF000000u;
        EXPECT_EQ(out[k], want) << "index " << k;
    }
}

} // namespace

namespace {

// The uniform tables the GL compiler reports match those the builder derives from the same text: names
// (arrays without "[0]"), buffers, std140 offsets and sizes, types and element counts.
TEST_F(MorbShadersTest, CompiledUniformsMatchTheBlockTables) {
    gamedata::ShaderDef varied = game.shaders[1];
    std::string error;
    ASSERT_TRUE(gamedata::DeriveShaderStage(R"(#version 330 core
layout(std140) uniform PixelGlobals {
    float palette[48];
    vec3 tint;
    int flags[3];
    mat3 turn;
    bvec2 switches;
    vec2 offset;
};
layout(std140) uniform More {
    mat4 transforms[2];
    ivec4 counts;
};
uniform sampler2D tw_BaseTexture;
in vec4 v_Colour;
in vec2 v_Texcoord;
out vec4 o_Colour;
void main() {
    o_Colour = texture(tw_BaseTexture, v_Texcoord) * vec4(tint, palette[0]) + float(flags[1] + counts.x) * offset.x
               + vec4(turn[0], switches.x ? 1.0 : 0.0) + transforms[1][0];
}
)", false, &varied.pixel, &error)) << error;
    game.shaders.push_back(varied);
    for (size_t k = 0; k < game.shaders.size(); ++k) {
        SCOPED_TRACE(game.shaders[k].name);
        const int index = Make(k);
        ASSERT_GE(index, 0);
        const GRShader* s = GRShader_Get(index);
        // The table is the compiler's: both stages report their block members, and nothing of the back
        // end's own (the vertex stage's clip-space fix-up is no member of a game's block).
        std::vector<GpuUniformInfo> vertexMembers, pixelMembers;
        ASSERT_TRUE(backend->ReflectUniforms(s->vertexShader, &vertexMembers));
        ASSERT_TRUE(backend->ReflectUniforms(s->pixelShader, &pixelMembers));
        EXPECT_EQ(vertexMembers.size(), game.shaders[k].vertex.variables.size());
        EXPECT_EQ(pixelMembers.size(), game.shaders[k].pixel.variables.size());
        size_t expected = 0;
        for (const gamedata::ShaderStage* stage : {&game.shaders[k].vertex, &game.shaders[k].pixel}) {
            const size_t first = stage == &game.shaders[k].pixel ? game.shaders[k].vertex.buffers.size() : 0;
            for (const gamedata::ShaderVariable& v : stage->variables) {
                ++expected;
                const int handle = GRShader_GetUniform(index, v.name.c_str());
                ASSERT_GE(handle, 0) << v.name;
                const GRUniform& u = s->uniforms[static_cast<size_t>(handle)];
                EXPECT_EQ(u.name, v.name);
                EXPECT_EQ(u.buffer, static_cast<int>(first + v.buffer)) << v.name;
                EXPECT_EQ(u.offset, v.offset) << v.name;
                EXPECT_EQ(u.size, v.size) << v.name;
                EXPECT_EQ(u.type, v.type) << v.name;
                EXPECT_EQ(u.columns, v.columns) << v.name;
                EXPECT_EQ(u.rows, v.rows) << v.name;
                EXPECT_EQ(u.elements, v.elements) << v.name;
            }
        }
        EXPECT_EQ(s->uniforms.size(), expected);
    }
}

} // namespace
