// The bytecode interpreter's variables, stack instructions, calls, branches, with-environments,
// returns, preparation checks, call stacks and collector safety.

#include <functional>
#include <string>
#include <vector>

#include "engine/base/settings.h"
#include "engine/core/code/builtin_variables.h"
#include "engine/core/code/variable_access.h"
#include "engine/core/code/variable_names.h"
#include "engine/core/gc.h"
#include "engine/core/instance_selection.h"
#include "engine/core/method_value.h"
#include "engine/core/object_base.h"
#include "engine/core/script/array_objects.h"
#include "engine/core/script/script_exception.h"
#include "engine/core/script_call_stack.h"
#include "tests/core/code/vm_test_support.h"
#include "tests/core/collector_test_scope.h"
#include "tests/support/recording_console.h"

namespace {

using namespace vmtest;
using Build = std::function<void(bc::Assembler&)>;

class VMExec : public VMTest {};

// An int32 as a value (a real) on the stack.
void PushNumber(bc::Assembler& a, int16_t n) { a.PushI(n).Conv(kTypeInt32, kTypeValue); }

// One program and the text its run must give: the kind and value of what it leaves, or "error: "
// and the message. One local is declared unless the row says otherwise, so slot 0 can be used.
struct Row {
    const char* name;
    Build build;
    std::string expected;
    int32_t locals = 1;
};

// Each row is assembled and run afresh, so rows share no locals or operand stack. A failing row is
// reported by name and the rest still run.
void RunRows(const std::vector<Row>& rows) {
    for (const Row& row : rows) {
        bc::Assembler a;
        row.build(a);
        EXPECT_EQ(Outcome(a, row.locals), row.expected) << row.name;
    }
}

TEST_F(VMExec, VariablesInEachScope) {
    const int32_t g = Code_Variable_FindAllocSlot("vm_test_global");
    // Locals go by slot number, and the error for an unset one prints the variable name registered
    // under that number. The name is asked for here because it depends on what has been
    // registered.
    const std::string local0 = Code_Variable_GetName(0);
    RunRows({
        {"local by push.l", [](bc::Assembler& a) { PushNumber(a, 5); a.PopLocal(0).PushLocal(0); }, "real 5"},
        {"local by scope -7", [](bc::Assembler& a) { PushNumber(a, 6); a.PopLocal(0).PushVar(kScopeLocal, 0); }, "real 6"},
        {"global by push.g", [g](bc::Assembler& a) { PushNumber(a, 7); a.PopVar(kScopeGlobal, g).PushGlobal(g); }, "real 7"},
        {"global by scope -5", [g](bc::Assembler& a) { PushNumber(a, 8); a.PopVar(kScopeGlobal, g).PushVar(kScopeGlobal, g); },
         "real 8"},
        {"typed int32 stored as a real", [](bc::Assembler& a) { a.PushInt(9).PopLocal(0, kTypeInt32).PushLocal(0); }, "real 9"},
        {"typed int64 stays int64", [](bc::Assembler& a) { a.PushL(9).PopLocal(0, kTypeInt64).PushLocal(0); }, "int64 9"},
        {"typed bool", [](bc::Assembler& a) { a.PushB(1).PopLocal(0, kTypeBool).PushLocal(0); }, "bool 1"},
        {"typed string", [](bc::Assembler& a) { a.PushS(kAb).PopLocal(0, kTypeString).PushLocal(0); }, "string ab"},
        {"value on top, scope from the stack", [g](bc::Assembler& a) {
             // The scope lies below the value on the stack, so it is pushed first. The int32 4 is
             // stored as a real, as with the typed local above.
             a.PushI(kScopeGlobal).PushInt(4).PopVar(0, bc::Ref(g, false), kTypeInt32, kTypeInt32).PushGlobal(g);
         }, "real 4"},
        {"array element store and read", [](bc::Assembler& a) {
             // For an element store the index lies on top of the value. The local holds nothing
             // yet: storing at index 2 makes the array.
             PushNumber(a, 3);
             a.PushI(2).PopVar(kScopeLocal, bc::Ref(0, true, false), kTypeValue);
             a.PushI(2).PushVar(kScopeLocal, bc::Ref(0, true, false));
         }, "real 3"},
        {"create and grow flags make an array of a number", [](bc::Assembler& a) {
             // The local first holds the number 0. Reading element 0 with the create and grow
             // flags replaces that number by an array; the element itself is dropped and the local
             // is read again to show the change.
             PushNumber(a, 0);
             a.PopLocal(0).PushI(0).PushVar(kScopeLocal, bc::Ref(0, true, true, true)).PopZ(kTypeValue).PushLocal(0);
         }, "array"},
        {"container element by key", [](bc::Assembler& a) {
             // Stores 3 at index 1, which makes the local an array that can then be read as a
             // container.
             PushNumber(a, 3);
             a.PushI(1).PopVar(kScopeLocal, bc::Ref(0, true, false), kTypeValue);
             Push(a, VInt(1)); // the key
             a.PushLocal(0);   // the container, on top
             a.PushContainer();
         }, "real 3"},
        {"local never set, push.l", [](bc::Assembler& a) { a.PushLocal(0); },
         "error: local variable " + local0 + "(0) not set before reading it."},
    });
}

// Errors that name a variable (the name is looked up as the error is raised).
TEST_F(VMExec, VariableErrorsNameTheVariable) {
    // The id gets a name but never a value, so reading it must fail.
    const int32_t never = Code_Variable_FindAllocSlot("vm_test_never");
    const std::string id = std::to_string(never);
    // The message is split around the variable's name, which is filled in only after the run. A
    // row whose message ends with the name has an empty second part.
    const struct {
        const char* name;
        Build build;
        std::string before, after; // the texts around the variable's name
    } rows[] = {
        {"global never set, push.g", [never](bc::Assembler& a) { a.PushGlobal(never); },
         "error: global variable name '", "' index (" + id + ") not set before reading it."},
        {"noone reads nothing", [never](bc::Assembler& a) { a.PushVar(kScopeNoone, never); },
         "error: Variable <unknown_object>.", "(" + id + ", -2147483648) not set before reading it."},
        {"store into all is refused", [never](bc::Assembler& a) { PushNumber(a, 1); a.PopVar(kScopeAll, never); },
         "error: Pop :: Execution Error - Variable references invalid object (-3).", ""},
    };
    for (const auto& row : rows) {
        bc::Assembler a;
        row.build(a);
        const std::string outcome = Outcome(a, 1);
        EXPECT_EQ(outcome, row.before + Code_Variable_GetName(never) + row.after) << row.name;
    }
}

TEST_F(VMExec, SelfOtherAndStaticVariables) {
    RValue holder = RValue_MakeUndefined();
    PLObjectBase* self = RValue_NewStruct(&holder);
    // The struct is held only by a C++ local, so it is made a root for the time of the run. The
    // GC_PopRoot at the end of the test is its counterpart.
    GC_PushRoot(self);
    const int32_t id = Code_Variable_FindAllocSlot("vm_test_member");
    bc::Assembler a;
    // The same variable id is stored once in self and once in the static scope. The sum 11 + 12 =
    // 23 comes out only if the two stores went to different objects.
    PushNumber(a, 11);
    a.PopVar(kScopeSelf, id);
    PushNumber(a, 12);
    a.PopVar(kScopeStatic, id);
    a.PushVar(kScopeSelf, id).PushVar(kScopeStatic, id).Op(kOpAdd, kTypeValue, kTypeValue);
    // Wrapped in a code record of its own, because the statics belong to the record and are read
    // from it after the run.
    bc::Code code("statics", a);
    // A static the code declares: its slot exists on the code's static object.
    RValue_SetUnset(code->GetStaticObject()->GetSlot(id));
    EXPECT_EQ(Outcome(code.get(), {}, self), "real 23");
    RValue read = RValue_MakeUndefined();
    EXPECT_TRUE(Variable_GetInstanceValue(self, id, kNoIndex, &read, false, false));
    EXPECT_EQ(Describe(read), "real 11");
    // Reads the slot straight from the static object, past the interpreter, to show that the value
    // outlives the run.
    EXPECT_EQ(Describe(*code->staticObject->PeekSlot(id)), "real 12");
    GC_PopRoot();
}

TEST_F(VMExec, StackRearrangements) {
    RunRows({
        {"pop.e swaps the two top values", [](bc::Assembler& a) {
             // The swap turns 10, 3 into 3, 10. An operator takes the lower item as its left
             // operand, so the result is 3 - 10 = -7; without the swap it would be 7.
             PushNumber(a, 10);
             PushNumber(a, 3);
             a.Rotate(kTypeValue, 1).Op(kOpSub, kTypeValue, kTypeValue);
         }, "real -7"},
        {"dup of two strings keeps their order", [](bc::Assembler& a) {
             // The stack becomes ab, cd, ab, cd. Joining from the top gives abcd, then cdabcd,
             // then abcdabcd; copies in the wrong order would give another text.
             a.PushS(kAb).PushS(kCd).Dup(kTypeString, 1);
             a.Op(kOpAdd, kTypeString, kTypeString).Op(kOpAdd, kTypeString, kTypeString).Op(kOpAdd, kTypeString, kTypeString);
         }, "string abcdabcd"},
        {"dup of a value", [](bc::Assembler& a) { a.PushS(kAb).Conv(kTypeString, kTypeValue).Dup(kTypeValue).Op(kOpAdd, kTypeValue, kTypeValue); },
         "string abab"},
        {"swap one below two", [](bc::Assembler& a) {
             // The 1 on top moves below the two items under it: 100, 10, 1 becomes 1, 100, 10.
             // Then 100 - 10 = 90 and 1 - 90 = -89; unswapped it would be 100 - 9 = 91.
             a.PushInt(100).PushInt(10).PushInt(1).Swap(kTypeInt32, 1, 2);
             a.Op(kOpSub, kTypeInt32, kTypeInt32).Op(kOpSub, kTypeInt32, kTypeInt32);
         }, "int32 -89"},
        {"popz of strings and values", [](bc::Assembler& a) {
             // Each popz must name the type of the item it drops, so the converted string goes as
             // a value and the one below as a string. The 1 shows that the stack is in order
             // afterwards.
             a.PushS(kAb).PushS(kCd).Conv(kTypeString, kTypeValue).PopZ(kTypeValue).PopZ(kTypeString).PushI(1);
         }, "int32 1"},
    });
}

TEST_F(VMExec, BuiltinCalls) {
    RunRows({
        {"no arguments: the result is pushed", [](bc::Assembler& a) {
             // The 7 below the call shows where the result lands: with no arguments the built-in
             // gives 0, which is pushed above it, and 7 - 0 = 7.
             PushNumber(a, 7);
             a.Call(kTestCount, 0).Op(kOpSub, kTypeValue, kTypeValue);
         }, "real 7"},
        {"three arguments: the result takes the third's place", [](bc::Assembler& a) {
             // Arguments are pushed last to first. The built-in's result grows by 1000 for each
             // argument and by the argument's value, here 3000 + 6 = 3006, and 7 - 3006 = -2999
             // shows that all three arguments were taken off.
             PushNumber(a, 7);
             PushNumber(a, 3);
             PushNumber(a, 2);
             PushNumber(a, 1);
             a.Call(kTestCount, 3).Op(kOpSub, kTypeValue, kTypeValue);
         }, "real -2999"},
        {"an error of a built-in", [](bc::Assembler& a) { PushNumber(a, 1); a.Call(kTestRaise, 0); }, "error: raised by a built-in"},
        // A variadic body called with nothing that reads its first argument finds undefined, not the
        // value popped from where the arguments would be.
        {"a variadic built-in given no arguments", [](bc::Assembler& a) {
             a.PushD(5.5).PopZ(kTypeDouble);
             a.Call(kTestFirst, 0);
         }, "undefined"},
    });
    // The frames are gone after the error row as well as after the calls that returned.
    EXPECT_EQ(ScriptStack_Head(), nullptr);
}

TEST_F(VMExec, ScriptCalls) {
    // three(a, b, c): gives c, undefined when fewer arguments came.
    bc::Assembler three;
    // The id of argument 0; argument n is read through this id plus n.
    const int32_t firstArgumentId = BuiltinVariable_FirstGlobal() + 2;
    three.PushVar(kScopeArgumentById, firstArgumentId + 2).Ret(kTypeValue);
    // The last two numbers are the script's locals and its declared arguments. A call with fewer
    // than 3 arguments gets the missing ones as undefined.
    const int32_t threeId = bc::AddScript("three", three, 0, 3);
    // ends(): runs off its end.
    bc::Assembler ends;
    ends.PushI(1).PopZ(kTypeInt32);
    const int32_t endsId = bc::AddScript("ends", ends);
    bc::Assembler exits;
    exits.PushI(1).Exit();
    const int32_t exitsId = bc::AddScript("exits", exits);
    // Script ids are 100000 plus the index in the script table. This entry has a name but no
    // bytecode, and as the last one added it leaves emptyId + 1 naming nothing.
    const int32_t emptyId = 100000 + Script_AddName("not_bytecode");

    RunRows({
        {"arguments padded with undefined", [=](bc::Assembler& a) { PushNumber(a, 1); a.Call(threeId, 1); }, "undefined"},
        {"all arguments", [=](bc::Assembler& a) {
             // Pushed last to first, so the 3 becomes argument 2, the one the script returns.
             PushNumber(a, 3);
             PushNumber(a, 2);
             PushNumber(a, 1);
             a.Call(threeId, 3);
         }, "real 3"},
        {"the result replaces the arguments", [=](bc::Assembler& a) {
             // The 100 lies below the arguments and must survive the call: 100 - 3 = 97.
             PushNumber(a, 100);
             PushNumber(a, 3);
             PushNumber(a, 2);
             PushNumber(a, 1);
             a.Call(threeId, 3).Op(kOpSub, kTypeValue, kTypeValue);
         }, "real 97"},
        {"by id in the first argument", [=](bc::Assembler& a) {
             PushNumber(a, 3);
             PushNumber(a, 2);
             PushNumber(a, 1);
             // The script's id is pushed last and so is argument 0 of the built-in. The count 4
             // covers it and the three arguments meant for the script.
             a.PushInt(threeId).Conv(kTypeInt32, kTypeValue).Call(kCallScriptById, 4);
         }, "real 3"},
        {"running off the end gives 0", [=](bc::Assembler& a) { a.Call(endsId, 0); }, "real 0"},
        {"exit gives undefined", [=](bc::Assembler& a) { a.Call(exitsId, 0); }, "undefined"},
        {"a script without bytecode gives undefined", [=](bc::Assembler& a) { a.Call(emptyId, 0); }, "undefined"},
        {"a missing script", [=](bc::Assembler& a) { a.Call(emptyId + 1, 0); }, "error: call to non-existent script\n"},
    });
}

// A caller kept across changes of the script table calls what the table holds at each run, not the
// script its call found the first time.
TEST_F(VMExec, ScriptCallsFollowTheScriptTable) {
    // The index the next script added would get. The caller is assembled with this id while
    // nothing stands there yet.
    const int32_t id = 100000 + Script_GetCount();
    bc::Assembler caller;
    caller.Call(id, 0).Ret(kTypeValue);
    bc::Code code("caller", caller);
    // Makes a script that returns n, so that the result tells which script was called.
    auto gives = [](int16_t n) {
        bc::Assembler a;
        PushNumber(a, n);
        a.Ret(kTypeValue);
        return a;
    };
    const struct {
        const char* name;
        std::function<void()> fill; // fills the table's slot `id` (the table is empty before)
        std::string expected;
    } rows[] = {
        {"a script", [&] { bc::AddScript("one", gives(1)); }, "real 1"},
        {"another script in the same slot", [&] { bc::AddScript("two", gives(2)); }, "real 2"},
        {"a script without bytecode", [] { Script_AddName("not_bytecode"); }, "undefined"},
        {"the first script again", [&] { bc::AddScript("one", gives(1)); }, "real 1"},
        {"no script", [] {}, "error: call to non-existent script\n"},
    };
    const int32_t before = Script_GetCount();
    for (const auto& row : rows) {
        // Empties the table and fills it up to the same length, so that whatever the row adds
        // lands at index `before` again and is what the id names. A row that adds nothing leaves
        // the id past the end.
        Script_Init();
        for (int32_t k = 0; k < before; ++k) Script_AddName("filler");
        row.fill();
        EXPECT_EQ(Outcome(code.get()), row.expected) << row.name;
        // The second run goes through a call that has already met this row's table entry, a path
        // the first run does not take.
        EXPECT_EQ(Outcome(code.get()), row.expected) << row.name << " (second run)";
    }
}

TEST_F(VMExec, RecursionAndItsLimit) {
    const int32_t fib = bc::AddFib();
    bc::Assembler a;
    // fib(20) = 6765, reached through nested calls whose results are added in the callers.
    a.PushInt(20).Conv(kTypeInt32, kTypeValue).Call(fib, 1);
    EXPECT_EQ(Outcome(a), "real 6765");

    // endless(): calls itself until the stack ends it.
    const int32_t id = 100000 + Script_GetCount();
    bc::Assembler endless;
    // Each level leaves a string on the stack below its call, so the overflow ends a run with many
    // strings still held.
    endless.PushS(kAb).Call(id, 0);
    bc::AddScript("endless", endless);
    bc::Assembler b;
    b.Call(id, 0);
    EXPECT_EQ(Outcome(b), "error: Stack overflow detected - endless");
    // The error passed through all nested calls, and none of their frames may stay on the list.
    EXPECT_EQ(ScriptStack_Head(), nullptr);
}

TEST_F(VMExec, MethodValueCalls) {
    RValue holder = RValue_MakeUndefined();
    PLObjectBase* structure = RValue_NewStruct(&holder);
    GC_PushRoot(structure);
    RValue unbound = RValue_MakeUndefined();
    RValue boundToStruct = RValue_MakeUndefined();
    // The second argument is the value to bind. An undefined one gives a method without a self of
    // its own; the holder's struct gives a bound one.
    ASSERT_TRUE(Method_MakeFromFunctionId(&unbound, &unbound, kTestCount));
    ASSERT_TRUE(Method_MakeFromFunctionId(&boundToStruct, &holder, kTestSelf));
    const int32_t arg0 = BuiltinVariable_FirstGlobal() + 2;
    bc::Assembler twice;
    twice.PushVar(kScopeArgumentById, arg0).PushVar(kScopeArgumentById, arg0).Op(kOpAdd, kTypeValue, kTypeValue).Ret(kTypeValue);
    RValue bytecodeMethod = RValue_MakeUndefined();
    const RValue none = RValue_MakeUndefined();
    // The script doubles its one argument, so it shows both that the bytecode ran and that the
    // argument reached it.
    ASSERT_TRUE(Method_MakeFromFunctionId(&bytecodeMethod, &none, bc::AddScript("twice", twice, 0, 1)));
    // The bytecode cannot contain an object, so each one is put in Values() and fetched during the
    // run by its position there, through kTestValue. The positions are int16_t because PushI takes
    // no more.
    Values().push_back(unbound);
    const int16_t unboundAt = static_cast<int16_t>(Values().size() - 1);
    Values().push_back(boundToStruct);
    const int16_t boundAt = static_cast<int16_t>(Values().size() - 1);
    Values().push_back(bytecodeMethod);
    const int16_t bytecodeAt = static_cast<int16_t>(Values().size() - 1);
    Values().push_back(holder);
    const int16_t structAt = static_cast<int16_t>(Values().size() - 1);
    // A method object that carries nothing to run (as a bound function object of the object runtime).
    RValue empty = RValue_MakeUndefined();
    RValue_NewMethodRef(&empty);
    Values().push_back(empty);
    const int16_t emptyAt = static_cast<int16_t>(Values().size() - 1);
    auto pushValue = [](bc::Assembler& a, int16_t at) { a.PushI(at).Conv(kTypeInt32, kTypeValue).Call(kTestValue, 1); };

    RunRows({
        {"a built-in method", [=](bc::Assembler& a) {
             // The order for a call of a value: the arguments last to first, then the self value,
             // then the callee on top. The count names the arguments only. Two arguments with the
             // sum 3 give 2003.
             PushNumber(a, 2);
             PushNumber(a, 1);
             pushValue(a, structAt); // the self value
             pushValue(a, unboundAt);
             a.CallValue(2);
         }, "real 2003"},
        {"a bound method runs with its struct", [=](bc::Assembler& a) {
             PushNumber(a, -4); // no instance: the bound struct is self
             pushValue(a, boundAt);
             // A value is pushed and dropped after the call, so the outcome is the call's own
             // result only if the stack was left in order.
             a.CallValue(0).PushI(0).Conv(kTypeInt32, kTypeValue).PopZ(kTypeValue);
         }, "object"},
        {"a bytecode method", [=](bc::Assembler& a) {
             // The argument 21 is read twice and added: 42.
             PushNumber(a, 21);
             pushValue(a, structAt);
             pushValue(a, bytecodeAt);
             a.CallValue(1);
         }, "real 42"},
        {"a number that names nothing", [](bc::Assembler& a) {
             PushNumber(a, -4);
             a.PushInt(77777).Conv(kTypeInt32, kTypeValue).CallValue(0);
         }, "error: attempting to call invalid function with script index 77777"},
        {"a string", [](bc::Assembler& a) {
             PushNumber(a, -4);
             a.PushS(kAb).Conv(kTypeString, kTypeValue).CallValue(0);
         }, "error: Invalid callv target #2"},
        {"a method with nothing to run", [=](bc::Assembler& a) {
             // The callee is a method object, yet there is nothing in it to run. It gets another
             // message than the string above, which is no method at all.
             pushValue(a, structAt);
             pushValue(a, emptyAt);
             a.CallValue(0);
         }, "error: Invalid callv target #1"},
    });
    GC_PopRoot();
}

// A method bound to a struct whose "[[BoundArgs]]" holds values receives them in front of the call's
// own arguments, for built-ins and bytecode alike; the array keeps its values.
TEST_F(VMExec, BoundArgumentsComeBeforeTheCallsOwn) {
    RValue holder = RValue_MakeUndefined();
    PLObjectBase* structure = RValue_NewStruct(&holder);
    GC_PushRoot(structure);
    // argument0 * 100 + argument1 * 10 + argument2, as a bytecode script of three arguments.
    const int32_t arg0 = BuiltinVariable_FirstGlobal() + 2;
    bc::Assembler digits;
    digits.PushVar(kScopeArgumentById, arg0).PushI(100).Op(kOpMul, kTypeInt32, kTypeValue);
    // With the arguments 7, 8 and 9 this gives 700 + 80 + 9 = 789, so each digit of the result
    // tells which value arrived at which place.
    digits.PushVar(kScopeArgumentById, arg0 + 1).PushI(10).Op(kOpMul, kTypeInt32, kTypeValue).Op(kOpAdd, kTypeValue, kTypeValue);
    digits.PushVar(kScopeArgumentById, arg0 + 2).Op(kOpAdd, kTypeValue, kTypeValue).Ret(kTypeValue);
    const int32_t digitsId = bc::AddScript("digits", digits, 0, 3);
    // A method of the function, bound to the struct, with the values bound in advance.
    auto bound = [&](int32_t function, std::vector<RValue> values) {
        RValue method = RValue_MakeUndefined();
        EXPECT_TRUE(Method_MakeFromFunctionId(&method, &holder, function));
        RValue array = RValue_MakeUndefined();
        // Builds the array from the values' count and first element; an empty list gives an array
        // with nothing bound.
        JS_ArrayConstruct(array, nullptr, nullptr, static_cast<int>(values.size()), values.data());
        method.obj->AddValue("[[BoundArgs]]", &array, 0);
        // The local values are released once the array is built. The calls later take the bound
        // values from the array, so it must not depend on these.
        for (RValue& v : values) RValue_FreeToUndefined(&v);
        Values().push_back(method);
        return static_cast<int16_t>(Values().size() - 1);
    };
    // Called with 1 it sees 10, 20 and 1: three arguments with the sum 31, thus 3031.
    const int16_t countTwo = bound(kTestCount, {RValue_MakeReal(10), RValue_MakeReal(20)});
    // Called with 1 and 2 it sees five arguments with the sum 63, thus 5063.
    const int16_t countThree = bound(kTestCount, {RValue_MakeReal(10), RValue_MakeReal(20), RValue_MakeReal(30)});
    const int16_t countNone = bound(kTestCount, {});
    RValue text = RValue_MakeUndefined();
    RValue_InitString(&text, "bound text");
    // Two rows call this same method. The second finds the text unchanged, so a call neither uses
    // up nor releases the bound string.
    const int16_t first = bound(kTestFirst, {text});
    // (An array made of one real would be an empty one of that capacity.)
    const int16_t digitsOne = bound(digitsId, {RValue_MakeInt32(7)});
    // The script declares three arguments, so the fourth bound value has no digit in the result:
    // 123.
    const int16_t digitsFour = bound(digitsId, {RValue_MakeReal(1), RValue_MakeReal(2), RValue_MakeReal(3), RValue_MakeReal(4)});
    auto call = [](int16_t method, std::vector<int16_t> arguments) {
        // The returned function runs later, in RunRows, so it holds copies of the position and of
        // the arguments.
        return [=](bc::Assembler& a) {
            // From the back, because the first argument must be pushed last.
            for (auto it = arguments.rbegin(); it != arguments.rend(); ++it) PushNumber(a, *it);
            PushNumber(a, -4); // the self value: the bound struct wins
            a.PushI(method).Conv(kTypeInt32, kTypeValue).Call(kTestValue, 1);
            // Counts only the arguments passed here; the bound ones are added by the call itself.
            a.CallValue(static_cast<int32_t>(arguments.size()));
        };
    };
    RunRows({
        {"two bound, one passed", call(countTwo, {1}), "real 3031"},
        {"three bound reach below the callee", call(countThree, {1, 2}), "real 5063"},
        {"none bound", call(countNone, {5}), "real 1005"},
        {"a bound string is a copy", call(first, {}), "string bound text"},
        {"the same again", call(first, {9}), "string bound text"},
        {"bytecode: the bound value is argument 0", call(digitsOne, {8, 9}), "real 789"},
        {"bytecode: more bound than declared", call(digitsFour, {}), "real 123"},
    });
    GC_PopRoot();
}

// A code record run from inside a call (as an event performed by a built-in) sees that call's
// arguments, and what it stores in them stays.
TEST_F(VMExec, ACodeRunFromACallSeesItsArguments) {
    const int32_t arg0 = BuiltinVariable_FirstGlobal() + 2;
    // Static, because the built-in below is a lambda without captures and could not reach a local
    // of the test.
    static CCode* performed;
    bc::Assembler body; // argument0 * 10 + argument1; then argument1 = 0
    body.PushVar(kScopeArgumentById, arg0).PushI(10).Op(kOpMul, kTypeInt32, kTypeValue);
    body.PushVar(kScopeArgumentById, arg0 + 1).Op(kOpAdd, kTypeValue, kTypeValue);
    // The result computed above stays on the stack while the 0 is pushed over it and stored, and
    // is what Ret then returns.
    PushNumber(body, 0);
    body.PopVar(kScopeArgumentById, arg0 + 1).Ret(kTypeValue);
    bc::Code code("performed", body);
    performed = code.get();
    Code_Function_Add(
        "test_perform",
        [](RValue& result, PLObjectBase* self, PLObjectBase* other, int, RValue*) {
            // No arguments are handed on: the code finds those of the call that is running.
            Code_Execute(self, other, performed, &result, 0);
        },
        0);
    // The function was just added at the end of the table, so it has the last index.
    const int32_t perform = Code_Function_GetCount() - 1;
    bc::Assembler caller; // test_perform() * 100 + argument1
    caller.Call(perform, 0).PushI(100).Op(kOpMul, kTypeInt32, kTypeValue);
    caller.PushVar(kScopeArgumentById, arg0 + 1).Op(kOpAdd, kTypeValue, kTypeValue).Ret(kTypeValue);
    bc::Code run("caller", caller, 0, 2);
    // The performed code gives 4 * 10 + 2 = 42 and sets argument 1 to 0, so the caller gives 4200
    // + 0. If the store were lost, the result would be 4202.
    EXPECT_EQ(Outcome(run.get(), {RValue_MakeReal(4), RValue_MakeReal(2)}), "real 4200");
}

// A run that stores into its argument and then raises leaves the stored value in the caller's cell,
// not the value it released.
TEST_F(VMExec, ARunEndedByAnErrorHandsBackItsArguments) {
    const int32_t arg0 = BuiltinVariable_FirstGlobal() + 2;
    bc::Assembler a;
    // The store replaces the caller's string, and the error comes before Ret is reached.
    a.PushS(kCd).Conv(kTypeString, kTypeValue).PopVar(kScopeArgumentById, arg0).Call(kTestRaise, 0).Ret(kTypeValue);
    bc::Code code("stores_then_raises", a);
    RValue argument = RValue_MakeUndefined();
    RValue_InitString(&argument, std::string(40, 'a').c_str());
    // Runs the code directly with a pointer to the argument, so that the cell can be looked at
    // after the error.
    EXPECT_EQ(ErrorOf([&] { RValue result = RValue_MakeUndefined(); VM_ExecCode(code.get(), nullptr, nullptr, &result, nullptr, 1, &argument); }),
              "raised by a built-in");
    EXPECT_EQ(Describe(argument), "string cd");
    RValue_FreeToUndefined(&argument);
}

// With -trace each run names its code and each script entered from bytecode its name, on the debug
// console, whichever way the call goes: by id (prepared, and again once the call site knows the
// script), through the id in the first argument, or as a method value.
TEST_F(VMExec, TraceNamesRunsAndScriptCalls) {
    bc::Assembler one;
    PushNumber(one, 1);
    one.Ret(kTypeValue);
    const int32_t id = bc::AddScript("traced_script", one);
    RValue method = RValue_MakeUndefined();
    const RValue none = RValue_MakeUndefined();
    ASSERT_TRUE(Method_MakeFromFunctionId(&method, &none, id));
    // The method takes position 0 of Values() and the struct position 1; the bytecode below uses
    // these numbers.
    Values().push_back(method);
    RValue holder = RValue_MakeUndefined();
    RValue_NewStruct(&holder);
    Values().push_back(holder);
    bc::Assembler a;
    // The first of the three ways, the call by id. Its result is dropped, as is the next one's, so
    // that the last call gives the outcome.
    a.Call(id, 0).PopZ(kTypeValue);
    a.PushInt(id).Conv(kTypeInt32, kTypeValue).Call(kCallScriptById, 1).PopZ(kTypeValue);
    a.PushI(1).Conv(kTypeInt32, kTypeValue).Call(kTestValue, 1); // the self value
    a.PushI(0).Conv(kTypeInt32, kTypeValue).Call(kTestValue, 1); // the method
    a.CallValue(0);
    bc::Code code("traced_caller", a);
    // One line for the run itself, then one for each of the three calls of the script.
    const std::vector<std::string> oneRun = {"script = traced_caller\n", "script call = traced_script\n",
                                             "script call = traced_script\n", "script call = traced_script\n"};
    // The pass without tracing comes first and expects an empty console.
    for (const bool trace : {false, true}) {
        SCOPED_TRACE(trace);
        // A new console for each pass, so that the pieces of one do not count in the other.
        CapturingConsole debug;
        g_Settings.trace = trace;
        EXPECT_EQ(Outcome(code.get()), "real 1");
        // Run again on the same code record, so the call by id is now one that already knows its
        // script. The lines must be the same.
        EXPECT_EQ(Outcome(code.get()), "real 1");
        // The setting is global and is reset at once, before the checks.
        g_Settings.trace = false;
        std::vector<std::string> expected;
        if (trace) {
            expected = oneRun;
            expected.insert(expected.end(), oneRun.begin(), oneRun.end());
        }
        EXPECT_EQ(debug.pieces, expected);
    }
}

TEST_F(VMExec, LoopsAndTheClock) {
    // Static, since the hook is a lambda without captures. It is set to 0 on the next line because
    // a static keeps its count if the test is repeated.
    static int turns;
    turns = 0;
    // Gives back the hook that was set before, which the test puts in place again at its end.
    VMTurnHook saved = VM_SetTurnHook([](VMState*) { ++turns; });
    // for (i = 0; i < 5000; i++) sum += i
    bc::Assembler a;
    // Both labels are made before the loop, because the branch to done is assembled before the
    // place it leads to.
    auto top = a.NewLabel();
    auto done = a.NewLabel();
    PushNumber(a, 0);
    a.PopLocal(0);
    PushNumber(a, 0);
    a.PopLocal(1);
    // The condition is tested at the top, so it is evaluated 5001 times, the last time to leave
    // the loop.
    a.Bind(top).PushLocal(0).PushInt(5000).Set(kCmpLess, kTypeInt32, kTypeValue).BF(done);
    a.PushLocal(1).PushLocal(0).Op(kOpAdd, kTypeValue, kTypeValue).PopLocal(1);
    a.PushLocal(0).PushI(1).Op(kOpAdd, kTypeInt32, kTypeValue).PopLocal(0).B(top);
    a.Bind(done).PushLocal(1);
    // The sum of 0 to 4999 is 4999 * 5000 / 2 = 12497500.
    EXPECT_EQ(Outcome(a, 2), "real 12497500");
    // 5001 taken and 5000 not taken conditional branches and 5000 back branches: two turns.
    EXPECT_EQ(turns, 2);
    VM_SetTurnHook(saved);
}

TEST_F(VMExec, CollectionsAtTurnsKeepWhatTheRunHolds) {
    CollectorTestScope collector;
    // A full collection at each turn, in the middle of the loop, while the run still holds values
    // in its local and on its stack.
    VMTurnHook saved = VM_SetTurnHook([](VMState*) { GC_StressCollect(); });
    // A struct in a local and another on the stack across 8192 branches, then both read.
    const int32_t id = Code_Variable_FindAllocSlot("vm_test_member");
    bc::Assembler a;
    auto top = a.NewLabel();
    auto done = a.NewLabel();
    PushNumber(a, 0);
    a.PopLocal(0);
    // The PushI(0) puts a plain int32 below the struct. It is dropped by type after the loop,
    // which works only if the store took exactly the struct and the 5.
    a.PushI(0).PushInt(0).Conv(kTypeInt32, kTypeValue).Call(kTestValue, 1); // the struct kept on the stack
    a.Bind(top).PushLocal(0).PushInt(8192).Set(kCmpLess, kTypeInt32, kTypeValue).BF(done);
    a.PushLocal(0).PushI(1).Op(kOpAdd, kTypeInt32, kTypeValue).PopLocal(0).B(top);
    a.Bind(done);
    PushNumber(a, 5);
    // The store wants its target object on top of the value. The struct lies below the 5, so the
    // two are swapped first.
    a.Rotate(kTypeValue, 1).PopVar(kScopeTarget, id);
    a.PopZ(kTypeInt32).PushLocal(0);
    RValue made = RValue_MakeUndefined();
    RValue_NewStruct(&made);
    Values().push_back(made);
    // The bytecode fetches its struct by position 0, so nothing else may have been put in Values()
    // before.
    ASSERT_EQ(Values().size(), 1u);
    EXPECT_EQ(Outcome(a, 1), "real 8192");
    RValue read = RValue_MakeUndefined();
    // Reads the member from the struct itself, which shows that the object on the stack was still
    // the same one after the collections.
    EXPECT_TRUE(Variable_GetInstanceValue(Values()[0].obj, id, kNoIndex, &read, false, false));
    EXPECT_EQ(Describe(read), "real 5");
    VM_SetTurnHook(saved);
}

// A small world for the with tests: object 0 without instances, 1 with two, 2 with three and 3
// with one marked deleted. The expected lists depend on the order in which SetUp adds the
// instances.
class VMWith : public VMTest {
protected:
    void SetUp() override {
        VMTest::SetUp();
        World_Clear();
        World_AddObject(0, -1);
        World_AddObject(1, -1);
        World_AddObject(2, -1);
        World_AddObject(3, -1);
        a = Add(100001, 1, InstanceListKind::RoomActive);
        b = Add(100002, 1, InstanceListKind::RoomActive);
        c = Add(100003, 2, InstanceListKind::RoomActive);
        d = Add(100004, 2, InstanceListKind::RoomActive);
        e = Add(100005, 2, InstanceListKind::RoomActive);
        // This puts e on a second list besides the active one, so a walk over both lists would
        // meet it twice.
        World_AppendOnce(e, InstanceListKind::PendingChange);
        deleted = Add(100006, 3, InstanceListKind::RoomActive);
        // The deleted instance stays in its list, so it is the visit that has to pass over it.
        World_SetInstanceFlags(deleted, kInstanceFlagDeleted);
    }
    void TearDown() override {
        // The world is emptied before the base fixture is taken down, the reverse of the order in
        // SetUp.
        World_Clear();
        VMTest::TearDown();
    }
    static PLObjectBase* Add(int32_t id, int32_t objectIndex, InstanceListKind list) {
        PLObjectBase* instance = PLObjectBase_Create(0, VALUE_UNSET, OBJECT_TYPE_INSTANCE, false);
        World_AddInstance(instance, id, objectIndex, list);
        return instance;
    }
    // with (target) test_record(); then test_self() (self after the environment).
    std::vector<PLObjectBase*> Visit(int32_t target, PLObjectBase* self, bool leaveEarly = false) {
        // The record is shared by all runs, so it is emptied before each visit.
        Recorded().clear();
        bc::Assembler asm_;
        auto body = asm_.NewLabel();
        auto pop = asm_.NewLabel();
        auto after = asm_.NewLabel();
        // Pushenv is given the label of popenv, so that a target without instances goes straight
        // there and the body does not run.
        asm_.PushInt(target).PushEnv(pop);
        asm_.Bind(body).Call(kTestRecord, 0).PopZ(kTypeValue);
        // Leaves the with after the first instance: this popenv only ends the environment, and the
        // branch then jumps over the ordinary one, which would go on to the next instance.
        if (leaveEarly) asm_.PopEnvLeave().B(after);
        // Returns to the body as long as there is another instance to visit.
        asm_.Bind(pop).PopEnv(body);
        asm_.Bind(after).Call(kTestSelf, 0);
        bc::Code code("with", asm_);
        RValue result = bc::Run(code.get(), {}, self);
        // Null if self was no object after the with, so that a comparison with the entering
        // instance fails.
        selfAfter = result.Kind() == VALUE_OBJECT ? result.obj : nullptr;
        return Recorded();
    }
    PLObjectBase *a, *b, *c, *d, *e, *deleted;
    PLObjectBase* selfAfter = nullptr;
};

TEST_F(VMWith, VisitsEachInstanceOnceAndRestoresSelf) {
    using V = std::vector<PLObjectBase*>;
    struct WithRow {
        const char* name;
        int32_t target;
        // The order counts. The two instances of object 1 come in list order, while the three of
        // object 2 and the five found by all come from the last to the first.
        V expected;
    } rows[] = {
        {"object without instances", 0, {}},
        {"two instances in list order", 1, {a, b}},
        {"three instances from the last, one also pending", 2, {e, d, c}},
        {"an instance id", 100002, {b}},
        {"an instance marked deleted", 100006, {}},
        {"noone", kScopeNoone, {}},
        {"all", kScopeAll, {e, d, c, b, a}},
    };
    for (const WithRow& row : rows) {
        EXPECT_EQ(Visit(row.target, a), row.expected) << row.name;
        // Checked for the empty targets too: self must be back even when the body never ran.
        EXPECT_EQ(selfAfter, a) << row.name;
    }
    EXPECT_EQ(Visit(kScopeSelf, a), V{a});
    // Object 2 is visited from its last instance, so leaving after the first visit records e
    // alone.
    EXPECT_EQ(Visit(2, a, true), V{e}) << "left early";
    EXPECT_EQ(selfAfter, a);
}

TEST_F(VMWith, OtherIsTheEnteringSelfAndStructsCanBeEntered) {
    // with (all) { the body reads other }
    bc::Assembler asm_;
    auto body = asm_.NewLabel();
    auto pop = asm_.NewLabel();
    asm_.PushI(kScopeAll).PushEnv(pop);
    asm_.Bind(body).PushI(0).PopZ(kTypeInt32);
    asm_.Bind(pop).PopEnv(body);
    EXPECT_EQ(Outcome(asm_), "undefined");

    RValue holder = RValue_MakeUndefined();
    PLObjectBase* structure = RValue_NewStruct(&holder);
    GC_PushRoot(structure);
    Values().push_back(holder);
    bc::Assembler o;
    auto ob = o.NewLabel();
    auto op = o.NewLabel();
    // The second argument of PushEnv is set because the stack holds a value with the struct in it;
    // the other uses enter through an int32.
    o.PushI(0).Conv(kTypeInt32, kTypeValue).Call(kTestValue, 1).PushEnv(op, true);
    o.Bind(ob).Call(kTestRecord, 0).PopZ(kTypeValue);
    o.Bind(op).PopEnv(ob);
    Recorded().clear();
    EXPECT_EQ(Outcome(o), "undefined");
    // The struct is visited once, and the test needs no instance of the world for it.
    EXPECT_EQ(Recorded(), std::vector<PLObjectBase*>{structure});
    GC_PopRoot();
    // Global cannot be entered: the with raises an error when the code is run.
    EXPECT_EQ(ErrorOf([&] { Visit(kScopeGlobal, a); }), "Cannot use global in with statement");
}

// with over a value: the value, then -9 and pushenv. A number names the target, a struct is entered,
// anything else raises; a -9 that only a run computes has no value below it and raises too.
TEST_F(VMWith, TheTargetFormEntersTheValueBelowTheTarget) {
    RValue holder = RValue_MakeUndefined();
    PLObjectBase* structure = RValue_NewStruct(&holder);
    GC_PushRoot(structure);
    using Visited = std::vector<PLObjectBase*>;
    const struct {
        const char* name;
        // The value that is pushed below the -9, from which the real target is taken.
        Item value;
        Visited expected;
        std::string error;
    } rows[] = {
        {"an instance id as a real", VReal(100002), {b}, "<no error>"},
        {"an object index as an int64", VInt64(1), {a, b}, "<no error>"},
        {"an object index as a bool", VBool(true), {a, b}, "<no error>"},
        {"an instance id as a string", VString("100003"), {c}, "<no error>"},
        {"a struct", V(holder), {structure}, "<no error>"},
        {"a value of -9 is a target like noone", VReal(-9), {}, "<no error>"},
        {"undefined", VUndefined(), {}, "invalid with reference"},
    };
    for (const auto& row : rows) {
        Recorded().clear();
        bc::Assembler asm_;
        auto body = asm_.NewLabel();
        auto pop = asm_.NewLabel();
        // The value goes first and the -9 over it. With the constant right before pushenv,
        // preparation can tell that one more item has to be popped.
        Push(asm_, row.value);
        asm_.PushI(kScopeTarget).PushEnv(pop);
        asm_.Bind(body).Call(kTestRecord, 0).PopZ(kTypeValue);
        asm_.Bind(pop).PopEnv(body);
        asm_.Call(kTestSelf, 0);
        std::string outcome;
        bc::Code code("with_value", asm_);
        EXPECT_EQ(ErrorOf([&] {
                      RValue result = bc::Run(code.get(), {}, a);
                      outcome = Describe(result);
                      // Reached only if nothing was raised, so the row with undefined skips it. In
                      // the others the trailing test_self must give back a, the self the run began
                      // with.
                      EXPECT_EQ(result.Kind() == VALUE_OBJECT ? result.obj : nullptr, a) << row.name;
                  }),
                  row.error)
            << row.name;
        // Compared for the failing row as well: the error must come before the body has run once.
        EXPECT_EQ(Recorded(), row.expected) << row.name;
    }
    // -9 read from a local: the plain form, with nothing below the target.
    bc::Assembler computed;
    auto body = computed.NewLabel();
    auto pop = computed.NewLabel();
    // The number goes through a local, so it is known only during the run. Preparation lets the
    // code pass, unlike the constant -9 in PreparationRefusesBrokenCode, and the error comes from
    // pushenv itself.
    computed.PushI(-9).Conv(kTypeInt32, kTypeValue).PopLocal(0);
    computed.PushLocal(0).Conv(kTypeValue, kTypeInt32).PushEnv(pop);
    computed.Bind(body).Call(kTestRecord, 0).PopZ(kTypeValue);
    computed.Bind(pop).PopEnv(body);
    Recorded().clear();
    EXPECT_EQ(Outcome(computed, 1), "error: invalid with reference");
    EXPECT_TRUE(Recorded().empty());
    GC_PopRoot();
}

TEST_F(VMExec, PreparationRefusesBrokenCode) {
    // A program that must be refused, with a part of the message expected. No locals are declared
    // unless the row says so.
    struct Refusal {
        const char* name;
        Build build;
        std::string reason;
        int32_t locals = 0;
    } rows[] = {
        {"a branch past the end", [](bc::Assembler& a) { a.Word(bc::Assembler::Make(kOpB, 0, 0, 0, false) | 5); },
         "a branch leads outside the code's instructions (offset 0)"},
        {"a branch before the start", [](bc::Assembler& a) { a.PushI(1).Word(bc::Assembler::Make(kOpB, 0, 0, 0, false) | 0x7FFFFE); },
         "a branch leads outside the code's instructions (offset 4)"},
        {"a branch into an operand", [](bc::Assembler& a) {
             // Branch distances count words from the branch itself. 2 words lead to offset 8,
             // while the push takes 4 to 11, so the target is its operand. In the rows above, 5
             // words lead to 20 in a code of 4 bytes, and 0x7FFFFE is -2 words, from 4 to -4.
             a.Word(bc::Assembler::Make(kOpB, 0, 0, 0, false) | 2).PushInt(1);
         }, "a branch leads outside the code's instructions (offset 0)"},
        {"a pop of an empty stack", [](bc::Assembler& a) { a.PopZ(kTypeValue); }, "popz pops an empty stack (offset 0)"},
        {"an operator short of an operand", [](bc::Assembler& a) { a.PushI(1).Op(kOpAdd, kTypeInt32, kTypeInt32); },
         "an operator pops an empty stack (offset 4)"},
        {"an item of another type", [](bc::Assembler& a) { a.PushI(1).PopZ(kTypeString); },
         "popz pops a string where the stack holds a int32 (offset 4)"},
        {"a missing local", [](bc::Assembler& a) { a.PushLocal(3); }, "push.l names the local 3 of a code with 2 locals (offset 0)", 2},
        {"a missing local in a pop", [](bc::Assembler& a) { a.PushI(1).Conv(kTypeInt32, kTypeValue).PopLocal(2); },
         "pop names the local 2 of a code with 2 locals (offset 8)", 2},
        {"paths with different stacks", [](bc::Assembler& a) {
             auto join = a.NewLabel();
             // The push.b takes 8 bytes and the branch 4, so the PushI stands at 12 and the join
             // at 16. The branch arrives there with an empty stack, the other path with an int32.
             a.PushB(1).BT(join).PushI(1);
             a.Bind(join).Exit();
         }, "paths meet with different stacks (offset 16)"},
        {"a with over -9 without the value below", [](bc::Assembler& a) {
             auto pop = a.NewLabel();
             // Here the -9 is a constant, so preparation expects a value below it and refuses the
             // code for the missing one.
             a.PushI(kScopeTarget).PushEnv(pop);
             a.Bind(pop).PopEnvLeave();
         }, "pushenv pops an empty stack (offset 4)"},
        {"a string past the table", [](bc::Assembler& a) { a.PushS(99); }, "push names the string 99 of a table of 9 (offset 0)"},
        {"a built-in past the table", [](bc::Assembler& a) { a.Call(5000, 0); },
         "call names the function 5000, which is no built-in or script (offset 0)"},
        {"a built-in variable past the table", [](bc::Assembler& a) { a.PushBuiltin(Variable_BuiltIn_GetCount()); },
         "push.b names the built-in variable"},
        {"a cut operand", [](bc::Assembler& a) { a.Word(bc::Assembler::Make(kOpPush, kTypeDouble, 0, 0, true)).Operand32(0); },
         "the last instruction's operand runs past the end of the code"},
        {"a break", [](bc::Assembler& a) { a.Word(0xFFFF0000u); }, "needs the debugger (offset 0)"},
        {"a comparison without a kind", [](bc::Assembler& a) { a.PushI(1).PushI(2).Set(0, kTypeInt32, kTypeInt32); },
         "set has the comparison kind 0 (offset 8)"},
        {"popenv without pushenv", [](bc::Assembler& a) { a.PopEnvLeave(); }, "popenv pops an empty stack (offset 0)"},
    };
    for (const Refusal& row : rows) {
        bc::Assembler a;
        row.build(a);
        bc::Code code("broken", a, row.locals);
        const std::string outcome = Outcome(code.get());
        // rfind with start 0 matches only at the beginning, so the message must open with the
        // code's name and the refusal.
        EXPECT_EQ(outcome.rfind("error: Bytecode of broken refused: ", 0), 0u) << row.name << ": " << outcome;
        // The reason may stand anywhere in the rest, which lets a row leave out a number that
        // depends on the size of a table.
        EXPECT_NE(outcome.find(row.reason), std::string::npos) << row.name << ": " << outcome;
    }
}

TEST_F(VMExec, CallStacksShowBytecodeFramesWithLines) {
    // inner(): line 7 calls debug_get_callstack; outer(): line 2 calls inner.
    bc::Assembler inner;
    // Line counts from 0 and debug_get_callstack from 1, so 6 is shown as inner:7.
    inner.Line(6).Call(kCallstack, 0).Ret(kTypeValue);
    const int32_t innerId = bc::AddScript("inner", inner);
    bc::Assembler outer;
    outer.Line(0).PushI(0).PopZ(kTypeInt32).Line(1).Call(innerId, 0).Ret(kTypeValue);
    bc::Code code("outer", outer);
    RValue result = bc::Run(code.get());
    ASSERT_EQ(result.Kind(), VALUE_ARRAY);
    std::vector<std::string> texts;
    for (int32_t i = 0; i < result.arr->length; ++i) texts.push_back(Describe(result.arr->items[i]));
    // The innermost frame comes first, beginning with the built-in itself, and a real 0 follows
    // the last frame.
    EXPECT_EQ(texts, (std::vector<std::string>{"string debug_get_callstack", "string inner:7", "string outer:2", "real 0"}));
    RValue_FreeToUndefined(&result);

    // The call stack of a runtime error raised two calls deep.
    bc::Assembler raising;
    raising.Line(4).Call(kTestRaise, 0);
    const int32_t raisingId = bc::AddScript("raising", raising);
    bc::Assembler caller;
    caller.Line(2).Call(raisingId, 0);
    bc::Code callerCode("caller", caller);
    std::vector<std::string> stack;
    try {
        bc::Run(callerCode.get());
        // Without this, a run that raised nothing would fail only through the empty list below,
        // with a less clear message.
        ADD_FAILURE() << "no error";
    } catch (const PLTWCException& e) {
        const int id = Code_Variable_Find("stacktrace");
        // The name may be unregistered, the thrown value no object or the slot missing. Each case
        // gives a null pointer, which the assertion turns into a failure before anything is read.
        const RValue* member = id >= 0 && e.Value().Kind() == VALUE_OBJECT ? e.Value().obj->PeekSlot(id) : nullptr;
        ASSERT_TRUE(member && member->Kind() == VALUE_ARRAY);
        for (int32_t i = 0; i < member->arr->length; ++i) {
            const char* text = RValue_GetCString(&member->arr->items[i]);
            stack.push_back(text ? text : "");
        }
    }
    EXPECT_EQ(stack, (std::vector<std::string>{"test_raise", "raising (line 4)", "caller (line 2)"}));
    // The exception left through two bytecode frames and a built-in, and all of them must be off
    // the list.
    EXPECT_EQ(ScriptStack_Head(), nullptr);
}

TEST_F(VMExec, SharedCodeIsPreparedOnce) {
    bc::Assembler a;
    a.PushI(1).Call(kTestValue, 0).PopZ(kTypeValue).PopZ(kTypeInt32);
    const std::vector<uint8_t> bytes = a.Bytes();
    // Both buffers are made over the same bytes, not over equal copies. The vector is declared
    // before them and so outlives both.
    std::unique_ptr<VMBuffer> first(VMBuffer::Borrow(bytes.data(), static_cast<int32_t>(bytes.size())));
    std::unique_ptr<VMBuffer> second(VMBuffer::Borrow(bytes.data(), static_cast<int32_t>(bytes.size())));
    first->PrepareHandlers();
    second->PrepareHandlers();
    EXPECT_EQ(first->Prepared(), second->Prepared());
    // The prepared form must stay usable for the second buffer once the first is gone.
    first.reset();
    ASSERT_NE(second->Prepared(), nullptr);
    // Four instructions were assembled, and the prepared form has one handler more.
    EXPECT_EQ(second->Prepared()->handlers.size(), 5u);
    // The call of a built-in gets the direct handler; offsets inside an operand map to no instruction.
    EXPECT_EQ(second->Prepared()->handlers[1], &DoCallBuiltinDirect);
    // The map is indexed by word. The push is word 0 and the call word 1, so word 2 is the call's
    // operand and gives -1, and word 3 is the first popz, instruction 2.
    EXPECT_EQ(second->Prepared()->offsetMap[2], -1);
    EXPECT_EQ(second->Prepared()->offsetMap[3], 2);
}

} // namespace

namespace {

TEST_F(VMExec, RunsPadTheirArgumentsAndGiveThemBack) {
    // Stores 9 into argument 0, reads argument 2 (padded), leaves nothing when asked to.
    const int32_t first = BuiltinVariable_FirstGlobal() + 2;
    bc::Assembler a;
    PushNumber(a, 9);
    // Argument 2 was declared but not passed, so the value left on the stack is undefined.
    a.PopVar(kScopeArgumentById, first).PushVar(kScopeArgumentById, first + 2);
    bc::Code code("arguments", a, 0, 3);
    RValue argument = RValue_MakeReal(1);
    // Starts as 5, so that the undefined found afterwards must have been written by the run.
    RValue result = RValue_MakeReal(5);
    VM_ExecCode(code.get(), nullptr, nullptr, &result, nullptr, 1, &argument);
    EXPECT_EQ(Describe(result), "undefined");
    // The store into argument 0 shows in the caller's own cell after the run.
    EXPECT_EQ(Describe(argument), "real 9");

    bc::Assembler quiet;
    quiet.PushI(1).PopZ(kTypeInt32);
    bc::Code nothing("nothing", quiet);
    result = RValue_MakeReal(5);
    VM_ExecCode(nothing.get(), nullptr, nullptr, &result, nullptr, 0, nullptr);
    EXPECT_EQ(Describe(result), "real 5") << "a run that leaves nothing leaves the result alone";
}

TEST_F(VMExec, DeepRecursionMovesTheStackAndKeepsEveryFrame) {
    // sum(n) = n <= 0 ? 0 : n + sum(n - 1), 3000 calls deep: the stack block grows several times.
    const int32_t id = 100000 + Script_GetCount();
    const int32_t n = BuiltinVariable_FirstGlobal() + 2;
    bc::Assembler s;
    auto recurse = s.NewLabel();
    s.PushVar(kScopeArgumentById, n).PushI(0).Set(kCmpGreater, kTypeInt32, kTypeValue).BT(recurse);
    s.PushI(0).Conv(kTypeInt32, kTypeValue).Ret(kTypeValue);
    // Pushes and drops a string on every level, so that the operand stack is used for something
    // other than numbers too.
    s.Bind(recurse).PushS(kAb).PopZ(kTypeString);
    // This n stays on the stack during the inner call and is added to its result afterwards. Every
    // level thus holds an operand that must survive each move of the block.
    s.PushVar(kScopeArgumentById, n);
    s.PushVar(kScopeArgumentById, n).PushI(1).Op(kOpSub, kTypeInt32, kTypeValue).Call(id, 1);
    s.Op(kOpAdd, kTypeValue, kTypeValue).Ret(kTypeValue);
    bc::AddScript("sum", s, 0, 1);
    bc::Assembler a;
    a.PushInt(3000).Conv(kTypeInt32, kTypeValue).Call(id, 1);
    // 3000 * 3001 / 2 = 4501500; one frame with a wrong n would change the sum.
    EXPECT_EQ(Outcome(a), "real 4501500");
}

TEST_F(VMExec, SuppressedErrorsEndTheRunQuietly) {
    bc::Assembler a;
    // The division of integers by zero raises while a string lies on the stack. The 7 pushed after
    // it must not become the result.
    a.PushS(kAb).PushInt(1).PushInt(0).Op(kOpDiv, kTypeInt32, kTypeInt32).PushI(7);
    bc::Code code("quiet", a);
    RValue result = RValue_MakeReal(5);
    {
        ErrorSuppressionScope suppressed;
        VM_ExecCode(code.get(), nullptr, nullptr, &result, nullptr, 0, nullptr);
    }
    // Under suppression no exception leaves the run; the flag tells that an error happened, and
    // the result keeps its 5.
    EXPECT_TRUE(g_ErrorPending);
    EXPECT_EQ(Describe(result), "real 5");
    // The flag is global, so it is cleared for the tests that follow.
    g_ErrorPending = false;
}

TEST_F(VMExec, CallStackDepthIsLimitedByItsArgument) {
    bc::Assembler inner;
    // The argument 2 limits the number of frames listed.
    inner.PushI(2).Conv(kTypeInt32, kTypeValue).Call(kCallstack, 1).Ret(kTypeValue);
    const int32_t innerId = bc::AddScript("inner", inner);
    bc::Assembler outer;
    outer.Call(innerId, 0);
    bc::Code code("outer", outer);
    RValue result = bc::Run(code.get());
    ASSERT_EQ(result.Kind(), VALUE_ARRAY);
    // The two frames allowed and one closing item. Without the limit the frame of outer would be
    // listed as well.
    EXPECT_EQ(result.arr->length, 3);
    // No line was marked in this script, so its name stands without a number.
    EXPECT_EQ(Describe(result.arr->items[1]), "string inner");
    RValue_FreeToUndefined(&result);
}

} // namespace
