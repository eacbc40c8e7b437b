// The program's exchange text: what a load accepts as a program, what it refuses and why, and the
// message that says so.
#include "game/editor/code_exchange.h"

#include <gtest/gtest.h>

#include <string>

#include "game/lang/program_text.h"
#include "tests/game/editor/exchange_text.h"

namespace {

using editor::Editor_ParseProgram;
using editor::ExchangeFault;
using editor::ProgramPages;
using editortest::ProgramText;

// A program of 8 pages of 40 lines (each near 3,300 bytes) whose text is `size` bytes long.
std::string ProgramOfSize(size_t size) {
    const size_t bare = ProgramText(8, 40, "").size();
    std::string text = ProgramText(8, 40, std::string((size - bare) / 320, 'y'));
    text.insert(text.size() - 3, size - text.size(), 'y'); // the rest into the last line, before "]]
    return text;
}

TEST(EditorExchangeText, ReadsEveryPageAndLine) {
    struct Case {
        std::string text;
        ProgramPages pages;
    };
    // The editor holds lines of any length: one far longer than a program file's line loads.
    const std::string longest(100000, 'x');
    const Case cases[] = {
        {R"([["a"]])", {{"a"}}},
        {R"([ [ "// Initialization", "print \"Hello world!\";", "", "" ], [ "fn draw() {", " ", "}" ] ])",
         {{"// Initialization", "print \"Hello world!\";", "", ""}, {"fn draw() {", " ", "}"}}},
        // Escapes are read; DEL, which typing makes, and characters past ASCII are kept.
        {R"([["caf\u00e9", "\u20ac and \u007f", "\ud83d\ude00", "sla\/sh"]])",
         {{"caf\xC3\xA9", "\xE2\x82\xAC and \x7F", "\xF0\x9F\x98\x80", "sla/sh"}}},
        // The reader's leniency: text after the first complete value is ignored.
        {R"([["x"]] and more)", {{"x"}}},
        // At the limits: eight pages, a line of the longest length.
        {ProgramText(8, 1, "p"), ProgramPages(8, {"p"})},
        {"[[\"" + longest + "\"]]", {{longest}}},
    };
    // And a text of the largest size.
    const std::string largest = ProgramOfSize(lang::kMaxProgramBytes);
    ProgramPages read;
    ASSERT_TRUE(Editor_ParseProgram(largest, &read).ok());
    EXPECT_EQ(read.size(), 8u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 80));
        ProgramPages pages{{"stale"}};
        EXPECT_TRUE(Editor_ParseProgram(c.text, &pages).ok());
        EXPECT_EQ(pages, c.pages);
    }
}

// Every refusal with its fault and, for a line, the page and line it names; the pages stay empty.
TEST(EditorExchangeText, RefusesWhatIsNoProgramOrPastTheEditorsLimits) {
    struct Case {
        std::string text;
        ExchangeFault fault;
        int page = 0, line = 0;
    };
    const Case cases[] = {
        {"", ExchangeFault::kNoText},                          // an empty clipboard (or one too large)
        {"print \"hello\";", ExchangeFault::kNotAProgram},      // program text, not its exchange form
        {"[[\"a\"]", ExchangeFault::kNotAProgram},              // cut short
        {"[]", ExchangeFault::kNotAProgram},                    // no page
        {"[[]]", ExchangeFault::kNotAProgram},                  // a page without lines
        {"[[\"a\"], []]", ExchangeFault::kNotAProgram},         // a later page without lines
        {"[\"a\", \"b\"]", ExchangeFault::kNotAProgram},        // lines without pages
        {"[[\"a\", 1]]", ExchangeFault::kNotAProgram},          // a line that is not a string
        {"[[\"a\", null]]", ExchangeFault::kNotAProgram},       //
        {"[[[\"a\"]]]", ExchangeFault::kNotAProgram},           // a page of arrays
        {"{\"pages\": [[\"a\"]]}", ExchangeFault::kNotAProgram}, // an object
        {"\"[[\\\"a\\\"]]\"", ExchangeFault::kNotAProgram},     // a string holding a program
        {"null", ExchangeFault::kNotAProgram},
        {"42", ExchangeFault::kNotAProgram},
        {ProgramText(9, 1, "p"), ExchangeFault::kTooManyPages},
        {ProgramText(10000, 1, "p"), ExchangeFault::kTooManyPages},
        {ProgramOfSize(lang::kMaxProgramBytes + 1), ExchangeFault::kTooLarge},
        // Control characters: C0, the zero character, C1.
        {R"([["ok", "tab\there"]])", ExchangeFault::kControlCharacter, 0, 1},
        {R"([["two\nlines"]])", ExchangeFault::kControlCharacter},
        {R"([["a\rb"]])", ExchangeFault::kControlCharacter},
        {R"([["cut\u0000off"]])", ExchangeFault::kControlCharacter},
        {"[[\"raw\x01\"]]", ExchangeFault::kNotAProgram}, // the JSON reader takes none raw
        {R"([["\u001f"]])", ExchangeFault::kControlCharacter},
        {R"([["next\u0085line"]])", ExchangeFault::kControlCharacter},
        {"[[\"x\"],[\"x\"],[\"raw \xC2\x9F\"]]", ExchangeFault::kControlCharacter, 2, 0},
        // Not UTF-8: stray bytes, an overlong form, a surrogate half, a sequence cut short.
        {"[[\"\xFF\"]]", ExchangeFault::kNotUtf8},
        {"[[\"ok\", \"\xC0\xAF\"]]", ExchangeFault::kNotUtf8, 0, 1},
        {"[[\"\xED\xA0\x80\"]]", ExchangeFault::kNotUtf8},
        {"[[\"\xE2\x82\"]]", ExchangeFault::kNotUtf8},
        {"[[\"\x80\"]]", ExchangeFault::kNotUtf8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 80));
        ProgramPages pages{{"stale"}};
        const editor::ExchangeVerdict verdict = Editor_ParseProgram(c.text, &pages);
        EXPECT_EQ(verdict.fault, c.fault);
        EXPECT_EQ(verdict.page, c.page);
        EXPECT_EQ(verdict.line, c.line);
        EXPECT_TRUE(pages.empty());
    }
}

TEST(EditorExchangeText, EveryRefusalSaysWhatWasRefused) {
    struct Case {
        editor::ExchangeVerdict verdict;
        const char* message;
    };
    const Case cases[] = {
        {{ExchangeFault::kNone}, ""},
        {{ExchangeFault::kNotAProgram}, "Clipboard does not hold a program."},
        {{ExchangeFault::kTooLarge}, "Program too large for the clipboard (more than 1048576 bytes)."},
        {{ExchangeFault::kNoText}, "Clipboard is empty, or its text is too large to read."},
        {{ExchangeFault::kTooManyPages}, "Program has more than 8 pages."},
        {{ExchangeFault::kNotUtf8, 2, 4}, "Page 2, line 5 is not UTF-8 text."},
        {{ExchangeFault::kNotUtf8, 0, 0}, "Page 0, line 1 is not UTF-8 text."},
        {{ExchangeFault::kControlCharacter, 7, 99}, "Page 7, line 100 holds a control character."},
    };
    for (const Case& c : cases) EXPECT_EQ(editor::Editor_ExchangeMessage(c.verdict), c.message);
}

} // namespace
