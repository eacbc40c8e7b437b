// The debug overlay's bar stack, frame-rate statistics and tap sequences, on a clock the test sets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/platform/debug_overlay_state.h"

namespace {

int64_t g_now = 0;
int64_t Clock() { return g_now; }

class DebugOverlayState : public ::testing::Test {
protected:
    void SetUp() override {
        Overlay_SetClock(Clock);
        Overlay_SetFlags(0);
        Overlay_ResetStats();
        g_now = 1000;
    }
    void TearDown() override {
        Overlay_EndFrame(0);
        Overlay_SetClock(nullptr);
        Overlay_SetFlags(0);
        Overlay_ResetStats();
    }
};

struct Bar {
    int64_t start;
    int64_t end;
    std::string label;
    bool operator==(const Bar&) const = default;
};

std::vector<Bar> Bars() {
    int32_t n = 0;
    const TimingBar* bars = TimingBars(&n);
    std::vector<Bar> out;
    for (int32_t k = 0; k < n; ++k) out.push_back({bars[k].start, bars[k].end, bars[k].label});
    return out;
}

TEST_F(DebugOverlayState, BarsNestAndAnUnendedBarKeepsEndZero) {
    Overlay_BeginFrame();
    g_now = 1100;
    TimingBar_Begin(0xFFFF0000u, "Step");
    g_now = 1200;
    TimingBar_Begin(0xFF00FF00u, "Draw");
    g_now = 1300;
    TimingBar_End(); // Draw
    g_now = 1400;
    TimingBar_Begin(0xFF0000FFu, "Open");
    g_now = 1500;
    Overlay_EndFrame(0); // ends the innermost open bar only
    EXPECT_EQ(Bars(), (std::vector<Bar>{{1000, 0, "Total"}, {1100, 0, "Step"}, {1200, 1300, "Draw"}, {1400, 1500, "Open"}}));
    // A bar begun outside a frame begins one.
    TimingBar_Begin(0xFFFFFFFFu, "Late");
    EXPECT_TRUE(Overlay_FrameBegun());
    EXPECT_EQ(Bars().size(), 2u);
}

TEST_F(DebugOverlayState, AFrameHoldsAtMost1024BarsAndLaterEndsCloseEarlierBars) {
    Overlay_BeginFrame();
    for (int k = 0; k < 2000; ++k) TimingBar_Begin(0xFF000000u, "bar");
    EXPECT_EQ(Bars().size(), static_cast<size_t>(kMaxTimingBars));
    g_now = 5000;
    // 1999 of the begins were ignored: their ends close the 1024 bars from the innermost out.
    for (int k = 0; k < 2000; ++k) TimingBar_End();
    for (const Bar& bar : Bars()) EXPECT_EQ(bar.end, 5000);
}

TEST_F(DebugOverlayState, FrameRatesCountFromTheFrameBeforeAndStatisticsStartAfter100Frames) {
    // 101 frames of 10 ms, then 20 ms, then 5 ms with 5 ms present.
    int64_t previous = 0;
    for (int k = 0; k < 103; ++k) {
        const int64_t d = k < 101 ? 10000 : k == 101 ? 20000 : 5000;
        const int64_t present = k == 102 ? 5000 : 0;
        Overlay_BeginFrame();
        g_now += d;
        Overlay_EndFrame(present);
        const OverlayStats& s = Overlay_Stats();
        EXPECT_EQ(s.frames, k + 1);
        EXPECT_EQ(s.shownFps, previous == 0 ? 0.0f : 1000000.0f / static_cast<float>(previous)) << k;
        previous = d;
        if (k <= 100) {
            EXPECT_EQ(s.largest, 0) << "no statistics in the first frames";
        }
    }
    const OverlayStats& s = Overlay_Stats();
    EXPECT_EQ(s.smallest, 50);                 // 1e6 / 20000
    EXPECT_EQ(s.largest, 100);                 // 1e6 / (5000 + 5000)
    EXPECT_EQ(s.average, (100 + (50 + 0) / 2) / 2);
}

// A press at the centre of a cell of the 10 x 10 grid over a 200 x 100 window.
void Tap(int32_t cx, int32_t cy) { Overlay_HandlePress(cx * 20.0f + 10, cy * 10.0f + 5, 200, 100); }

TEST_F(DebugOverlayState, TheTapSequencesOpenTheBannerAndTheTogglesAndCloseShutsBoth) {
    // A wrong cell in between starts the sequence over.
    for (int k = 0; k < 3; ++k) Tap(kBannerTaps[k].x, kBannerTaps[k].y);
    Tap(5, 0);
    for (int k = 3; k < 7; ++k) Tap(kBannerTaps[k].x, kBannerTaps[k].y);
    EXPECT_EQ(Overlay_Flags(), 0u);
    for (const TapCell& cell : kBannerTaps) Tap(cell.x, cell.y);
    EXPECT_EQ(Overlay_Flags(), kOverlayBanner);
    for (const TapCell& cell : kToggleTaps) Tap(cell.x, cell.y);
    EXPECT_EQ(Overlay_Flags(), kOverlayBanner | kOverlayToggles);
    struct Row {
        float x, y;
        uint32_t flags;
    };
    const Row rows[] = {
        {20, 15, kOverlayBanner | kOverlayToggles | kOverlayBars},                 // FPS on
        {20, 35, kOverlayBanner | kOverlayToggles | kOverlayBars | kOverlayAudio}, // AUDIO on
        {20, 15, kOverlayBanner | kOverlayToggles | kOverlayAudio},                // FPS off
        {150, 90, kOverlayAudio},                                                  // CLOSE
    };
    for (const Row& row : rows) {
        Overlay_HandlePress(row.x, row.y, 200, 100);
        EXPECT_EQ(Overlay_Flags(), row.flags) << row.x << "," << row.y;
    }
}

} // namespace
