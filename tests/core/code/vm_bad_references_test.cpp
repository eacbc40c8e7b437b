// Bad-reference mode of the bytecode interpreter (g_VMBadRefsIgnore, which debug_event switches), by
// one table over push and pop through a target (-9) or a container (-10) and calls of a value, each
// run with the mode off and on; and the texts of the index errors of push and pop.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/code/variable_access.h"
#include "engine/core/code/variable_names.h"
#include "engine/core/object_base.h"
#include "engine/core/script_array.h"
#include "engine/core/script/property_defaults.h"
#include "tests/core/code/vm_test_support.h"
#include "tests/support/object_runtime_calls.h"

namespace {

using namespace vmtest;

// "<argument 1> | <argument 0>": what lies below a row's last item and that item.
void F_TestPair(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    RValue_SetString(&result, (Describe(args[1]) + " | " + Describe(args[0])).c_str());
}

// Leaves an index failure pending (index 9 of an empty array), as a built-in that reads past an
// array's end and handles it itself does.
void F_TestStaleIndexError(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue*) {
    g_ArrayIndexError = ArrayIndexError{1, 9, 0, 0, -1};
    RValue_SetReal(&result, 0);
}

Item VUnset() {
    RValue v = RValue_MakeUndefined();
    RValue_SetUnset(&v);
    return V(v);
}

class VMBadReferences : public VMTest {
protected:
    void SetUp() override {
        VMTest::SetUp();
        runtime.emplace();
        Code_Function_Add("test_pair", F_TestPair, 2);
        Code_Function_Add("test_stale_index_error", F_TestStaleIndexError, 0);
        ASSERT_TRUE(Code_Function_Find("test_pair", &pairId));
        ASSERT_TRUE(Code_Function_Find("test_stale_index_error", &staleId));
        member = Code_Variable_FindAllocSlot("vm_test_member");
    }
    void TearDown() override {
        g_VMBadRefsIgnore = false;
        runtime.reset();
        VMTest::TearDown();
    }

    // A struct whose member holds 5 (kept by the fixture's values).
    Item Struct() {
        RValue made = RValue_MakeUndefined();
        PLObjectBase* o = RValue_NewStruct(&made);
        RValue five = RValue_MakeReal(5);
        Variable_SetOnObject(o, member, kNoArrayIndex, &five);
        Values().push_back(made);
        return V(made);
    }

    // Runs the row's code above the marker 7 and describes the marker and what the code left above it.
    std::string Run(const std::function<void(bc::Assembler&)>& build) {
        bc::Assembler a;
        Push(a, VReal(7));
        build(a);
        a.Call(pairId, 2);
        bc::Code code("bad_reference_code", a, 1);
        const std::string outcome = OutcomeOrThrown(code.get());
        return outcome.rfind("string ", 0) == 0 ? outcome.substr(7) : outcome;
    }

    // What an unresolved target or container of a push names: the kind name of its scope, the
    // variable's name and id and no index.
    std::string Unresolved(int32_t id) const {
        return std::string("Variable <unknown_object>.") + Code_Variable_GetName(id) + "(" + std::to_string(id) +
               ", -2147483648) cannot be resolved.";
    }

    std::optional<jsrt::RuntimeOn> runtime;
    int32_t pairId = -1;
    int32_t staleId = -1;
    int32_t member = -1;
};

TEST_F(VMBadReferences, TargetsContainersAndCalleesThatNameNothingAreSkippedInTheMode) {
    const std::string target = Unresolved(member);
    const std::string container = Unresolved(-1);
    const std::string stored = "real 7 | int32 1"; // the store left the marker alone
    struct Row {
        const char* name;
        std::function<void(bc::Assembler&)> build;
        std::string off, on;
    };
    const Row rows[] = {
        // push through a target (-9)
        {"push, undefined target", [&](bc::Assembler& a) { Push(a, VUndefined()); a.PushVar(kScopeTarget, member); },
         "TypeError: " + target, "real 7 | undefined"},
        {"push, unset target", [&](bc::Assembler& a) { Push(a, VUnset()); a.PushVar(kScopeTarget, member); },
         "ReferenceError: " + target, "real 7 | undefined"},
        {"push, struct target", [&](bc::Assembler& a) { Push(a, Struct()); a.PushVar(kScopeTarget, member); },
         "real 7 | real 5", "real 7 | real 5"},
        {"push, number naming no instance", [&](bc::Assembler& a) { Push(a, VReal(3)); a.PushVar(kScopeTarget, member); },
         "error: Unable to find instance for object index 3", "error: Unable to find instance for object index 3"},
        // pop through a target (-9): the value below the target
        {"pop, undefined target", [&](bc::Assembler& a) {
             Push(a, VReal(9));
             Push(a, VUndefined());
             a.PopVar(kScopeTarget, member);
             Push(a, VInt(1));
         }, "TypeError: " + target, stored},
        {"pop, unset target", [&](bc::Assembler& a) {
             Push(a, VReal(9));
             Push(a, VUnset());
             a.PopVar(kScopeTarget, member);
             Push(a, VInt(1));
         }, "TypeError: " + target, stored},
        {"pop, string target", [&](bc::Assembler& a) {
             Push(a, VReal(9));
             Push(a, VString("100005"));
             a.PopVar(kScopeTarget, member);
             Push(a, VInt(1));
         }, "TypeError: " + target, stored},
        {"pop, number naming no instance", [&](bc::Assembler& a) {
             Push(a, VReal(9));
             Push(a, VReal(3));
             a.PopVar(kScopeTarget, member);
             Push(a, VInt(1));
         }, "error: Unable to find instance for object index 3", "error: Unable to find instance for object index 3"},
        // push through a container (-10): the key below the container
        {"push, undefined container", [&](bc::Assembler& a) {
             Push(a, VString("y"));
             Push(a, VUndefined());
             a.PushContainer();
         }, "TypeError: " + container, "real 7 | undefined"},
        {"push, unset container", [&](bc::Assembler& a) {
             Push(a, VString("y"));
             Push(a, VUnset());
             a.PushContainer();
         }, "ReferenceError: " + container, "real 7 | undefined"},
        // pop through a container (-10): the value, the key, the container
        {"pop, number container", [&](bc::Assembler& a) {
             Push(a, VReal(9));
             Push(a, VString("y"));
             Push(a, VReal(3));
             a.PopVar(kScopeContainer, 0);
             Push(a, VInt(1));
         }, "TypeError: Variable number[string](0, -2147483648) cannot be resolved.", stored},
        {"pop, undefined container", [&](bc::Assembler& a) {
             Push(a, VReal(9));
             Push(a, VString("y"));
             Push(a, VUndefined());
             a.PopVar(kScopeContainer, 0);
             Push(a, VInt(1));
         }, "TypeError: Variable undefined[string](0, -2147483648) cannot be resolved.", stored},
        // calls of a value: two arguments, the self value, the callee on top
        {"call, string callee", [&](bc::Assembler& a) {
             Push(a, VReal(2));
             Push(a, VReal(1));
             Push(a, VReal(-4));
             Push(a, VString("ab"));
             a.CallValue(2);
         }, "TypeError: Invalid callv target #2", "real 7 | undefined"},
        {"call, undefined callee, no arguments", [&](bc::Assembler& a) {
             Push(a, VReal(-4));
             Push(a, VUndefined());
             a.CallValue(0);
         }, "TypeError: Invalid callv target #2", "real 7 | undefined"},
        {"call, unset callee", [&](bc::Assembler& a) {
             Push(a, VReal(1));
             Push(a, VReal(-4));
             Push(a, VUnset());
             a.CallValue(1);
         }, "ReferenceError: Invalid callv target", "ReferenceError: Invalid callv target"},
        {"call, number naming no function", [&](bc::Assembler& a) {
             Push(a, VReal(-4));
             Push(a, VReal(77777));
             a.CallValue(0);
         }, "error: attempting to call invalid function with script index 77777",
         "error: attempting to call invalid function with script index 77777"},
    };
    for (const Row& row : rows) {
        for (const bool mode : {false, true}) {
            SCOPED_TRACE(std::string(row.name) + (mode ? ", mode on" : ", mode off"));
            g_VMBadRefsIgnore = mode;
            EXPECT_EQ(Run(row.build), mode ? row.on : row.off);
        }
    }
}

// A read or store outside an array reports the index, the array's length, the scope, the variable's
// name and id and the index asked for; a store past the end grows the array.
TEST_F(VMBadReferences, IndexErrorsOfPushAndPopNameTheIndexAndTheLength) {
    const std::string local = Code_Variable_GetName(0);
    const std::string name = Code_Variable_GetName(member);
    const std::string id = std::to_string(member);
    // local 0 := [3]
    const auto oneElementLocal = [](bc::Assembler& a) {
        Push(a, VReal(3));
        a.PushI(0).PopVar(kScopeLocal, bc::Ref(0, true, false));
    };
    struct Row {
        const char* name;
        std::function<void(bc::Assembler&)> build;
        std::string expected;
    };
    const Row rows[] = {
        {"push of a local past the end", [&](bc::Assembler& a) {
             oneElementLocal(a);
             a.PushI(5).PushVar(kScopeLocal, bc::Ref(0, true, false));
         }, "error: Push :: Execution Error - Variable Index [5] out of range [1] - -7." + local + "(0,5)"},
        {"push of a local below 0", [&](bc::Assembler& a) {
             oneElementLocal(a);
             a.PushI(-1).PushVar(kScopeLocal, bc::Ref(0, true, false));
         }, "error: Push :: Execution Error - Variable Index [-1] out of range [1] - -7." + local + "(0,-1)"},
        {"push of a global past the end", [&](bc::Assembler& a) {
             Push(a, VReal(3));
             a.PushI(0).PopVar(kScopeGlobal, bc::Ref(member, true, false));
             a.PushI(2).PushVar(kScopeGlobal, bc::Ref(member, true, false));
         }, "error: Push :: Execution Error - Variable Index [2] out of range [1] - -5." + name + "(" + id + ",2)"},
        {"store into a local below 0", [&](bc::Assembler& a) {
             oneElementLocal(a);
             Push(a, VReal(4));
             a.PushI(-1).PopVar(kScopeLocal, bc::Ref(0, true, false));
             Push(a, VInt(1));
         }, "error: Pop :: Execution Error - Variable Index [-1] out of range [1] - -7." + local + "(0,-1)"},
        {"store into a global below 0", [&](bc::Assembler& a) {
             Push(a, VReal(3));
             a.PushI(0).PopVar(kScopeGlobal, bc::Ref(member, true, false));
             Push(a, VReal(4));
             a.PushI(-2).PopVar(kScopeGlobal, bc::Ref(member, true, false));
             Push(a, VInt(1));
         }, "error: Pop :: Execution Error - Variable Index [-2] out of range [1] - -5." + name + "(" + id + ",-2)"},
        {"store past the end grows the local", [&](bc::Assembler& a) {
             oneElementLocal(a);
             Push(a, VReal(4));
             a.PushI(2).PopVar(kScopeLocal, bc::Ref(0, true, false));
             a.PushI(2).PushVar(kScopeLocal, bc::Ref(0, true, false));
         }, "real 7 | real 4"},
        {"an index error left by a built-in is not this store's", [&](bc::Assembler& a) {
             oneElementLocal(a);
             Push(a, VReal(4));
             a.Call(staleId, 0).PopZ(kTypeValue);
             a.PushI(0).PopVar(kScopeLocal, bc::Ref(0, true, false));
             a.PushI(0).PushVar(kScopeLocal, bc::Ref(0, true, false));
         }, "real 7 | real 4"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Run(row.build), row.expected);
    }
}

} // namespace
