// The program's source globals and the editor's text scripts: the default program exactly, the rescan
// of every line into the per-page token lists, and the line splitting of Line, Pagify and StringArray.
#include <string>
#include <vector>

#include "game/editor/code_source.h"
#include "game/lang/token_types.h"
#include "tests/game/editor/editor_records_fixture.h"

namespace {

using editortest::EditorRecords;
using Strings = std::vector<std::string>;

class EditorSource : public EditorRecords {
protected:
    // An editor stand-in: the rescan reads only the editor's scanner.
    static ScriptValue EditorWithScanner() { return Struct({{"scanner", NewScanner()}}); }
    static int32_t TokenCount(const ScriptValue& tokens, int32_t page, int32_t line) {
        return Length(At(At(tokens, page), line));
    }
};

TEST_F(EditorSource, GameStartsWithTheDefaultProgramEmptyTokenListsAndAnEmptyClipboard) {
    const ScriptValue pages = GlobalVar(editor::v_gSOURCE_TEXT_ARRAY);
    ASSERT_EQ(Length(pages), 3);
    EXPECT_EQ(Texts(At(pages, 0)), (Strings{"// Initialization", "print \"Hello world!\";", "", ""}));
    EXPECT_EQ(Texts(At(pages, 1)), (Strings{"// Updating the game", "fn update() {", " ", "}", "", ""}));
    EXPECT_EQ(Texts(At(pages, 2)), (Strings{"// Drawing the game", "fn draw() {", " ", "}", "", ""}));
    EXPECT_EQ(Str(At(At(pages, 0), 1)).size(), 21u);

    const ScriptValue tokens = GlobalVar(editor::v_gSOURCE_TOKENS_ARRAY);
    ASSERT_EQ(Length(tokens), 3);
    for (int32_t p = 0; p < 3; ++p) {
        ASSERT_EQ(Length(At(tokens, p)), 1) << p;
        EXPECT_EQ(TokenCount(tokens, p, 0), 0) << p;
    }
    EXPECT_EQ(Str(GlobalVar(editor::v_gCLIPBOARD)), "");
}

TEST_F(EditorSource, RescanFillsEveryLineOfEveryPageIntoTheSamePerPageArrays) {
    const ScriptValue tokens = GlobalVar(editor::v_gSOURCE_TOKENS_ARRAY);
    const RefDynamicArrayOfRValue* pageOneBefore = RValue_GetArray(&At(tokens, 1).Raw());
    Run(editor::twc_Script_PageUpdateTokens, EditorWithScanner());

    const std::vector<std::vector<int32_t>> counts = {{1, 3, 0, 0}, {1, 5, 0, 1, 0, 0}, {1, 5, 0, 1, 0, 0}};
    ASSERT_EQ(Length(tokens), 3);
    for (int32_t p = 0; p < 3; ++p) {
        ASSERT_EQ(Length(At(tokens, p)), static_cast<int32_t>(counts[p].size())) << p;
        for (int32_t l = 0; l < Length(At(tokens, p)); ++l) EXPECT_EQ(TokenCount(tokens, p, l), counts[p][l]) << p << "," << l;
    }
    // A holder of a page's list (the editor's `tokens`) sees the new scans.
    EXPECT_EQ(RValue_GetArray(&At(tokens, 1).Raw()), pageOneBefore);

    const ScriptValue comment = At(At(At(tokens, 0), 0), 0);
    EXPECT_EQ(Field(comment, lang::v_type).Int(), lang::TOKEN_COMMENT);
    EXPECT_EQ(Str(Field(comment, lang::v_lexeme)), "// Initialization");
    // Each line's tokens carry its row + 1 and their columns within the line.
    const ScriptValue brace = At(At(At(tokens, 1), 1), 4);
    EXPECT_EQ(Str(Field(brace, lang::v_lexeme)), "{");
    EXPECT_EQ(Field(brace, lang::v_line).Real(), 2);
    EXPECT_EQ(Field(brace, lang::v_column).Real(), 13);
    const ScriptValue text = At(At(At(tokens, 0), 1), 1);
    EXPECT_EQ(Str(Field(text, lang::v_lexeme)), "\"Hello world!\"");
    EXPECT_EQ(Field(text, lang::v_column).Real(), 7);
    EXPECT_TRUE(Errors().empty());
}

// Entries past a page's last line stay; a page with more lines than entries gets one per line.
TEST_F(EditorSource, RescanLengthensShortTokenListsAndLeavesExtraEntries) {
    ScriptEntry::SetGlobal(editor::v_gSOURCE_TEXT_ARRAY, Array({Lines({"a", "b c", "@"}), Lines({"x"})}));
    ScriptEntry::SetGlobal(editor::v_gSOURCE_TOKENS_ARRAY,
                           Array({Array({}), Array({ScriptValue("old"), ScriptValue("keep1"), ScriptValue("keep2")})}));
    Run(editor::twc_Script_PageUpdateTokens, EditorWithScanner());

    const ScriptValue tokens = GlobalVar(editor::v_gSOURCE_TOKENS_ARRAY);
    ASSERT_EQ(Length(At(tokens, 0)), 3);
    EXPECT_EQ(TokenCount(tokens, 0, 0), 1);
    EXPECT_EQ(TokenCount(tokens, 0, 1), 2);
    EXPECT_EQ(Field(At(At(At(tokens, 0), 2), 0), lang::v_type).Int(), lang::TOKEN_ERROR);
    ASSERT_EQ(Length(At(tokens, 1)), 3);
    EXPECT_EQ(TokenCount(tokens, 1, 0), 1);
    EXPECT_EQ(Str(At(At(tokens, 1), 1)), "keep1");
    EXPECT_EQ(Str(At(At(tokens, 1), 2)), "keep2");
    // The scanner's error for "@" stays in the list, on the line's 1-based row.
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_EQ(Errors()[0].second, "3: Unexpected character: @");
}

// A program with a page beyond the token lists makes the rescan fail with the index error.
TEST_F(EditorSource, RescanOfAPageWithoutTokenEntryRaisesTheIndexError) {
    ScriptEntry::SetGlobal(editor::v_gSOURCE_TEXT_ARRAY, Array({Lines({"a"}), Lines({"b"})}));
    ScriptEntry::SetGlobal(editor::v_gSOURCE_TOKENS_ARRAY, Array({Array({})}));
    EXPECT_THROW(Run(editor::twc_Script_PageUpdateTokens, EditorWithScanner()), PLTWCException);
}

struct LineCase {
    const char* text;
    const char* line;
};

TEST_F(EditorSource, LineMakesTheFirstTabASpaceAndDropsTheFirstCarriageReturn) {
    const LineCase cases[] = {
        {"\tx\ty", " x\ty"}, {"abc\r", "abc"}, {"a\r\r", "a\r"}, {"", ""}, {"\r\t", " "}, {"plain", "plain"},
    };
    for (const LineCase& c : cases)
        EXPECT_EQ(Str(CallGlobal(editor::v_Line, {ScriptValue(c.text)})), c.line) << c.text;
}

struct SplitCase {
    const char* text;
    Strings lines;
};

TEST_F(EditorSource, StringArraySplitsAtLineFeedsKeepingThePieceAfterTheLast) {
    const SplitCase cases[] = {
        {"", {""}},
        {"a", {"a"}},
        {"a\nb", {"a", "b"}},
        {"a\n", {"a", ""}},
        {"\n", {"", ""}},
        // Only the first carriage return and the first tab of the whole text go.
        {"x\r\ny\r\n", {"x", "y\r", ""}},
        {"\ta\n\tb", {" a", "\tb"}},
        {"\xC3\xA9t\xC3\xA9\n\xE2\x82\xAC", {"\xC3\xA9t\xC3\xA9", "\xE2\x82\xAC"}},
    };
    for (const SplitCase& c : cases)
        EXPECT_EQ(Texts(CallGlobal(editor::v_StringArray, {ScriptValue(c.text)})), c.lines) << c.text;
}

TEST_F(EditorSource, PagifyAppendsTheLinesThatEndWithALineFeed) {
    const SplitCase cases[] = {
        {"a\nb", {"a"}},
        {"a\nb\n", {"a", "b"}},
        {"", {""}},
        {"solo", {"solo"}},
        // Every line goes through Line.
        {"\tx\r\n\ty\r\n", {" x", " y"}},
    };
    for (const SplitCase& c : cases) {
        const ScriptValue target = Lines({"kept"});
        EXPECT_TRUE(IsUndefined(CallGlobal(editor::v_Pagify, {target, ScriptValue(c.text)})));
        Strings expected{"kept"};
        expected.insert(expected.end(), c.lines.begin(), c.lines.end());
        EXPECT_EQ(Texts(target), expected) << c.text;
    }
}

} // namespace
