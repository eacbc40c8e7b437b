// The game's message box is titled with the window caption of the moment, after the step the display
// takes before a modal box.
#include "engine/platform/game_message_box.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/base/settings.h"
#include "engine/platform/window_appearance.h"

namespace {

int g_BeforeModalSteps = 0;

TEST(GameMessageBoxTest, TitleIsTheCurrentCaption) {
    const StartupSettings saved = g_Settings;
    g_Settings.headless = true; // the line on standard error only
    MessageBox_SetBeforeModalStep([] { ++g_BeforeModalSteps; });
    const struct {
        const char* caption;
        const char* text;
        const char* line;
    } cases[] = {
        {"My Game", "Unable to find game!!: x.win", "My Game: Unable to find game!!: x.win\n"},
        {"Level 2 - caf\xC3\xA9", "out of memory", "Level 2 - caf\xC3\xA9: out of memory\n"},
        {"", "no caption yet", ": no caption yet\n"},
    };
    for (const auto& c : cases) {
        Window_SetCaption(c.caption, true);
        const int before = g_BeforeModalSteps;
        testing::internal::CaptureStderr();
        ShowMessageBox(c.text);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
        EXPECT_EQ(g_BeforeModalSteps, before + 1);
    }
    MessageBox_SetBeforeModalStep(nullptr);
    Window_SetCaption(nullptr, true);
    g_Settings = saved;
}

} // namespace
