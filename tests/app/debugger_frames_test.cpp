// The frame loop with and without the debug server: a server that no debugger has joined changes
// nothing in a game's run.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine/app/debugger_start.h"
#include "engine/core/profiler.h"
#include "engine/gpu/frame_pacer.h"
#include "engine/net/debugger_link.h"
#include "tests/app/game_family_world.h"
#include "tests/support/debugger_client.h"

namespace {

using DebuggerFrames = game_family::GameFamilyWorld;

TEST_F(DebuggerFrames, AServerWithoutADebuggerLeavesTheRunUnchanged) {
    auto run = [&] {
        Start();
        driver.Step(6);
        std::vector<std::string> log = TakeLog();
        Game_EndAll();
        return log;
    };
    const std::vector<std::string> plain = run();
    ASSERT_TRUE(Debugger_StartServer(0));
    const std::vector<std::string> served = run();
    Debugger_StopServer();
    EXPECT_FALSE(plain.empty());
    EXPECT_EQ(served, plain);
}

// The status request's flag bit 1 switches the frame-rate limiter off (frames then run without their
// wait, so the loop's clock does not move), a status without it switches it back on, and a debugger that
// leaves with the limiter off leaves it on.
TEST_F(DebuggerFrames, TheStatusFlagsSwitchTheFrameLimiterAndADisconnectRestoresIt) {
    Debugger_InstallLink();
    ASSERT_TRUE(Debugger_StartServer(0));
    FramePacer_SetSleepTiming(true); // frames wait out their time in the loop
    Start();
    // The clock's advance over three frames.
    const auto waited = [&] {
        const int64_t before = FrameDriver::Now();
        driver.Step(3);
        return FrameDriver::Now() - before;
    };
    struct Step {
        int32_t flags;
        bool limited;
    };
    const Step steps[] = {{2, false}, {0, true}, {3, false}, {2, false}};
    std::atomic<int> asked{0}, measured{0};
    std::vector<int64_t> waits;
    dbg::Converse(
        [&](dbg::Client& c) {
            for (const Step& s : steps) {
                dbg::Answer a = c.Ask(1, dbg::Fields().U32(7).S32(s.flags));
                EXPECT_FALSE(a.overrun);
                ++asked;
                while (measured.load() < asked.load()) std::this_thread::yield();
            }
        },
        [&](const std::function<bool()>& done) {
            while (!done()) {
                driver.Step();
                if (measured.load() < asked.load()) {
                    waits.push_back(waited());
                    ++measured;
                }
                Debugger_WaitForActivity(1);
            }
        });
    ASSERT_EQ(waits.size(), std::size(steps));
    for (size_t k = 0; k < waits.size(); ++k) {
        if (steps[k].limited) EXPECT_GE(waits[k], 3 * 16000) << "flags " << steps[k].flags;
        else EXPECT_EQ(waits[k], 0) << "flags " << steps[k].flags;
    }
    // The last status left it off; the debugger has gone.
    EXPECT_FALSE(Debugger_IsConnected());
    EXPECT_TRUE(Run_IsFrameLimiterOn());
    EXPECT_GE(waited(), 3 * 16000);
    Profiler_SetEnabled(false);
    FramePacer_SetSleepTiming(false);
    Debugger_StopServer();
    Debugger_SetHooks(DebugLinkHooks{});
}

} // namespace
