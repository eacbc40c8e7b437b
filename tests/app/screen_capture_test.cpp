// Screen capture: screen_save writes the application surface's part of the frame as a PNG file of the
// save area that decodes to the frame's pixels, made opaque; screen_save_part's rectangle is cut to the
// client area; a rectangle with nothing left writes no file.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/app/graphic_registration.h"
#include "engine/app/screen_capture.h"
#include "engine/app/view_mapping.h"
#include "engine/core/code/builtin_table.h"
#include "engine/gpu/image_png.h"
#include "engine/gpu/texture_read_back.h"
#include "engine/gpu/textures.h"
#include "engine/platform/window_sources.h"
#include "tests/gpu/gl_test_context.h"
#include "tests/library/builtin_call_support.h"
#include "tests/storage/save_area_fixture.h"

namespace {

using builtincall::Arg;

// Lets the save-area fixture be held as a member, because the capture tests already derive from
// the GL context fixture. Open and Close run its set-up and tear-down by hand, and the empty
// TestBody makes the class concrete so that it can be created.
struct SaveArea : SaveAreaFixture {
    void Open() { SetUp(); }
    void Close() { TearDown(); }
    void TestBody() override {}
    using SaveAreaFixture::Exists;
    using SaveAreaFixture::Get;
    using SaveAreaFixture::save;
};

TEST(ScreenClipTest, PartRectanglesAreCutToTheClientArea) {
    // The row with x = -2147483647 - 1 is the lowest 32-bit integer, spelled so because 2147483648
    // does not fit an int. The last row's x + w would pass the largest int if it were added in 32
    // bits, so the clipping has to cope with both ends.
    const struct {
        int x, y, w, h;
        ScreenRect expected;
    } table[] = {
        {-10, 0, 50, 20, {0, 0, 40, 20}},   // x = -10 and width 50: 40 pixels from x = 0
        {0, -5, 10, 10, {0, 0, 10, 5}},
        {60, 40, 100, 100, {60, 40, 40, 20}}, // limited to the client area right and below
        {100, 0, 10, 10, {100, 0, 0, 10}},   // nothing left across
        {-20, 0, 10, 10, {0, 0, 0, 10}},
        {-2147483647 - 1, 0, 10, 10, {0, 0, 0, 10}},
        {5, 5, 2147483647, 2147483647, {5, 5, 95, 55}},
    };
    for (const auto& row : table) {
        // Each row is cut to a client area of 100 x 60. The row at (5, 5) therefore keeps 100 - 5
        // = 95 across and 60 - 5 = 55 down. A row that lies wholly to the left gives x = 0 and
        // width 0 but keeps its height.
        const ScreenRect r = Screen_ClipPart(row.x, row.y, row.w, row.h, 100, 60);
        EXPECT_EQ(r.x, row.expected.x) << row.x << "," << row.y;
        EXPECT_EQ(r.y, row.expected.y) << row.x << "," << row.y;
        EXPECT_EQ(r.width, row.expected.width) << row.x << "," << row.y;
        EXPECT_EQ(r.height, row.expected.height) << row.x << "," << row.y;
    }
}

class ScreenCaptureTest : public GlContextTest {
protected:
    void SetUp() override {
        GlContextTest::SetUp();
        // A skipped test opens nothing, so TearDown repeats this check before it closes anything.
        if (IsSkipped()) return;
        files.Open();
        Code_Function_FreeAll();
        Graphic_RegisterFunctions();
        // With the client area, back buffer and base size all equal, the application surface fills
        // the whole frame until a test changes one of them.
        frame.clientWidth = frame.backBufferWidth = frame.baseWidth = kWindowSize;
        frame.clientHeight = frame.backBufferHeight = frame.baseHeight = kWindowSize;
        // Only the address is handed over. Tests change the frame member afterwards and the new
        // values take effect without another call, so TearDown must take the pointer back before
        // the fixture goes.
        Window_SetViewFrameForTest(&frame);
    }
    void TearDown() override {
        if (!IsSkipped()) {
            Window_SetViewFrameForTest(nullptr);
            Code_Function_FreeAll();
            files.Close();
        }
        GlContextTest::TearDown();
    }
    // Returns the pixels of a saved PNG row by row, or an empty vector when the file does not
    // decode. The decoder allocates the array, which is copied and then released here with
    // delete[].
    std::vector<uint32_t> Decode(const std::string& name, int32_t* w, int32_t* h) {
        const std::string bytes = files.Get(files.save + name);
        uint32_t* pixels = nullptr;
        std::vector<uint32_t> out;
        if (!PNG_DecodeToNewPixels(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), false, &pixels, w, h))
            return out;
        out.assign(pixels, pixels + static_cast<size_t>(*w) * static_cast<size_t>(*h));
        delete[] pixels;
        return out;
    }
    SaveArea files;
    ViewFrame frame;
};

TEST_F(ScreenCaptureTest, ScreenSaveWritesTheFramesPixelsOpaque) {
    GRTexture* frameTexture = Texture_Frame();
    ASSERT_NE(frameTexture, nullptr);
    // A pattern of every kind of pixel, translucent ones included.
    std::vector<uint32_t> pattern(static_cast<size_t>(kWindowSize) * kWindowSize);
    // The top byte is alpha. Every third pixel has its top bit cleared, so its alpha is at most
    // 0x7F. Pixel 0 is 0 and must be saved as 0xFF000000; pixel 1 is 0x9E3779B1 and must be saved
    // as 0xFF3779B1.
    for (size_t i = 0; i < pattern.size(); ++i)
        pattern[i] = static_cast<uint32_t>(i * 2654435761u) & (i % 3 == 0 ? 0x7FFFFFFFu : 0xFFFFFFFFu);
    Texture_WritePixels(pattern.data(), frameTexture, 0, 0, kWindowSize, kWindowSize);

    builtincall::CallArgs("screen_save", {Arg("shot.png")});
    int32_t w = 0, h = 0;
    const std::vector<uint32_t> saved = Decode("shot.png", &w, &h);
    ASSERT_EQ(w, kWindowSize);
    ASSERT_EQ(h, kWindowSize);
    for (size_t i = 0; i < pattern.size(); ++i)
        ASSERT_EQ(saved[i], pattern[i] | 0xFF000000u) << "pixel " << i;

    // Letterboxed: only the application surface's rectangle (16 x 32 in the middle of 32 x 32).
    frame.baseWidth = kWindowSize / 2;
    frame.keepAspect = true;
    frame.autoDraw = true;
    const SurfaceRect r = Window_GetAppSurfaceRect();
    builtincall::CallArgs("screen_save", {Arg("box.png")});
    const std::vector<uint32_t> box = Decode("box.png", &w, &h);
    ASSERT_EQ(w, r.x2 - r.x1);
    ASSERT_EQ(h, r.y2 - r.y1);
    // Without this check, a capture that ignored the letterbox and saved the full frame could
    // still match the pattern below.
    ASSERT_LT(w, kWindowSize);
    // File pixel (x, y) is frame pixel (x + x1, y + y1). With 16 columns centred in 32, x1 is 8,
    // so file pixel (0, 1) is compared with pattern[1 * 32 + 8].
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            ASSERT_EQ(box[static_cast<size_t>(y * w + x)],
                      pattern[static_cast<size_t>((y + r.y1) * kWindowSize + x + r.x1)] | 0xFF000000u);
}

TEST_F(ScreenCaptureTest, SavingARectangleWithNothingInItWritesNoFile) {
    // An empty back buffer leaves the application surface no area. The later Screen_SaveRect calls
    // name their own rectangle, which is why the 4 x 5 part is still written while the zero-width
    // one is refused.
    frame.backBufferWidth = frame.backBufferHeight = 0;
    builtincall::CallArgs("screen_save", {Arg("empty.png")});
    EXPECT_FALSE(files.Exists(files.save + "empty.png"));
    EXPECT_FALSE(Screen_SaveRect("none.png", 0, 0, 0, 4));
    EXPECT_FALSE(files.Exists(files.save + "none.png"));
    EXPECT_TRUE(Screen_SaveRect("part.png", 2, 3, 4, 5));
    EXPECT_TRUE(files.Exists(files.save + "part.png"));
}

} // namespace
