// The compile-error list (Report, EmptyErrors) and the console list (console_print).
#include <string>
#include <vector>

#include "engine/core/gc.h"
#include "engine/world/frame_loop.h"
#include "game/lang/error_list.h"
#include "tests/game/lang/lang_fixture.h"
#include "tests/game/lang/vm_fixture.h"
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

namespace reportclock {
int64_t g_now = 0;
int64_t Now() { return g_now; }
} // namespace reportclock

// Runtime error reports are all recorded, but their debug lines are written within the output limit:
// a text written before is not written again, at most 4096 bytes of lines a second (of the frame
// loop's clock), a line cut at 1024 bytes, and the reports held back counted by one line at the start
// of the next second that has a report. Emptying the list forgets the texts written.
TEST_F(ErrorList, RuntimeErrorReportsAreWrittenWithinTheOutputLimit) {
    constexpr int64_t kSecond = 1000000;
    Run_SetClock(reportclock::Now);
    reportclock::g_now = 10 * kSecond;
    ScriptValue ignored;
    const ScriptEntry s("test", Global(), Global(), ignored.Raw());
    auto report = [&](const std::string& text) { ReportRuntimeError(s, ScriptValue(1), Text(text)); };
    // The debug lines written since the last call, whole (a long line comes in pieces).
    auto written = [&] {
        std::string all;
        for (const std::string& piece : debugLines.pieces) all += piece;
        debugLines.pieces.clear();
        std::vector<std::string> lines;
        for (size_t start = 0, end; (end = all.find('\n', start)) != std::string::npos; start = end + 1)
            lines.push_back(all.substr(start, end - start));
        return lines;
    };
    const std::string head = "[1][-1] Error at VM: ";
    auto heldBack = [](int n) {
        return "... " + std::to_string(n) +
               " more runtime error reports not written (repeats, or past 4096 bytes a second)";
    };

    for (int i = 0; i < 6; ++i) report("Stack overflow. f \n script \n");
    report("Operands must be numbers. script \n");
    // (Each text ends with a line feed, and each debug line with another.)
    EXPECT_EQ(written(), (std::vector<std::string>{head + "Stack overflow. f ", " script ", "",
                                                   head + "Operands must be numbers. script ", ""}));
    EXPECT_EQ(Errors().size(), 7u); // every report is recorded

    // Lines of 1021 bytes: four fit in a second, the fifth waits for the next.
    const std::string a(1000, 'a'), b(1000, 'b'), c(1000, 'c'), d(1000, 'd'), e(1000, 'e');
    reportclock::g_now += kSecond;
    for (const std::string& text : {a, b, c, d, e}) report(text);
    EXPECT_EQ(written(), (std::vector<std::string>{heldBack(5), head + a, head + b, head + c, head + d}));
    reportclock::g_now += kSecond / 2;
    report(e);
    EXPECT_TRUE(written().empty());
    reportclock::g_now += kSecond / 2;
    report(e);
    report(a);
    EXPECT_EQ(written(), (std::vector<std::string>{heldBack(2), head + e}));

    // A long text is cut at 1024 bytes.
    reportclock::g_now += kSecond;
    report(std::string(5000, 'x'));
    const std::string cut = (head + std::string(5000, 'x')).substr(0, 1024) + " ... (cut)";
    EXPECT_EQ(written(), (std::vector<std::string>{heldBack(1), cut}));

    // Emptied: written again.
    CallGlobal(v_EmptyErrors, {});
    reportclock::g_now += kSecond;
    report("Operands must be numbers. script \n");
    EXPECT_EQ(written(), (std::vector<std::string>{head + "Operands must be numbers. script ", ""}));
    Run_SetClock(nullptr);
}

// A program that fails every frame adds records every frame: those the list has dropped go with the
// collections of the youngest generation, the only ones the game may run while it plays, also while
// the list itself is older (the list made at start-up is of the oldest generation).
TEST_F(ErrorList, DroppedRecordsGoWithTheYoungestGenerationsCollections) {
    // What the game data and earlier tests made is the oldest generation's, out of these collections'
    // reach, as while the game plays; the list made at start-up with it.
    langtest::MoveAllToOldestGeneration();
    const bool enabled = GCEnabled;
    GCEnabled = true;
    ScriptValue ignored;
    auto liveRecords = [] {
        int n = 0;
        for (int32_t i = 0; i < GCObjectTable::Capacity(); ++i)
            if (PLObjectBase* o = GCObjectTable::Get(i)) n += o->PeekSlot(v_message.id) != nullptr;
        return n;
    };
    // (Earlier tests' records may still be in the table.)
    const int before = liveRecords();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "the list made at start-up" : "a list a full collection has promoted");
        {
            // The reports come from a script's frame; the collections run with none on the stack.
            const ScriptEntry s("test", Global(), Global(), ignored.Raw());
            for (int i = 0; i < 300; ++i) ReportRuntimeError(s, ScriptValue(1), Text("e" + std::to_string(i)));
        }
        GC_CollectGenerations(0);
        EXPECT_EQ(Errors().size(), static_cast<size_t>(kErrorListLimit));
        // (The records the promoted list held are of an older generation, for a deeper collection.)
        EXPECT_LE(liveRecords() - before, kErrorListLimit * (round + 1));
        GC_CollectGenerations(3);
    }
    GCEnabled = enabled;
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
