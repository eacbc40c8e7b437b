// Text for a terminal: control characters written out so they cannot command the terminal, on a
// terminal only.
#include "engine/platform/terminal_text.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "tests/support/temp_dir.h"
#include "tests/support/terminal_capture.h"

namespace {

TEST(TerminalText, ControlCharactersAreWrittenOut) {
    const struct {
        std::string text;
        std::string shown;
    } cases[] = {
        {"plain text\n\twith tab", "plain text\n\twith tab"},
        {"\x1b]0;owned\x07", "\\x1b]0;owned\\x07"}, // sets the title
        {"\x1b[2J\x1b[H", "\\x1b[2J\\x1b[H"},       // clears the screen
        {"a\rb\bc\x7f", "a\\x0db\\x08c\\x7f"},
        {std::string("nul\0end", 7), "nul\\x00end"},
        {"\xC2\x9B"
         "31m",
         "\\xc2\\x9b31m"},                              // U+009B, the one-character CSI
        {"lone \x9B and \x85", "lone \\x9b and \\x85"}, // C1 bytes outside any sequence
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"\xC2\xA0\xC2\xBF", "\xC2\xA0\xC2\xBF"}, // U+00A0 and U+00BF are text
        {"\xE2\x80\x9B", "\xE2\x80\x9B"},         // 0x9B as a continuation byte
        {"bad \xFF\xC3", "bad \xFF\xC3"},         // not UTF-8, but no control
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Terminal_Escaped(c.text.data(), c.text.size()), c.shown) << testing::PrintToString(c.text);
}

// Only a terminal gets the written-out form: a file or a pipe gets the bytes.
TEST(TerminalText, OnlyATerminalGetsTheEscapes) {
    const std::string text = std::string("title\x1b]0;x\x07", 11) + std::string(1, '\0') + "\n";
    {
        TerminalCapture terminal(STDERR_FILENO);
        ASSERT_TRUE(terminal.Active());
        Terminal_Write(stderr, text.data(), text.size());
        Terminal_PrintF(stderr, "%s: %d\x1b\n", "a\x1b[H", 7);
        EXPECT_EQ(terminal.Take(), "title\\x1b]0;x\\x07\\x00\na\\x1b[H: 7\\x1b\n");
    }
    TempDir dir;
    ASSERT_TRUE(dir.Make("terminal"));
    const std::string path = (dir / "out").string();
    FILE* file = std::fopen(path.c_str(), "w+b");
    ASSERT_NE(file, nullptr);
    Terminal_Write(file, text.data(), text.size());
    std::rewind(file);
    std::string back(64, '\0');
    back.resize(std::fread(back.data(), 1, back.size(), file));
    std::fclose(file);
    EXPECT_EQ(back, text);
}

} // namespace
