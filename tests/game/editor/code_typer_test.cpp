// The key auto-repeat: a key acts on the step it goes down, again 10 steps later, then every third
// step while it stays held; Shift and Control never act themselves, and any key coming up ends the
// repeat. Each step: the key messages, the input update, Typer::Update, the reads, Typer::Release.
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/app/builtin_registration.h"
#include "engine/app/builtin_variable_families.h"
#include "engine/core/code/builtin_variables.h"
#include "game/editor/code_typer.h"
#include "tests/game/editor/editor_records_fixture.h"

namespace {

using namespace editortest;

// Keys that go down and come up before a step.
struct KeyEvent {
    int step;
    std::vector<int> down, up;
};

struct RepeatCase {
    const char* name;
    std::vector<KeyEvent> events;
    int steps;
    std::set<int> acting;         // steps on which press is 1
    std::map<int, double> keyAt;  // key after Update on some steps (-1: undefined)
};

class EditorTyper : public EditorRecords {
protected:
    struct StepResult {
        bool press;
        double key; // -1 when undefined
        double hold;
    };

    std::vector<StepResult> Drive(const ScriptValue& typer, const std::vector<KeyEvent>& events, int steps) {
        std::vector<StepResult> out;
        for (int step = 0; step < steps; ++step) {
            std::vector<int> down, up;
            for (const KeyEvent& e : events)
                if (e.step == step) {
                    down.insert(down.end(), e.down.begin(), e.down.end());
                    up.insert(up.end(), e.up.begin(), e.up.end());
                }
            for (int key : down) IO_OnKeyDown(key, false);
            for (int key : up) IO_OnKeyUp(key);
            IO_Update();
            CallMethod(typer, editor::v_Update, {});
            const ScriptValue key = Field(typer, editor::v_key);
            out.push_back({Num(typer, editor::v_press) == 1, IsUndefined(key) ? -1 : key.Real(),
                           Num(typer, editor::v_hold)});
            CallMethod(typer, editor::v_Release, {});
        }
        return out;
    }
};

TEST_F(EditorTyper, NewTyperIsIdleWithWaitTenAndDelayTwo) {
    const ScriptValue typer = NewRecord(editor::v_Typer);
    EXPECT_EQ(Num(typer, editor::v_hold), 0);
    EXPECT_EQ(Num(typer, editor::v_wait), 10);
    EXPECT_EQ(Num(typer, editor::v_delay), 2);
    EXPECT_TRUE(IsUndefined(Field(typer, editor::v_key)));
    EXPECT_TRUE(IsUndefined(Field(typer, editor::v_pressKey)));
    EXPECT_EQ(Num(typer, editor::v_press), 0);
    // The methods live on the constructor's shared object, bound once for every Typer.
    const ScriptValue other = NewRecord(editor::v_Typer);
    EXPECT_EQ(Field(typer, editor::v_Update).Raw().obj, Field(other, editor::v_Update).Raw().obj);
}

TEST_F(EditorTyper, HeldRightCountsHoldAsTheRepeatTableGives) {
    const ScriptValue typer = NewRecord(editor::v_Typer);
    const std::vector<StepResult> steps = Drive(typer, {{0, {kRight}, {}}}, 20);
    const double holds[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 8, 9, 10, 8, 9, 10, 8, 9, 10, 8};
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(steps[i].hold, holds[i]) << i;
        EXPECT_EQ(steps[i].key, kRight) << i;
    }
}

TEST_F(EditorTyper, KeysActOnPressThenAfterTenStepsThenEveryThird) {
    const int kA = 65, kB = 66;
    const RepeatCase cases[] = {
        {"held Right", {{0, {kRight}, {}}}, 20, {0, 10, 13, 16, 19}, {{19, kRight}}},
        // Shift going down restarts the count: the next repeat comes 10 steps after it.
        {"Shift pressed on step 5", {{0, {kLeft}, {}}, {5, {kShift}, {}}}, 22, {0, 15, 18, 21}, {{5, kLeft}, {21, kLeft}}},
        // Releasing Shift (any key coming up) ends the repeat of the key still held.
        {"Shift released", {{0, {kShift}, {}}, {1, {kLeft}, {}}, {15, {}, {kShift}}}, 26, {1, 11, 14}, {{14, kLeft}, {15, -1}, {25, -1}}},
        // The last key pressed wins; releasing the older one ends the repeat.
        {"A then B", {{0, {kA}, {}}, {3, {kB}, {}}, {17, {}, {kA}}}, 24, {0, 3, 13, 16}, {{2, kA}, {3, kB}, {16, kB}, {17, -1}}},
        {"Shift alone", {{0, {kShift}, {}}}, 15, {}, {{0, -1}, {14, -1}}},
        {"Control alone", {{0, {kControl}, {}}}, 15, {}, {{0, -1}, {14, -1}}},
        {"Alt alone", {{0, {kAlt}, {}}}, 11, {0, 10}, {{0, kAlt}}},
        // Down and up between two steps: it acts once; the key is let go on the step after.
        {"tap", {{2, {kRight}, {kRight}}}, 6, {2}, {{2, kRight}, {3, -1}}},
        {"released after 4 steps", {{0, {kDown}, {}}, {4, {}, {kDown}}}, 16, {0}, {{3, kDown}, {4, -1}}},
    };
    for (const RepeatCase& c : cases) {
        SCOPED_TRACE(c.name);
        ResetInput();
        const ScriptValue typer = NewRecord(editor::v_Typer);
        const std::vector<StepResult> steps = Drive(typer, c.events, c.steps);
        std::set<int> acting;
        for (int i = 0; i < c.steps; ++i)
            if (steps[i].press) acting.insert(i);
        EXPECT_EQ(acting, c.acting);
        for (const auto& [step, key] : c.keyAt) EXPECT_EQ(steps[step].key, key) << "step " << step;
    }
}

TEST_F(EditorTyper, ReleaseClearsPressOnly) {
    const ScriptValue typer = NewRecord(editor::v_Typer);
    Step({kUp});
    CallMethod(typer, editor::v_Update, {});
    EXPECT_EQ(Num(typer, editor::v_press), 1);
    CallMethod(typer, editor::v_Release, {});
    EXPECT_EQ(Num(typer, editor::v_press), 0);
    EXPECT_EQ(Num(typer, editor::v_key), kUp);
    EXPECT_EQ(Num(typer, editor::v_pressKey), kUp);
    EXPECT_EQ(Num(typer, editor::v_hold), 1);
}

void DoNothing(RValue&, PLObjectBase*, PLObjectBase*, int, RValue*) {}

// The engine's built-ins, every one three places further on.
void RegisterShifted() {
    for (int i = 0; i < 3; ++i) Code_Function_Add("editor_test_padding", DoNothing, 0);
    InitTWCFunctions();
    BuiltinVariables_InstallFamilies();
    Variable_BuiltIn_Init();
}

// The key tests keep the built-ins' table positions: when the game's scripts start again on a table
// that holds them elsewhere, they find them again instead of calling whatever sits there now.
TEST_F(EditorTyper, KeyTestsFindTheirBuiltinsAgainOnAnotherTable) {
    int32_t before = -1, after = -1;
    Code_Function_Find("keyboard_check", &before);
    ScriptValue typer = NewRecord(editor::v_Typer);
    Step({kRight});
    CallMethod(typer, editor::v_Update, {});
    EXPECT_EQ(Num(typer, editor::v_press), 1);

    Script_Free();
    GameData_Free();
    std::string error;
    ASSERT_TRUE(Game_StartFileRegistering(MORB_DATA_FILE, &error, RegisterShifted)) << error;
    Code_Function_Find("keyboard_check", &after);
    ASSERT_EQ(after, before + 3);
    typer = NewRecord(editor::v_Typer);
    Step({}, {kRight});
    Step({kLeft});
    CallMethod(typer, editor::v_Update, {});
    EXPECT_EQ(Num(typer, editor::v_press), 1);
    EXPECT_EQ(Num(typer, editor::v_key), kLeft);
    CallMethod(typer, editor::v_Release, {});
    for (int step = 1; step <= 10; ++step) {
        Step();
        CallMethod(typer, editor::v_Update, {});
        EXPECT_EQ(Num(typer, editor::v_press), step == 10 ? 1 : 0) << step;
        CallMethod(typer, editor::v_Release, {});
    }
}

} // namespace
