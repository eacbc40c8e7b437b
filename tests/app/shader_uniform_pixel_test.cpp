// A game shader's integer and matrix uniforms on a real OpenGL context, read back exactly: the values
// of shader_set_uniform_i reach the pixel shader as integers (truncated toward zero), and the world
// matrix that shader_set_uniform_matrix sends moves what the vertex shader places by it, as the world
// matrix itself would (row-major, row vectors).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/app/graphic_registration.h"
#include "engine/core/code/builtin_table.h"
#include "engine/gpu/matrices.h"
#include "engine/gpu/matrix_slots.h"
#include "engine/gpu/screen_geometry.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/render/draw_state.h"
#include "engine/render/game_shaders.h"
#include "engine/render/surfaces.h"
#include "tests/app/shader_chunk_image.h"
#include "tests/gpu/gl_test_context.h"
#include "tests/library/builtin_call_support.h"
#include "tests/support/surface_pixels.h"
#include "tools/game_data_builder/game_data_image.h"
#include "tools/game_data_builder/shader_source.h"

namespace {

const char* kVertexText = R"(#version 330 core
layout(std140, row_major) uniform VertexGlobals {
    mat4 tw_Matrices[5];
    mat4 placed;
};
in vec3 in_POSITION0;
in vec4 in_COLOR0;
out vec4 v_Colour;
void main() {
    gl_Position = vec4(in_POSITION0, 1.0) * placed * tw_Matrices[4];
    v_Colour = in_COLOR0;
}
)";

const char* kPixelText = R"(#version 330 core
layout(std140) uniform PixelGlobals {
    ivec4 pick;
};
in vec4 v_Colour;
out vec4 o_Colour;
void main() { o_Colour = v_Colour * vec4(vec3(pick.xyz) / 255.0, 1.0); }
)";

constexpr int kSize = 16;

std::vector<uint8_t> Block(const std::string& text, bool vertex) {
    gamedata::ShaderStage stage;
    std::string error;
    EXPECT_TRUE(gamedata::DeriveShaderStage(text, vertex, &stage, &error)) << error;
    return gamedata::WriteShaderBlock(stage);
}

class ShaderUniformPixelTest : public GlContextTest {
  protected:
    void SetUp() override {
        GlContextTest::SetUp();
        if (IsSkipped()) return;
        Surface_ResetAll();
        Draw_ResetState();
        PlainDrawing();
        Graphics_SetViewport(0, 0, kWindowSize, kWindowSize);
        Graphics_SetViewArea(0, 0, kWindowSize, kWindowSize, 0);
        Code_Function_FreeAll();
        Graphic_RegisterFunctions();
        Shader_RegisterFunctions();
        shaderchunk::Entry e;
        e.name = "sh_placed";
        e.vertex = Block(kVertexText, true);
        e.pixel = Block(kPixelText, false);
        e.attributes = {"in_POSITION0", "in_COLOR0"};
        image = shaderchunk::Build({e}, {0});
        std::string error;
        ASSERT_TRUE(Shader_LoadChunk(image.file.data() + image.body, image.length, image.file.data(),
                                     image.file.size(), &error))
            << error;
        ASSERT_EQ(builtincall::Real("shader_is_compiled", {0}), 1);
    }
    void TearDown() override {
        if (!IsSkipped()) {
            VertexBatch_Flush();
            Shader_FreeAll();
            Surface_ResetAll();
            Draw_ResetState();
            Code_Function_FreeAll();
        }
        GlContextTest::TearDown();
    }
    static double Uniform(const char* name) {
        const builtincall::Owned handle = builtincall::CallArgs("shader_get_uniform", {0, name});
        EXPECT_EQ(handle.v.Kind(), VALUE_REAL);
        return handle.v.real;
    }
    static void World(float dx, float dy) {
        float m[16];
        Matrix_BuildTransform(m, dx, dy, 0, 0, 0, 0, 1, 1, 1);
        Matrix_Set(kMatrixWorld, m);
    }
    // A white 4 x 4 square at (0, 0) drawn with the shader into a clear surface, placed by `placed`
    // (a move of the world matrix at the time it is sent), in the colour `pick`.
    std::vector<uint32_t> Draw(std::initializer_list<double> pick, float dx, float dy) {
        using builtincall::Call;
        const double surface = builtincall::Real("surface_create", {kSize, kSize});
        Call("surface_set_target", {surface});
        Call("draw_clear_alpha", {0, 0});
        Call("shader_set", {0});
        std::vector<double> values = {Uniform("pick")};
        values.insert(values.end(), pick);
        builtincall::CallReals("shader_set_uniform_i", values);
        World(dx, dy);
        Call("shader_set_uniform_matrix", {Uniform("placed")});
        World(0, 0);
        Call("draw_set_colour", {0xFFFFFF});
        Call("draw_rectangle", {0, 0, 3, 3, 0});
        Call("shader_reset", {});
        Call("surface_reset_target", {});
        std::vector<uint32_t> pixels = SurfacePixels(static_cast<int32_t>(surface), kSize, kSize);
        Call("surface_free", {surface});
        return pixels;
    }

    shaderchunk::Image image;
};

TEST_F(ShaderUniformPixelTest, IntegersColourAndTheSentWorldMatrixPlaces) {
    // Read back as bytes red, green, blue, alpha in memory.
    const uint32_t colour = 0xFF000000u | 255u << 16 | 102u << 8 | 51u;
    const std::vector<uint32_t> home = Draw({51.9, 102, 255, -7.5}, 0, 0);
    ASSERT_EQ(home.size(), static_cast<size_t>(kSize * kSize));
    int inked = 0;
    for (const uint32_t p : home) {
        EXPECT_TRUE(p == 0 || p == colour) << std::hex << p;
        inked += p == colour;
    }
    EXPECT_GE(inked, 9) << "the square is drawn";
    // Sent while the world matrix moved by (8, 4): the square lands there, the colour the same.
    const std::vector<uint32_t> moved = Draw({51, 102.2, 255.99}, 8, 4);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const uint32_t want = x >= 8 && y >= 4 ? home[static_cast<size_t>((y - 4) * kSize + x - 8)] : 0u;
            EXPECT_EQ(moved[static_cast<size_t>(y * kSize + x)], want) << x << "," << y;
        }
}

} // namespace
