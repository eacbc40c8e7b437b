/*
 * Checks how the script built-ins resolve an id, hand on arguments and report errors, by calling
 * them through the built-in table. The fixture fills that table and the script list, and small
 * callees answer with their arguments joined as text, so one string shows both which callee ran
 * and what it received. The callees also note their counts in the shared g_seen, which the next
 * call overwrites, so a test reads it straight after the call it is about. An outer call with
 * seven arguments stays current throughout, which lets the tests see whether the argument state
 * comes back afterwards.
 */
#include "engine/library/script_builtins.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/code/argument_variables.h"
#include "engine/core/code/builtin_table.h"
#include "engine/core/code/game_header.h"
#include "engine/core/code/scripts.h"
#include "engine/core/method_value.h"
#include "engine/core/runtime_error.h"
#include "tests/core/collector_test_scope.h"
#include "tests/library/builtin_call_support.h"

namespace {

using builtincall::CallArgs;
using builtincall::ErrorOfArgs;
using builtincall::Owned;
namespace vt = valuetext;

// What the last callee saw: its argument count and the current argument count during the call.
struct Seen {
    // Neither field can be -1 after a call, so a callee that did not run is told apart from one
    // that got no arguments.
    int argc = -1;
    int32_t currentCount = -1;
};
Seen g_seen;

// The reals of the arguments joined with commas ("1,2,3").
std::string Join(int argc, const RValue* const* args) {
    std::string text;
    for (int i = 0; i < argc; ++i) {
        if (i) text += ",";
        // The cast gives 10 where std::to_string on the double would give 10.000000.
        text += std::to_string(static_cast<int>(args[i]->real));
    }
    return text;
}

RValue& JoinScript(PLObjectBase*, PLObjectBase*, RValue& result, int argc, RValue** args) {
    // Argument_GetCurrentCount is read inside the callee because the value during the call is what
    // matters; by the time the test looks, the outer count is back.
    g_seen = {argc, Argument_GetCurrentCount()};
    RValue_SetString(&result, Join(argc, args).c_str());
    return result;
}
RValue& FailingScript(PLObjectBase*, PLObjectBase*, RValue& result, int argc, RValue**) {
    // Noted before the raise, so the counts can still be read once the error has been caught.
    g_seen = {argc, Argument_GetCurrentCount()};
    Error_Runtime("script failed");
    return result;
}
// A built-in answering "b:" and its arguments joined.
void ProbeBuiltin(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    // A built-in receives one array of values, a script an array of pointers; the pointers
    // gathered here let both use the same Join.
    std::vector<const RValue*> pointers;
    for (int i = 0; i < argc; ++i) pointers.push_back(&args[i]);
    g_seen = {argc, Argument_GetCurrentCount()};
    RValue_SetString(&result, ("b:" + Join(argc, pointers.data())).c_str());
}

ScriptTableEntry g_joinEntry{"twc_Script_scr_join", JoinScript, nullptr};
ScriptTableEntry g_failEntry{"twc_Script_scr_fail", FailingScript, nullptr};

// Script ids start at 100000 and add the script's index, so 100001 is script 1. The probe's 0 is a
// position in the built-in table.
constexpr int32_t kJoin = 100000;
constexpr int32_t kFail = 100001;
constexpr int32_t kProbe = 0;
// Differs from the argument counts the callees below are given, so a count that was not put back
// cannot pass unnoticed.
constexpr int32_t kOutsideArgumentCount = 7;

// A fresh built-in table of the probe (position 0) and the script built-ins; scripts 0 (scr_join) and
// 1 (scr_fail); an outer call with seven arguments current, as a running script would have.
class ScriptBuiltins : public ::testing::Test {
protected:
    void SetUp() override {
        Code_Function_FreeAll();
        // The order of these additions sets the positions: probe has to come first to match
        // kProbe, and the name cases rely on script_exists at 1 and script_get_name at 2.
        Code_Function_Add("probe", ProbeBuiltin, -1);
        Code_Function_Add("script_exists", F_ScriptExists, 1);
        Code_Function_Add("script_get_name", F_ScriptGetName, 1);
        Code_Function_Add("script_execute", F_ScriptExecute, -1);
        Code_Function_Add("script_execute_ext", F_ScriptExecuteExt, -1);
        Script_Init();
        // The index that Script_AddName returns is used at once to attach the entry. scr_join has
        // to be added first, since kJoin stands for index 0 and kFail for index 1.
        Script_Data(Script_AddName(g_joinEntry.name))->entry = &g_joinEntry;
        Script_Data(Script_AddName(g_failEntry.name))->entry = &g_failEntry;
        // One test switches this program-wide flag on; the saved value goes back in TearDown,
        // which runs even when an expectation has failed.
        m_savedPrototypes = GameHeader_Facts().prototypes;
        g_seen = {};
    }
    void TearDown() override {
        GameHeader_Facts().prototypes = m_savedPrototypes;
        Script_Init();
        Code_Function_FreeAll();
        CallStack_Reset();
    }

    // A result that is not a string becomes a text naming its kind, so it fails the comparison
    // with a readable message instead of being read as a string.
    static std::string TextOf(const Owned& v) {
        return v.v.Kind() == VALUE_STRING ? vt::Text(v) : "<kind " + std::to_string(v.v.Kind()) + ">";
    }
    // A method value of a function id (unbound).
    static Owned MethodOf(int32_t id) {
        Owned method;
        // The method is made with an undefined target, which is what leaves it unbound.
        Owned target = vt::Undefined();
        EXPECT_TRUE(Method_MakeFromFunctionId(&method.v, target.get(), id)) << id;
        return method;
    }
    // script_execute_ext with an id, an optional second argument and reals after it.
    static Owned CallExt(double id, const Owned* second, const std::vector<double>& rest) {
        // The values are stored completely before their addresses are taken, because a growing
        // vector moves its elements and would leave the pointers dangling. The id goes first, then
        // the optional second argument, then the reals: 100000, &items and {1, 2} give the four
        // arguments id, array, offset 1, count 2.
        std::vector<Owned> owned;
        owned.push_back(vt::Real(id));
        for (double r : rest) owned.push_back(vt::Real(r));
        std::vector<const RValue*> values{owned[0].get()};
        if (second) values.push_back(second->get());
        for (size_t i = 1; i < owned.size(); ++i) values.push_back(owned[i].get());
        return builtincall::CallValues("script_execute_ext", values);
    }
    static Owned FiveItems() {
        // Item i holds 10 + i, so a result reveals its slice: 12,13,14 means offset 2 up to the
        // end.
        Owned items[] = {vt::Real(10), vt::Real(11), vt::Real(12), vt::Real(13), vt::Real(14)};
        return vt::Array({&items[0], &items[1], &items[2], &items[3], &items[4]});
    }

    CollectorTestScope gc;
    RValue m_outside[kOutsideArgumentCount] = {};
    // Declared after m_outside, whose address it takes: members are built in order and destroyed
    // in reverse, so the array exists for the whole life of the scope.
    CurrentArgumentsScope m_outsideCall{m_outside, kOutsideArgumentCount};
    bool m_savedPrototypes = false;
};

TEST_F(ScriptBuiltins, ExistsAndGetNameByIndexIdAndBuiltinPosition) {
    struct Case {
        double id;
        bool exists;
        const char* name;
    };
    // Below 100000 the two built-ins read a number differently: script_exists takes it as a script
    // index, script_get_name as a built-in position. So 2 does not exist as a script, yet has the
    // name script_get_name. The table holds five built-ins at positions 0 to 4, which makes 5 the
    // first unknown one, and the two scripts make 100002 the first undefined id.
    const Case cases[] = {
        {0, true, "probe"},                 // index of script 0 / position of a built-in
        {1, true, "script_exists"},         // index of script 1 / position of a built-in
        {2, false, "script_get_name"},      // no script 2 / a built-in
        {100000, true, "scr_join"},         // script ids drop the compiled prefix
        {100001, true, "scr_fail"},
        {100002, false, "<undefined>"},     // a script id past the table
        {5, false, "<unknown>"},            // past the built-in table
        {99999, false, "<unknown>"},
        {-1, false, "<unknown>"},
    };
    for (const Case& c : cases) {
        Owned exists = CallArgs("script_exists", {c.id});
        // The kind is checked apart from the value, since a real 1 or 0 would satisfy the next
        // line just as well.
        EXPECT_EQ(exists.v.Kind(), VALUE_BOOL) << c.id;
        EXPECT_EQ(exists.v.real != 0, c.exists) << c.id;
        EXPECT_EQ(TextOf(CallArgs("script_get_name", {c.id})), c.name) << c.id;
    }
}

TEST_F(ScriptBuiltins, GetNameOfAMethodValueIsItsFunctionName) {
    EXPECT_EQ(TextOf(CallArgs("script_get_name", {MethodOf(kJoin)})), "scr_join");
    EXPECT_EQ(TextOf(CallArgs("script_get_name", {MethodOf(kProbe)})), "probe");
    // A method without a name leaves the result undefined rather than naming anything.
    Owned nameless;
    RValue_NewMethodRef(&nameless.v);
    EXPECT_EQ(CallArgs("script_get_name", {nameless}).v.Kind(), VALUE_UNDEFINED);
}

TEST_F(ScriptBuiltins, ExecutePassesTheArgumentsAfterTheId) {
    struct Case {
        std::vector<double> args;
        const char* result;
        int argc;
    };
    // The id is not passed on: {kJoin, 1, 2, 3} reaches the script as three arguments, and an id
    // alone as none.
    const Case cases[] = {
        {{kJoin, 1, 2, 3}, "1,2,3", 3},
        {{kJoin}, "", 0},
        {{kProbe, 4, 5}, "b:4,5", 2},
        {{kProbe}, "b:", 0},
    };
    for (const Case& c : cases) {
        Owned result = builtincall::CallReals("script_execute", c.args);
        EXPECT_EQ(TextOf(result), c.result) << c.result;
        EXPECT_EQ(g_seen.argc, c.argc) << c.result;
        EXPECT_EQ(Argument_GetCurrentCount(), kOutsideArgumentCount) << c.result;
    }
    // A script sees its own argument count while it runs.
    builtincall::CallReals("script_execute", {kJoin, 8, 9});
    EXPECT_EQ(g_seen.currentCount, 2);
}

TEST_F(ScriptBuiltins, ArgumentCountIsRestoredWhenTheScriptRaises) {
    EXPECT_EQ(ErrorOfArgs("script_execute", {kFail, 1}), "script failed");
    // The callee ran with its own single argument before it raised, so the restored count below is
    // a real change back from 1 to 7.
    EXPECT_EQ(g_seen.currentCount, 1);
    EXPECT_EQ(Argument_GetCurrentCount(), kOutsideArgumentCount);
    // The count and the array belong together: the old count with the callee's array would let the
    // outer script read arguments that are not its own.
    EXPECT_EQ(Argument_GetCurrentArea(), m_outside);
}

TEST_F(ScriptBuiltins, ExecuteExtTakesTheArrayFromTheOffsetUpToTheCount) {
    const Owned items = FiveItems();
    const Owned seven = vt::Real(7);
    struct Case {
        const char* label;
        double id;
        const Owned* second; // null: not given
        std::vector<double> offsetAndCount;
        const char* result;
    };
    // The slice is clipped to the array: offset 2 with count 10 on five items leaves three,
    // 12,13,14. An offset equal to the length is still valid and passes nothing, as does a
    // negative count. A second argument that is not an array, or none at all, counts as an empty
    // array, so the callee still runs, with no arguments.
    const Case cases[] = {
        {"whole array", kJoin, &items, {}, "10,11,12,13,14"},
        {"offset", kJoin, &items, {2}, "12,13,14"},
        {"count past the end", kJoin, &items, {2, 10}, "12,13,14"},
        {"count inside", kJoin, &items, {1, 2}, "11,12"},
        {"offset at the end", kJoin, &items, {5}, ""},
        {"negative count", kJoin, &items, {0, -3}, ""},
        {"no array", kJoin, &seven, {}, ""},
        {"id only", kJoin, nullptr, {}, ""},
        {"built-in", kProbe, &items, {3}, "b:13,14"},
    };
    for (const Case& c : cases) {
        Owned result = CallExt(c.id, c.second, c.offsetAndCount);
        EXPECT_EQ(TextOf(result), c.result) << c.label;
        EXPECT_EQ(Argument_GetCurrentCount(), kOutsideArgumentCount) << c.label;
    }
    CallExt(kJoin, &items, {1, 3});
    EXPECT_EQ(g_seen.currentCount, 3);
    // The array is left as it was.
    EXPECT_EQ(TextOf(CallExt(kJoin, &items, {})), "10,11,12,13,14");
}

TEST_F(ScriptBuiltins, ExecuteExtCallsAMethodValueWithTheObjectRuntimeOn) {
    // With this flag on, a method value is accepted in place of the id; the arguments after it
    // keep their meaning, so 1, 2 is still offset 1 and count 2 and gives 11,12.
    GameHeader_Facts().prototypes = true;
    const Owned items = FiveItems();
    EXPECT_EQ(TextOf(CallArgs("script_execute_ext", {MethodOf(kJoin), items, 1, 2})), "11,12");
    EXPECT_EQ(TextOf(CallArgs("script_execute_ext", {MethodOf(kProbe), items, 3})), "b:13,14");
    // Plain ids still work with the object runtime on.
    EXPECT_EQ(TextOf(CallArgs("script_execute_ext", {kJoin, items, 4})), "14");
}

TEST_F(ScriptBuiltins, ErrorTexts) {
    const Owned items = FiveItems();
    const Owned three = vt::Real(3);
    struct Case {
        bool ext;
        double id;
        const Owned* second;
        std::vector<double> rest;
        const char* error;
    };
    // -2147483648 is the lowest 32-bit integer, where subtracting the script base of 100000 would
    // overflow, so it has to be rejected like other bad ids. The offset range includes the length:
    // five items allow 0..5, so 6 and -1 raise. The real 3 counts as an array of length 0, which
    // leaves 0..0 and makes offset 1 an error.
    const Case cases[] = {
        {false, 100002, nullptr, {1}, "Trying to execute non-existing script."},
        {false, 99999, nullptr, {}, "Trying to execute non-existing script."},
        {false, -1, nullptr, {}, "Trying to execute non-existing script."},
        {false, -2147483648.0, nullptr, {}, "Trying to execute non-existing script."},
        {true, -2147483648.0, &items, {}, "Trying to execute non-existing script."},
        {true, 100002, &items, {}, "Trying to execute non-existing script."},
        {true, 5, &items, {}, "Trying to execute non-existing script."},
        {true, kJoin, &items, {6}, "array base offset 6 is out of range 0..5"},
        {true, kJoin, &items, {-1}, "array base offset -1 is out of range 0..5"},
        {true, kJoin, &three, {1}, "array base offset 1 is out of range 0..0"},
    };
    for (const Case& c : cases) {
        // Stays in place when the call returns normally, so a missing error fails the comparison
        // instead of passing silently.
        std::string error = "<no error>";
        try {
            if (c.ext) {
                CallExt(c.id, c.second, c.rest);
            } else {
                std::vector<double> reals{c.id};
                reals.insert(reals.end(), c.rest.begin(), c.rest.end());
                builtincall::CallReals("script_execute", reals);
            }
        } catch (const ScriptRuntimeError& e) {
            error = e.what();
        }
        EXPECT_EQ(error, c.error) << (c.ext ? "script_execute_ext " : "script_execute ") << c.id;
    }
}

} // namespace
