// The engine built-ins the game's scripts call by name, resolved once: every name is one the engine
// registers, an id found once is used until the built-in table changes, and a name the table lacks is
// a runtime error of the call that needs it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/app/builtin_registration.h"
#include "engine/app/builtin_variable_families.h"
#include "engine/base/console_sinks.h"
#include "engine/base/debug_console.h"
#include "engine/core/code/builtin_table.h"
#include "engine/core/code/builtin_variables.h"
#include "engine/core/code/game_header.h"
#include "engine/core/code/scripts.h"
#include "game/lang/builtin_names.h"
#include "game/lang/script_support.h"
#include "tests/support/error_of.h"

namespace {

std::vector<std::string> g_called;

void First(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue*) {
    g_called.push_back("first");
    result = RValue_MakeReal(1);
}
void Second(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue*) {
    g_called.push_back("second");
    result = RValue_MakeReal(2);
}

// Each test starts and ends with an empty built-in table and no scripts.
class BuiltinNames : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    static void Reset() {
        Code_Function_FreeAll();
        Script_Init();
        g_called.clear();
    }
    // Calls the built-in as the game's scripts do, from a script named "probe".
    static ScriptValue Call(const lang::BuiltinRef& builtin) {
        RValue result = RValue_MakeUndefined();
        ScriptEntry s("probe", nullptr, nullptr, result);
        return lang::Builtin(s, "probe", builtin, {});
    }
};

TEST_F(BuiltinNames, EveryNameIsABuiltinTheEngineRegisters) {
    // Every family and built-in variable, as the program registers them once it has read M-ORB's game
    // header, which asks for version-2 mode.
    const bool savedMode = GameHeader_IsVersionTwoMode();
    GameHeader_SetVersionTwoMode(true);
    DummyConsole silent;
    tagIConsole* const saved = ReleaseConsole;
    ReleaseConsole = &silent;
    InitTWCFunctions();
    ReleaseConsole = saved;
    BuiltinVariables_InstallFamilies();
    Variable_BuiltIn_Init();
    int count = 0;
    for (const lang::BuiltinRef* const* ref = lang::BuiltinRefs(); *ref; ++ref, ++count) {
        const int32_t id = (*ref)->Id();
        ASSERT_GE(id, 0) << (*ref)->Name();
        ASSERT_LT(id, Code_Function_GetCount()) << (*ref)->Name();
        EXPECT_STREQ(Code_Function_GetEntry(id)->name, (*ref)->Name());
    }
    for (const lang::BuiltinVariableRef* const* ref = lang::BuiltinVariableRefs(); *ref; ++ref, ++count) {
        const int32_t id = (*ref)->Id();
        ASSERT_GE(id, 0) << (*ref)->Name();
        EXPECT_STREQ(Variable_BuiltIn_GetName(id), (*ref)->Name());
    }
    EXPECT_GT(count, 0);
    Variable_BuiltIn_FreeAll();
    GameHeader_SetVersionTwoMode(savedMode);
}

TEST_F(BuiltinNames, AnIdIsKeptUntilTheTableChangesAndFoundAgainThen) {
    static const lang::BuiltinRef ref{"probe_builtin"};
    const struct {
        const char* step;
        void (*fill)();
        int32_t id;
        const char* error;   // of the call; "" for none
        const char* called;  // the body the call reached
    } steps[] = {
        {"missing", [] {}, kFunctionIdNone, "probe: the built-in probe_builtin is not available", nullptr},
        {"registered later", [] { Code_Function_Add("probe_builtin", First, 0); }, 0, "", "first"},
        // Another name appended: the id found before still names the same entry.
        {"table grown", [] { Code_Function_Add("other", Second, 0); }, 0, "", "first"},
        // The game started again with the families in another order: the same name, another entry.
        {"table refilled",
         [] {
             Code_Function_FreeAll();
             Code_Function_Add("other", First, 0);
             Code_Function_Add("probe_builtin", Second, 0);
         },
         1, "", "second"},
        {"table emptied", [] { Code_Function_FreeAll(); }, kFunctionIdNone,
         "probe: the built-in probe_builtin is not available", nullptr},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.step);
        step.fill();
        g_called.clear();
        EXPECT_EQ(ref.Id(), step.id);
        ScriptValue out;
        EXPECT_EQ(ErrorOf([&] { out = Call(ref); }), *step.error ? step.error : "<no error>");
        if (step.called) {
            EXPECT_EQ(g_called, std::vector<std::string>{step.called});
            EXPECT_EQ(out.Real(), std::string(step.called) == "first" ? 1 : 2);
        } else {
            EXPECT_TRUE(g_called.empty());
        }
    }
}

} // namespace
