// The debugger link's message log and output capture, and its no-server path.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "engine/net/debugger_link.h"

namespace {

// The log and the capture are shared by the whole process, so they are drained both before and
// after each test.
class DebuggerLog : public ::testing::Test {
protected:
    void SetUp() override {
        // Taking the log empties it and clears the full flag, which makes it the reset as well.
        Debugger_TakeLog();
        Debugger_TakeCapture();
        Debugger_SetCaptureOn(false);
    }
    void TearDown() override { SetUp(); }
};

TEST_F(DebuggerLog, The4097thMessageIsDroppedAndSetsTheFullFlagUntilTheLogIsRead) {
    for (int k = 0; k < kDebugLogLimit; ++k) Debugger_LogMessage(2, "message %d", k);
    // Reaching the limit is not enough: the flag tells that a message was dropped, and the last of
    // the 4096 still fitted.
    EXPECT_FALSE(Debugger_LogFull());
    Debugger_LogMessage(1, "one too many");
    EXPECT_TRUE(Debugger_LogFull());
    bool full = false;
    const std::vector<DebugLogEntry> log = Debugger_TakeLog(&full);
    EXPECT_TRUE(full);
    ASSERT_EQ(log.size(), static_cast<size_t>(kDebugLogLimit));
    // Messages 0 to 4095 were kept, so the one that came too late is the one lost, not the oldest.
    EXPECT_EQ(log.back().text, "message 4095");
    EXPECT_EQ(log.back().level, 2u);
    EXPECT_FALSE(Debugger_LogFull());
    Debugger_LogMessage(4, "again");
    EXPECT_EQ(Debugger_LogCount(), 1);
}

TEST_F(DebuggerLog, MessagesAreCutTo511Characters) {
    // The longest text that fits, the first that is cut, and one far beyond the limit.
    const std::string rows[] = {std::string(511, 'a'), std::string(512, 'b'), std::string(2000, 'c')};
    for (const std::string& text : rows) Debugger_LogMessage(1, "%s", text.c_str());
    const std::vector<DebugLogEntry> log = Debugger_TakeLog();
    ASSERT_EQ(log.size(), 3u);
    for (const DebugLogEntry& entry : log) EXPECT_EQ(entry.text.size(), 511u);
    EXPECT_EQ(log[0].text, rows[0]);
}

TEST_F(DebuggerLog, TwoThreadsLoggingAtOnceLoseNothing) {
    auto writer = [](int level) {
        for (int k = 0; k < 1000; ++k) Debugger_LogMessage(level, "%d", k);
    };
    std::thread other(writer, 4);
    writer(1);
    other.join();
    // Twice 1000 messages stay below the limit of 4096, so a smaller number could not be put down
    // to a full log. The order between the threads is left open.
    EXPECT_EQ(Debugger_TakeLog().size(), 2000u);
}

TEST_F(DebuggerLog, TheCaptureKeepsLinesWhileOnAndDropsALineThatDoesNotFit) {
    Debugger_CaptureOutput("before");
    bool exists = true;
    EXPECT_EQ(Debugger_TakeCapture(&exists), "");
    // Tells a capture that does not exist from one that is merely empty, as both give an empty
    // text.
    EXPECT_FALSE(exists);
    Debugger_SetCaptureOn(true);
    Debugger_CaptureOutput("one");
    Debugger_CaptureOutput("two");
    // Each line is followed by a zero byte, so the length is given explicitly: 3 + 1 + 3 + 1 = 8.
    EXPECT_EQ(Debugger_TakeCapture(&exists), std::string("one\0two\0", 8));
    EXPECT_TRUE(exists);
    // 32766 characters with their terminator fill the capture; one more line does not fit.
    const std::string big(kDebugCaptureBytes - 3, 'x');
    Debugger_CaptureOutput(big.c_str());
    Debugger_CaptureOutput("y");
    // The long line and its terminator only; "y" is dropped whole.
    EXPECT_EQ(Debugger_TakeCapture().size(), big.size() + 1);
    // Taking the capture made room again, and it stays on.
    Debugger_CaptureOutput("after");
    EXPECT_EQ(Debugger_TakeCapture(), std::string("after\0", 6));
}

TEST_F(DebuggerLog, WithoutAServerNothingListensAndNothingChanges) {
    // The values below hold only while no server exists, so the test stops if there is one.
    ASSERT_FALSE(Debugger_HasServer());
    Debugger_Update();
    EXPECT_FALSE(Debugger_IsConnected());
    EXPECT_FALSE(Debugger_IsPaused());
    EXPECT_EQ(Debugger_ServerPort(), -1);
    EXPECT_TRUE(Debugger_TakeFrameSamples().empty());
    // The pause loop returns at once and leaves the game running: nobody could resume it.
    EXPECT_FALSE(Debugger_PauseLoop());
    EXPECT_FALSE(Debugger_IsPaused());
}

} // namespace
