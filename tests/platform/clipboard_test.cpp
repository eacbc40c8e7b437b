// The clipboard without a video driver: the text stays in the process.
#include "engine/platform/clipboard.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ClipboardWithoutVideo, KeepsTheTextInTheProcess) {
    ASSERT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
    const char* texts[] = {"plain", "two\nlines\n", "caf\xC3\xA9 \xE2\x82\xAC", "[ [ \"a\" ] ]"};
    for (const char* text : texts) {
        ASSERT_TRUE(Clipboard_SetText(text)) << text;
        EXPECT_TRUE(Clipboard_HasText()) << text;
        std::string out = "stale";
        EXPECT_TRUE(Clipboard_GetText(out)) << text;
        EXPECT_EQ(out, text);
    }

    // A null text is refused and leaves the last text; the empty text empties the clipboard.
    EXPECT_FALSE(Clipboard_SetText(nullptr));
    std::string out;
    EXPECT_TRUE(Clipboard_GetText(out));
    EXPECT_EQ(out, "[ [ \"a\" ] ]");
    ASSERT_TRUE(Clipboard_SetText(""));
    EXPECT_FALSE(Clipboard_HasText());
    out = "stale";
    EXPECT_FALSE(Clipboard_GetText(out));
    EXPECT_EQ(out, "");
}

} // namespace
