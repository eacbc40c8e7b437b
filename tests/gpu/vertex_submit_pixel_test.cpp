// A vertex buffer built through the vertex_* built-ins draws on a real GL context: submitted from its
// vertices, then frozen and submitted from its own GPU buffer, it lights exactly the pixels of its two
// triangles, in the colours written.
#include <vector>

#include "engine/core/code/builtin_table.h"
#include "engine/gpu/gpu_state.h"
#include "engine/gpu/graphics_clear.h"
#include "engine/gpu/matrices.h"
#include "engine/gpu/matrix_slots.h"
#include "engine/gpu/screen_geometry.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/gpu/vertex_buffers.h"
#include "engine/gpu/vertex_builtins.h"
#include "engine/gpu/vertex_format_builtins.h"
#include "engine/gpu/vertex_formats.h"
#include "tests/gpu/gl_test_context.h"
#include "tests/library/builtin_call_support.h"

namespace {

using builtincall::Error;
using builtincall::Real;

constexpr int kSide = 12;
constexpr uint32_t kBlack = 0xFF000000u;

class VertexSubmitPixelTest : public GlContextTest {
  protected:
    void SetUp() override {
        GlContextTest::SetUp();
        if (IsSkipped()) return;
        Code_Function_FreeAll();
        VertexFormat_RegisterFunctions();
        Vertex_RegisterFunctions();
        PlainDrawing();
        Target(kSide, kSide);
        Graphics_Clear(kBlack, 1.0f, 0, 7);
        Graphics_SetOrthoView(0, 0, kSide, kSide, 0);
    }
    void TearDown() override {
        if (!IsSkipped()) {
            VertexBuffer_FreeAll();
            VertexFormat_FreeAll();
            Code_Function_FreeAll();
        }
        GlContextTest::TearDown();
    }
    std::vector<uint32_t> Pixels() {
        VertexBatch_Flush();
        return Read(kSide, kSide);
    }
};

TEST_F(VertexSubmitPixelTest, SubmittedAndFrozenBuffersDrawTheirTriangles) {
    ASSERT_EQ(Error("vertex_format_begin", {}), "<no error>");
    ASSERT_EQ(Error("vertex_format_add_position", {}), "<no error>");
    ASSERT_EQ(Error("vertex_format_add_colour", {}), "<no error>");
    const double format = Real("vertex_format_end", {});
    const double b = Real("vertex_create_buffer", {});
    ASSERT_EQ(Error("vertex_begin", {b, format}), "<no error>");
    // Two triangles over x 2..7, y 3..5 (pixel edges): the left one blue, the right one red.
    const struct {
        double x, y, colour;
    } corners[] = {{2, 3, 0xFF0000}, {8, 3, 0xFF0000}, {2, 6, 0xFF0000},
                   {8, 3, 0x0000FF}, {8, 6, 0x0000FF}, {2, 6, 0x0000FF}};
    for (const auto& c : corners) {
        ASSERT_EQ(Error("vertex_position", {b, c.x, c.y}), "<no error>");
        ASSERT_EQ(Error("vertex_colour", {b, c.colour, 1.0}), "<no error>");
    }
    ASSERT_EQ(Error("vertex_end", {b}), "<no error>");
    auto check = [&](const char* what) {
        const std::vector<uint32_t> p = Pixels();
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                uint32_t want = kBlack;
                if (x >= 2 && x < 8 && y >= 3 && y < 6) {
                    // Pixel centres left of the diagonal from (8, 3) to (2, 6) belong to the first
                    // triangle; none lies on it.
                    const double cx = x + 0.5, cy = y + 0.5;
                    const bool first = (cx - 2) * 3 + (cy - 3) * 6 < 18;
                    want = first ? 0xFFFF0000u : 0xFF0000FFu; // colour 0xFF0000 is blue
                }
                EXPECT_EQ(p[static_cast<size_t>(y) * kSide + x], want) << what << " pixel " << x << "," << y;
            }
    };
    EXPECT_EQ(Real("vertex_submit", {b, 4, -1}), -1.0);
    check("submitted");
    Graphics_Clear(kBlack, 1.0f, 0, 7);
    ASSERT_EQ(Error("vertex_freeze", {b}), "<no error>");
    EXPECT_EQ(Real("vertex_submit", {b, 4, -1}), -1.0);
    check("frozen");
    // A frozen buffer is never written again.
    EXPECT_NE(Error("vertex_begin", {b, format}), "<no error>");
}

} // namespace
