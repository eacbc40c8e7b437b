// draw_clear and draw_clear_alpha on a real GL target, read back exactly: the whole target takes the
// colour, opaque or with the alpha as a byte, and what was drawn before the clear is gone.
#include <string>
#include <vector>

#include "engine/app/graphic_registration.h"
#include "engine/core/code/builtin_table.h"
#include "engine/gpu/gpu_state.h"
#include "engine/gpu/graphics_clear.h"
#include "engine/gpu/matrices.h"
#include "engine/gpu/matrix_slots.h"
#include "engine/gpu/screen_geometry.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/render/draw_state.h"
#include "tests/gpu/gl_test_context.h"
#include "tests/library/builtin_call_support.h"

namespace {

constexpr int kSide = 8;

class DrawClearPixelTest : public GlContextTest {
  protected:
    void SetUp() override {
        GlContextTest::SetUp();
        if (IsSkipped()) return;
        Draw_ResetState();
        Code_Function_FreeAll();
        Graphic_RegisterFunctions();
        PlainDrawing();
        Target(kSide, kSide);
        Graphics_SetOrthoView(0, 0, kSide, kSide, 0);
    }
    void TearDown() override {
        Code_Function_FreeAll();
        Draw_ResetState();
        GlContextTest::TearDown();
    }
};

TEST_F(DrawClearPixelTest, ClearsFillTheTargetExactly) {
    const struct {
        const char* name;
        std::vector<double> args;
        uint32_t want;
    } cases[] = {
        {"draw_clear", {0x123456}, 0xFF123456u},
        // A top byte in the colour is overwritten: draw_clear is always opaque.
        {"draw_clear", {static_cast<double>(0x01ABCDEF)}, 0xFFABCDEFu},
        {"draw_clear_alpha", {0x0000FF, 1}, 0xFF0000FFu},
        {"draw_clear_alpha", {0x123456, 0.5}, 0x7F123456u},
        {"draw_clear_alpha", {0xFFFFFF, 0}, 0x00FFFFFFu},
        {"draw_clear_alpha", {0x00FF00, 7}, 0xFF00FF00u},
        {"draw_clear_alpha", {0x00FF00, -2}, 0x0000FF00u},
    };
    for (const auto& c : cases) {
        builtincall::CallReals("draw_rectangle", {1, 1, 4, 4, 0}); // drawn first, then cleared away
        builtincall::CallReals(c.name, c.args);
        VertexBatch_Flush();
        const std::vector<uint32_t> p = Read(kSide, kSide);
        for (size_t i = 0; i < p.size(); ++i)
            ASSERT_EQ(p[i], c.want) << c.name << " " << c.args.back() << " pixel " << i;
    }
}

} // namespace
