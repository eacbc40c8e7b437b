// The graphics demo, run as a program on SDL's offscreen driver: a few frames and the screenshot of the
// last one, which must show the demo's picture upright; and its refusals of bad options. Runs that
// need a GL context skip when the demo reports that none can be made here.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "engine/gpu/image_png.h"
#include "tests/support/program_run.h"
#include "tools/gpu_demo/demo_scene.h"

namespace {

class GpuDemo : public ProgramRunTest {
  protected:
    ProgramOutcome Run(const std::string& arguments) {
        return RunProgram(std::string("SDL_VIDEODRIVER=offscreen '") + DOREVU_GPU_DEMO_PATH + "'", arguments);
    }
    static bool NoGraphics(const ProgramOutcome& o) {
        return o.status == 1 &&
               (o.err.find("no window") != std::string::npos || o.err.find("no OpenGL") != std::string::npos);
    }
};

TEST_F(GpuDemo, ScreenshotOfTheLastFrameShowsThePictureUpright) {
    const std::string shot = dir + "/shot.png";
    const ProgramOutcome o = Run("--frames 3 --screenshot '" + shot + "'");
    if (NoGraphics(o)) GTEST_SKIP() << o.err;
    ASSERT_EQ(o.status, 0) << o.err;
    const std::string png = ReadWholeFile(shot);
    uint32_t* pixels = nullptr;
    int32_t w = 0, h = 0;
    ASSERT_TRUE(PNG_DecodeToNewPixels(reinterpret_cast<const uint8_t*>(png.data()), png.size(), false,
                                      &pixels, &w, &h));
    const std::unique_ptr<uint32_t[]> owner(pixels);
    const auto at = [&](int x, int y) { return pixels[static_cast<size_t>(y) * w + x]; };
    EXPECT_EQ(w, kDemoWidth);
    EXPECT_EQ(h, kDemoHeight);
    if (w == kDemoWidth && h == kDemoHeight) {
        // The marker's red square at the top left, where its crop offset puts it inside its image.
        const int left = kDemoMarkerX + kDemoMarkerCrop, top = kDemoMarkerY + kDemoMarkerCrop;
        for (int y = kDemoMarkerY; y < top + kDemoMarkerSide + 2; ++y)
            for (int x = kDemoMarkerX; x < left + kDemoMarkerSide + 2; ++x) {
                const bool inside =
                    x >= left && x < left + kDemoMarkerSide && y >= top && y < top + kDemoMarkerSide;
                ASSERT_EQ(at(x, y) == kDemoMarkerColour, inside) << "marker pixel " << x << "," << y;
            }
        // The bottom-left corner shows only the tiled background, in both of its colours: a picture
        // upside down would have the marker there.
        bool seen[2] = {false, false};
        for (int y = h - 32; y < h; ++y)
            for (int x = 0; x < 32; ++x) {
                const uint32_t p = at(x, y);
                ASSERT_TRUE(p == kDemoTileColours[0] || p == kDemoTileColours[1])
                    << "background pixel " << x << "," << y;
                seen[p == kDemoTileColours[1]] = true;
            }
        EXPECT_TRUE(seen[0] && seen[1]);
        // The middle is covered by the half see-through square, blended over what lies beneath.
        const uint32_t middle = at(w / 2, h / 2);
        EXPECT_NE(middle, kDemoTileColours[0]);
        EXPECT_NE(middle, kDemoTileColours[1]);
        EXPECT_NE(middle & 0xFFFFFFu, 0u);
    }
}

TEST_F(GpuDemo, UnwritableScreenshotIsAnError) {
    const ProgramOutcome o = Run("--frames 1 --screenshot '" + dir + "/missing/shot.png'");
    if (NoGraphics(o)) GTEST_SKIP() << o.err;
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find("cannot write"), std::string::npos) << o.err;
}

TEST_F(GpuDemo, BadOptionsAreRefusedWithTheUsage) {
    const struct {
        const char* arguments;
        const char* message;
    } cases[] = {
        {"--frames 0", "--frames needs a whole number of at least 1, not '0'"},
        {"--frames -2", "not '-2'"},
        {"--frames 3x", "not '3x'"},
        {"--frames 99999999999999999999", "not '99999999999999999999'"},
        {"--frames", "--frames needs a value"},
        {"--screenshot ''", "--screenshot needs a file name"},
        {"--fast", "unknown option '--fast'"},
        {"shot.png", "unknown option 'shot.png'"},
    };
    for (const auto& c : cases) {
        const ProgramOutcome o = Run(c.arguments);
        EXPECT_EQ(o.status, 2) << c.arguments;
        EXPECT_NE(o.err.find(c.message), std::string::npos) << c.arguments << ": " << o.err;
        EXPECT_NE(o.err.find("usage: dorevu-gpu-demo"), std::string::npos) << c.arguments;
    }
}

} // namespace
