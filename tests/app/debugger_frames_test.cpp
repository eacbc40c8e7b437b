// The frame loop with and without the debug server: a server that no debugger has joined changes
// nothing in a game's run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/net/debugger_link.h"
#include "tests/app/game_family_world.h"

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

} // namespace
