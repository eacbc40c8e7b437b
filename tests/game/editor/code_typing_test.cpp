// Typing, the rescan of the caret's row and the background syntax check, run step by step on an editor
// made of the game's own records (Scanner, Compiler, Cursor) with the input set by hand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/input/input_state.h"
#include "game/editor/code_typing.h"
#include "game/lang/error_list.h"
#include "tests/game/editor/editor_session.h"
#include "tests/game/editor/editor_step_fixture.h"
#include "tests/support/script_calls.h"

namespace {

using editortest::EditorStepTest;

constexpr int kKeyA = 65, kKeyShift = 16, kKeyLeft = 37;
constexpr int kLeftControl = 162, kRightControl = 163, kRightAlt = 165;
constexpr int kWait = 60;

class EditorTyping : public EditorStepTest {
protected:
    void SetUp() override {
        EditorStepTest::SetUp();
        if (HasFatalFailure()) return;
        RValue_NewStruct(&editor.Raw());
        SetField(editor, lang::v_scanner, New("twc_Script_Scanner"));
        SetField(editor, lang::v_compiler, New("twc_Script_Compiler"));
        SetField(editor, editor::v_cursor, New("twc_Script_Cursor", {0, 0}));
        ScriptValue typer;
        RValue_NewStruct(&typer.Raw());
        SetField(typer, editor::v_press, 0);
        SetField(editor, editor::v_typer, typer);
        SetField(editor, editor::v_syntaxCheck, 0);
        SetField(editor, editor::v_syntaxCheckWait, kWait);
        Page({"abcdef"});
    }

    // The editor shows these lines, each scanned as the editor's creation scans it.
    void Page(const std::vector<std::string>& lines) {
        const ScriptValue page = Strings(lines);
        SetField(editor, editor::v_page, page);
        ScriptValue tokens = Array({});
        const ScriptValue scanner = Field(editor, lang::v_scanner);
        for (int32_t row = 0; row < Length(page); ++row) {
            const ScriptValue scanned = CallMethod(scanner, lang::v_Scan, {At(page, row), 1, row});
            Array_SetValue(&tokens.Raw(), &scanned.Raw(), Global(), row);
        }
        SetField(editor, lang::v_tokens, tokens);
    }
    static ScriptValue CallMethod(const ScriptValue& object, const NameIdRef& method,
                                  std::initializer_list<ScriptValue> args) {
        return scriptcall::Method(object.Obj(), Field(object, method), args);
    }

    ScriptValue Cursor() const { return Field(editor, editor::v_cursor); }
    void Caret(double x, double y) const {
        SetField(Cursor(), editor::v_x, x);
        SetField(Cursor(), editor::v_y, y);
        SetField(Cursor(), editor::v_sx, x);
        SetField(Cursor(), editor::v_sy, y);
    }
    double CursorField(const NameIdRef& ref) const { return Field(Cursor(), ref).Real(); }
    void Press(bool on) const { SetField(Field(editor, editor::v_typer), editor::v_press, on ? 1 : 0); }
    std::vector<std::string> Lines() const { return Texts(Field(editor, editor::v_page)); }
    ScriptValue RowTokens(int32_t row) const { return At(Field(editor, lang::v_tokens), row); }
    double SyntaxCheck() const { return Field(editor, editor::v_syntaxCheck).Real(); }
    // An error the list held before the step, to see whether the step emptied it.
    static void OldError() {
        ScriptValue out;
        const ScriptValue args[] = {ScriptValue(9), ScriptValue(1), ScriptValue("Test"), ScriptValue("old"),
                                    ScriptValue(1)};
        RValue* pointers[] = {const_cast<RValue*>(&args[0].Raw()), const_cast<RValue*>(&args[1].Raw()),
                              const_cast<RValue*>(&args[2].Raw()), const_cast<RValue*>(&args[3].Raw()),
                              const_cast<RValue*>(&args[4].Raw())};
        lang::twc_Script_Report(Global(), Global(), out.Raw(), 5, pointers);
    }

    void Write() const { Run(editor::twc_Script_editor_code_write, editor); }
    void Syntax() const { Run(editor::twc_Script_editor_code_syntax, editor); }

    ScriptValue editor;
};

TEST_F(EditorTyping, ACharacterGoesInFrontOfTheCaretAndTheCaretMovesPastIt) {
    struct Row {
        double column;
        uint32_t code;
        const char* line;
        std::vector<std::string> errors; // what the rescan of the row reports
    };
    const Row rows[] = {
        {3, 'x', "abcxdef", {}},
        {6, 'x', "abcdefx", {}},
        {0, 'x', "xabcdef", {}},
        {3, ' ', "abc def", {}},
        {3, '~', "abc~def", {}},
        {3, 127, "abc\x7f" "def", {"2: Unexpected character: \x7f"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.line);
        Page({"first", "abcdef"});
        Caret(r.column, 1);
        SetField(editor, editor::v_syntaxCheck, 17);
        OldError();
        Press(true);
        IO_SetKeyboardLastChar(r.code);
        Write();
        EXPECT_EQ(Lines(), (std::vector<std::string>{"first", r.line}));
        EXPECT_EQ(CursorField(editor::v_x), r.column + 1);
        EXPECT_EQ(CursorField(editor::v_y), 1);
        EXPECT_EQ(IO_GetKeyboardLastChar(), 0u) << "the character is taken";
        EXPECT_EQ(ErrorShorts(), r.errors) << "the edit empties the error list before the rescan";
        EXPECT_EQ(SyntaxCheck(), 0);
    }
}

// The typed row is scanned again at once, with its own row as the tokens' line; the other rows keep the
// token arrays they had.
TEST_F(EditorTyping, TypingRescansTheCaretsRowOnly) {
    Page({"a", "b", "c"});
    const ScriptValue before0 = RowTokens(0), before2 = RowTokens(2);
    Caret(1, 1);
    Press(true);
    IO_SetKeyboardLastChar('1');
    Write();
    EXPECT_EQ(Lines(), (std::vector<std::string>{"a", "b1", "c"}));
    const ScriptValue row = RowTokens(1);
    ASSERT_EQ(Length(row), 1);
    EXPECT_STREQ(Field(At(row, 0), lang::v_lexeme).Text(), "b1");
    EXPECT_EQ(Field(At(row, 0), lang::v_line).Real(), 2);
    EXPECT_EQ(RowTokens(0).Raw().arr, before0.Raw().arr);
    EXPECT_EQ(RowTokens(2).Raw().arr, before2.Raw().arr);
}

TEST_F(EditorTyping, TypingKeepsTheSelectedTextAndCollapsesTheSelection) {
    Caret(4, 0);
    SetField(Cursor(), editor::v_sx, 1);
    Press(true);
    IO_SetKeyboardLastChar('x');
    Write();
    EXPECT_EQ(Lines(), std::vector<std::string>{"abcdxef"});
    EXPECT_EQ(CursorField(editor::v_x), 5);
    EXPECT_EQ(CursorField(editor::v_sx), 5);
    EXPECT_EQ(CursorField(editor::v_sy), 0);
}

// Tab, line breaks, other control codes and everything above 127 are taken and dropped: the page, the
// error list and the syntax-check count stay as they were.
TEST_F(EditorTyping, CharactersOutsidePrintableAsciiAreDroppedAndTaken) {
    for (const uint32_t code : {9u, 10u, 13u, 1u, 31u, 128u, 233u, 0x20ACu}) {
        SCOPED_TRACE(code);
        Caret(3, 0);
        SetField(editor, editor::v_syntaxCheck, 17);
        ScriptEntry::SetGlobal(lang::v_CODE_ERROR_ARRAY_LIST, Array({}));
        OldError();
        Press(true);
        IO_SetKeyboardLastChar(code);
        Write();
        EXPECT_EQ(Lines(), std::vector<std::string>{"abcdef"});
        EXPECT_EQ(CursorField(editor::v_x), 3);
        EXPECT_EQ(IO_GetKeyboardLastChar(), 0u);
        EXPECT_EQ(ErrorShorts(), std::vector<std::string>{"9: old"});
        EXPECT_EQ(SyntaxCheck(), 17);
    }
}

// Control held alone holds typing back and leaves the character for later; Control with right Alt
// (AltGr) types.
TEST_F(EditorTyping, ControlWithoutRightAltSuppressesTyping) {
    struct Row {
        std::vector<int> live;
        bool types;
    };
    const Row rows[] = {
        {{}, true},
        {{kLeftControl}, false},
        {{kRightControl}, false},
        {{kLeftControl, kRightControl}, false},
        {{kLeftControl, kRightAlt}, true},
        {{kRightControl, kRightAlt}, true},
        {{kRightAlt}, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::PrintToString(r.live));
        Page({"ab"});
        Caret(1, 0);
        HoldLive(r.live);
        Press(true);
        IO_SetKeyboardLastChar('@');
        Write();
        EXPECT_EQ(Lines(), std::vector<std::string>{r.types ? "a@b" : "ab"});
        EXPECT_EQ(IO_GetKeyboardLastChar(), r.types ? 0u : static_cast<uint32_t>('@'));
    }
}

// Typing acts only on the auto-repeat's steps, and only on a character.
TEST_F(EditorTyping, NothingIsTypedWithoutAPressOrWithoutACharacter) {
    Caret(2, 0);
    Press(false);
    IO_SetKeyboardLastChar('x');
    Write();
    EXPECT_EQ(Lines(), std::vector<std::string>{"abcdef"});
    EXPECT_EQ(IO_GetKeyboardLastChar(), static_cast<uint32_t>('x')) << "kept for a step with a press";

    IO_SetKeyboardLastChar(0);
    SetField(editor, editor::v_syntaxCheck, 5);
    OldError();
    Press(true);
    Write();
    EXPECT_EQ(Lines(), std::vector<std::string>{"abcdef"});
    EXPECT_EQ(CursorField(editor::v_x), 2);
    EXPECT_EQ(ErrorCount(), 1);
    EXPECT_EQ(SyntaxCheck(), 5);
}

// The rescan: the list emptied, the caret clamped into the page, its row scanned with its scanning
// errors reported, the count restarted.
TEST_F(EditorTyping, ScanClampsTheCaretAndReportsTheRowsScanningErrorsOnly) {
    Page({"ok", "x @", "y #"});
    ASSERT_EQ(ErrorCount(), 2) << "the page's own scan reported both rows";
    Caret(50, 7);
    SetField(editor, editor::v_syntaxCheck, 33);
    Run(editor::twc_Script_editor_code_scan, editor);
    EXPECT_EQ(CursorField(editor::v_y), 2);
    EXPECT_EQ(CursorField(editor::v_x), 3);
    EXPECT_EQ(SyntaxCheck(), 0);
    EXPECT_EQ(ErrorShorts(), std::vector<std::string>{"3: Unexpected character: #"});
    const ScriptValue row = RowTokens(2);
    ASSERT_EQ(Length(row), 2);
    EXPECT_EQ(Field(At(row, 1), lang::v_type).Real(), 78) << "the rejected character is an error token";
    EXPECT_EQ(Field(At(row, 1), lang::v_column).Real(), 3);
}

// Any key going down, Shift and arrows too, empties the list and rescans the caret's row on that step.
TEST_F(EditorTyping, EveryKeyPressEmptiesTheListAndRescansTheCaretsRow) {
    for (const int key : {kKeyA, kKeyShift, kKeyLeft, 17}) {
        SCOPED_TRACE(key);
        Page({"a b", "c"});
        // Tokens that no scan of these rows would make: only a rescan replaces them.
        const ScriptValue stale = Array({});
        Array_SetValue(&Field(editor, lang::v_tokens).Raw(), &stale.Raw(), Global(), 0);
        Array_SetValue(&Field(editor, lang::v_tokens).Raw(), &stale.Raw(), Global(), 1);
        Caret(0, 1);
        OldError();
        SetField(editor, editor::v_syntaxCheck, 12);
        Keys({}, {key});
        Syntax();
        EXPECT_EQ(ErrorCount(), 0);
        EXPECT_EQ(SyntaxCheck(), 0);
        EXPECT_EQ(Length(RowTokens(1)), 1) << "the caret's row is scanned";
        EXPECT_EQ(RowTokens(0).Raw().arr, stale.Raw().arr) << "no other row is";
    }
}

// The page is compiled on the 60th step after the last key press, once, and its errors fill the list.
TEST_F(EditorTyping, TheSyntaxCheckRunsExactlySixtyStepsAfterTheLastKey) {
    Page({"var a = 1;", "print ;"});
    Caret(0, 0);
    Keys({}, {kKeyA});
    Syntax();
    Keys({});
    for (int step = 1; step < kWait; ++step) {
        Syntax();
        ASSERT_EQ(ErrorCount(), 0) << "step " << step;
    }
    Syntax();
    const std::vector<std::string> errors = ErrorShorts();
    ASSERT_EQ(errors.size(), 1u) << "step 60";
    EXPECT_EQ(errors[0].rfind("2: Error at ';'", 0), 0u) << errors[0];
    const ScriptValue record = At(ScriptEntry::Global(lang::v_CODE_ERROR_ARRAY_LIST), 0);
    EXPECT_EQ(std::string(Field(record, lang::v_message).Text()).rfind("[2][7] Error at Compiler: ", 0), 0u);
    EXPECT_EQ(Field(Field(editor, lang::v_compiler), lang::v_globals).Kind(), VALUE_UNDEFINED)
        << "the compiler is cleared after the check";

    // Never again until the next key.
    ScriptEntry::SetGlobal(lang::v_CODE_ERROR_ARRAY_LIST, Array({}));
    for (int step = kWait + 1; step <= 4 * kWait; ++step) Syntax();
    EXPECT_EQ(ErrorCount(), 0);
    EXPECT_EQ(SyntaxCheck(), 4 * kWait);
}

// A key held on the step on which the count reaches the wait stops that check, and none follows until
// the next press; a press in between starts the count again.
TEST_F(EditorTyping, NoSyntaxCheckWhileAKeyIsHeld) {
    Page({"print ;"});
    Keys({}, {kKeyA});
    Syntax();
    Keys({kKeyA});
    for (int step = 1; step <= 3 * kWait; ++step) Syntax();
    EXPECT_EQ(ErrorCount(), 0);

    Keys({}, {kKeyShift});
    Syntax();
    Keys({});
    for (int step = 1; step < 30; ++step) Syntax();
    Keys({}, {kKeyLeft});
    Syntax();
    Keys({});
    for (int step = 1; step < kWait; ++step) Syntax();
    EXPECT_EQ(ErrorCount(), 0) << "the press at step 30 restarted the count";
    Syntax();
    EXPECT_EQ(ErrorCount(), 1);
}

// The check compiles the page's rows as they are, the error tokens that other rows' scans left among
// them included.
TEST_F(EditorTyping, TheCheckReportsErrorTokensOfOtherRows) {
    Page({"var a = 1;", "@"});
    Caret(0, 0);
    Keys({}, {kKeyA});
    Syntax();
    EXPECT_EQ(ErrorCount(), 0) << "the rescan of row 0 drops row 1's scanning error";
    Keys({});
    for (int step = 1; step <= kWait; ++step) Syntax();
    const std::vector<std::string> errors = ErrorShorts();
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors[0].rfind("2: ", 0), 0u) << errors[0];
}

TEST_F(EditorTyping, TheOtherHookDoesNothing) {
    OldError();
    Caret(2, 0);
    Keys({}, {kKeyA});
    Run(editor::twc_Script_editor_code_other, editor);
    EXPECT_EQ(Lines(), std::vector<std::string>{"abcdef"});
    EXPECT_EQ(ErrorCount(), 1);
    EXPECT_EQ(CursorField(editor::v_x), 2);
}

// ---- Through the editor's step -------------------------------------------------------------------------

using editortest::CaretPos;
using editortest::EditorDrawTest;
using editortest::EditorSessionTest;
using editortest::StepInput;

bool StartsWith(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }

// Typed characters at the line's middle and end, the dropped ones, and 127.
TEST_F(EditorSessionTest, EditorTypingAtTheMiddleAndTheEndOfALine) {
    SetPage({"abcdef", "second"});
    SetCaret(3, 0);
    Type("x");
    EXPECT_EQ(Page(), (std::vector<std::string>{"abcxdef", "second"}));
    EXPECT_EQ(Caret(), (CaretPos{4, 0, 4, 0}));
    SetCaret(7, 0);
    Type("yz");
    EXPECT_EQ(Page(), (std::vector<std::string>{"abcxdefyz", "second"}));
    EXPECT_EQ(Caret(), (CaretPos{9, 0, 9, 0}));
    EXPECT_EQ(Lexemes(0), std::vector<std::string>{"abcxdefyz"});

    Type("\xc3\xa9\x01\x1f");
    EXPECT_EQ(Page(), (std::vector<std::string>{"abcxdefyz", "second"})) << "e acute and control codes are dropped";
    EXPECT_EQ(Caret(), (CaretPos{9, 0, 9, 0}));
    EXPECT_EQ(LastChar(), "");
    Type("\x7f");
    EXPECT_EQ(Page(), (std::vector<std::string>{"abcxdefyz\x7f", "second"}));
}

// Ctrl held holds typing back (the character stays for later); Ctrl with right Alt (AltGr) types.
TEST_F(EditorSessionTest, EditorTypingIsSuppressedByControlAlone) {
    SetPage({"ab"});
    SetCaret(1, 0);
    Step({.held = {editortest::kVkControl, editortest::kVkLeftControl}, .pressed = {editortest::kVkOther},
          .character = 'q'});
    EXPECT_EQ(Page(), std::vector<std::string>{"ab"});
    EXPECT_EQ(LastChar(), "q");
    Step();
    Step({.held = {editortest::kVkControl, editortest::kVkLeftControl, editortest::kVkAlt, editortest::kVkRightAlt},
          .pressed = {editortest::kVkOther}, .character = '@'});
    EXPECT_EQ(Page(), std::vector<std::string>{"a@b"});
    EXPECT_EQ(LastChar(), "");
}

// The page is compiled on the 60th step after the last key, not before and not again; its errors go
// to the list the panel shows. A key held on that step stops the check.
TEST_F(EditorSessionTest, EditorSyntaxCheckSixtyStepsAfterTheLastKey) {
    SetPage({"var a = 1;", "print ;"});
    SetCaret(0, 0);
    ASSERT_EQ(Number(editor::v_syntaxCheckWait), 60);
    Press(editortest::kVkRight);
    Steps(59);
    EXPECT_TRUE(ErrorMessages().empty());
    Step();
    const std::vector<std::string> errors = ErrorMessages();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(StartsWith(errors[0], "[2][7] Error at Compiler: ")) << errors[0];
    Steps(200);
    EXPECT_EQ(ErrorMessages(), errors) << "no second check";

    Press(editortest::kVkLeft);
    EXPECT_TRUE(ErrorMessages().empty()) << "a key press empties the list at once";
    Hold(editortest::kVkShift, 120);
    Steps(100);
    EXPECT_TRUE(ErrorMessages().empty()) << "held through step 60: no check";
}

// After the check the panel's icon shows the errors; with the pointer on it the panel opens and the
// next step runs only the panel's blink: keys typed then are not typed.
TEST_F(EditorDrawTest, EditorSyntaxErrorsReachThePanel) {
    if (!HasGl()) GTEST_SKIP() << "no GL";
    SetPage({"print ;"});
    SetCaret(7, 0);
    Press(editortest::kVkEnd);
    Steps(60);
    ASSERT_EQ(ErrorMessages().size(), 1u);
    Step({.mouseX = 122, .mouseY = 117});
    ASSERT_TRUE(Frame());
    const ScriptValue errors = Field(editor::v_errors);
    EXPECT_EQ(ScriptEntry::Field(errors, editor::v_show).Real(), 1);
    Type("z");
    EXPECT_EQ(Page(), std::vector<std::string>{"print ;"});
    Step({.mouseX = 10, .mouseY = 60});
    ASSERT_TRUE(Frame());
    EXPECT_EQ(ScriptEntry::Field(errors, editor::v_show).Real(), 0);
    Type("z");
    EXPECT_EQ(Page(), std::vector<std::string>{"print ;z"});
}

} // namespace
