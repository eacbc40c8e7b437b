// The compile-error list (Report, EmptyErrors) and the console list (console_print).
#include <string>
#include <vector>

#include "tests/game/lang/lang_fixture.h"
#include "tests/support/script_calls.h"

namespace {

using namespace lang;
using langtest::LangGame;

using ErrorList = LangGame;
using ConsoleList = LangGame;

TEST_F(ErrorList, ReportRecordsLongAndShortTextsAndWritesTheLongOneAsADebugLine) {
    const struct {
        std::vector<ScriptValue> args;
        const char* message;
        const char* shortText;
        uint32_t widthKind;
    } cases[] = {
        {{3, 7, ScriptValue("Scanner"), ScriptValue("Unexpected character: $"), 2},
         "[3][7] Error at Scanner: Unexpected character: $", "3: Unexpected character: $", VALUE_REAL},
        {{12, -1, ScriptValue("VM"), ScriptValue("Stack overflow.")},
         "[12][-1] Error at VM: Stack overflow.", "12: Stack overflow.", VALUE_UNDEFINED},
        {{-1, -1, ScriptValue("Run"), ScriptValue("Acceptable main function doesn't exist.")},
         "[-1][-1] Error at Run: Acceptable main function doesn't exist.", "-1: Acceptable main function doesn't exist.",
         VALUE_UNDEFINED},
        {{2.5, ScriptValue(), ScriptValue("Compiler"), ScriptValue("Error at 'x'"), 1},
         "[2.50][undefined] Error at Compiler: Error at 'x'", "2.50: Error at 'x'", VALUE_REAL},
    };
    for (const auto& c : cases) {
        CallGlobal(v_EmptyErrors, {});
        debugLines.pieces.clear();
        scriptcall::Method(Global(), GlobalVar(v_Report), c.args);

        const ScriptValue list = GlobalVar(v_CODE_ERROR_ARRAY_LIST);
        ASSERT_EQ(Length(list), 1) << c.message;
        const ScriptValue record = At(list, 0);
        EXPECT_EQ(Str(Field(record, v_message)), c.message);
        EXPECT_EQ(Str(Field(record, v_short)), c.shortText);
        EXPECT_TRUE(Equal(Field(record, v_line), c.args[0])) << c.message;
        EXPECT_TRUE(Equal(Field(record, v_column), c.args[1])) << c.message;
        EXPECT_EQ(Field(record, v_width).Kind(), c.widthKind) << c.message;
        EXPECT_EQ(debugLines.pieces, std::vector<std::string>{std::string(c.message) + "\n"});
    }
}

TEST_F(ErrorList, KeepsTheNewest64AndKeepsDuplicates) {
    for (int i = 1; i <= 70; ++i)
        CallGlobal(v_Report, {i, 1, ScriptValue("VM"), ScriptValue(("e" + std::to_string(i)).c_str())});
    const auto errors = Errors();
    ASSERT_EQ(errors.size(), 64u);
    EXPECT_EQ(errors.front().second, "7: e7");
    EXPECT_EQ(errors.back().second, "70: e70");
    CallGlobal(v_Report, {70, 1, ScriptValue("VM"), ScriptValue("e70")});
    EXPECT_EQ(Errors()[62].second, "70: e70");
    EXPECT_EQ(Errors()[63].second, "70: e70");
}

TEST_F(ErrorList, EmptyErrorsStartsANewListAndOldReadersKeepTheirs) {
    CallGlobal(v_Report, {1, 1, ScriptValue("VM"), ScriptValue("old")});
    const ScriptValue old = GlobalVar(v_CODE_ERROR_ARRAY_LIST);
    CallGlobal(v_EmptyErrors, {});
    CallGlobal(v_Report, {2, 1, ScriptValue("VM"), ScriptValue("new")});
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_EQ(Errors()[0].second, "2: new");
    ASSERT_EQ(Length(old), 1);
    EXPECT_EQ(Str(Field(At(old, 0), v_short)), "1: old");
}

TEST_F(ErrorList, ATextThatIsNoStringRaisesBeforeAnythingIsWritten) {
    CallGlobal(v_Report, {1, 1, ScriptValue("VM"), ScriptValue("kept")});
    debugLines.pieces.clear();
    for (const auto& [origin, text] : {std::pair{ScriptValue("VM"), ScriptValue(5)}, std::pair{ScriptValue(5), ScriptValue("x")}}) {
        try {
            CallGlobal(v_Report, {1, 1, origin, text, 2});
            ADD_FAILURE() << "no error raised";
        } catch (const PLTWCException& e) {
            EXPECT_STREQ(e.what(), "unable to add a number to string");
        }
    }
    EXPECT_TRUE(debugLines.pieces.empty());
    EXPECT_EQ(Errors().size(), 1u);
}

TEST_F(ConsoleList, StartsWithOneEmptyLineAndKeepsTheNewest128) {
    EXPECT_EQ(ConsoleLines(), std::vector<std::string>{""});
    CallGlobal(v_console_print, {ScriptValue("a")});
    EXPECT_EQ(ConsoleLines(), (std::vector<std::string>{"a", ""}));
    for (int i = 2; i <= 127; ++i) CallGlobal(v_console_print, {ScriptValue(std::to_string(i).c_str())});
    std::vector<std::string> lines = ConsoleLines();
    ASSERT_EQ(lines.size(), 128u);
    EXPECT_EQ(lines.front(), "127");
    EXPECT_EQ(lines[126], "a");
    EXPECT_EQ(lines.back(), "");
    CallGlobal(v_console_print, {ScriptValue("128")});
    lines = ConsoleLines();
    ASSERT_EQ(lines.size(), 128u);
    EXPECT_EQ(lines.front(), "128");
    EXPECT_EQ(lines.back(), "a");
    for (int i = 129; i <= 300; ++i) CallGlobal(v_console_print, {ScriptValue(std::to_string(i).c_str())});
    lines = ConsoleLines();
    ASSERT_EQ(lines.size(), 128u);
    EXPECT_EQ(lines.front(), "300");
    EXPECT_EQ(lines.back(), "173");
}

TEST_F(ConsoleList, StoresTheValueItselfAndUndefinedWithoutArgument) {
    CallGlobal(v_console_print, {ScriptValue(42)});
    CallGlobal(v_console_print, {});
    const ScriptValue list = GlobalVar(v_gCONSOLE_PRINTS);
    ASSERT_EQ(Length(list), 3);
    EXPECT_EQ(At(list, 0).Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(At(list, 1).Kind(), VALUE_REAL);
    EXPECT_EQ(At(list, 1).Real(), 42);
}

} // namespace
