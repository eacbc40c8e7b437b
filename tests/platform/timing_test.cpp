#include "engine/platform/timing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

TEST(TimingTest, ClockNeverGoesBack) {
    Timing_Init();
    int64_t previous = Timing_Time();
    EXPECT_GE(previous, 0);
    for (int i = 0; i < 100000; ++i) {
        int64_t now = Timing_Time();
        ASSERT_GE(now, previous);
        previous = now;
    }
}

TEST(TimingTest, ClampSleep) {
    struct Case {
        int64_t request;
        int64_t expected;
    };
    const Case cases[] = {
        {kMin, 0},
        {-1, 0},
        {0, 0},
        {1, 1},
        {2999999, 2999999},
        {3000000, 3000000},
        {3000001, 3000000},
        {5000000, 3000000},
        {kMax, 3000000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Timing_ClampSleep(c.request), c.expected) << c.request;
}

TEST(TimingTest, BusyCoarseMicroseconds) {
    struct Case {
        int64_t wait;
        int32_t margin;
        int64_t expected;
    };
    // clang-format off
    const Case cases[] = {
        {12000, 10, 2000},   // sleeps 2 ms, spins the last 10
        {8000, 10, 0},       // shorter than the margin: spins all of it
        {10000, 10, 0},      // exactly the margin
        {10999, 10, 999},    // not rounded to whole milliseconds: the spin stays the margin
        {3000000, 10, 2990000},
        {12000, 0, 12000},
        {16667, 1, 15667},
        {12000, -5, 12000},  // a negative margin never sleeps past the due time
        {500, -5, 500},
        {3000000, std::numeric_limits<int32_t>::max(), 0}, // 1000 x margin does not overflow
    };
    // clang-format on
    for (const Case& c : cases) {
        EXPECT_EQ(Timing_BusyCoarseMicroseconds(c.wait, c.margin), c.expected)
            << c.wait << " us with margin " << c.margin;
    }
}

TEST(TimingTest, ZeroAndNegativeWaitsReturn) {
    for (bool busy : {false, true}) {
        Timing_Sleep(0, busy);
        Timing_Sleep(-1, busy);
        Timing_Sleep(kMin, busy);
        Timing_Wait(0, busy);
        Timing_Wait(-1000000, busy);
    }
}

TEST(TimingTest, WaitLastsAtLeastTheRequestedTime) {
    Timing_Init();
    for (bool busy : {false, true}) {
        SCOPED_TRACE(busy ? "busy" : "not busy");
        int64_t before = Timing_Time();
        Timing_Sleep(20000, busy);
        EXPECT_GE(Timing_Time() - before, 20000);

        before = Timing_Time();
        Timing_Wait(20000, busy);
        EXPECT_GE(Timing_Time() - before, 20000);
    }
}

TEST(TimingTest, SleepMarginStartsAtTenAndCanBeSet) {
    EXPECT_EQ(Timing_SleepMargin(), 10);
    Timing_SetSleepMargin(3);
    EXPECT_EQ(Timing_SleepMargin(), 3);
    Timing_SetSleepMargin(10);
}

int g_pumpCalls = 0;

void CountingPump() {
    ++g_pumpCalls;
}

// The pump resets the clock's origin, so the clock reads less than when the wait began.
void ClockResettingPump() {
    ++g_pumpCalls;
    Timing_Init();
}

TEST(TimingTest, BusyWaitPumpsMessagesWhileSpinning) {
    g_pumpCalls = 0;
    Timing_SetMessagePump(CountingPump);
    Timing_Sleep(2000, true);
    Timing_SetMessagePump(nullptr);
    EXPECT_GE(g_pumpCalls, 1);

    g_pumpCalls = 0;
    Timing_SetMessagePump(CountingPump);
    Timing_Sleep(2000, false);
    Timing_SetMessagePump(nullptr);
    EXPECT_EQ(g_pumpCalls, 0);
}

TEST(TimingTest, BusyWaitStopsWhenTheClockGoesBack) {
    Timing_Init();
    Timing_Sleep(100000, false); // the wait below starts with the clock at 100 ms or more
    const int32_t savedMargin = Timing_SleepMargin();
    Timing_SetSleepMargin(3000); // spin the whole wait
    g_pumpCalls = 0;
    Timing_SetMessagePump(ClockResettingPump);
    Timing_Sleep(kTimingMaxSleep, true);
    Timing_SetMessagePump(nullptr);
    Timing_SetSleepMargin(savedMargin);
    // Without the check the wait would spin for 3 seconds, pumping all the while.
    EXPECT_EQ(g_pumpCalls, 1);
}

} // namespace
