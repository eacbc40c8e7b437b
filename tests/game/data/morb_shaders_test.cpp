// M-ORB's shaders as its manifest gives them: shader 1 is the palette shader with the uniform the
// screen sets, and both shaders compile and link on a real OpenGL 3.3 core context (Mesa's llvmpipe
// on SDL's offscreen driver). The palette shader's text is also run there with its blocks filled by
// hand, to pin what it computes.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/gpu/gl/gl_backend.h"
#include "tools/game_data_builder/manifest.h"

namespace {

class MorbShadersTest : public ::testing::Test {
  protected:
    // Video and the GL library stay loaded for the whole program (Mesa keeps allocations for its
    // lifetime, which the leak checker would report without symbols once unloaded).
    static void SetUpTestSuite() {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        s_video = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
        if (s_video) SDL_GL_LoadLibrary(nullptr);
    }
    void SetUp() override {
        std::ifstream in(MORB_MANIFEST);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::string path = MORB_MANIFEST;
        std::string error;
        ASSERT_TRUE(gamedata::ReadManifest(text, path.substr(0, path.rfind('/')), &game, &error)) << error;
    }
    // A hidden window with a GL 3.3 core context; false (with the reason) when there is none.
    bool MakeContext(std::string* why) {
        if (!s_video) return *why = std::string("no SDL video: ") + SDL_GetError(), false;
        window = SDL_CreateWindow("", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!window) return *why = std::string("no window: ") + SDL_GetError(), false;
        backend = new GlBackend(window);
        if (!backend->CreateDevice()) return *why = "no GL 3.3 core context: " + backend->LastError(), false;
        return true;
    }
    void TearDown() override {
        delete backend;
        if (window) SDL_DestroyWindow(window);
    }
    static inline bool s_video = false;
    gamedata::GameDataContents game;
    SDL_Window* window = nullptr;
    GlBackend* backend = nullptr;
};

TEST_F(MorbShadersTest, ShaderOneIsThePaletteShader) {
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

TEST_F(MorbShadersTest, ShadersCompileAndLink) {
    std::string why;
    if (!MakeContext(&why)) GTEST_SKIP() << why;
    for (const gamedata::ShaderDef& s : game.shaders) {
        const GLuint program = backend->LinkProgram(s.vertex.text.c_str(), s.pixel.text.c_str());
        EXPECT_NE(program, 0u) << s.name << ": " << backend->LastError();
        if (program) backend->Gl().DeleteProgram(program);
    }
}

// Indices 0 to 15 in the red byte of a 16 x 1 picture, drawn 1:1 through the palette shader: each
// pixel comes out in its palette entry's colour, with the texel's alpha (vertex alpha 1).
TEST_F(MorbShadersTest, PaletteShaderShowsEachIndexInItsEntry) {
    std::string why;
    if (!MakeContext(&why)) GTEST_SKIP() << why;
    ASSERT_EQ(game.shaders.size(), 2u);
    const GlFunctions& gl = backend->Gl();
    const GLuint program = backend->LinkProgram(game.shaders[1].vertex.text.c_str(), game.shaders[1].pixel.text.c_str());
    ASSERT_NE(program, 0u) << backend->LastError();

    // Entry k: red 17k, green 255 - 17k, blue 255 for odd k (as fractions of 255); std140 puts each
    // float of the array on its own 16 bytes.
    std::vector<float> palette(48 * 4, 0.0f);
    for (int k = 0; k < 16; ++k) {
        palette[4 * (3 * k)] = static_cast<float>(17 * k) / 255.0f;
        palette[4 * (3 * k + 1)] = static_cast<float>(255 - 17 * k) / 255.0f;
        palette[4 * (3 * k + 2)] = k % 2 ? 1.0f : 0.0f;
    }
    float matrices[5][16] = {};
    for (auto& m : matrices)
        for (int i = 0; i < 4; ++i) m[i * 5] = 1.0f;
    GLuint blocks[2];
    gl.GenBuffers(2, blocks);
    const struct {
        const char* name;
        const void* data;
        size_t size;
    } contents[2] = {{"VertexGlobals", matrices, sizeof matrices}, {"PixelGlobals", palette.data(), palette.size() * 4}};
    for (GLuint i = 0; i < 2; ++i) {
        gl.BindBuffer(GL_UNIFORM_BUFFER, blocks[i]);
        gl.BufferData(GL_UNIFORM_BUFFER, static_cast<GLsizeiptr>(contents[i].size), contents[i].data, GL_STATIC_DRAW);
        gl.UniformBlockBinding(program, gl.GetUniformBlockIndex(program, contents[i].name), 8 + i);
        gl.BindBufferBase(GL_UNIFORM_BUFFER, 8 + i, blocks[i]);
    }

    GpuTextureDesc desc;
    desc.width = 16, desc.height = 1;
    const GpuTextureHandle picture = backend->CreateTexture(desc);
    uint32_t texels[16];
    for (uint32_t k = 0; k < 16; ++k) texels[k] = k | (k == 3 ? 0u : 0xFF000000u); // index 3 drawn at alpha 0
    backend->UploadTexture(picture, 0, 0, 0, 16, 1, texels, 64);
    GpuSamplerDesc point;
    point.minLinear = point.magLinear = point.mipLinear = false;
    backend->ApplySampler(0, point);
    backend->BindTexture(0, picture);
    desc.renderTarget = true;
    const GpuTextureHandle target = backend->CreateTexture(desc);
    const GpuTextureHandle colour[4] = {target, 0, 0, 0};
    backend->SetRenderTargets(colour, 0);
    backend->SetViewport(0, 0, 16, 1);
    backend->SetScissor(0, 0, 16, 1);

    // Two triangles over clip space: position, colour, texture coordinate.
    const float v[6][9] = {{-1, -1, 0, 1, 1, 1, 1, 0, 0.5f}, {1, -1, 0, 1, 1, 1, 1, 1, 0.5f}, {-1, 1, 0, 1, 1, 1, 1, 0, 0.5f},
                           {1, -1, 0, 1, 1, 1, 1, 1, 0.5f},  {1, 1, 0, 1, 1, 1, 1, 1, 0.5f},  {-1, 1, 0, 1, 1, 1, 1, 0, 0.5f}};
    GLuint vertices = 0;
    gl.GenBuffers(1, &vertices);
    gl.BindBuffer(GL_ARRAY_BUFFER, vertices);
    gl.BufferData(GL_ARRAY_BUFFER, sizeof v, v, GL_STATIC_DRAW);
    const struct {
        const char* name;
        GLint size;
        size_t offset;
    } inputs[3] = {{"in_POSITION0", 3, 0}, {"in_COLOR0", 4, 3}, {"in_TEXCOORD0", 2, 7}};
    for (const auto& in : inputs) {
        const GLint at = gl.GetAttribLocation(program, in.name);
        ASSERT_GE(at, 0) << in.name;
        gl.EnableVertexAttribArray(static_cast<GLuint>(at));
        gl.VertexAttribPointer(static_cast<GLuint>(at), in.size, GL_FLOAT, GL_FALSE, sizeof v[0],
                               reinterpret_cast<void*>(in.offset * sizeof(float)));
    }
    gl.UseProgram(program);
    gl.DrawArrays(GL_TRIANGLES, 0, 6);
    gl.UseProgram(0);

    uint32_t out[16] = {};
    ASSERT_TRUE(backend->ReadPixels(0, 0, 16, 1, out));
    for (uint32_t k = 0; k < 16; ++k) {
        const uint32_t alpha = k == 3 ? 0u : 255u;
        const uint32_t want = (17 * k) | ((255 - 17 * k) << 8) | ((k % 2 ? 255u : 0u) << 16) | (alpha << 24);
        EXPECT_EQ(out[k], want) << "index " << k;
    }
    gl.DeleteBuffers(1, &vertices);
    gl.DeleteBuffers(2, blocks);
    gl.DeleteProgram(program);
}

} // namespace
