// Cameras on a real GL context: an applied camera hands its view and its y-flipped projection to the
// GPU, and a rectangle drawn in room units lands where the camera's view rectangle puts it (rows read
// back top first).
#include <cstdint>
#include <vector>

#include "engine/gpu/gpu_state.h"
#include "engine/gpu/graphics_clear.h"
#include "engine/gpu/matrices.h"
#include "engine/gpu/matrix_slots.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/render/draw_state.h"
#include "engine/render/primitives.h"
#include "engine/world/camera.h"
#include "tests/gpu/gl_test_context.h"

namespace {

// Puts cameras through Apply and checks both the matrices the GPU state then holds and the pixels
// that a rectangle covers. The fixture resets the camera manager and draw state around each test
// and sets a target of 12 x 12 pixels, this constant being its side. In the pixel test the order
// is apply, clear, draw, flush, then read back.
constexpr int kSide = 12;
constexpr uint32_t kBlack = 0xFF000000u;

class CameraPixelTest : public GlContextTest {
  protected:
    void SetUp() override {
        GlContextTest::SetUp();
        if (IsSkipped()) return;
        CameraManager().Reset();
        Draw_ResetState();
        PlainDrawing();
        Target(kSide, kSide);
    }
    void TearDown() override {
        CameraManager().Reset();
        Draw_ResetState();
        GlContextTest::TearDown();
    }
    static CCamera* Camera(float x, float y, float w, float h, float angle) {
        CCamera* c = CameraManager().CreateCamera();
        c->viewX = x;
        c->viewY = y;
        c->viewWidth = w;
        c->viewHeight = h;
        c->viewAngle = angle;
        // Comes after the view fields are set, because it places the camera from them.
        c->CentreOnViewPosition();
        return c;
    }
};

TEST_F(CameraPixelTest, ApplyHandsTheViewAndTheFlippedProjectionToTheGpu) {
    CCamera* c = Camera(100, 50, 320, 240, 30);
    c->Apply();
    float view[16], projection[16];
    ASSERT_TRUE(Matrix_Get(kMatrixView, view));
    ASSERT_TRUE(Matrix_Get(kMatrixProjection, projection));
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(view[i], c->viewMat.m[i]) << i;
        // Elements 1, 5, 9 and 13 feed the y result, so negating them flips the picture vertically
        // and leaves x, z and w alone.
        EXPECT_EQ(projection[i], i % 4 == 1 ? -c->projMat.m[i] : c->projMat.m[i]) << i;
    }
}

TEST_F(CameraPixelTest, ARectangleInRoomUnitsLandsWhereTheCameraShowsIt) {
    // Unturned, a pixel is (room - view) * 12 / view size: 102 - 100 gives 2, and 11 / 2 = 5.5
    // falls in pixel 5. Half a turn maps columns 2 to 5 onto 11 - 5 = 6 to 11 - 2 = 9, and rows 3
    // to 7 onto 4 to 8.
    const struct {
        const char* what;
        float x, y, w, h, angle;
        float x1, y1, x2, y2;         // the rectangle in room units
        int left, top, right, bottom; // the pixels it covers, inclusive
    } cases[] = {
        {"shifted", 100, 50, kSide, kSide, 0, 102, 53, 105, 57, 2, 3, 5, 7},
        {"twice the room in view", 0, 0, 2 * kSide, 2 * kSide, 0, 4, 6, 11, 13, 2, 3, 5, 6},
        {"turned half round", 100, 50, kSide, kSide, 180, 102, 53, 105, 57, 6, 4, 9, 8},
    };
    Draw_SetColour(0x30C050);
    for (const auto& c : cases) {
        Camera(c.x, c.y, c.w, c.h, c.angle)->Apply();
        Graphics_Clear(kBlack, 1.0f, 0, 7);
        Draw_Rectangle(c.x1, c.y1, c.x2, c.y2, false);
        // The rectangle may still be waiting in the batch; it has to reach the target before the
        // read.
        VertexBatch_Flush();
        const std::vector<uint32_t> p = Read(kSide, kSide);
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                const bool inside = x >= c.left && x <= c.right && y >= c.top && y <= c.bottom;
                EXPECT_EQ(p[static_cast<size_t>(y) * kSide + x], inside ? 0xFF30C050u : kBlack)
                    << c.what << " pixel " << x << "," << y;
            }
    }
}

} // namespace
