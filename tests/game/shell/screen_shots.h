// What the tests that take pictures of the shell's screens share: the small program they load from the
// clipboard and run, and the console's blinking prompt made shown.
//
// Main thread only.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "tests/game/shell/shell_game.h"
#include "tests/game/shell/tab_pictures.h"

namespace shelltest {

// The program, as the editor's exchange form (its pages of lines, as JSON) on the clipboard.
inline const char* const kClipboardProgram =
    R"([["print \"hello from the clipboard\";", "var t = 0;", "fun update() { t = t + 1; }", )"
    R"("fun draw() {", "  rect(0, 0, 127, 127, 1, false);", "  rect(8, 8, 56, 40, 8, false);", )"
    R"("  rect(8, 8, 56, 40, 7, true);", "  circle(92, 28, 16, 12, false);", "  circle(92, 28, 16, 7, true);", )"
    R"("  text(8, 56, 7, \"HELLO FROM M-ORB\");", "  text(8, 66, 11, \"step \" + t);", "}"]])";

// The console's prompt: ">" in colour 6 under the newest line, over the background (colour 0), in a
// picture of palette indices. It blinks by the wall clock, which the tests do not drive: either phase
// becomes the shown one; a prompt drawn in part fails.
inline void ShowConsolePrompt(std::vector<int>& indices) {
    constexpr int kPromptColour = 6, kBackground = 0;
    Ink ink;
    AddText(ink, 2, 103, kPromptColour, ">");
    ASSERT_FALSE(ink.empty());
    int shown = 0;
    for (const auto& [at, colour] : ink) {
        int& pixel = indices[static_cast<size_t>(at.second) * kScreenSide + static_cast<size_t>(at.first)];
        shown += pixel == colour;
        if (pixel == kBackground) pixel = colour;
    }
    EXPECT_TRUE(shown == 0 || shown == static_cast<int>(ink.size())) << shown << " of the prompt's pixels";
}

} // namespace shelltest
