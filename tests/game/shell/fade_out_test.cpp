// The fade-out of the IDE room through the running game: 30 steps of cover, one sound, then 60 frames
// of fading in single precision, and nothing when the room ends first.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/instance.h"
#include "game/shell/shell_names.h"
#include "tests/game/shell/shell_game.h"

namespace {

using shelltest::Input;
using shelltest::ShellGame;
using shelltest::kObjFadeOut;

constexpr int kFadeSound = 10;

struct Seen {
    int room = -1;
    bool exists = false;
    double go = 0, alpha = 0, alarm = 0, depth = 0;
    int32_t nextVoice = 0;
};

Seen Look(ShellGame& g) {
    Seen s;
    s.room = g.Room();
    s.nextVoice = g.NextVoiceId();
    if (PLObjectBase* fade = g.First(kObjFadeOut)) {
        s.exists = true;
        s.go = g.Field(fade, shell::v_go).Real();
        s.alpha = g.Builtin(fade, "image_alpha").Real();
        s.alarm = g.Builtin(fade, "alarm", 0).Real();
        s.depth = static_cast<CInstance*>(fade)->depth;
    }
    return s;
}

// The game is in the IDE room from the first wait on; the room's first step is the frame after wait 1,
// so the alarm fires in its 30th, the frame after wait 30.
TEST(ShellFadeOut, CoversThirtyStepsThenFadesOverSixtyFramesWithOneSound) {
    constexpr int kAlarmWait = 31; // the first wait after the alarm's frame
    std::vector<Seen> seen(1);     // seen[w]: at wait w
    std::vector<int32_t> startedSounds;
    ShellGame game;
    game.Run([&](ShellGame& g, int wait) {
        seen.push_back(Look(g));
        const Seen& before = seen[seen.size() - 2];
        for (int32_t v = before.nextVoice; wait > 1 && v < seen.back().nextVoice; ++v)
            startedSounds.push_back(g.VoiceSound(v));
        return wait < 100;
    });
    ASSERT_EQ(seen.size(), 101u);
    EXPECT_EQ(seen[1].room, 2);
    ASSERT_TRUE(seen[1].exists);
    EXPECT_EQ(seen[1].depth, -3000);
    EXPECT_EQ(seen[1].alarm, 30);
    EXPECT_EQ(seen[1].alpha, 1);

    // Covering: alarm counting, alpha 1, no sound yet.
    for (int w = 1; w < kAlarmWait; ++w) {
        SCOPED_TRACE(w);
        ASSERT_TRUE(seen[w].exists);
        EXPECT_EQ(seen[w].go, 0);
        EXPECT_EQ(seen[w].alpha, 1);
        EXPECT_EQ(seen[w].alarm, 31 - w);
        EXPECT_EQ(seen[w].nextVoice, seen[1].nextVoice);
    }
    // The alarm's frame plays the sound and starts the fade; each later frame takes 1/60 off, stored
    // in single precision, until the 60th subtraction.
    EXPECT_EQ(seen[kAlarmWait].nextVoice, seen[1].nextVoice + 1);
    EXPECT_EQ(startedSounds, (std::vector<int32_t>{kFadeSound}));
    float alpha = 1;
    for (int n = 1; n <= 59; ++n) {
        const int w = kAlarmWait + n - 1;
        SCOPED_TRACE(w);
        alpha = static_cast<float>(static_cast<double>(alpha) - 0.0166666666666667);
        ASSERT_TRUE(seen[w].exists);
        EXPECT_EQ(seen[w].go, 1);
        EXPECT_EQ(seen[w].alpha, static_cast<double>(alpha));
    }
    EXPECT_GT(alpha, 0.0166f);
    const double last = static_cast<double>(alpha) - 0.0166666666666667;
    EXPECT_LE(static_cast<float>(last), 1e-5f);
    EXPECT_GT(static_cast<float>(last), 0.0f);
    // Destroyed in the frame of the 60th subtraction: 60 frames of cover after the alarm.
    for (int w = kAlarmWait + 59; w <= 100; ++w) EXPECT_FALSE(seen[w].exists) << w;
    EXPECT_EQ(seen[100].nextVoice, seen[kAlarmWait].nextVoice);
}

TEST(ShellFadeOut, ARoomThatEndsBeforeTheAlarmPlaysNothing) {
    Input input;
    input.Idle(4).Tap(shelltest::kKeyEscape);
    std::vector<Seen> seen;
    ShellGame game(input.Rows());
    game.Run([&](ShellGame& g, int wait) {
        seen.push_back(Look(g));
        return wait < 50;
    });
    ASSERT_EQ(seen.size(), 50u);
    EXPECT_EQ(seen[5].room, 2);
    EXPECT_EQ(seen[6].room, 0);
    for (size_t i = 6; i < seen.size(); ++i) {
        EXPECT_FALSE(seen[i].exists) << i;
        EXPECT_EQ(seen[i].nextVoice, seen[1].nextVoice) << i;
    }
}

// While covering, the whole picture is palette entry 0, the pointer under it.
TEST(ShellFadeOut, TheCoverHidesTheWholeScreen) {
    Input input;
    input.Move(30, 40).Idle(12);
    std::vector<uint32_t> picture;
    uint32_t entry0 = 0;
    bool device = false;
    ShellGame game(input.Rows());
    game.Run([&](ShellGame& g, int wait) {
        if (wait < 12) return true;
        device = g.HasDevice();
        picture = g.Picture();
        entry0 = ShellGame::Pixel(ShellGame::PaletteColour(0));
        return false;
    });
    if (!device) GTEST_SKIP() << "no GL context: nothing was drawn";
    ASSERT_EQ(picture.size(), static_cast<size_t>(shelltest::kScreenSide * shelltest::kScreenSide));
    int wrong = 0;
    for (size_t i = 0; i < picture.size(); ++i)
        if (picture[i] != entry0 && ++wrong <= 5)
            ADD_FAILURE() << i % shelltest::kScreenSide << ", " << i / shelltest::kScreenSide << " shows " << std::hex
                          << picture[i] << ", not " << entry0;
}

} // namespace
