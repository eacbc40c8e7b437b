// The options chunk: both layouts, the text pairs and the options they set.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine/app/game_data_bytes.h"
#include "engine/app/game_file_header.h"
#include "engine/app/game_options.h"
#include "engine/gpu/gpu_device.h"
#include "engine/gpu/gpu_state.h"
#include "engine/platform/main_window.h"
#include "engine/platform/timing.h"
#include "engine/platform/window_appearance.h"
#include "engine/platform/window_sources.h"

namespace {

// A file image whose texts lie at the start and whose options body follows them.
struct OptionsFile {
    // Holds only the texts. The words in body refer to them by offset into this vector, and Load
    // hands the two over separately.
    std::vector<uint8_t> file;
    std::vector<uint8_t> body;

    // Appends the text with its terminating zero and returns where it starts. The first text lands
    // at 1; after "@@SleepMargin", 14 bytes with its zero, the next starts at 15.
    uint32_t Text(const char* t) {
        if (file.empty()) file.push_back(0); // no text at offset 0
        const uint32_t at = static_cast<uint32_t>(file.size());
        file.insert(file.end(), t, t + std::strlen(t) + 1);
        return at;
    }
    // Grows the body as needed and fills the gap with zeros, so words can be set in any order and
    // those left out read as 0.
    void Word(size_t at, uint32_t v) {
        if (body.size() < at + 4) body.resize(at + 4, 0);
        std::memcpy(body.data() + at, &v, 4);
    }
    // New layout with flags and pairs of (name, value or null).
    void NewLayout(uint64_t flags, const std::vector<std::pair<const char*, const char*>>& pairs, uint32_t version = 2) {
        // All ones in the first word marks the new layout; the old layout has an ordinary option
        // word there.
        Word(0, 0xFFFFFFFFu);
        Word(4, version);
        // The 64 flag bits are split into two words, the low half first.
        Word(8, static_cast<uint32_t>(flags));
        Word(12, static_cast<uint32_t>(flags >> 32));
        // The window colour, followed at 28 by the resolution code. Both are the same in every
        // new-layout body, so the tests can check them as constants.
        Word(20, 0x123456);
        Word(28, 3);
        // The new layout has its pair count at 60, so the first pair has its name at 64 and its
        // value at 68. The refusal cases patch these very words.
        Pairs(60, pairs);
    }
    // Old layout: words set at the given offsets, then the pairs.
    void OldLayout(const std::vector<std::pair<size_t, uint32_t>>& words,
                   const std::vector<std::pair<const char*, const char*>>& pairs) {
        for (auto [at, v] : words) Word(at, v);
        // With the count at 140 the body is at least 144 bytes long, whichever words were set
        // before.
        Pairs(140, pairs);
    }
    void Pairs(size_t countAt, const std::vector<std::pair<const char*, const char*>>& pairs) {
        Word(countAt, static_cast<uint32_t>(pairs.size()));
        size_t at = countAt + 4;
        for (auto [name, value] : pairs) {
            Word(at, Text(name));
            // A null value is stored as offset 0, which no real text can have because Text keeps
            // that byte free. The loader turns it into an empty string.
            Word(at + 4, value ? Text(value) : 0);
            at += 8;
        }
    }
    bool Load(std::string* error) {
        return Options_Load(body.data(), static_cast<uint32_t>(body.size()), GameDataView{file.data(), file.size()},
                            error);
    }
};

class GameOptionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The sleep margin belongs to the timing code and a text pair can change it, so it is
        // saved here and put back in TearDown.
        m_sleepMargin = Timing_SleepMargin();
        Options_Init();
    }
    void TearDown() override {
        Options_SetInAWindow(false);
        Options_Init();
        Timing_SetSleepMargin(m_sleepMargin);
        GameHeader_Reset();
        // Loading options passes the colour on to the window. It goes back to 0 because a later
        // test expects 0 when a chunk changes nothing.
        Window_SetColour(0);
    }

private:
    int32_t m_sleepMargin = 0;
};

TEST_F(GameOptionsTest, DefaultsAfterInit) {
    const GameOptions& o = Options_Get();
    EXPECT_FALSE(o.fullScreen);
    EXPECT_TRUE(o.showCursor);
    EXPECT_EQ(o.windowColour, 0xFFFFFFu);
    EXPECT_TRUE(o.altEnterFullScreen);
    EXPECT_FALSE(o.freezeWhenInactive);
    EXPECT_FALSE(g_OptionAbortOnAllErrors);
    EXPECT_TRUE(g_OptionConstantNames.empty());
}

// Each flag of the new layout sets its own option and no other.
TEST_F(GameOptionsTest, NewLayoutFlags) {
    struct Case {
        const char* what;
        uint64_t flags;
        bool inAWindow;
        bool fullScreen, audioGroups, showCursor, changeMode, altEnter, freeze, fatal, outside;
    };
    const Case cases[] = {
        {"cursor and alt-enter", kOptionShowCursor | kOptionAltEnterFullScreen, false,
         false, false, true, false, true, false, false, false},
        {"none", 0, false, false, false, false, false, false, false, false, false},
        {"full screen", kOptionFullScreen, false, true, false, false, false, false, false, false, false},
        {"full screen in a window", kOptionFullScreen, true, false, false, false, false, false, false, false, false},
        {"audio groups", kOptionAudioGroups, false, false, true, false, false, false, false, false, false},
        {"display mode", kOptionChangeDisplayMode, false, false, false, false, true, false, false, false, false},
        {"freeze", kOptionFreezeWhenInactive, false, false, false, false, false, false, true, false, false},
        {"errors fatal", kOptionErrorsFatal, false, false, false, false, false, false, false, true, false},
        {"files outside", kOptionFilesOutsideSandbox, false, false, false, false, false, false, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Back to the defaults for each case, so a flag set by one case cannot show up in the
        // next.
        Options_Init();
        // This switch wins over the flag: the same full-screen bit gives full screen in one case
        // and a window in another.
        Options_SetInAWindow(c.inAWindow);
        OptionsFile f;
        f.NewLayout(c.flags, {});
        std::string error;
        ASSERT_TRUE(f.Load(&error)) << error;
        const GameOptions& o = Options_Get();
        EXPECT_EQ(o.fullScreen, c.fullScreen);
        EXPECT_EQ(o.audioGroups, c.audioGroups);
        EXPECT_EQ(o.showCursor, c.showCursor);
        EXPECT_EQ(o.changeDisplayMode, c.changeMode);
        EXPECT_EQ(o.altEnterFullScreen, c.altEnter);
        EXPECT_EQ(o.freezeWhenInactive, c.freeze);
        EXPECT_EQ(g_OptionAbortOnAllErrors, c.fatal);
        EXPECT_EQ(o.filesOutsideSandbox, c.outside);
        EXPECT_EQ(o.windowColour, 0x123456u);
        EXPECT_EQ(o.resolutionCode, 3);
        EXPECT_TRUE(g_OptionConstantNames.empty());
        // What the window reads at once: its colour, and the cursor and Alt+Enter options.
        EXPECT_EQ(Window_GetColour(), 0x123456u);
        EXPECT_EQ(g_WindowSources.optionShowCursor, c.showCursor);
        EXPECT_EQ(g_WindowSources.optionAllowFullscreenSwitch, c.altEnter);
    }
}

// Preparing the game puts up the cursor the options ask for (none hides whatever was shown) and applies
// the device's texture interpolation again over whatever the splash or a previous game left.
TEST_F(GameOptionsTest, ApplySetsTheCursorAndTheDevicesInterpolation) {
    // The display setting, the texture interpolation and the cursor are global and not covered by
    // the fixture, so the test puts them back itself at its end.
    const bool savedInterpolate = GR_Display().interpolate;
    const struct {
        uint64_t flags;
        bool interpolate;
        int cursor, slot;
    } cases[] = {
        {kOptionShowCursor, true, 0, 0},
        {kOptionShowCursor, false, 0, 0},
        {0, true, -1, -1},
        {0, false, -1, -1},
    };
    for (const auto& c : cases) {
        OptionsFile f;
        f.NewLayout(c.flags, {});
        std::string error;
        ASSERT_TRUE(f.Load(&error)) << error;
        Window_ShowCursorSlot(2); // a cross shown before
        // Neither this constant nor slot 2 is a value that any case expects, so the checks below
        // pass only if Options_Apply sets both.
        Window_State().cursorConstant = -3;
        GR_Display().interpolate = c.interpolate;
        // Starts from the opposite of the device's setting, so the final check fails if
        // Options_Apply leaves the interpolation alone.
        GPU_SetTextureInterpolation(!c.interpolate);
        Options_Apply();
        EXPECT_EQ(Window_GetCursor(), c.cursor) << c.flags << c.interpolate;
        EXPECT_EQ(Window_State().cursorSlot, c.slot) << c.flags << c.interpolate;
        EXPECT_EQ(GPU_GetTextureInterpolation(), c.interpolate) << c.flags << c.interpolate;
    }
    GR_Display().interpolate = savedInterpolate;
    GPU_SetTextureInterpolation(savedInterpolate);
    Window_State().cursorConstant = 0;
    Window_ShowCursorSlot(0);
}

TEST_F(GameOptionsTest, TextPairsSetMarginColourAndConstants) {
    OptionsFile f;
    // The two names starting with @@ set options and are left out of the constants. VersionMajor
    // does both: it sets the option to 3 and stays a constant with the text "3".
    f.NewLayout(0, {{"@@SleepMargin", "4"},
                    {"MAXHP", "100"},
                    {"@@DrawColour", "0xff0000ff"},
                    {"VersionMajor", "3"},
                    {"EMPTY", nullptr}});
    std::string error;
    ASSERT_TRUE(f.Load(&error)) << error;
    EXPECT_EQ(Timing_SleepMargin(), 4);
    EXPECT_TRUE(Options_Get().hasDrawColour);
    // The text is read as hexadecimal and needs all 32 bits; a signed 32-bit number could not hold
    // this value.
    EXPECT_EQ(Options_Get().drawColour, 0xff0000ffu);
    EXPECT_EQ(Options_Get().versionMajor, 3);
    EXPECT_EQ(g_OptionConstantNames, (std::vector<std::string>{"MAXHP", "VersionMajor", "EMPTY"}));
    // Names and values are parallel lists, so EMPTY must still add an empty string to keep later
    // values in step with their names.
    EXPECT_EQ(g_OptionConstantValues, (std::vector<std::string>{"100", "3", ""}));
}

TEST_F(GameOptionsTest, OldLayoutWordsAndTheSandboxOption) {
    // Files outside the sandbox from an earlier new-layout chunk stays: the old layout has no word for it.
    OptionsFile first;
    first.NewLayout(kOptionFilesOutsideSandbox, {});
    std::string error;
    ASSERT_TRUE(first.Load(&error)) << error;

    OptionsFile f;
    f.OldLayout({{0, 1}, {8, 1}, {16, 0}, {32, 0xABCDEF}, {36, 1}, {44, 5}, {60, 0}, {88, 1}, {128, 1}},
                {{"LIVES", "3"}});
    // There is no Options_Init between the two loads, which is what lets the sandbox option carry
    // over. The first word is 1 and not all ones, so this body is read as the old layout.
    ASSERT_TRUE(f.Load(&error)) << error;
    const GameOptions& o = Options_Get();
    EXPECT_TRUE(o.fullScreen);
    EXPECT_TRUE(o.audioGroups);
    EXPECT_FALSE(o.showCursor);
    EXPECT_EQ(o.windowColour, 0xABCDEFu);
    EXPECT_TRUE(o.changeDisplayMode);
    EXPECT_EQ(o.resolutionCode, 5);
    EXPECT_FALSE(o.altEnterFullScreen);
    EXPECT_TRUE(o.freezeWhenInactive);
    EXPECT_TRUE(g_OptionAbortOnAllErrors);
    EXPECT_TRUE(o.filesOutsideSandbox);
    EXPECT_EQ(g_OptionConstantNames, (std::vector<std::string>{"LIVES"}));
}

TEST_F(GameOptionsTest, ALayoutVersionOtherThanTwoChangesNothing) {
    OptionsFile f;
    f.NewLayout(kOptionFullScreen, {{"MAXHP", "100"}}, 3);
    std::string error;
    EXPECT_FALSE(f.Load(&error));
    // False with an empty message means the chunk was passed over, not that it was malformed.
    // Malformed bodies return false with a message, so a caller has to look at both.
    EXPECT_TRUE(error.empty()) << error;
    EXPECT_FALSE(Options_Get().fullScreen);
    EXPECT_EQ(Options_Get().windowColour, 0xFFFFFFu);
    // The body holds the colour 0x123456. Neither the options nor the window may take it, so the
    // version has to be checked before anything is applied.
    EXPECT_EQ(Window_GetColour(), 0u);
    EXPECT_TRUE(g_OptionConstantNames.empty());
}

// Bodies too short for their layout, or pairs outside, fail with a message and change nothing.
TEST_F(GameOptionsTest, RefusesBadBodies) {
    struct Case {
        const char* what;
        void (*make)(OptionsFile&);
    };
    // The new layout needs 64 bytes to reach its count and the old one 144, so 40 and 100 are too
    // few. Three pairs would end at 64 + 3 * 8 = 88, but the body stops at 72. A count of
    // 0x80000000 times 8 wraps to 0 in 32 bits, so a plain size check in that width would let it
    // pass.
    const Case cases[] = {
        {"empty", [](OptionsFile& f) { f.body.clear(); }},
        {"new layout without its count", [](OptionsFile& f) { f.body.resize(40); }},
        {"old layout without its count", [](OptionsFile& f) {
             f.body.assign(100, 0);
         }},
        {"pairs past the body", [](OptionsFile& f) { f.Word(60, 3); }},
        {"negative pair count", [](OptionsFile& f) { f.Word(60, 0x80000000u); }},
        {"name outside the file", [](OptionsFile& f) { f.Word(64, 0xFFFF0000u); }},
        {"value outside the file", [](OptionsFile& f) { f.Word(68, 0xFFFF0000u); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Options_Init();
        OptionsFile f;
        // Each case spoils a body that would otherwise load with full screen on and one constant.
        // Options set before the fault was found would thus show in the last two checks.
        f.NewLayout(kOptionFullScreen, {{"MAXHP", "100"}});
        c.make(f);
        std::string error;
        EXPECT_FALSE(f.Load(&error));
        EXPECT_NE(error.find("Options chunk"), std::string::npos) << error;
        EXPECT_FALSE(Options_Get().fullScreen);
        EXPECT_TRUE(g_OptionConstantNames.empty());
    }
}

} // namespace
