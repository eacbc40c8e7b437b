// Start-up pieces: flattened files, the scheduler resolution, the splash and the header prescan.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/base/debug_console.h"
#include "engine/app/flattened_files.h"
#include "engine/app/scheduler_resolution.h"
#include "engine/base/settings.h"
#include "engine/app/splash.h"
#include "engine/gpu/builtin_images.h"
#include "engine/platform/timing.h"
#include "engine/storage/save_area.h"
#include "tests/support/game_data_writer.h"
#include "tests/support/recording_console.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Checks start-up helpers against real files and recorded output: file names with '@' become
// folder paths, the scheduler period is clamped and drives the sleep margin, and the splash is
// sized and drawn. TempFolder gives each of its tests a fresh directory, and the aliases let two
// suites share it under their own names. The scheduler and splash tests change process-wide
// settings, so they install recorders first and put saved values back at the end. Results are read
// back from disk, from getters, or from the recorded lines and pauses.
class TempFolder : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.Make("startup")); }
    // The stream is a temporary, so the file is closed before this returns. Parent folders are not
    // created, and a failed open goes unreported.
    void Write(const std::string& name, const std::string& text) { std::ofstream(dir / name) << text; }
    // A file that cannot be opened reads as an empty string, so a missing file fails a comparison
    // with non-empty text.
    std::string Read(const fs::path& p) {
        std::ifstream in(p);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    TempDir dir;
};

using FlattenedFiles = TempFolder;

TEST_F(FlattenedFiles, AtSignsBecomeFolderLevels) {
    const struct {
        std::string name;
        const char* restoredAs; // null: left alone
    } cases[] = {
        {"levels@one.txt", "levels/one.txt"},
        {"a@b@c.txt", "a/b/c.txt"},
        {"plain.txt", nullptr},
        {"@lead.txt", nullptr},
        {"trail@", nullptr},
        {"x@@y.txt", nullptr},
        {"..@escape.txt", nullptr},
        {"a@..@b.txt", nullptr},
        {"a@.@b.txt", nullptr},
    };
    for (const auto& c : cases) Write(c.name, c.name);
    RestoreFlattenedFiles(dir.string());
    for (const auto& c : cases) {
        if (!c.restoredAs) {
            EXPECT_EQ(Read(dir / c.name), c.name) << c.name;
        } else {
            EXPECT_EQ(Read(dir / c.restoredAs), c.name) << c.name;
            // The old name must be gone: the file is moved, not copied.
            EXPECT_FALSE(fs::exists(dir / c.name)) << c.name;
        }
    }
}

TEST_F(FlattenedFiles, LongNamesHiddenReadOnlyAndTakenTargetsStay) {
    // A name of 2048 bytes cannot exist on most file systems (255-byte limit); the rule is checked
    // directly: it is refused before anything is touched.
    EXPECT_FALSE(RestoreFlattenedFile(dir.string(), std::string(2040, 'n') + "@abc.txt"));
    std::error_code ec;
    // The error_code overload is needed because a 2040-byte component is too long for most file
    // systems, and the plain overload would throw on that error.
    EXPECT_FALSE(fs::exists(dir / std::string(2040, 'n'), ec));

    Write(".hidden@x.txt", "h");
    Write("ro@x.txt", "r");
    fs::permissions(dir / "ro@x.txt", fs::perms::owner_read);
    fs::create_directory(dir / "t");
    Write("t/x.txt", "old");
    // Maps to t/x.txt, which already exists. The differing contents show below that neither file
    // replaced the other.
    Write("t@x.txt", "new");
    RestoreFlattenedFiles(dir.string());
    EXPECT_TRUE(fs::exists(dir / ".hidden@x.txt"));
    // Not even the folder for the refused name may be created.
    EXPECT_FALSE(fs::exists(dir / ".hidden"));
    if (::geteuid() != 0) {
        EXPECT_TRUE(fs::exists(dir / "ro@x.txt")); // root may write anything
    }
    EXPECT_EQ(Read(dir / "t/x.txt"), "old");
    EXPECT_EQ(Read(dir / "t@x.txt"), "new");
}

// A link in the program folder named like a prefix (shipped with the game, or put there by whoever can
// write the folder) would carry a flattened file wherever it points: no created component is entered
// through a link, whether it leads out, back in or nowhere, and so no file leaves the folder.
TEST_F(FlattenedFiles, NoFileMovesThroughALink) {
    fs::create_directories(dir / "game/real/inner");
    fs::create_directories(dir / "outside");
    fs::create_directory_symlink(dir / "outside", dir / "game/out");
    // A relative target resolves against the folder holding the link, so this one leads to
    // game/real, back inside the program folder.
    fs::create_directory_symlink("real", dir / "game/in");
    fs::create_directory_symlink(dir / "outside", dir / "game/real/deep-out");
    // Dangles, since outside/made is never created. Writing a file through it would create that
    // target, which the emptiness check on "outside" would catch.
    fs::create_symlink(dir / "outside/made", dir / "game/nowhere");
    const std::string game = (dir / "game").string();
    const struct {
        const char* name;
        const char* restoredAs; // null: left alone
    } cases[] = {
        {"out@x.txt", nullptr},
        {"out@sub@x.txt", nullptr},
        {"in@x.txt", nullptr},
        {"real@deep-out@x.txt", nullptr},
        {"nowhere@x.txt", nullptr},
        {"nowhere@sub@x.txt", nullptr},
        {"real@inner@y.txt", "real/inner/y.txt"},
        {"real@new@z.txt", "real/new/z.txt"},
    };
    for (const auto& c : cases)
        Write(std::string("game/") + c.name, c.name);
    RestoreFlattenedFiles(game);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.restoredAs == nullptr) {
            EXPECT_EQ(Read(dir / "game" / c.name), c.name);
        } else {
            EXPECT_EQ(Read(dir / "game" / c.restoredAs), c.name);
            EXPECT_FALSE(fs::exists(dir / "game" / c.name));
        }
    }
    EXPECT_TRUE(fs::is_empty(dir / "outside"));
    EXPECT_FALSE(fs::exists(dir / "game/real/x.txt"));
}

class SchedulerResolution : public testing::Test {
protected:
    // The recorder goes in before the first scheduler call. The release comes before the margin is
    // set to 10, because releasing puts an earlier margin back and would overwrite it. Clearing
    // the pieces last drops any line the release wrote.
    void SetUp() override {
        m_savedDebug = DebugConsole;
        DebugConsole = &console;
        m_savedMargin = Timing_SleepMargin();
        Scheduler_SetResolution(0);
        StartupSettings_SetSleepMargin(10);
        Scheduler_SetCapabilities(1, 1000000);
        console.pieces.clear();
    }
    // Releases while the recorder is still installed, then restores the margin, which a later
    // release could change again. DebugConsole must be put back because the recorder dies with the
    // fixture.
    void TearDown() override {
        Scheduler_SetResolution(0);
        Scheduler_SetCapabilities(1, 1000000);
        StartupSettings_SetSleepMargin(m_savedMargin);
        DebugConsole = m_savedDebug;
    }
    RecordingConsole console;

private:
    tagIConsole* m_savedDebug = nullptr;
    int32_t m_savedMargin = 10;
};

TEST_F(SchedulerResolution, SetClampReleaseAndSleepMargin) {
    // Periods are limited to 2..50, so a request of 1 becomes 2 and 500 becomes 50. The margin is
    // the smaller of 10 and the period: 5 gives 5, 20 gives 10. Zero and negative requests
    // release, shown as period -1 and margin 10.
    Scheduler_SetCapabilities(2, 50);
    const struct {
        int32_t request;
        int32_t period;
        int32_t margin;
    } cases[] = {
        {1, 2, 2}, {5, 5, 5}, {20, 20, 10}, {500, 50, 10}, {0, -1, 10}, {-3, -1, 10},
    };
    // The rows run without a reset between them. Request 5 follows a margin of 2, so it reaches 5
    // only if the earlier margin of 10 is restored first.
    for (const auto& c : cases) {
        Scheduler_SetResolution(c.request);
        EXPECT_EQ(Scheduler_GetResolution(), c.period) << c.request;
        EXPECT_EQ(Timing_SleepMargin(), c.margin) << c.request;
        EXPECT_EQ(g_Settings.sleepMargin, c.margin) << c.request;
    }
}

TEST_F(SchedulerResolution, ConsoleLinesAndRestoredMargin) {
    Scheduler_SetResolution(1);
    EXPECT_EQ(Timing_SleepMargin(), 1);
    Scheduler_SetResolution(3); // releases 1 (margin back to 10), then lowers it to 3
    EXPECT_EQ(Timing_SleepMargin(), 3);
    Scheduler_Release();
    Scheduler_Release(); // nothing set: no line
    EXPECT_EQ(Timing_SleepMargin(), 10);
    EXPECT_EQ(Scheduler_GetResolution(), -1);
    // The whole list is compared, so an extra line from the second release would fail here.
    EXPECT_EQ(console.pieces, (std::vector<std::string>{
                                  "Setting scheduler resolution to 1\n",
                                  "Unsetting previous scheduler resolution of 1\n",
                                  "Setting scheduler resolution to 3\n",
                                  "Unsetting previous scheduler resolution of 3\n",
                              }));
}

TEST(SplashPlacement, KeepsThePictureAspect) {
    const struct {
        int32_t W, H, w, h;
        SplashPlacement p;
    } cases[] = {
        {800, 600, 400, 300, {0, 0, 1, 1}},
        {1000, 500, 500, 500, {0.25f, 0, 0.75f, 1}},     // wide window: side bars
        {500, 1000, 500, 500, {0, 0.25f, 1, 0.75f}},     // tall window: bars above and below
        {800, 0, 400, 300, {0, 0, 1, 1}},                // zero window height: the whole window
        {800, 600, 400, 0, {0, 0, 1, 1}},
    };
    for (const auto& c : cases) {
        // The corners are fractions of the window. A 500 x 500 picture in a 1000 x 500 window
        // keeps its size and covers half the width, leaving 250 on each side: 0.25 to 0.75.
        const SplashPlacement p = Splash_Placement(c.W, c.H, c.w, c.h);
        EXPECT_FLOAT_EQ(p.x0, c.p.x0);
        EXPECT_FLOAT_EQ(p.y0, c.p.y0);
        EXPECT_FLOAT_EQ(p.x1, c.p.x1);
        EXPECT_FLOAT_EQ(p.y1, c.p.y1);
    }
}

TEST(SplashPicture, BuiltinSizeIsReadFromTheBuiltinImage) {
    int32_t w = 0, h = 0;
    BuiltinImages_Init();
    ASSERT_TRUE(Splash_BuiltinPictureSize(&w, &h));
    EXPECT_EQ(w, 1920);
    EXPECT_EQ(h, 1080);
    // A table without a splash entry gives no size (and so no splash picture).
    const int32_t empty[1] = {0};
    BuiltinImages_Init(reinterpret_cast<const uint8_t*>(empty));
    EXPECT_FALSE(Splash_BuiltinPictureSize(&w, &h));
    // Brings the default table back, so later tests do not meet the empty one.
    BuiltinImages_Init();
}

std::vector<int32_t> g_Sleeps;

using Splash = TempFolder;

TEST_F(Splash, FiveFramesWithPausesAfterTheFirstAndOnlyWithAPicture) {
    // The checks in this test are all non-fatal, so the restore on the last line runs even after a
    // failed one.
    const StartupSettings saved = g_Settings;
    g_Settings = StartupSettings{};
    // Both folders point at the temporary directory, so the picture is missing until the test
    // writes splash.png there.
    SaveArea_SetProgramFolder(dir.string());
    SaveArea_SetWorkingDirectory(dir.string());
    Splash_SetSleepFunction([](int32_t ms) { g_Sleeps.push_back(ms); });
    Splash_SetWindowSize(640, 480);

    EXPECT_FALSE(Splash_IsAvailable());
    // The counter runs on across shows, so the checks compare against this starting value.
    const int32_t before = Splash_DrawCount();
    Splash_Show();
    EXPECT_EQ(Splash_DrawCount(), before);

    std::string png = "\x89PNG\r\n\x1a\n";
    // The explicit length 16 keeps the embedded zero bytes, at which a plain C string would end.
    // After the chunk length 13 and "IHDR" come width 256 and height 128, big-endian.
    png += std::string("\0\0\0\x0dIHDR\0\0\x01\0\0\0\0\x80", 16);
    // 33 bytes are the signature (8) plus a whole IHDR chunk (4 + 4 + 13 + 4). No pixel data
    // follows.
    png.resize(33, '\0');
    Write("splash.png", png);
    EXPECT_TRUE(Splash_IsAvailable());
    Splash_Show();
    EXPECT_EQ(Splash_DrawCount(), before + 5);
    // With no earlier draws the very first frame has no pause before it: 5 frames, 4 pauses of 500
    // ms.
    EXPECT_EQ(g_Sleeps, (std::vector<int32_t>(before == 0 ? 4 : 5, 500)));

    // The picture is still in place, so the unchanged count comes from this setting alone.
    g_Settings.noSplash = true; // headless
    Splash_Show();
    EXPECT_EQ(Splash_DrawCount(), before + 5);
    Splash_SetSleepFunction(nullptr);
    g_Settings = saved;
}

} // namespace
