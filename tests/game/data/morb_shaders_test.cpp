// M-ORB's shaders as its manifest gives them: shader 1 is the palette shader with the uniform the
// screen sets, and both shaders compile and link on a real OpenGL 3.3 core context (Mesa's llvmpipe
// on SDL's offscreen driver).
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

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
    static inline bool s_video = false;
    gamedata::GameDataContents game;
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
    if (!s_video) GTEST_SKIP() << "no SDL video: " << SDL_GetError();
    SDL_Window* window = SDL_CreateWindow("", 0, 0, 8, 8, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!window) GTEST_SKIP() << "no window: " << SDL_GetError();
    {
        GlBackend backend(window);
        if (!backend.CreateDevice()) {
            SDL_DestroyWindow(window);
            GTEST_SKIP() << "no GL 3.3 core context: " << backend.LastError();
        }
        for (const gamedata::ShaderDef& s : game.shaders) {
            const GLuint program = backend.LinkProgram(s.vertex.text.c_str(), s.pixel.text.c_str());
            EXPECT_NE(program, 0u) << s.name << ": " << backend.LastError();
            if (program) backend.Gl().DeleteProgram(program);
        }
    }
    SDL_DestroyWindow(window);
}

} // namespace
