// The fade-out of the IDE room through the running game: 30 steps of cover, one sound, then 60 frames
// of fading in single precision, and nothing when the room ends first; frame by frame, the cover over
// the IDE's top bar shows only while its alpha is above the alpha test's reference.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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
constexpr int kCoverColour = 0; // the cover's colour while its alpha is 1
constexpr int kBarColour = 3;   // the IDE's bars
constexpr int kBarHeight = 8;   // the top bar's rows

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

// The game draws with the alpha test on, reference 128, so the cover (a grey over the whole picture,
// blended by its alpha) touches the picture only while its alpha byte is above 128: frame by frame,
// the top bar shows the cover's colour 0 for the 30 frames of alpha 1, then the blend of the cover's
// grey over the bar for the 29 frames whose alpha is above one half, then the bar's own colour for
// the last 30 frames of the fade and after it.
TEST(ShellFadeOut, TheCoverLeavesTheTopBarOnceItsAlphaReachesOneHalf) {
    constexpr int kWaits = 100;
    struct Wait {
        bool fading = false; // the fade exists
        double alpha = 0;    // its image_alpha
        std::vector<int> bar; // the top bar as the frame before this wait left it
    };
    std::vector<Wait> seen(1);
    bool device = false;
    Input input;
    input.Move(100, 100).Idle(kWaits); // the pointer well below the bar
    ShellGame game(input.Rows());
    game.Run([&](ShellGame& g, int wait) {
        Wait w;
        if (PLObjectBase* fade = g.First(kObjFadeOut)) {
            w.fading = true;
            w.alpha = g.Builtin(fade, "image_alpha").Real();
        }
        device = g.HasDevice();
        w.bar = g.PictureIndices();
        w.bar.resize(std::min(w.bar.size(), static_cast<size_t>(kBarHeight * shelltest::kScreenSide)));
        seen.push_back(w);
        return wait < kWaits;
    });
    if (!device) GTEST_SKIP() << "no GL context: nothing was drawn";
    ASSERT_EQ(seen.size(), static_cast<size_t>(kWaits + 1));
    ASSERT_FALSE(seen[kWaits].fading);

    // The bar's pixels: those of the bar's colour once the fade is over (the tabs and icons on it have
    // other colours).
    std::vector<size_t> bar;
    for (size_t p = 0; p < seen[kWaits].bar.size(); ++p)
        if (seen[kWaits].bar[p] == kBarColour) bar.push_back(p);
    ASSERT_GT(bar.size(), 500u);

    int opaque = 0, blended = 0, discarded = 0;
    for (int w = 2; w <= kWaits; ++w) {
        SCOPED_TRACE(w);
        // The picture at this wait is the last frame's, drawn with the alpha seen at the wait before it.
        const Wait& before = seen[static_cast<size_t>(w - 1)];
        ASSERT_EQ(seen[static_cast<size_t>(w)].bar.size(), seen[kWaits].bar.size());
        const double a = before.alpha;
        // The drawing state keeps the draw alpha in whole 255ths, rounded down.
        const int alphaByte = static_cast<int>(a * 255);
        int low = kBarColour, high = kBarColour;
        if (before.fading && a == 1) {
            low = high = kCoverColour;
            ++opaque;
        } else if (before.fading && alphaByte > 128) {
            // The grey make_color_hsv(0, 0, (1 - alpha) x 16) blended over the bar by the alpha (source
            // alpha, inverse source alpha), within the blend's rounding.
            const double grey = std::lround((1 - a) * 16);
            const double exact = (grey * alphaByte + kBarColour * (255 - alphaByte)) / 255;
            low = static_cast<int>(std::floor(exact));
            high = static_cast<int>(std::ceil(exact));
            ++blended;
        } else if (before.fading) {
            ++discarded;
        }
        int wrong = 0;
        for (size_t p : bar) {
            const int index = seen[static_cast<size_t>(w)].bar[p];
            if ((index < low || index > high) && ++wrong <= 3)
                ADD_FAILURE() << "bar pixel (" << p % shelltest::kScreenSide << ", " << p / shelltest::kScreenSide
                              << ") shows " << index << ", not " << low << (low == high ? "" : " to ")
                              << (low == high ? "" : std::to_string(high)) << " (cover alpha "
                              << (before.fading ? a : 0.0) << ")";
        }
    }
    EXPECT_EQ(opaque, 30);
    EXPECT_EQ(blended, 29);
    EXPECT_EQ(discarded, 30);
}

} // namespace
