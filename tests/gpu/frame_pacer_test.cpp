// Frame pacing on a clock of the test's own: the pacing wait, the swap interval chosen for a
// presentation, the ring of vertical-blank waits and the refresh-rate readings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/gpu/frame_pacer.h"
#include "tests/support/recording_console.h"

namespace {

// Runs the frame pacer against a fake clock that moves only when a test advances it or a hooked
// wait returns, so sleeps and drifts come out as exact microseconds. The fixture ties the clock,
// the sleep and the vertical-blank wait to shared static fields, and the tests set the pacer's
// state directly before calling it. Most expected values follow one sum: the drift gains the 16666
// budget and loses the time that has passed. Tables that wait call SetUp again for each row, since
// one row's clock, sleeps and fallback would otherwise leak into the next.
constexpr const char* kNoOutput =
    "Vsync timing not supported in this output configuration - reverting to sleep-based timing\n";
constexpr const char* kOutOfBounds = "Vsync wait times out of bounds - reverting to sleep based timing\n";

// At 60 frames per second and 60 Hz: budget F = 16666, period E = 16666.67, 0.9 E = 15000.
constexpr int64_t kT0 = 1000000;

class FramePacerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        FramePacer_Reset();
        s_now = kT0;
        s_slept.clear();
        s_vblank = -1;
        FramePacer_SetClock([] { return s_now; });
        FramePacer_SetWait([](int64_t us) {
            s_slept.push_back(us);
            s_now += us;
        });
        FramePacer_SetVBlankWait([] {
            if (s_vblank < 0) return false;
            s_now += s_vblank;
            return true;
        });
    }
    void TearDown() override {
        FramePacer_SetClock(nullptr);
        FramePacer_SetWait(nullptr);
        FramePacer_SetVBlankWait(nullptr);
        FramePacer_Reset();
    }
    // The previous wait ended `elapsed` microseconds ago.
    static void Since(int64_t elapsed) {
        FramePacer_State().lastEnd = s_now;
        s_now += elapsed;
    }
    // One paced wait with a vertical blank `d` microseconds away, starting right at the last end.
    static void WaitOnce(int64_t d) {
        FramePacer& p = FramePacer_State();
        // Makes every call start alike: the drift becomes 16666, the sleep takes 16666 - 15000 =
        // 1666, then the blank takes d. Without the zeroing, a 20000 blank would carry its
        // shortfall of 5000 into the next wait.
        p.drift = 0;
        Since(0);
        s_vblank = d;
        GR_VsyncWait(false);
    }

    // The hooked lambdas capture nothing, so what they use has to be static. It outlives the
    // fixture object, which is why SetUp resets it.
    static inline int64_t s_now = 0;
    static inline std::vector<int64_t> s_slept;
    static inline int64_t s_vblank = -1; // microseconds to the vertical blank; -1: no display to wait on
};

TEST_F(FramePacerTest, PacingWait) {
    struct Case {
        const char* name;
        int32_t vsyncInterval;
        int64_t elapsed, drift;
        int64_t vblank; // -1: none can be had
        bool resetDue;
        bool result;
        int64_t slept; // -1: no sleep at all
        int64_t driftAfter;
        bool fallback;
    };
    // On time: the drift becomes 16666 - 1000 = 15666, the sleep takes the 666 above 0.9 E and the
    // blank 1000, leaving 14000. A negative drift, as 16666 - 17000 = -334, means late: no wait,
    // result true. After the stall, 16666 - 100000 = -83334 is cut to -16666. The lengthened sleep
    // still uses the uncut 17666, giving 2666.
    const Case cases[] = {
        {"not paced", 0, 1000, 0, 1000, false, true, -1, 15666, false},
        {"already late", 1, 17000, 0, 1000, false, true, -1, -334, false},
        {"late once the drift counts", 1, 10000, -7000, 1000, false, true, -1, -334, false},
        {"on time", 1, 1000, 0, 1000, false, false, 666, 14000, false},
        {"drift lengthens the sleep", 1, 1000, 2000, 0, false, false, 2666, 15000, false},
        {"no display to wait on", 1, 1000, 0, -1, false, false, 666, 15000, true},
        {"display reset due", 1, 1000, 0, 1000, true, false, -1, 15666, false},
        {"a stall is not made up beyond one period", 0, 100000, 0, 0, false, true, -1, -16666, false},
        {"nor is an early run", 0, 0, 16000, 0, false, true, -1, 16666, false},
    };
    for (const Case& c : cases) {
        SetUp();
        CapturingConsole console;
        FramePacer& p = FramePacer_State();
        p.vsyncInterval = c.vsyncInterval;
        p.drift = c.drift;
        s_vblank = c.vblank;
        Since(c.elapsed);
        EXPECT_EQ(GR_VsyncWait(c.resetDue), c.result) << c.name;
        if (c.slept < 0) {
            EXPECT_TRUE(s_slept.empty()) << c.name;
        } else {
            EXPECT_EQ(s_slept, std::vector<int64_t>{c.slept}) << c.name;
        }
        EXPECT_EQ(p.drift, c.driftAfter) << c.name;
        EXPECT_EQ(p.lastEnd, s_now) << c.name;
        EXPECT_EQ(p.sleepFallback, c.fallback) << c.name;
        EXPECT_EQ(console.pieces, c.fallback ? std::vector<std::string>{kNoOutput} : std::vector<std::string>{})
            << c.name;
    }
}

TEST_F(FramePacerTest, FirstWaitLeavesTheDriftAlone) {
    FramePacer& p = FramePacer_State();
    p.vsyncInterval = 0;
    p.drift = 500;
    GR_VsyncWait(false);
    // After the reset there is no earlier end to measure from, so the first call only notes the
    // time. The second is measured: 500 + 16666 - 20000 = -2834.
    EXPECT_EQ(p.drift, 500);
    EXPECT_EQ(p.lastEnd, kT0);
    s_now += 20000;
    GR_VsyncWait(false);
    EXPECT_EQ(p.drift, 500 + 16666 - 20000);
}

TEST_F(FramePacerTest, PresentInterval) {
    struct Case {
        const char* name;
        bool sleepTiming, sleepFallback;
        int32_t vsyncInterval;
        int64_t elapsed;
        int64_t vblank;
        bool vsync, resetDue;
        int interval;
        int64_t waitTime; // vsyncWaitTime afterwards
    };
    // The wait time is sleep plus blank: 666 + 1000 = 1666 when paced, 666 alone when the blank
    // fails. With 20000 elapsed the drift is -3334, so nothing is waited for.
    const Case cases[] = {
        {"display reset due", false, false, 1, 1000, 1000, true, true, -1, 0},
        {"game chose sleep timing, vsync on", true, false, 1, 1000, 1000, true, false, 1, 0},
        {"game chose sleep timing, vsync off", true, false, 1, 1000, 1000, false, false, 0, 0},
        {"vertical blank given up, vsync off", false, true, 2, 1000, 1000, false, false, 0, 0},
        {"not paced: no wait, at once", false, false, 0, 1000, 1000, true, false, 0, 0},
        {"late frame: no wait, still synchronised", false, false, 1, 20000, 1000, false, false, 1, 0},
        {"paced: sleep and vertical blank", false, false, 2, 1000, 1000, false, false, 1, 1666},
        {"paced, no display: falls back", false, false, 1, 1000, -1, false, false, 1, 666},
    };
    for (const Case& c : cases) {
        SetUp();
        CapturingConsole console;
        FramePacer& p = FramePacer_State();
        p.sleepTiming = c.sleepTiming;
        p.sleepFallback = c.sleepFallback;
        p.vsyncInterval = c.vsyncInterval;
        // No row expects 99, so a 0 afterwards shows that the call wrote it.
        p.vsyncWaitTime = 99;
        s_vblank = c.vblank;
        Since(c.elapsed);
        // Both arguments are bool and the row lists them the other way round, so a swap would
        // compile unnoticed.
        EXPECT_EQ(GR_PresentInterval(c.resetDue, c.vsync), c.interval) << c.name;
        EXPECT_EQ(p.vsyncWaitTime, c.waitTime) << c.name;
    }
    // No SetUp follows the last row, so its state is still there; a row added after it would
    // change what is checked.
    EXPECT_TRUE(FramePacer_State().sleepFallback) << "the last case gave up vertical-blank pacing";
}

TEST_F(FramePacerTest, TenLongWaitsWithinTheLastSixtyFallBackToSleeping) {
    struct Case {
        int longFirst, shortAfter, longLast;
        bool fallback;
    };
    // The ring holds the last 59 waits: 9 long ones followed by 49 short ones are still inside when a
    // tenth long one comes; followed by 50 short ones the first long one has left.
    const Case cases[] = {{10, 0, 0, true}, {9, 0, 0, false}, {9, 49, 1, true}, {9, 50, 1, false}, {5, 20, 5, true}};
    // Rows that fall back do so on their last wait, so the zeroed counters are read before another
    // wait can fill them. In 5/20/5 the long waits lie apart, but all 30 waits fit in the ring and
    // ten are counted.
    for (const Case& c : cases) {
        SetUp();
        CapturingConsole console;
        FramePacer& p = FramePacer_State();
        p.vsyncInterval = 1;
        for (int i = 0; i < c.longFirst; ++i) WaitOnce(20000); // above 1.1 periods (18333)
        for (int i = 0; i < c.shortAfter; ++i) WaitOnce(1000);
        for (int i = 0; i < c.longLast; ++i) WaitOnce(20000);
        const std::string where = std::to_string(c.longFirst) + "/" + std::to_string(c.shortAfter) + "/" +
                                  std::to_string(c.longLast);
        EXPECT_EQ(p.sleepFallback, c.fallback) << where;
        EXPECT_EQ(console.pieces, c.fallback ? std::vector<std::string>{kOutOfBounds} : std::vector<std::string>{})
            << where;
        if (c.fallback) {
            EXPECT_EQ(p.outOfBounds, 0) << where;
            EXPECT_EQ(p.writeIndex, 0) << where;
            EXPECT_EQ(p.readIndex, 0) << where;
        }
    }
}

TEST_F(FramePacerTest, RefreshRateReadings) {
    struct Case {
        const char* name;
        bool compositorKnown;
        float compositorRate;
        int monitorRate;
        float refreshRate;
    };
    // The lower of the two rates wins, and a monitor rate of 0 counts as unknown. With
    // compositorKnown false the 0.0 is ignored and the 60 in place after a reset is used: 144
    // gives 60, 50 gives 50.
    const Case cases[] = {
        {"monitor 59 Hz under a 60 Hz compositor", true, 60.0f, 59, 59.0f},
        {"monitor 60 Hz under a 59.94 Hz compositor", true, 59.94f, 60, 59.94f},
        {"monitor rate unknown", true, 144.0f, 0, 144.0f},
        {"compositor unknown: its last rate caps the monitor's", false, 0.0f, 144, 60.0f},
        {"monitor below an unknown compositor's last rate", false, 0.0f, 50, 50.0f},
    };
    for (const Case& c : cases) {
        // Otherwise the third row's 144 would stay as the compositor's last rate, and the fourth
        // would read 144 instead of 60.
        FramePacer_Reset();
        RefreshReadings r;
        r.compositorKnown = c.compositorKnown;
        r.compositorRate = c.compositorRate;
        r.monitorRate = c.monitorRate;
        FramePacer_UpdateRefreshRate(r);
        EXPECT_FLOAT_EQ(FramePacer_RefreshRate(), c.refreshRate) << c.name;
    }
}

TEST_F(FramePacerTest, AnotherMonitorReenablesVerticalBlankPacing) {
    FramePacer& p = FramePacer_State();
    RefreshReadings r;
    r.monitor = 0;
    // Makes monitor 0 the current one, so the next update sees no change and keeps the fallback.
    FramePacer_UpdateRefreshRate(r);
    p.sleepFallback = true;
    p.outOfBounds = 4;
    p.writeIndex = p.readIndex = 7;
    FramePacer_UpdateRefreshRate(r);
    EXPECT_TRUE(FramePacer_SleepPacing()) << "same monitor";
    r.monitor = 1;
    FramePacer_UpdateRefreshRate(r);
    EXPECT_FALSE(FramePacer_SleepPacing());
    EXPECT_EQ(p.outOfBounds, 0);
    EXPECT_EQ(p.writeIndex, 0);
    EXPECT_EQ(p.readIndex, 0);
    // The game's own choice of sleep timing holds whatever the monitor.
    FramePacer_SetSleepTiming(true);
    r.monitor = 2;
    FramePacer_UpdateRefreshRate(r);
    EXPECT_TRUE(FramePacer_SleepPacing());
}

} // namespace
