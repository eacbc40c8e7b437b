// Screen geometry against the recording back end: the screen size and its clamp, the view rectangle
// and view bounds, the projections of the view area, and matrix inversion.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "engine/gpu/gpu_device.h"
#include "engine/gpu/gpu_state.h"
#include "engine/gpu/matrices.h"
#include "engine/gpu/matrix_slots.h"
#include "engine/gpu/screen_geometry.h"
#include "engine/gpu/texture_pages.h"
#include "engine/gpu/viewport.h"
#include "tests/gpu/recording_backend.h"

namespace {

// Checks how screen size, viewport, view area and world matrix combine into view rectangles,
// bounds and projections, plus the matrix inversion that the bounds depend on. The geometry is
// global state, so the fixture resets it before and after each test and starts the graphics layer
// on a recording back end. Projection tests set a view and then push world points through the
// resulting matrix, which checks where points land and not how the matrix is stored. This variable
// is what the depth-test reader returns, so a test can change the answer between views.
bool g_depthSwitch = false;
// A plain function without arguments, installed as the reader in SetUp; it can only get its answer
// from the global.
bool DepthSwitch() { return g_depthSwitch; }

class ScreenGeometryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Graphics_ResetScreenGeometry();
        // The back buffer stays at its default 64 x 48, so a test can tell sizes taken from it
        // apart from the 640 x 480 passed here.
        GR_Init(&backend, 640, 480, 0); // the frame texture is 640 x 480
        float identity[16];
        Matrix_Identity(identity);
        Matrix_Set(kMatrixWorld, identity);
        g_depthSwitch = false;
        GPU_SetDepthTestSwitchReader(DepthSwitch);
        GPU_SetZWriteEnable(true);
    }
    void TearDown() override {
        GPU_SetDepthTestSwitchReader(nullptr);
        // The view-area corner test ends with this off, so it is put back for whatever runs next.
        GPU_SetZWriteEnable(true);
        // Pages are freed while the graphics layer is still up, before GR_Shutdown.
        TexturePages_FreeAll();
        GR_Shutdown();
        Graphics_ResetScreenGeometry();
    }
    // Where a world point lands in clip space (after the perspective divide).
    static void Project(float x, float y, float* cx, float* cy) {
        // Takes the point as a row vector with z = 0, so the z row of the matrix is left out.
        float m[16];
        Matrix_Get(kMatrixWorldViewProjection, m);
        const float px = x * m[0] + y * m[4] + m[12], py = x * m[1] + y * m[5] + m[13];
        // Under a perspective projection this differs from 1, and the position is right only after
        // dividing by it.
        const float pw = x * m[3] + y * m[7] + m[15];
        *cx = px / pw, *cy = py / pw;
    }
    RecordingBackend backend;
};

TEST_F(ScreenGeometryTest, StartUpSizesComeFromTheGameAndTheBackBuffer) {
    EXPECT_EQ(Graphics_GetScreenWidth(), 640);
    EXPECT_EQ(Graphics_GetScreenHeight(), 480);
    // The viewport starts from the back buffer, not from the size given to GR_Init.
    EXPECT_EQ(Graphics_GetViewport().width, backend.width);
    EXPECT_EQ(Graphics_GetViewport().height, backend.height);
    EXPECT_EQ(Graphics_GetFrameTextureWidth(), 640);
    EXPECT_EQ(Graphics_GetFrameTextureHeight(), 480);
}

TEST_F(ScreenGeometryTest, ScreenSizeIsClampedToTheFrameTexture) {
    // Each side is clamped on its own: 1000 becomes 640, while 300 fits and is kept.
    Graphics_SetScreenSize(1000, 300);
    EXPECT_EQ(Graphics_GetScreenWidth(), 640);
    EXPECT_EQ(Graphics_GetScreenHeight(), 300);
    EXPECT_EQ(GR_Viewport(), (GpuViewport{0, 0, 640, 300, true}));
    const ViewArea& a = Graphics_GetViewArea();
    EXPECT_EQ(a.width, 640.0f);
    EXPECT_EQ(a.height, 300.0f);
}

TEST_F(ScreenGeometryTest, TheCurrentSizeAgainDoesNothing) {
    Graphics_SetScreenSize(320, 240);
    // Serves as a marker: a real change of screen size resets the view area, so x tells whether
    // one took place.
    Graphics_SetViewArea(10, 20, 30, 40, 0);
    const size_t calls = backend.calls.size();
    Graphics_SetScreenSize(320, 240);
    Graphics_SetScreenSize(2000, 240); // clamped to 640: a change
    EXPECT_EQ(Graphics_GetViewArea().x, 0.0f);
    Graphics_SetViewArea(10, 20, 30, 40, 0);
    const size_t after = backend.calls.size();
    // 700 is clamped to 640, which is already the current width, so the marker and the call count
    // must both stay as they are.
    Graphics_SetScreenSize(700, 240);
    EXPECT_EQ(Graphics_GetViewArea().x, 10.0f) << "the same size after clamping is no change";
    EXPECT_EQ(backend.calls.size(), after);
    // Shows that the real change did reach the back end, so the equal counts above mean something.
    EXPECT_GT(after, calls);
}

TEST_F(ScreenGeometryTest, ViewportNeedsADevice) {
    Graphics_SetViewport(5, 6, 7, 8);
    EXPECT_EQ(GR_Viewport(), (GpuViewport{5, 6, 7, 8, true}));
    EXPECT_EQ(Graphics_GetViewport().x, 5);
    // TearDown shuts down again after this, so GR_Shutdown has to accept a second call.
    GR_Shutdown();
    Graphics_SetViewport(1, 2, 3, 4);
    EXPECT_EQ(Graphics_GetViewport().x, 5);
}

TEST_F(ScreenGeometryTest, ViewRectangles) {
    struct Case {
        // The expected rectangle is given as left, top, right and bottom, not as a position and a
        // size.
        float x, y, w, h, angle;
        ViewRect rect;
    } const cases[] = {
        {10, 20, 100, 50, 0, {9, 19, 110, 70}},
        {-10, -20, 100, 50, 0, {-10, -20, 90, 30}}, // truncated toward zero
        {10, 20, 100, 50, 0.0005f, {9, 19, 110, 70}},
        {0.5f, 0.5f, 100, 50, 90, {25, -24, 75, 75}}, // width and height swap about the centre
        {0.5f, 0.5f, 100, 50, -90, {25, -24, 75, 75}},
        {0, 0, 100, 100, 45, {-20, -20, 120, 120}},  // 141.42 wide about 50
        {0, 0, 100, 50, 180, {0, 0, 100, 50}},
        // Values no int holds (a script's matrix can give them) read as INT32_MIN, never undefined.
        {NAN, 0, 100, 50, 0, {INT32_MIN, 0, INT32_MIN, 50}},
        {0, 0, 1e30f, 50, 0, {0, 0, INT32_MIN, 50}},
        {0, 0, 100, 50, NAN, {INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN}},
    };
    // In the 90-degree case the centre is (50.5, 25.5) and the half sizes swap to 25 and 50. The
    // edges are then 25.5, -24.5, 75.5 and 75.5, which truncate to 25, -24, 75 and 75. An angle of
    // 0.0005 has to give the same result as no rotation.
    for (const Case& c : cases) {
        Graphics_SetViewClipBounds(c.x, c.y, c.w, c.h, c.angle);
        EXPECT_EQ(Graphics_GetViewRect(), c.rect) << c.x << "," << c.y << " angle " << c.angle;
    }
}

TEST_F(ScreenGeometryTest, ViewBoundsFollowTheInverseWorldMatrix) {
    Graphics_SetViewArea(10, 20, 100, 50, 0);
    EXPECT_EQ(Graphics_UpdateViewBounds(), (ViewBounds{9, 19, 110, 70})) << "identity world";
    float world[16];
    // The inverse takes off the move and then halves: (9 - 100) / 2 = -45.5 and (19 + 10) / 2 =
    // 14.5 truncate to -45 and 14, while (110 - 100) / 2 = 5 and (70 + 10) / 2 = 40 are exact.
    Matrix_BuildTransform(world, 100, -10, 0, 0, 0, 0, 2, 2, 1); // scale 2, then move
    Matrix_Set(kMatrixWorld, world);
    EXPECT_EQ(Graphics_UpdateViewBounds(), (ViewBounds{9, 19, 110, 70})) << "not stale: kept";
    // Setting the world matrix does not make the bounds stale, so code that wants fresh bounds has
    // to invalidate them itself.
    Graphics_InvalidateViewBounds();
    EXPECT_EQ(Graphics_UpdateViewBounds(), (ViewBounds{-45, 14, 5, 40}));
    // Only the translation is not zero, so the matrix has no inverse. Used as it is, it sends
    // every corner to (7, 3), and the bounds shrink to that point.
    float singular[16] = {};
    singular[12] = 7, singular[13] = 3;
    Matrix_Set(kMatrixWorld, singular);
    Graphics_InvalidateViewBounds();
    EXPECT_EQ(Graphics_UpdateViewBounds(), (ViewBounds{7, 3, 7, 3})) << "used uninverted";
    // Corners that land beyond the integers, or on NaN, are the leftmost integer.
    struct Case {
        // The move of the world matrix; the view corners shift the opposite way, so 3e9 puts x
        // near -3e9, below the smallest int. A NaN in dx spoils the y bounds as well, although dy
        // is 0.
        float dx, dy;
        ViewBounds bounds;
    };
    const Case cases[] = {
        {3e9f, 0, {INT32_MIN, 19, INT32_MIN, 70}},
        {-3e9f, 1e30f, {INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN}},
        {NAN, 0, {INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN}},
    };
    for (const Case& c : cases) {
        Matrix_BuildTransform(world, c.dx, c.dy, 0, 0, 0, 0, 1, 1, 1);
        Matrix_Set(kMatrixWorld, world);
        Graphics_InvalidateViewBounds();
        EXPECT_EQ(Graphics_UpdateViewBounds(), c.bounds) << c.dx << ", " << c.dy;
    }
}

TEST_F(ScreenGeometryTest, ViewAreaCornersReachTheClipCorners) {
    struct Case {
        // The first is the answer of the depth-test reader, the second goes to
        // GPU_SetZWriteEnable.
        bool depthSwitch, depthView;
        float topY; // clip y of the area's top edge
    } const cases[] = {
        {false, false, 1.0f}, {false, true, 1.0f}, // orthographic, y down
        {true, true, -1.0f},                       // perspective from distance width, y up
        {true, false, -1.0f},                      // orthographic, y up
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.depthSwitch << c.depthView);
        // Both switches are set before the view area, so that the matrices it sets up follow them.
        g_depthSwitch = c.depthSwitch;
        GPU_SetZWriteEnable(c.depthView);
        Graphics_SetViewArea(100, 50, 200, 100, 0);
        float x, y;
        Project(100, 50, &x, &y);
        EXPECT_NEAR(x, -1.0f, 1e-4f);
        EXPECT_NEAR(y, c.topY, 1e-4f);
        // The opposite corner: 100 + 200 and 50 + 100. Its clip y must be the negative of the top
        // edge's, whichever way y points.
        Project(300, 150, &x, &y);
        EXPECT_NEAR(x, 1.0f, 1e-4f);
        EXPECT_NEAR(y, -c.topY, 1e-4f);
        Project(200, 100, &x, &y);
        EXPECT_NEAR(x, 0.0f, 1e-4f);
        EXPECT_NEAR(y, 0.0f, 1e-4f);
    }
}

TEST_F(ScreenGeometryTest, OrthoViewMapsTheRectangleYDownAndKeepsTheViewArea) {
    // Odd values that the orthographic view must leave alone, as the last check confirms through
    // the width.
    Graphics_SetViewArea(1, 2, 3, 4, 0);
    Graphics_SetOrthoView(0, 0, 64, 32, 0);
    float x, y;
    Project(0, 0, &x, &y);
    EXPECT_NEAR(x, -1.0f, 1e-5f);
    EXPECT_NEAR(y, 1.0f, 1e-5f);
    Project(64, 32, &x, &y);
    EXPECT_NEAR(x, 1.0f, 1e-5f);
    EXPECT_NEAR(y, -1.0f, 1e-5f);
    EXPECT_EQ(Graphics_GetViewArea().width, 3.0f);
}

TEST_F(ScreenGeometryTest, RotatedViewAreaTurnsAboutItsCentre) {
    // Turned by 90 degrees, the world's -x direction from the centre is the screen's bottom.
    Graphics_SetViewArea(100, 50, 200, 100, 90);
    float x, y;
    // The centre is (200, 100), so this point lies 50 to the left of it. After the quarter turn
    // those 50 units run along the height of 100, which is exactly half of it and so reaches the
    // edge at -1.
    Project(150, 100, &x, &y);
    EXPECT_NEAR(x, 0.0f, 1e-4f);
    EXPECT_NEAR(y, -1.0f, 1e-4f);
}

TEST(MatrixInvertTest, ProductWithTheInverseIsTheIdentity) {
    float a[16], b[16], c[16];
    Matrix_BuildTransform(a, 3, -4, 5, 0.3f, -0.2f, 1.1f, 2, 0.5f, 3);
    Matrix_BuildPerspective(b, 2, 1.5f, 1, 100);
    float look[16];
    const float eye[3] = {1, 2, -10}, at[3] = {0, 0, 0}, up[3] = {0, 1, 0};
    Matrix_BuildLookAt(look, eye, at, up);
    // The product covers a matrix that mixes rotation, uneven scale and perspective.
    Matrix_Multiply(c, a, b);
    for (const float* m : {static_cast<const float*>(a), static_cast<const float*>(b), static_cast<const float*>(c),
                           static_cast<const float*>(look)}) {
        float inverse[16], product[16], id[16];
        // Matrix_Invert works in place, so it gets a copy and the original stays available for the
        // product.
        std::copy(m, m + 16, inverse);
        ASSERT_TRUE(Matrix_Invert(inverse));
        Matrix_Multiply(product, m, inverse);
        Matrix_Identity(id);
        for (int i = 0; i < 16; ++i) EXPECT_NEAR(product[i], id[i], 1e-4f) << i;
    }
}

TEST(MatrixInvertTest, SingularMatricesAreLeftAlone) {
    float zeroRow[16];
    Matrix_Identity(zeroRow);
    // A row of zeros makes the matrix singular while the rest still looks like a normal transform.
    zeroRow[4] = zeroRow[5] = zeroRow[6] = zeroRow[7] = 0;
    zeroRow[12] = 9;
    float copy[16];
    std::copy(zeroRow, zeroRow + 16, copy);
    EXPECT_FALSE(Matrix_Invert(copy));
    // Compared exactly, because a failed inversion must not leave half-finished values behind.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(copy[i], zeroRow[i]) << i;
    // Has no zero row; it is singular because its first two rows are equal. Only the return value
    // is checked here.
    float twoEqualRows[16] = {1, 2, 3, 4, 1, 2, 3, 4, 0, 0, 1, 0, 0, 0, 0, 1};
    EXPECT_FALSE(Matrix_Invert(twoEqualRows));
}

} // namespace
