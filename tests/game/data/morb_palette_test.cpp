// M-ORB's palette path end to end on a real OpenGL context: the game data file's shader chunk gives
// shader 1, the palette shader; palette indices drawn into a surface come out, through shader_set,
// shader_set_uniform_f_array with the screen's 48 floats (each channel / 256) and draw_surface, as
// exactly the palette's colours, 0xFF channels included.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/app/game_data_file.h"
#include "engine/app/graphic_registration.h"
#include "engine/core/code/builtin_table.h"
#include "engine/core/code/game_code_link.h"
#include "engine/core/code/scripts.h"
#include "engine/core/script_array.h"
#include "engine/gpu/screen_geometry.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/render/draw_state.h"
#include "engine/render/game_shaders.h"
#include "engine/render/surfaces.h"
#include "game/game_start.h"
#include "tests/gpu/gl_test_context.h"
#include "tests/library/builtin_call_support.h"
#include "tests/support/morb_game.h"
#include "tests/support/surface_pixels.h"

namespace {

using builtincall::Arg;
using valuetext::Owned;

// Sixteen 0xRRGGBB colours with every channel's extremes and neighbours of them.
constexpr uint32_t kPalette[16] = {0x000000, 0x1D2B53, 0x7E2553, 0x008751, 0xAB5236, 0x5F574F, 0xC2C3C7, 0xFFF1E8,
                                   0xFF004D, 0xFFA300, 0xFFEC27, 0x00E436, 0x29ADFF, 0xFFFFFF, 0x010101, 0xFEFEFE};

class MorbPaletteTest : public GlContextTest {
  protected:
    void SetUp() override {
        GlContextTest::SetUp();
        if (IsSkipped()) return;
        Surface_ResetAll();
        Draw_ResetState();
        PlainDrawing();
        GPU_State().SetRenderState(12, 1); // blending on, as the game draws
        Graphics_SetViewport(0, 0, kWindowSize, kWindowSize);
        Graphics_SetViewArea(0, 0, kWindowSize, kWindowSize, 0);
        std::string error;
        ASSERT_TRUE(Game_StartFile(MORB_DATA_FILE, &error)) << error;
        Code_Function_FreeAll();
        Graphic_RegisterFunctions();
        Shader_RegisterFunctions();
    }
    void TearDown() override {
        if (!IsSkipped()) {
            VertexBatch_Flush();
            Shader_FreeAll();
            Surface_ResetAll();
            Draw_ResetState();
        }
        MorbGame_Free();
        GlContextTest::TearDown();
    }
    // The 16 pixels of row 0 of a surface, as the engine's colour words (red in the low byte).
    std::vector<uint32_t> Row(int32_t id) {
        std::vector<uint32_t> row = SurfacePixels(id, 16, 1);
        if (row.empty()) row.assign(16, 0);
        return row;
    }
};

TEST_F(MorbPaletteTest, EveryIndexShowsItsPaletteColourExactly) {
    using builtincall::Call;
    ASSERT_GE(Shader_Count(), 2);
    ASSERT_STREQ(Shader_GetName(1), "sh_palette") << "shader 1 of the game data";
    ASSERT_EQ(builtincall::Real("shader_is_compiled", {1}), 1);

    // The picture: index k at (k, 0), the colour number k itself.
    const double picture = builtincall::Real("surface_create", {16, 1});
    Call("surface_set_target", {picture});
    Call("draw_clear_alpha", {0, 0});
    for (int k = 0; k < 16; ++k) {
        Call("draw_set_colour", {double(k)});
        Call("draw_point", {double(k), 0});
    }
    Call("surface_reset_target", {});
    const std::vector<uint32_t> indices = Row(static_cast<int32_t>(picture));
    for (uint32_t k = 0; k < 16; ++k) ASSERT_EQ(indices[k], 0xFF000000u | k) << "index " << k << " in the picture";

    // The screen's palette: each channel / 256.
    std::vector<double> palette;
    for (uint32_t c : kPalette)
        for (int shift : {16, 8, 0}) palette.push_back(static_cast<double>((c >> shift) & 0xFF) / 256.0);
    Owned array;
    Array_SetRealsResult(array.v, palette.data(), static_cast<int32_t>(palette.size()));

    const double screen = builtincall::Real("surface_create", {16, 1});
    Call("surface_set_target", {screen});
    Call("draw_clear_alpha", {0, 0});
    Call("shader_set", {1});
    const Owned handle = builtincall::CallArgs("shader_get_uniform", {1, "palette"});
    ASSERT_EQ(handle.v.Kind(), VALUE_REAL);
    const double uniform = handle.v.real;
    ASSERT_GE(uniform, 0);
    builtincall::CallArgs("shader_set_uniform_f_array", {uniform, array});
    Call("draw_surface", {picture, 0, 0});
    Call("shader_reset", {});
    Call("surface_reset_target", {});

    const std::vector<uint32_t> shown = Row(static_cast<int32_t>(screen));
    for (uint32_t k = 0; k < 16; ++k) {
        const uint32_t c = kPalette[k];
        const uint32_t want = 0xFF000000u | (c >> 16) | (c & 0xFF00u) | ((c & 0xFFu) << 16);
        EXPECT_EQ(shown[k], want) << "index " << k << std::hex << " colour " << c;
    }
}

} // namespace
