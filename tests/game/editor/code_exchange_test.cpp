// The program's exchange text: what a load accepts as a program, and what it refuses.
#include "game/editor/code_exchange.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using editor::Editor_ParseProgram;
using editor::ProgramPages;

TEST(EditorExchangeText, ReadsEveryPageAndLine) {
    struct Case {
        const char* text;
        ProgramPages pages;
    };
    const Case cases[] = {
        {R"([["a"]])", {{"a"}}},
        {R"([ [ "// Initialization", "print \"Hello world!\";", "", "" ], [ "fn draw() {", " ", "}" ] ])",
         {{"// Initialization", "print \"Hello world!\";", "", ""}, {"fn draw() {", " ", "}"}}},
        // Escapes are read; a line keeps its text up to a zero character, as a script string does.
        {R"([["tab\there", "caf\u00e9", "cut\u0000off", "two\nlines"]])",
         {{"tab\there", "caf\xC3\xA9", "cut", "two\nlines"}}},
        // The reader's leniency: text after the first complete value is ignored.
        {R"([["x"]] and more)", {{"x"}}},
    };
    for (const Case& c : cases) {
        ProgramPages pages{{"stale"}};
        EXPECT_TRUE(Editor_ParseProgram(c.text, &pages)) << c.text;
        EXPECT_EQ(pages, c.pages) << c.text;
    }
}

TEST(EditorExchangeText, RefusesWhatIsNoProgram) {
    const char* texts[] = {
        "",                       // an empty clipboard
        "print \"hello\";",       // program text, not its exchange form
        "[[\"a\"]",               // cut short
        "[]",                     // no page
        "[[]]",                   // a page without lines
        "[[\"a\"], []]",          // a later page without lines
        "[\"a\", \"b\"]",         // lines without pages
        "[[\"a\", 1]]",           // a line that is not a string
        "[[\"a\", null]]",        //
        "[[[\"a\"]]]",            // a page of arrays
        "{\"pages\": [[\"a\"]]}", // an object
        "\"[[\\\"a\\\"]]\"",      // a string holding a program
        "null",                   //
        "42",                     //
    };
    for (const char* text : texts) {
        ProgramPages pages{{"stale"}};
        EXPECT_FALSE(Editor_ParseProgram(text, &pages)) << text;
        EXPECT_TRUE(pages.empty()) << text;
    }
}

} // namespace
