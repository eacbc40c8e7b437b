// The caret and selection record: moves that wrap at line ends and clamp to the page, the anchor that
// stays while Shift is held, token jumps along a line, and the 45-call blink cycle.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "game/editor/code_cursor.h"
#include "tests/game/editor/editor_records_fixture.h"

namespace {

using namespace editortest;

constexpr double kInf = std::numeric_limits<double>::infinity();

class EditorCursor : public EditorRecords {
protected:
    static ScriptValue NewCursor(double x, double y) { return NewRecord(editor::v_Cursor, {ScriptValue(x), ScriptValue(y)}); }
    static void Place(const ScriptValue& cursor, double x, double y) {
        ScriptEntry::SetField(cursor, editor::v_x, ScriptValue(x));
        ScriptEntry::SetField(cursor, editor::v_y, ScriptValue(y));
        CallMethod(cursor, editor::v_SelectReset, {});
    }
    static double X(const ScriptValue& c) { return Num(c, editor::v_x); }
    static double Y(const ScriptValue& c) { return Num(c, editor::v_y); }
};

TEST_F(EditorCursor, NewCursorHasCaretAndAnchorAtItsArguments) {
    const ScriptValue cursor = NewCursor(0, 0);
    EXPECT_EQ(X(cursor), 0);
    EXPECT_EQ(Y(cursor), 0);
    EXPECT_EQ(Num(cursor, editor::v_sx), 0);
    EXPECT_EQ(Num(cursor, editor::v_sy), 0);
    EXPECT_EQ(Num(cursor, editor::v_blink), 0);
    EXPECT_EQ(Num(cursor, editor::v_blinking), 0);
    EXPECT_TRUE(IsUndefined(Field(cursor, editor::v_target)));
    const ScriptValue other = NewCursor(3, 4);
    EXPECT_EQ(Num(other, editor::v_sx), 3);
    EXPECT_EQ(Num(other, editor::v_sy), 4);
    const ScriptValue page = Lines({"ab", "xyz"});
    EXPECT_EQ(CallMethod(other, editor::v_PageEnd, {page}).Real(), 2);
    ScriptEntry::SetField(other, editor::v_y, ScriptValue(1));
    EXPECT_EQ(CallMethod(other, editor::v_RowMax, {page}).Real(), 4);
}

struct MoveCase {
    double x, y, dx, dy;
    double toX, toY;
};

TEST_F(EditorCursor, MoveWrapsAtLineEndsAndClampsToThePage) {
    const ScriptValue page = Lines({"ab", "xyz", "", "a longer line"});
    const MoveCase cases[] = {
        {0, 1, -1, 0, 2, 0},   // Left at a line's start: end of the line above
        {2, 0, 1, 0, 0, 1},    // Right at a line's end: start of the line below
        {1, 1, 1, 0, 2, 1},
        {0, 0, -1, 0, 0, 0},   // Left at the page's start stays
        {13, 3, 1, 0, 13, 3},  // Right at the page's end stays
        {0, 3, -1, 0, 0, 2},   // onto an empty line
        {3, 1, 0, -1, 2, 0},   // Up shortens the column to the line above
        {3, 1, 0, 1, 0, 2},
        {2, 0, 0, -1, 2, 0},   // Up on the first row stays on it
        {5, 3, 0, 1, 5, 3},    // Down on the last row stays on it
    };
    for (const MoveCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "from (" << c.x << "," << c.y << ") by (" << c.dx << "," << c.dy << ")");
        const ScriptValue cursor = NewCursor(c.x, c.y);
        CallMethod(cursor, editor::v_Move, {page, ScriptValue(c.dx), ScriptValue(c.dy)});
        EXPECT_EQ(X(cursor), c.toX);
        EXPECT_EQ(Y(cursor), c.toY);
        EXPECT_EQ(Num(cursor, editor::v_sx), c.toX);
        EXPECT_EQ(Num(cursor, editor::v_sy), c.toY);
    }
}

// No remembered column: a short line on the way keeps the shortened column.
TEST_F(EditorCursor, DownOverAShortLineKeepsTheShortenedColumn) {
    const ScriptValue page = Lines({"hello world", "ab", "another long line"});
    const ScriptValue cursor = NewCursor(5, 0);
    CallMethod(cursor, editor::v_Move, {page, ScriptValue(0), ScriptValue(1)});
    EXPECT_EQ(X(cursor), 2);
    EXPECT_EQ(Y(cursor), 1);
    CallMethod(cursor, editor::v_Move, {page, ScriptValue(0), ScriptValue(1)});
    EXPECT_EQ(X(cursor), 2);
    EXPECT_EQ(Y(cursor), 2);
}

TEST_F(EditorCursor, ClampPutsTheCaretOnTheLastLineAndInfinityAtTheLineEnd) {
    const ScriptValue page = Lines({"one", "four"});
    const ScriptValue cursor = NewCursor(9, 7);
    CallMethod(cursor, editor::v_Clamp, {page});
    EXPECT_EQ(X(cursor), 4);
    EXPECT_EQ(Y(cursor), 1);
    ScriptEntry::SetField(cursor, editor::v_x, ScriptValue(kInf));
    ScriptEntry::SetField(cursor, editor::v_y, ScriptValue(-3));
    CallMethod(cursor, editor::v_Clamp, {page});
    EXPECT_EQ(X(cursor), 3);
    EXPECT_EQ(Y(cursor), 0);
    // The anchor is the caller's.
    EXPECT_EQ(Num(cursor, editor::v_sx), 9);
    EXPECT_EQ(Num(cursor, editor::v_sy), 7);
}

TEST_F(EditorCursor, ShiftHeldKeepsTheAnchorThroughMovesAndJumps) {
    const ScriptValue page = Lines({"foo(bar)", "x"});
    const ScriptValue lists = ScanPage(page);
    const ScriptValue cursor = NewCursor(1, 0);
    Step({kShift});
    CallMethod(cursor, editor::v_Move, {page, ScriptValue(1), ScriptValue(0)});
    CallMethod(cursor, editor::v_Jump, {page, lists, ScriptValue(1)});
    CallMethod(cursor, editor::v_Move, {page, ScriptValue(0), ScriptValue(1)});
    EXPECT_EQ(X(cursor), 1);
    EXPECT_EQ(Y(cursor), 1);
    EXPECT_EQ(Num(cursor, editor::v_sx), 1);
    EXPECT_EQ(Num(cursor, editor::v_sy), 0);
    Step({}, {kShift});
    CallMethod(cursor, editor::v_Move, {page, ScriptValue(0), ScriptValue(-1)});
    CallMethod(cursor, editor::v_Jump, {page, lists, ScriptValue(1)});
    EXPECT_EQ(X(cursor), 3);
    EXPECT_EQ(Num(cursor, editor::v_sx), 3);
    EXPECT_EQ(Num(cursor, editor::v_sy), 0);
}

struct JumpCase {
    const char* line;
    double from;
    int direction;
    std::vector<double> stops; // x after each of the successive jumps
};

TEST_F(EditorCursor, JumpStopsAtTokenStartsAndBackwardSkipsTheFirstToken) {
    const JumpCase cases[] = {
        {"foo(bar)", 0, 1, {3, 4, 7, 8, 8}},
        {"foo(bar)", 8, -1, {7, 4, 3, 0, 0}},
        {"    print x", 10, -1, {0}},
        {"    print x", 0, 1, {4, 10, 11}},
        {"    print x", 5, -1, {0}},
        {"   ", 0, 1, {3}},
        {"   ", 3, -1, {0}},
        {"", 0, 1, {0}},
        {"single", 4, -1, {0}},
        {"single", 4, 1, {6}},
        {"a // note", 1, 1, {2, 9}},
        {"a b", 0, 0, {0}}, // any direction but 1 is backward
    };
    for (const JumpCase& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.line << "\" from " << c.from << " direction " << c.direction);
        const ScriptValue page = Lines({"first line", c.line});
        const ScriptValue lists = ScanPage(page);
        const ScriptValue cursor = NewCursor(c.from, 1);
        for (double stop : c.stops) {
            const ScriptValue x = CallMethod(cursor, editor::v_Jump, {page, lists, ScriptValue(c.direction)});
            EXPECT_EQ(x.Real(), stop);
            EXPECT_EQ(X(cursor), stop);
            EXPECT_EQ(Y(cursor), 1);
            EXPECT_EQ(Num(cursor, editor::v_sx), stop);
        }
    }
}

TEST_F(EditorCursor, AnimateBlinksOverFortyFiveCallsAndAKeyPressRestartsIt) {
    const ScriptValue cursor = NewCursor(0, 0);
    Step();
    for (int call = 0; call < 45; ++call) {
        CallMethod(cursor, editor::v_Animate, {});
        EXPECT_EQ(Num(cursor, editor::v_blink), call >= 23 ? 1 : 0) << call;
        if (call < 44) {
            EXPECT_NEAR(Num(cursor, editor::v_blinking), (call + 1) / 45.0, 1e-9) << call;
        }
    }
    EXPECT_EQ(Num(cursor, editor::v_blinking), 0);
    // Another cycle, with a key going down on its 30th call: blink keeps that call's value, then
    // restarts at 0 for 23 calls.
    for (int call = 0; call < 30; ++call) CallMethod(cursor, editor::v_Animate, {});
    Step({kRight});
    CallMethod(cursor, editor::v_Animate, {});
    EXPECT_EQ(Num(cursor, editor::v_blink), 1);
    EXPECT_EQ(Num(cursor, editor::v_blinking), 0);
    Step();
    for (int call = 0; call < 23; ++call) {
        CallMethod(cursor, editor::v_Animate, {});
        EXPECT_EQ(Num(cursor, editor::v_blink), 0) << call;
    }
    CallMethod(cursor, editor::v_Animate, {});
    EXPECT_EQ(Num(cursor, editor::v_blink), 1);
}

} // namespace
