// Scrolling the view of a page: Home and End, the wheel and PageUp/PageDown within the limits -8 and
// n - 8, and the caret rule of key steps, run on an editor stand-in that holds the fields the script
// reads. Each step runs as the editor runs it: Typer::Update, the scroll, Typer::Release.
#include <string>
#include <vector>

#include "game/editor/code_scroll.h"
#include "tests/game/editor/editor_records_fixture.h"

namespace {

using namespace editortest;

constexpr int kShowCount = 19;

class EditorScroll : public EditorRecords {
protected:
    // An editor with a page of `lines` lines ("line 0", "line 1", ...), the caret at (column, row)
    // and the view's first row at yScroll.
    void MakeEditor(int lines, double column, double row, double yScroll) {
        page = Array({});
        for (int i = 0; i < lines; ++i)
            CallBuiltin(lang::f_array_push, {page, ScriptValue(("line " + std::to_string(i)).c_str())});
        editorStandIn = ScriptValue();
        RValue_NewStruct(&editorStandIn.Raw());
        cursor = NewRecord(editor::v_Cursor, {ScriptValue(column), ScriptValue(row)});
        typer = NewRecord(editor::v_Typer);
        ScriptEntry::SetField(editorStandIn, editor::v_page, page);
        ScriptEntry::SetField(editorStandIn, editor::v_cursor, cursor);
        ScriptEntry::SetField(editorStandIn, editor::v_typer, typer);
        ScriptEntry::SetField(editorStandIn, editor::v_yScroll, ScriptValue(yScroll));
        ScriptEntry::SetField(editorStandIn, editor::v_showCount, ScriptValue(kShowCount));
    }
    // One editor step after the input update.
    void Scroll() {
        CallMethod(typer, editor::v_Update, {});
        Run(editor::twc_Script_editor_code_scroll, editorStandIn);
        CallMethod(typer, editor::v_Release, {});
    }
    void KeyStep(std::initializer_list<int> down, std::initializer_list<int> up = {}) {
        Step(down, up);
        Scroll();
    }
    void Wheel(bool up, std::initializer_list<int> down = {}) {
        WheelStep(up, down);
        Scroll();
    }
    double YScroll() const { return Num(editorStandIn, editor::v_yScroll); }
    double CaretX() const { return Num(cursor, editor::v_x); }
    double CaretY() const { return Num(cursor, editor::v_y); }

    ScriptValue editorStandIn, page, cursor, typer;
};

TEST_F(EditorScroll, HomeShowsTheStartMarkerRowAndPutsTheCaretOnTheFirstLine) {
    MakeEditor(30, 5, 20, 10);
    ScriptEntry::SetField(cursor, editor::v_sx, ScriptValue(2));
    KeyStep({kHome});
    EXPECT_EQ(YScroll(), -1);
    EXPECT_EQ(CaretY(), 0);
    EXPECT_EQ(CaretX(), 5);
    // The anchor stays.
    EXPECT_EQ(Num(cursor, editor::v_sx), 2);
    EXPECT_EQ(Num(cursor, editor::v_sy), 20);
    // Clamped into a shorter first line.
    Step({}, {kHome});
    MakeEditor(3, 0, 2, 0);
    ScriptEntry::SetField(cursor, editor::v_x, ScriptValue(40));
    KeyStep({kHome});
    EXPECT_EQ(CaretX(), 6);
}

struct EndCase {
    int lines;
    double yScroll;
};

TEST_F(EditorScroll, EndPutsTheCaretOnTheLastLineAndTheLastEightLinesAtTheTop) {
    const EndCase cases[] = {{30, 22}, {8, 0}, {9, 1}, {5, 0}, {1, 0}};
    for (const EndCase& c : cases) {
        SCOPED_TRACE(c.lines);
        MakeEditor(c.lines, 2, 0, -2);
        KeyStep({kEnd}, {});
        EXPECT_EQ(YScroll(), c.yScroll);
        EXPECT_EQ(CaretY(), c.lines - 1);
        EXPECT_EQ(CaretX(), 2);
        Step({}, {kEnd});
    }
}

TEST_F(EditorScroll, HomeAndEndOnOneStepLeaveEndsResult) {
    MakeEditor(30, 0, 10, 5);
    KeyStep({kHome, kEnd});
    EXPECT_EQ(YScroll(), 22);
    EXPECT_EQ(CaretY(), 29);
}

struct WheelCase {
    const char* name;
    int lines;
    double yScroll;
    bool up;
    bool control;
    int notches;
    std::vector<double> after; // yScroll after each notch
};

TEST_F(EditorScroll, TheWheelMovesTheViewWithinItsLimitsAndNeverTheCaret) {
    const WheelCase cases[] = {
        {"up from the top", 30, -2, true, false, 3, {-5, -8, -8}},
        {"down to the limit", 30, 14, false, false, 4, {17, 20, 22, 22}},
        {"down on a short page", 5, -2, false, false, 2, {0, 0}},
        {"one row with Control", 30, 0, false, true, 3, {1, 2, 3}},
        {"up with Control", 30, -6, true, true, 3, {-7, -8, -8}},
    };
    for (const WheelCase& c : cases) {
        SCOPED_TRACE(c.name);
        ResetInput();
        MakeEditor(c.lines, 1, 2, c.yScroll);
        if (c.control) Step({kControl});
        for (int i = 0; i < c.notches; ++i) {
            Wheel(c.up);
            EXPECT_EQ(YScroll(), c.after[i]) << "notch " << i;
        }
        EXPECT_EQ(CaretX(), 1);
        EXPECT_EQ(CaretY(), 2);
    }
}

struct PageKeyCase {
    const char* name;
    int lines;
    double yScroll, caretRow;
    int key;
    double toYScroll;
};

TEST_F(EditorScroll, PageKeysMoveTheViewUntilTheCaretRuleHoldsIt) {
    const PageKeyCase cases[] = {
        // The caret on the view's first row: the caret rule pulls the view back.
        {"PageDown, caret on the first row", 100, 10, 10, kPageDown, 10},
        // The caret on the view's row showCount - 2: the view moves showCount - 2 rows.
        {"PageDown, caret on row 17 of the view", 100, 10, 27, kPageDown, 27},
        {"PageDown stopped by n - 8", 30, 10, 27, kPageDown, 22},
        {"PageUp, caret on the first row", 100, 40, 40, kPageUp, 23},
        {"PageUp stopped by -8", 100, 2, 2, kPageUp, -8},
        {"PageUp, caret on the last view row", 100, 40, 57, kPageUp, 40},
    };
    for (const PageKeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        ResetInput();
        MakeEditor(c.lines, 0, c.caretRow, c.yScroll);
        KeyStep({c.key});
        EXPECT_EQ(YScroll(), c.toYScroll);
        EXPECT_EQ(CaretY(), c.caretRow);
        const double viewRow = CaretY() - YScroll();
        EXPECT_GE(viewRow, 0);
        EXPECT_LE(viewRow, kShowCount - 2);
    }
}

// The wheel moves first; then the key step's caret rule brings the caret back into view.
TEST_F(EditorScroll, AWheelNotchAndAKeyOnOneStepEndWithTheCaretInView) {
    MakeEditor(100, 0, 10, 10);
    Wheel(false, {kRight});
    EXPECT_EQ(YScroll(), 10);
    MakeEditor(100, 0, 10, 10);
    Wheel(false);
    EXPECT_EQ(YScroll(), 13);
}

// Shift or Control alone counts as a key press and brings the caret into view; a held key's repeat
// steps do too, and steps between them leave a wheel scroll alone.
TEST_F(EditorScroll, KeyPressesAndRepeatStepsBringTheCaretIntoView) {
    for (int modifier : {kShift, kControl}) {
        SCOPED_TRACE(modifier);
        ResetInput();
        MakeEditor(100, 0, 50, 0);
        KeyStep({modifier});
        EXPECT_EQ(YScroll(), 50 - kShowCount + 2);
        KeyStep({}, {modifier});
    }
    ResetInput();
    MakeEditor(100, 0, 5, 0);
    KeyStep({kLeft}); // step 0: the press
    EXPECT_EQ(YScroll(), 0);
    for (int step = 1; step < 10; ++step) {
        Wheel(false);
        EXPECT_EQ(YScroll(), 3 * step) << step; // the caret leaves the view
    }
    KeyStep({}); // step 10: the first repeat
    EXPECT_EQ(YScroll(), 5);
}

} // namespace
