// Question and information boxes: where none can be shown the caller hears so (and asks another way),
// rather than taking a No it never got from the player.
#include "engine/platform/message_box.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "engine/base/settings.h"
#include "tests/support/terminal_capture.h"

namespace {

// Sets an environment variable (or removes it) for the scope.
class EnvironmentScope {
public:
    EnvironmentScope(const char* name, const char* value) : m_name(name) {
        if (const char* old = std::getenv(name)) m_old = old;
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }
    ~EnvironmentScope() {
        if (m_old) setenv(m_name, m_old->c_str(), 1);
        else unsetenv(m_name);
    }

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

TEST(MessageBoxTest, QuestionAndInformationBoxesAreUnavailableWhereNoneCanBeShown) {
    const StartupSettings saved = g_Settings;
    struct Case {
        const char* name;
        bool headless, noBoxes;
        const char* display;
    };
    const Case cases[] = {
        {"-headless", true, false, ":0"},
        {"message boxes switched off", false, true, ":0"},
        {"no display named", false, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_Settings.headless = c.headless;
        g_Settings.noMessageBoxes = c.noBoxes;
        EnvironmentScope display("DISPLAY", c.display);
        EnvironmentScope wayland("WAYLAND_DISPLAY", nullptr);
        EXPECT_EQ(Platform_AskQuestionBox("Save", "Replace it?"), BoxAnswer::Unavailable);
        EXPECT_EQ(Platform_ShowInformationBox("Note", "Saved."), BoxAnswer::Unavailable);
    }
    g_Settings = saved;
}

// The line on standard error carries the game's title and text: on a terminal their control
// characters are written out.
TEST(MessageBoxTest, TheLineOnATerminalCannotCommandIt) {
    const StartupSettings saved = g_Settings;
    g_Settings.headless = true;
    TerminalCapture terminal(STDERR_FILENO);
    ASSERT_TRUE(terminal.Active());
    Platform_ShowMessageBox("Title\x1b[2J", "text\x1b]0;owned\x07");
    EXPECT_EQ(terminal.Take(), "Title\\x1b[2J: text\\x1b]0;owned\\x07\n");
    g_Settings = saved;
}

} // namespace
