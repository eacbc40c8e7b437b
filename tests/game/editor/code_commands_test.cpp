// The code editor's command keys and mouse, run through whole editor steps: the caret keys, the editing
// keys, mouse placing and selection, copy and paste, and the program's exchange with the system
// clipboard.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <json-c/json.h>

#include "engine/base/utf8.h"
#include "game/editor/code_hud.h"
#include "tests/game/editor/editor_session.h"
#include "tests/game/editor/exchange_text.h"

namespace {

using namespace editortest;
using Lines = std::vector<std::string>;

// Each value is the character code of the capital letter, so 67 is 'C' and 90 is 'Z'. A plain
// letter and its Ctrl form share the code and differ only in the modifiers.
constexpr int kVkC = 67, kVkN = 78, kVkO = 79, kVkS = 83, kVkV = 86, kVkY = 89, kVkZ = 90;

// One key on a page with the caret and anchor placed: the page and the caret after it.
struct KeyCase {
    const char* name;
    Lines lines;
    // Column and row of the caret (x, y), then of the selection's other end, the anchor (sx, sy).
    // Equal pairs mean nothing is selected. Columns count the gaps between characters, so 2 in
    // "abc" lies between 'b' and 'c'.
    CaretPos before;
    int key;
    unsigned mods;
    Lines after;
    CaretPos caret;
};

// Runs every case in the same session. The page goes in before the caret, so the caret is placed
// on the lines it belongs to, and each case sets up all it relies on.
void RunKeyCases(EditorSession& session, const std::vector<KeyCase>& cases) {
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        session.SetPage(c.lines);
        session.SetCaret(c.before.x, c.before.y, c.before.sx, c.before.sy);
        session.Press(c.key, c.mods);
        EXPECT_EQ(session.Page(), c.after);
        EXPECT_EQ(session.Caret(), c.caret);
        // The editor keeps one row of tokens per line, so a command that joins or splits lines has
        // to add or drop rows with them.
        EXPECT_EQ(session.TokenRows(), static_cast<int>(session.Page().size()));
        // Without a step with no key down, the next case's key could count as still held and not
        // as a new press.
        session.Step();  // the keys come up
    }
}

using EditorCommands = EditorSessionTest;

// Backspace and Delete treat a selection differently. Backspace ignores its extent, removing the
// one character before the caret and collapsing the selection, so "abc" with caret 2 and anchor 0
// becomes "ac" with both at 1. Delete leaves the page and the selection alone. After a join the
// caret stands at the seam: "cd" joined onto "ab" puts it at column 2.
TEST_F(EditorCommands, EditingKeysJoinAndSplitLines) {
    RunKeyCases(*this, {
        {"backspace inside a line", {"abc"}, {2, 0, 2, 0}, kVkBackspace, kModNone, {"ac"}, {1, 0, 1, 0}},
        {"backspace at a line start joins it onto the line above", {"ab", "cd"}, {0, 1, 0, 1}, kVkBackspace,
         kModNone, {"abcd"}, {2, 0, 2, 0}},
        {"backspace at the page start changes nothing but collapses the selection", {"ab", "cd"}, {0, 0, 2, 1},
         kVkBackspace, kModNone, {"ab", "cd"}, {0, 0, 0, 0}},
        {"backspace with a selection deletes one character", {"abc"}, {2, 0, 0, 0}, kVkBackspace, kModNone,
         {"ac"}, {1, 0, 1, 0}},
        {"delete inside a line", {"abc"}, {2, 0, 2, 0}, kVkDelete, kModNone, {"ab"}, {2, 0, 2, 0}},
        {"delete at a line end joins the next line", {"ab", "cd", "e"}, {2, 0, 2, 0}, kVkDelete, kModNone,
         {"abcd", "e"}, {2, 0, 2, 0}},
        {"delete at the page end changes nothing", {"ab", "cd"}, {2, 1, 2, 1}, kVkDelete, kModNone, {"ab", "cd"},
         {2, 1, 2, 1}},
        {"delete with a selection changes nothing", {"abc"}, {2, 0, 0, 0}, kVkDelete, kModNone, {"abc"},
         {2, 0, 0, 0}},
        {"enter at a line start", {"abc"}, {0, 0, 0, 0}, kVkEnter, kModNone, {"", "abc"}, {0, 1, 0, 1}},
        {"enter in a line's middle", {"abcd", "z"}, {2, 0, 2, 0}, kVkEnter, kModNone, {"ab", "cd", "z"},
         {0, 1, 0, 1}},
        {"enter at a line end", {"abc"}, {3, 0, 3, 0}, kVkEnter, kModNone, {"abc", ""}, {0, 1, 0, 1}},
        {"enter with Ctrl acts too", {"ab"}, {1, 0, 1, 0}, kVkEnter, kModCtrl, {"a", "b"}, {0, 1, 0, 1}},
    });
}

TEST_F(EditorCommands, CaretKeysWrapClampAndJump) {
    // The lines differ in length so that a clamped column shows: going up from column 3 of "xyz"
    // has to stop at 2, the end of "ab". For the Ctrl jumps, the tokens of "foo(bar)" start at
    // columns 0, 3, 4 and 7, and the line ends at 8.
    const Lines two{"ab", "xyz"};
    RunKeyCases(*this, {
        {"left at a line start wraps to the line above", two, {0, 1, 0, 1}, kVkLeft, kModNone, two, {2, 0, 2, 0}},
        {"right at a line end wraps to the line below", two, {2, 0, 2, 0}, kVkRight, kModNone, two, {0, 1, 0, 1}},
        {"left at the page start stays", two, {0, 0, 0, 0}, kVkLeft, kModNone, two, {0, 0, 0, 0}},
        {"right at the page end stays", two, {3, 1, 3, 1}, kVkRight, kModNone, two, {3, 1, 3, 1}},
        {"up onto a shorter line clamps the column", two, {3, 1, 3, 1}, kVkUp, kModNone, two, {2, 0, 2, 0}},
        {"down on the last line stays on it", two, {1, 1, 1, 1}, kVkDown, kModNone, two, {1, 1, 1, 1}},
        {"shift keeps the anchor", two, {1, 0, 1, 0}, kVkRight, kModShift, two, {2, 0, 1, 0}},
        {"shift keeps the anchor across lines", two, {1, 0, 1, 0}, kVkDown, kModShift, two, {1, 1, 1, 0}},
        {"a move without shift collapses the selection", two, {1, 0, 2, 1}, kVkRight, kModNone, two,
         {2, 0, 2, 0}},
        {"ctrl+right jumps to the next token", {"foo(bar)"}, {0, 0, 0, 0}, kVkRight, kModCtrl, {"foo(bar)"},
         {3, 0, 3, 0}},
        {"ctrl+right after the last token goes to the line end", {"foo(bar)"}, {7, 0, 7, 0}, kVkRight, kModCtrl,
         {"foo(bar)"}, {8, 0, 8, 0}},
        {"ctrl+left jumps to the previous token", {"foo(bar)"}, {8, 0, 8, 0}, kVkLeft, kModCtrl, {"foo(bar)"},
         {7, 0, 7, 0}},
        {"ctrl+shift+left keeps the anchor", {"foo(bar)"}, {8, 0, 8, 0}, kVkLeft, kModCtrl | kModShift,
         {"foo(bar)"}, {7, 0, 8, 0}},
        {"keys outside the table do nothing", two, {1, 0, 1, 1}, 65, kModCtrl, two, {1, 0, 1, 1}},
    });
}

TEST_F(EditorCommands, CtrlUpAndDownScrollTheView) {
    // All lines are alike and the caret stays in column 0, so only its row and the scroll can
    // change. Forty lines leave room on both sides of rows 10 to 12.
    SetPage(Lines(40, "line"));
    SetField("yScroll", ScriptValue(5));
    SetCaret(0, 10);
    Press(kVkDown);
    Step();
    EXPECT_EQ(Caret(), (CaretPos{0, 11, 0, 11}));
    // A plain Down moves the caret inside the view and leaves the scroll as it was.
    EXPECT_EQ(Number("yScroll"), 5);

    Press(kVkDown, kModCtrl);
    Step();
    EXPECT_EQ(Caret(), (CaretPos{0, 12, 0, 12}));
    // With Ctrl the caret and the scroll move together, 11 to 12 and 5 to 6, so the caret keeps
    // its row on the screen.
    EXPECT_EQ(Number("yScroll"), 6);

    Press(kVkUp, kModCtrl);
    Step();
    Press(kVkUp, kModCtrl);
    Step();
    EXPECT_EQ(Caret(), (CaretPos{0, 10, 0, 10}));
    // Two presses take the scroll from 6 to 4 and the caret from 12 to 10. The step between them
    // lets the key come up, so the second counts as a press of its own.
    EXPECT_EQ(Number("yScroll"), 4);
}

// The first repeat comes 10 steps after the press and the later ones 3 steps apart. The next would
// fall on step 22, after the 20 steps held, so the caret moves five times. The 26 letters keep the
// line's end from stopping it early.
TEST_F(EditorCommands, HeldKeyRepeatsItsCommand) {
    SetPage({"abcdefghijklmnopqrstuvwxyz"});
    SetCaret(0, 0);
    Hold(kVkRight, 20);  // acts on steps 0, 10, 13, 16 and 19
    EXPECT_EQ(Caret(), (CaretPos{5, 0, 5, 0}));
}

TEST_F(EditorCommands, MousePlacesTheCaretAndDragsASelection) {
    SetPage({"abcdef", "ghijkl", "mnopqr", "st"});
    // With no scroll, screen rows and page rows are the same, so the pixel sums below need no
    // offset.
    SetField("yScroll", ScriptValue(0));
    // x 1, y 9, wSep 4, hSep 6: the pixel (9, 21) is column 2 of row 2.
    Click(9, 21);
    // Column (9 - 1) / 4 = 2 and row (21 - 9) / 6 = 2. A click puts the anchor there as well, so
    // nothing is selected.
    EXPECT_EQ(Caret(), (CaretPos{2, 2, 2, 2}));
    Step();

    // Beyond a line's end, below the last line, left of column 0: clamped onto the page.
    Click(60, 21);
    // Column (60 - 1) / 4 = 14 is cut back to the six characters of the line.
    EXPECT_EQ(Caret(), (CaretPos{6, 2, 6, 2}));
    Step();
    Click(30, 100);
    // Row (100 - 9) / 6 = 15 is cut back to the last row, 3. Column 7 is then cut to the length of
    // that row, "st", and not of the row the caret was on.
    EXPECT_EQ(Caret(), (CaretPos{2, 3, 2, 3}));
    Step();
    Click(0, 10);
    EXPECT_EQ(Caret(), (CaretPos{0, 0, 0, 0}));
    Step();

    // Press at one place, move with the button held, release: the selection runs between them.
    Step({.mouseX = 5, .mouseY = 10, .buttonsPressed = {1}});
    Step({.mouseX = 13, .mouseY = 16, .buttonsHeld = {1}});
    // The press at (5, 10) set the anchor to column 1 of row 0. The move to (13, 16) takes only
    // the caret along, to column 3 of row 1.
    EXPECT_EQ(Caret(), (CaretPos{3, 1, 1, 0}));
    Step({.mouseX = 17, .mouseY = 22, .buttonsReleased = {1}});
    // The release is at column 4 of row 2, yet the caret stays where the last held step left it:
    // the release itself places nothing.
    EXPECT_EQ(Caret(), (CaretPos{3, 1, 1, 0}));

    // On the tab bar (y 8) or the bottom bar (y 121) a click only collapses the selection.
    SetCaret(3, 1, 1, 0);
    Click(9, 8);
    // The anchor comes to the caret and not to the mouse. A click that placed the caret would have
    // given column 2, so the 3 shows that the bar's clicks stay out of the text.
    EXPECT_EQ(Caret(), (CaretPos{3, 1, 3, 1}));
    Step();
    SetCaret(3, 1, 1, 0);
    Click(9, 121);
    EXPECT_EQ(Caret(), (CaretPos{3, 1, 3, 1}));
}

TEST_F(EditorCommands, MouseRowsFollowTheScroll) {
    SetPage({"a", "b", "c", "d", "e"});
    SetField("yScroll", ScriptValue(2));
    Click(1, 9);
    // The first text row, at y 9, shows page row 2 when the scroll is 2, so the row is (9 - 9) / 6
    // + 2.
    EXPECT_EQ(Caret(), (CaretPos{0, 2, 0, 2}));
}

// The copied text runs from the earlier end of the selection up to, but not including, the
// character after the later end, whichever of them is the caret. In "abcd" the ends 1 and 3 give
// "bc" both ways. Without a selection the line is copied with a line feed, which is what later
// makes it paste as a line of its own.
TEST_F(EditorCommands, CopyTakesTheLineOrTheSelection) {
    struct Case {
        const char* name;
        Lines lines;
        CaretPos selection;
        std::string copied;
    };
    const Case cases[] = {
        {"no selection: the whole line and a line feed", {"abc"}, {1, 0, 1, 0}, "abc\n"},
        {"caret after the anchor", {"abcd"}, {3, 0, 1, 0}, "bc"},
        {"caret before the anchor", {"abcd"}, {1, 0, 3, 0}, "bc"},
        {"from the first character", {"abcd"}, {0, 0, 2, 0}, "ab"},
        {"over several lines, caret below", {"abc", "def", "ghi"}, {1, 2, 2, 0}, "c\ndef\ng"},
        {"over several lines, caret above", {"abc", "def", "ghi"}, {2, 0, 1, 2}, "c\ndef\ng"},
        {"over two lines, ends at line ends", {"abc", "def"}, {3, 0, 0, 1}, "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetPage(c.lines);
        SetCaret(c.selection.x, c.selection.y, c.selection.sx, c.selection.sy);
        Press(kVkC, kModCtrl);
        EXPECT_EQ(Clipboard(), c.copied);
        EXPECT_EQ(Page(), c.lines);
        EXPECT_EQ(Caret(), c.selection);
        // The letter must not also arrive as typed text, which would put a 'c' on the page.
        EXPECT_EQ(LastChar(), "");
        Step();
    }
}

// Text without a line feed goes in at the caret. With line feeds, the first piece joins the text
// before the caret and the last piece the text after it: "a\nb\nc" pasted between X and Y gives
// "Xa", "b", "cY", with the caret after the 'c'. A selection isn't replaced: pasting "bc" at
// column 0 with 'x' selected keeps the 'x' and gives "bcxy".
TEST_F(EditorCommands, PasteInsertsOneOrSeveralLines) {
    struct Case {
        const char* name;
        Lines copyFrom;
        CaretPos copySelection;
        Lines lines;
        CaretPos at;
        Lines after;
        CaretPos caret;
    };
    const Case cases[] = {
        {"a copied line goes in above the caret's line", {"abc"}, {1, 0, 1, 0}, {"xyz"}, {0, 0, 0, 0},
         {"abc", "xyz"}, {0, 1, 0, 1}},
        {"a part of a line goes in at the caret", {"abcd"}, {3, 0, 1, 0}, {"xy"}, {0, 0, 1, 0}, {"bcxy"},
         {2, 0, 2, 0}},
        {"several lines split the caret's line", {"a", "b", "c"}, {1, 2, 0, 0}, {"XY"}, {1, 0, 1, 0},
         {"Xa", "b", "cY"}, {1, 2, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetPage(c.copyFrom);
        SetCaret(c.copySelection.x, c.copySelection.y, c.copySelection.sx, c.copySelection.sy);
        // The clipboard is filled by a real Ctrl+C, so the paste gets the text just as copying
        // leaves it, including the line feed after a whole line.
        Press(kVkC, kModCtrl);
        Step();
        SetPage(c.lines);
        SetCaret(c.at.x, c.at.y, c.at.sx, c.at.sy);
        Press(kVkV, kModCtrl);
        EXPECT_EQ(Page(), c.after);
        EXPECT_EQ(Caret(), c.caret);
        EXPECT_EQ(TokenRows(), static_cast<int>(c.after.size()));
        Step();
    }
}

TEST_F(EditorCommands, PasteOfNothingCollapsesTheSelection) {
    // The editor's own clipboard, separate from the system's, has to be empty here for the paste
    // to have nothing to insert.
    ASSERT_EQ(Clipboard(), "");
    SetPage({"abc"});
    SetCaret(1, 0, 3, 0);
    Press(kVkV, kModCtrl);
    EXPECT_EQ(Page(), (Lines{"abc"}));
    EXPECT_EQ(Caret(), (CaretPos{1, 0, 1, 0}));
}

TEST_F(EditorCommands, CtrlLettersNeedCtrl) {
    SetPage({"abc"});
    SetCaret(1, 0);
    // A valid program of one page, so that a plain 'O' acting as an import would show as a page
    // count other than 3. A plain 'N' would show the same way, and a plain 'S' would overwrite
    // this text.
    SetSystemClipboard("[[\"other\"]]");
    for (const int key : {kVkC, kVkV, kVkZ, kVkY, kVkN, kVkS, kVkO}) {
        SCOPED_TRACE(key);
        Press(key);
        Step();
        EXPECT_EQ(ProgramPages().size(), 3u);
        EXPECT_EQ(Clipboard(), "");
        EXPECT_EQ(SystemClipboard(), "[[\"other\"]]");
    }
    // With Ctrl, Z and Y still leave the three pages in place, and they don't come through as
    // typed letters.
    for (const int key : {kVkZ, kVkY}) {
        Press(key, kModCtrl);
        EXPECT_EQ(LastChar(), "");
        EXPECT_EQ(ProgramPages().size(), 3u);
        Step();
    }
}

TEST_F(EditorCommands, NewProgramHasOneEmptyPage) {
    // Away from the page's start, so that a caret reset by the new program would show.
    SetCaret(3, 1);
    Press(kVkN, kModCtrl);
    // An empty program still has one page holding one empty line, with its one row of tokens.
    EXPECT_EQ(ProgramPages(), (Pages{{""}}));
    EXPECT_EQ(TokenRows(0), 1);
    EXPECT_EQ(LastChar(), "");
    // The editor goes on with the page it held until a page is chosen.
    EXPECT_EQ(Caret(), (CaretPos{3, 1, 3, 1}));
}

// json_stringify's text of the default program.
const char* const kDefaultProgramText =
    R"([ [ "\/\/ Initialization", "print \"Hello world!\";", "", "" ], )"
    R"([ "\/\/ Updating the game", "fn update() {", " ", "}", "", "" ], )"
    R"([ "\/\/ Drawing the game", "fn draw() {", " ", "}", "", "" ] ])";

TEST_F(EditorCommands, ExportAndImportTheProgram) {
    const Pages original = ProgramPages();
    Press(kVkS, kModCtrl);
    // The text is compared as a whole, so the spacing and the escaped slashes count too.
    EXPECT_EQ(SystemClipboard(), kDefaultProgramText);
    EXPECT_EQ(ProgramPages(), original);
    Step();

    // Edit another page, then load the exported text back.
    RunScript(editor::twc_Script_Tab, {ScriptValue(1)});
    // A change on a page other than the first shows that the import replaces the whole program and
    // not just the page on view.
    SetPage({"changed"});
    Press(kVkO, kModCtrl);
    EXPECT_EQ(ProgramPages(), original);
    // The import goes back to the first page, although page 1 was being edited.
    EXPECT_EQ(Tab(), 0);
    EXPECT_EQ(Page(), original[0]);
    // Each page needs its tokens rebuilt, not only the one shown.
    for (int p = 0; p < 3; ++p) EXPECT_EQ(TokenRows(p), static_cast<int>(original[p].size())) << p;
    EXPECT_EQ(Lexemes(1, 0), (Lines{"print", "\"Hello world!\"", ";"}));
    EXPECT_TRUE(ErrorMessages().empty());
}

// After Ctrl+N the program has a single page, so the import can't reuse token rows for pages 1 to
// 3 and has to make them. The pages have 1, 2, 1 and 3 lines, and the last check reads row 2 of
// page 3, the last line of the program.
TEST_F(EditorCommands, ImportAfterNewProgramGivesEveryPageItsTokens) {
    SetSystemClipboard(R"([["a"],["b","c"],["d"],["e","f","g"]])");
    Press(kVkN, kModCtrl);
    Step();
    Press(kVkO, kModCtrl);
    EXPECT_EQ(ProgramPages(), (Pages{{"a"}, {"b", "c"}, {"d"}, {"e", "f", "g"}}));
    for (int p = 0; p < 4; ++p) EXPECT_EQ(TokenRows(p), static_cast<int>(ProgramPages()[p].size())) << p;
    EXPECT_EQ(Lexemes(2, 3), (Lines{"g"}));
}

// What Ctrl+O refuses keeps the program, the page shown and the caret, and says why in the error list.
TEST_F(EditorCommands, ImportsThatAreRefusedKeepTheProgramAndSayWhy) {
    struct Case {
        std::string name, text;
        const char* message;
    };
    const Case cases[] = {
        // What SDL gives for a text too large for the clipboard's transfer, as for an empty clipboard.
        {"empty", "", "Clipboard is empty, or its text is too large to read."},
        {"program text", "print 1;", "Clipboard does not hold a program."},
        {"no page", "[]", "Clipboard does not hold a program."},
        {"a page without lines", "[[]]", "Clipboard does not hold a program."},
        {"a line that is no string", "[[\"a\"], [1]]", "Clipboard does not hold a program."},
        {"an object", "{\"a\": [[\"x\"]]}", "Clipboard does not hold a program."},
        {"cut short", "[[\"a\"]", "Clipboard does not hold a program."},
        {"nine pages", ProgramText(9, 1, "p"), "Program has more than 8 pages."},
        {"a control character", R"([["fn f() {", "\tx;", "}"]])", "Page 0, line 2 holds a control character."},
        {"a line feed inside a line", R"([["a"], ["b\nc"]])", "Page 1, line 1 holds a control character."},
        {"invalid UTF-8", "[[\"ok\"], [\"a\", \"\xC3\x28\"]]", "Page 1, line 2 is not UTF-8 text."},
        {"over 1 MiB", ProgramText(8, 40, std::string(3300, 'y')),
         "Program too large for the clipboard (more than 1048576 bytes)."},
    };
    const Pages original = ProgramPages();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetSystemClipboard(c.text);
        // Set anew for each case and away from the page's start, so that a refused import that
        // moved the caret would show.
        SetCaret(2, 1);
        Press(kVkO, kModCtrl);
        EXPECT_EQ(ProgramPages(), original);
        EXPECT_EQ(Tab(), 0);
        EXPECT_EQ(Caret(), (CaretPos{2, 1, 2, 1}));
        // The list must hold exactly this one entry, so the message of the case before has to be
        // gone.
        EXPECT_EQ(ErrorMessages(), (Lines{std::string("[0][-1] Error at Editor: ") + c.message}));
        EXPECT_EQ(LastChar(), "");
        Step();
    }
}

// Whatever the program holds, Ctrl+S writes JSON text that a strict reader takes and that reads back to
// the same lines, or writes nothing and says why.
TEST_F(EditorCommands, ExportWritesOnlyJsonThatReadsBack) {
    struct Case {
        const char* name;
        Lines lines;
        const char* refusal; // null: written
    };
    // FF never occurs in UTF-8, and E2 82 is a three-byte character without its last byte. In the
    // oversized case each line of 600000 would fit alone, but the limit is on the whole text, here
    // over 1200000 bytes.
    const Case cases[] = {
        {"quotes and backslashes", {"print \"a\\\"b\";", "\\", "\"\""}, nullptr},
        {"slashes, DEL and characters past ASCII", {"// x/y", "a\x7F", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
         nullptr},
        {"control characters a script put there", {"tab\there", "bell\x07", "c1\xC2\x85"}, nullptr},
        {"a long line", {std::string(100000, 'a')}, nullptr},
        {"a line that is not UTF-8", {"fine", "bad \xFF byte"}, "Page 0, line 2 is not UTF-8 text."},
        {"a cut sequence", {"\xE2\x82"}, "Page 0, line 1 is not UTF-8 text."},
        {"over 1 MiB", {std::string(600000, 'a'), std::string(600000, 'b')},
         "Program too large for the clipboard (more than 1048576 bytes)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A marker that a refused export has to leave in place. An export that wrote part of its
        // text before failing would replace it.
        SetSystemClipboard("before");
        SetPage(c.lines);
        Press(kVkS, kModCtrl);
        if (c.refusal) {
            EXPECT_EQ(SystemClipboard(), "before");
            EXPECT_EQ(ErrorMessages(), (Lines{std::string("[0][-1] Error at Editor: ") + c.refusal}));
        } else {
            // The text is read back by json-c and not through Ctrl+O, which refuses lines with
            // control characters that the export accepts.
            const std::string text = SystemClipboard();
            EXPECT_TRUE(Utf8_IsWellFormed(text.data(), text.size()));
            json_tokener* tokener = json_tokener_new();
            json_tokener_set_flags(tokener, JSON_TOKENER_STRICT | JSON_TOKENER_VALIDATE_UTF8);
            json_object* root = json_tokener_parse_ex(tokener, text.c_str(), static_cast<int>(text.size()));
            // The error belongs to the tokener, so it is read before the tokener is freed. The
            // parsed tree is separate and outlives it.
            EXPECT_EQ(json_tokener_get_error(tokener), json_tokener_success);
            json_tokener_free(tokener);
            ASSERT_NE(root, nullptr);
            // The page is only borrowed from the root. It and its lines stay valid until the root
            // is released below, so the strings are copied out first.
            json_object* page = json_object_array_get_idx(root, 0);
            ASSERT_NE(page, nullptr);
            Lines read;
            for (size_t i = 0; i < json_object_array_length(page); ++i) {
                json_object* line = json_object_array_get_idx(page, i);
                // Passing the length keeps a line whole even if it held a null byte, where a plain
                // C string would stop.
                read.emplace_back(json_object_get_string(line), static_cast<size_t>(json_object_get_string_len(line)));
            }
            json_object_put(root);
            EXPECT_EQ(read, c.lines);
        }
        Step();
    }
}

} // namespace
