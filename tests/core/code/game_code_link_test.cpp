#include "engine/core/code/game_code_link.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/code/builtin_table.h"
#include "engine/core/code/builtin_variables.h"
#include "engine/core/code/global_object.h"
#include "engine/core/code/variable_names.h"
#include "engine/core/script_call_stack.h"
#include "tests/support/recording_console.h"

namespace {

bool ReadNothing(PLObjectBase*, int32_t, RValue*) { return true; }

NameIdRef v_a{"link_a", 100000}, v_b{"link_b", 100001}, v_builtin{"link_builtin_var", -1},
    v_extra{"link_extra", -1};
NameIdRef* g_vars[] = {&v_a, &v_b, &v_builtin, &v_extra, nullptr};
NameIdRef f_builtin{"link_fn", 0}, f_missing{"link_missing_fn", 0};
NameIdRef* g_functions[] = {&f_builtin, &f_missing, nullptr};
ScriptStackFrame* g_head = nullptr;

GameCodeLink* Fill(GameCodeLink* link) {
    link->globalVariableCount = 2;
    link->instanceVariableCount = 2;
    link->variableRefs = g_vars;
    link->functionRefs = g_functions;
    link->callStackHead = &g_head;
    return link;
}

void Nop(RValue&, PLObjectBase*, PLObjectBase*, int, RValue*) {}

TEST(GameCodeLink, ResolvesSlotsBuiltinsAndNewNamesInTwoPhases) {
    v_a.id = 100000;
    v_b.id = 100001;
    v_builtin.id = -1;
    v_extra.id = -1;
    Variable_BuiltIn_FreeAll();
    Variable_BuiltIn_Add("link_builtin_var", ReadNothing, nullptr);
    Code_Function_FreeAll();
    Code_Function_Add("link_fn", Nop, 0);
    GameCodeLink_SetFillFunction(Fill);
    ASSERT_NE(GameCodeLink_Load(), nullptr);

    GameCodeLink_BeginLoad();
    EXPECT_EQ(v_builtin.id, Variable_BuiltIn_Find("link_builtin_var"));
    EXPECT_EQ(v_extra.id, -1); // no built-in of that name: waits for the second phase
    EXPECT_EQ(Code_Variable_Find("link_b"), 100001);
    ASSERT_NE(Variable_GetGlobalObject(), nullptr);

    std::string errors;
    {
        // A function no registry knows stays -1 and is named on the debug console; the load goes on.
        CapturingConsole debug;
        EXPECT_TRUE(GameCodeLink_Resolve(&errors)) << errors;
        EXPECT_EQ(debug.pieces, std::vector<std::string>{"Unable to find function link_missing_fn\n"});
    }
    EXPECT_EQ(errors, "");
    EXPECT_EQ(v_a.id, 100000);
    EXPECT_EQ(v_b.id, 100001);
    EXPECT_EQ(v_extra.id, 100002); // a new slot after the compiled ones
    EXPECT_EQ(f_builtin.id, 0);
    EXPECT_EQ(f_missing.id, -1);

    // The compiled code's call stack is the one error reports read.
    {
        ScriptStackFrameScope frame("twc_Script_x", nullptr);
        EXPECT_EQ(g_head, &frame.Frame());
    }
    GameCodeLink_Free();
    EXPECT_EQ(GameCodeLink_Get(), nullptr);
    GameCodeLink_SetFillFunction(nullptr);
    Code_Function_FreeAll();
    Variable_BuiltIn_FreeAll();
}

// Two instance slots under one name: the first slot's reference ends with the second's id, and the
// load is refused.
NameIdRef v_twiceA{"link_twice", 100000}, v_twiceB{"link_twice", 100001};
NameIdRef* g_twiceVars[] = {&v_twiceA, &v_twiceB, nullptr};

GameCodeLink* FillTwice(GameCodeLink* link) {
    link->globalVariableCount = 2;
    link->instanceVariableCount = 2;
    link->variableRefs = g_twiceVars;
    link->callStackHead = &g_head;
    return link;
}

TEST(GameCodeLink, AnInstanceSlotNamedOtherwiseRefusesTheLoad) {
    GameCodeLink_SetFillFunction(FillTwice);
    ASSERT_NE(GameCodeLink_Load(), nullptr);
    GameCodeLink_BeginLoad();
    std::string errors;
    EXPECT_FALSE(GameCodeLink_Resolve(&errors));
    EXPECT_EQ(errors, "Variable link_twice should be at instance slot 0 but the game data names it otherwise\n");
    GameCodeLink_Free();
    GameCodeLink_SetFillFunction(nullptr);
}

} // namespace
