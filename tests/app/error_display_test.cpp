/*
 * Checks how an error message is laid out for the dialog, and where showing an error sends it:
 * standard output, standard error, the dialog, the last-error record and the flags that end the
 * game. The layout cases compare text in with text out. The display tests share a fixture that
 * puts process-wide switches into a known state, installs a recording dialog as the hook and
 * captures both streams around a call. The recorder's answer and its list of calls are globals, so
 * a test sets the answer before showing an error and reads the list afterwards.
 */
#include "engine/app/error_display.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <ostream>
#include <string>
#include <vector>

#include "engine/app/game_options.h"
#include "engine/base/settings.h"
#include "engine/core/ref_string.h"
#include "engine/core/runtime_error.h"
#include "engine/platform/error_dialog.h"
#include "engine/platform/window_messages.h"
#include "engine/world/frame_loop.h"
#include "tests/support/terminal_capture.h"

namespace {

const std::string kRule = "\r\n___________________________________________\r\n";

struct LayoutCase {
    const char* what;
    const char* text;
    const char* expectedAfterRule;
};

// GoogleTest finds this through argument-dependent lookup and prints a failing parameter with it;
// otherwise the struct would be dumped as raw bytes.
void PrintTo(const LayoutCase& c, std::ostream* os) {
    *os << c.what;
}

class ErrorLayoutTest : public testing::TestWithParam<LayoutCase> {};

TEST_P(ErrorLayoutTest, LaysOutWithWindowsLineEndsAfterTheRule) {
    EXPECT_EQ(Error_LayoutDialogText(GetParam().text), kRule + GetParam().expectedAfterRule);
}

// Two line-end characters in a row make one break, whatever their order, and a break is written as
// CR LF. In the report header the three LFs before "boom" are a pair and a single one, so they
// give two breaks and one empty line. Four tabs give 4 * 7 = 28 spaces.
INSTANTIATE_TEST_SUITE_P(
    Texts, ErrorLayoutTest,
    testing::Values(LayoutCase{"two CR LF pairs keep the empty line", "first\r\n\r\nsecond", "first\r\n\r\nsecond"},
                    LayoutCase{"a leading line end is an empty line", "\nx", "\r\nx"},
                    LayoutCase{"LF", "a\nb", "a\r\nb"}, LayoutCase{"CR", "a\rb", "a\r\nb"},
                    LayoutCase{"LF CR is one break", "a\n\rb", "a\r\nb"},
                    LayoutCase{"LF LF is one break", "a\n\nb", "a\r\nb"},
                    LayoutCase{"CR CR is one break", "a\r\rb", "a\r\nb"},
                    LayoutCase{"report header", "ERROR in\naction number 1\n\n\nboom",
                               "ERROR in\r\naction number 1\r\n\r\nboom"},
                    LayoutCase{"tab becomes seven spaces", "x\ty\t", "x       y       "},
                    LayoutCase{"many tabs", "\t\t\t\t", "                            "},
                    LayoutCase{"trailing line end", "last\n", "last\r\n"}, LayoutCase{"empty", "", ""}),
    [](const testing::TestParamInfo<LayoutCase>& info) {
        // GoogleTest wants test names that are unique and made of letters, digits and underscores.
        // Only spaces are replaced here, so a new label must not contain other punctuation.
        std::string name = info.param.what;
        for (char& c : name)
            if (c == ' ') c = '_';
        return name;
    });

TEST(ErrorLayoutNullTest, NullTextGivesTheRuleOnly) {
    EXPECT_EQ(Error_LayoutDialogText(nullptr), kRule);
}

// What the stand-in user saw, and what it answers.
struct DialogCall {
    std::string text;
    bool ignoreAllowed;
};
std::vector<DialogCall> g_DialogCalls;
int g_DialogAnswer = kErrorDialogIgnore;

int RecordingDialog(const char* text, bool ignoreAllowed) {
    // The text is copied into a std::string, so it must not be null, and it can still be compared
    // after Error_Show has returned.
    g_DialogCalls.push_back({text, ignoreAllowed});
    return g_DialogAnswer;
}

// Error_Show with a display (the dialog hook) or headless; output captured.
class ErrorShowTest : public testing::Test {
  protected:
    void SetUp() override {
        // Saved before headless is changed, so that TearDown can put the whole settings object
        // back.
        m_savedSettings = g_Settings;
        g_Settings.headless = false;
        // Once an aborting error has been shown, later ones do nothing, so a flag left over from
        // another test would silence this one.
        g_ErrorShown = false;
        g_ShowErrorDialog = true;
        g_OptionAbortOnAllErrors = false;
        g_ErrorsSuppressed = false;
        Run_SetRoomChangeCode(kRoomChangeNone);
        Window_ClearQuit();
        g_DialogCalls.clear();
        g_DialogAnswer = kErrorDialogIgnore;
        Platform_SetErrorDialogHook(RecordingDialog);
    }
    void TearDown() override {
        Platform_SetErrorDialogHook(nullptr);
        g_Settings = m_savedSettings;
        g_ErrorShown = false;
        g_ShowErrorDialog = true;
        g_OptionAbortOnAllErrors = false;
        g_ErrorsSuppressed = false;
        Run_SetRoomChangeCode(kRoomChangeNone);
        Window_ClearQuit();
    }

    // Runs Error_Show and keeps what it printed.
    void Show(const char* text, bool abort) {
        // Each call overwrites both members, so after two calls only the output of the second is
        // left. GoogleTest allows one capture per stream at a time, so both must be fetched before
        // Show can run again.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        Error_Show(text, abort);
        m_stdout = testing::internal::GetCapturedStdout();
        m_stderr = testing::internal::GetCapturedStderr();
    }

    static std::string LastError() {
        RefString* record = Error_GetLastErrorRecord();
        // The marker keeps an absent record or text apart from an empty message.
        return record && record->text ? record->text : "<none>";
    }

    static bool GameEnding() {
        // All three signs are needed for true, so a false result does not prove that each of them
        // is unset.
        return g_ErrorShown && Run_GetRoomChangeCode() == kRoomChangeQuit && Window_IsQuitPosted();
    }

    std::string m_stdout;
    std::string m_stderr;

  private:
    StartupSettings m_savedSettings;
};

TEST_F(ErrorShowTest, AbortingErrorEndsTheGameAndLaterErrorsChangeNothing) {
    g_Settings.headless = true;
    Show("first failure", true);

    EXPECT_EQ(m_stdout, "ERROR!!! :: first failure\n");
    EXPECT_NE(m_stderr.find("first failure"), std::string::npos);
    EXPECT_EQ(LastError(), "first failure");
    EXPECT_TRUE(Error_GetOccurred());
    EXPECT_TRUE(GameEnding());
    RefString* record = Error_GetLastErrorRecord();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->count, 1);
    EXPECT_EQ(record->length, 13);

    Show("second failure", true);
    EXPECT_EQ(m_stdout, "");
    EXPECT_EQ(m_stderr, "");
    // Compares pointers: the second error must leave the very same record in place, not one with
    // equal text.
    EXPECT_EQ(Error_GetLastErrorRecord(), record);
    EXPECT_EQ(LastError(), "first failure");
}

// An error's text comes from the game: on a terminal, neither standard output nor standard error gets
// its control characters; the record keeps them.
TEST_F(ErrorShowTest, ATerminalGetsTheErrorWithItsControlCharactersWrittenOut) {
    g_Settings.headless = true;
    // Show is not used here because its captures would redirect the streams away from the
    // terminals under test.
    TerminalCapture out(STDOUT_FILENO);
    TerminalCapture err(STDERR_FILENO);
    ASSERT_TRUE(out.Active() && err.Active());
    Error_Show("bad\x1b]0;owned\x07", true);
    const std::string onErr = err.Take();
    const std::string onOut = out.Take();
    // Each control byte becomes a backslash, an x and two hex digits, so 0x07 turns into \x07,
    // while the line end that closes the message stays a real one.
    EXPECT_EQ(onOut, "ERROR!!! :: bad\\x1b]0;owned\\x07\n");
    EXPECT_NE(onErr.find("ERROR!!! :: bad\\x1b]0;owned\\x07\n"), std::string::npos) << onErr;
    EXPECT_EQ(onErr.find('\x1b'), std::string::npos) << onErr;
    EXPECT_EQ(LastError(), "bad\x1b]0;owned\x07");
}

TEST_F(ErrorShowTest, DialogGetsTheLaidOutTextAndIgnoreKeepsTheGameRunning) {
    Show("bad\nthing", false);

    ASSERT_EQ(g_DialogCalls.size(), 1u);
    EXPECT_EQ(g_DialogCalls[0].text, kRule + "bad\r\nthing");
    EXPECT_TRUE(g_DialogCalls[0].ignoreAllowed);
    EXPECT_FALSE(GameEnding());
    EXPECT_FALSE(Window_IsQuitPosted());
    // The log still has it, standard error does not (the dialog showed it).
    EXPECT_EQ(m_stdout, "ERROR!!! :: bad\nthing\n");
    EXPECT_EQ(m_stderr, "");
    EXPECT_EQ(LastError(), "bad\nthing");

    // After an ignored error the next one is shown again, and Abort ends the game.
    g_DialogAnswer = kErrorDialogAbort;
    Show("worse", false);
    // The list is not cleared between calls to Show, so the second dialog makes two entries.
    ASSERT_EQ(g_DialogCalls.size(), 2u);
    EXPECT_TRUE(GameEnding());
    EXPECT_EQ(LastError(), "worse");
}

TEST_F(ErrorShowTest, AbortingErrorOffersNoIgnore) {
    Show("fatal", true);
    ASSERT_EQ(g_DialogCalls.size(), 1u);
    EXPECT_FALSE(g_DialogCalls[0].ignoreAllowed);
    // The recorder still answers Ignore by default; an aborting error ends the game regardless of
    // that answer.
    EXPECT_TRUE(GameEnding());
}

TEST_F(ErrorShowTest, AbortOnEveryErrorOptionMakesEveryErrorFatal) {
    // With this option an error passed with abort false behaves as if it had been passed with
    // true.
    g_OptionAbortOnAllErrors = true;
    Show("any", false);
    ASSERT_EQ(g_DialogCalls.size(), 1u);
    EXPECT_FALSE(g_DialogCalls[0].ignoreAllowed);
    EXPECT_TRUE(GameEnding());
}

TEST_F(ErrorShowTest, NoErrorsSwitchStillPrintsAndEndsTheGame) {
    g_ShowErrorDialog = false;
    Show("quiet failure", true);
    EXPECT_TRUE(g_DialogCalls.empty());
    EXPECT_EQ(m_stdout, "ERROR!!! :: quiet failure\n");
    // No dialog showed the text, so standard error gets it although the run is not headless.
    EXPECT_NE(m_stderr.find("quiet failure"), std::string::npos);
    EXPECT_TRUE(GameEnding());
}

TEST_F(ErrorShowTest, HeadlessNonAbortingErrorIsLoggedAndTheGameGoesOn) {
    g_Settings.headless = true;
    Show("minor", false);
    EXPECT_TRUE(g_DialogCalls.empty());
    EXPECT_EQ(m_stdout, "ERROR!!! :: minor\n");
    EXPECT_NE(m_stderr.find("minor"), std::string::npos);
    EXPECT_FALSE(GameEnding());
    EXPECT_EQ(LastError(), "minor");
}

TEST_F(ErrorShowTest, DialogThatCannotBeShownFallsBackToStandardError) {
    g_DialogAnswer = kErrorDialogFailed;
    Show("no display", false);
    ASSERT_EQ(g_DialogCalls.size(), 1u);
    EXPECT_NE(m_stderr.find("no display"), std::string::npos);
    EXPECT_FALSE(GameEnding());

    Show("no display either", true);
    EXPECT_TRUE(GameEnding());
}

TEST_F(ErrorShowTest, SuppressedErrorsSkipTheLogLineOnly) {
    g_Settings.headless = true;
    g_ErrorsSuppressed = true;
    Show("hidden", false);
    EXPECT_EQ(m_stdout, "");
    EXPECT_EQ(LastError(), "hidden");
    EXPECT_TRUE(Error_GetOccurred());
}

TEST_F(ErrorShowTest, NullTextIsAnEmptyLastError) {
    g_Settings.headless = true;
    Show(nullptr, false);
    RefString* record = Error_GetLastErrorRecord();
    ASSERT_NE(record, nullptr);
    // A null message still creates a record, one of length 0, so callers can tell it from no error
    // at all.
    EXPECT_EQ(record->length, 0);
    EXPECT_EQ(m_stdout, "ERROR!!! :: \n");
}

} // namespace
