// The script fronts: VirtualMachine and vesk_byte_CallFrame over the C++ machine (fields other scripts
// read, methods that call into the machine) and the program front ByteCode.
#include <string>
#include <vector>

#include "engine/core/gc.h"
#include "engine/core/runtime_error.h"
#include "game/lang/vm_front.h"
#include "tests/game/lang/vm_fixture.h"

namespace {

using namespace lang;
using langtest::VmTest;

// Tests here drive the machine through script-side fronts and compare the fields a script would
// read with what the calls did. SetUp clears what came before, so Output() and ErrorShorts() show
// only the test's own work even where a test never goes through RunSource.
class VmFrontTest : public VmTest {
  protected:
    void SetUp() override {
        VmTest::SetUp();
        CallGlobal(v_EmptyErrors, {});
        // Printed() leaves out this many of the oldest console lines. RunSource sets the count
        // itself, but a test that calls the front directly depends on this line.
        printedBefore = ConsoleLines().size();
    }
    static ScriptValue NewFront() { return New(f_VirtualMachine, {}); }
    // The engine error a call raises ("" when none).
    template <typename F> static std::string Raised(F call) {
        // Only ScriptRuntimeError becomes text; an exception of another type passes through and
        // fails the test.
        try {
            call();
        } catch (const ScriptRuntimeError& e) {
            return e.what();
        }
        return "";
    }
};

// The TEST_P bodies run only through this instantiation, under names such as
// Collection/VmFrontTest.InterpretCompilesAndRuns/Stressed.
INSTANTIATE_VM_TESTS(VmFrontTest);

TEST_P(VmFrontTest, ANewMachineHasTheFirstFieldsAndSharesOnlyItsMethods) {
    const ScriptValue a = NewFront();
    const ScriptValue b = NewFront();
    EXPECT_EQ(Field(a, v_chunk).Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(Field(a, v_ip).Real(), 0);
    EXPECT_EQ(Field(a, v_frame).Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(Field(a, v_frameCount).Real(), 0);
    EXPECT_EQ(Field(a, v_stackTop).Real(), 0);
    EXPECT_EQ(Field(a, v_openUpvalues).Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(Length(Field(a, v_globals)), 0);
    EXPECT_EQ(Length(Field(a, v_globalNames)), 0);
    const struct {
        const NameIdRef& field;
        int32_t length;
    } arrays[] = {{v_frames, 64}, {v_stack, 128}};
    // The kind is checked besides the value, so a slot holding something other than a real fails
    // even if it would read as 0.
    for (const auto& c : arrays) {
        const ScriptValue array = Field(a, c.field);
        ASSERT_EQ(Length(array), c.length) << c.field.name;
        for (int32_t i = 0; i < c.length; ++i) {
            EXPECT_EQ(At(array, i).Kind(), VALUE_REAL) << c.field.name << i;
            EXPECT_EQ(At(array, i).Real(), 0) << c.field.name << i;
        }
    }
    // A push on one front must move its own stackTop only: a goes to 1 while b stays at 0.
    CallMethod(a, v_push, {ScriptValue(7)});
    EXPECT_EQ(Field(a, v_stackTop).Real(), 1);
    EXPECT_EQ(Field(b, v_stackTop).Real(), 0);
    EXPECT_NE(MachineOfFront(a.Obj()), MachineOfFront(b.Obj()));
    // An object that is no front gives a null machine, not an error.
    EXPECT_EQ(MachineOfFront(Global()), nullptr);
    EXPECT_EQ(GlobalVar(v_VirtualMachine).Kind(), VALUE_OBJECT);
    EXPECT_EQ(GlobalVar(v_vesk_byte_CallFrame).Kind(), VALUE_OBJECT);
    EXPECT_EQ(GlobalVar(v_ByteCode).Kind(), VALUE_OBJECT);
}

TEST_P(VmFrontTest, PushPopAndPeekKeepTheFieldsInStep) {
    const ScriptValue vm = NewFront();
    CallMethod(vm, v_push, {ScriptValue(1)});
    CallMethod(vm, v_push, {ScriptValue("a")});
    EXPECT_EQ(Field(vm, v_stackTop).Real(), 2);
    EXPECT_EQ(At(Field(vm, v_stack), 0).Real(), 1);
    EXPECT_EQ(Str(At(Field(vm, v_stack), 1)), "a");
    EXPECT_EQ(Str(CallMethod(vm, v_peek, {ScriptValue(0)})), "a");
    EXPECT_EQ(CallMethod(vm, v_peek, {ScriptValue(1)}).Real(), 1);
    EXPECT_EQ(Str(CallMethod(vm, v_pop, {})), "a");
    EXPECT_EQ(Field(vm, v_stackTop).Real(), 1);
    // The field and the machine's own count are compared separately, because a pop that updated
    // just one of them would leave scripts and machine disagreeing.
    EXPECT_EQ(MachineOfFront(vm.Obj())->StackTop(), 1);
    // The 129th value grows the mirror.
    for (int i = 0; i < 128; ++i)
        CallMethod(vm, v_push, {ScriptValue(i)});
    // One value was left after the pop, so 1 + 128 pushes = 129. The last one pushed, 127, sits at
    // index 128, just past the 128 slots the array starts with.
    EXPECT_EQ(Field(vm, v_stackTop).Real(), 129);
    EXPECT_EQ(At(Field(vm, v_stack), 128).Real(), 127);
}

TEST_P(VmFrontTest, MethodsRefuseCountsAndIndexesOutsideTheStack) {
    const ScriptValue vm = NewFront();
    // This single value stays on the stack through all the cases. The messages that give the
    // stack's size all expect 1, so a refused call that pushed or popped something would make a
    // later case fail.
    CallMethod(vm, v_push, {ScriptValue(1)});
    // The callee or receiver lies below its arguments, so one argument needs two values and is
    // already refused here. The calls given the number 1 as callee still expect the message about
    // the count, so the count is checked before the callee's kind.
    const struct {
        const NameIdRef& method;
        std::vector<ScriptValue> args;
        const char* error;
    } cases[] = {
        {v_peek, {ScriptValue(1)}, "VirtualMachine::peek: distance 1, but the stack holds 1 values"},
        {v_peek, {ScriptValue(-1)}, "VirtualMachine::peek: distance -1, but the stack holds 1 values"},
        {v_callValue,
         {ScriptValue(1), ScriptValue(1)},
         "VirtualMachine::callValue: 1 arguments, but the stack holds 1 values"},
        {v_call,
         {ScriptValue(1), ScriptValue(5)},
         "VirtualMachine::call: 5 arguments, but the stack holds 1 values"},
        {v_invoke,
         {ScriptValue("m"), ScriptValue(3)},
         "VirtualMachine::invoke: 3 arguments, but the stack holds 1 values"},
        {v_invokeFromClass,
         {ScriptValue(), ScriptValue("m"), ScriptValue(1)},
         "VirtualMachine::invokeFromClass: 1 arguments, but the stack holds 1 values"},
        {v_captureUpvalue,
         {ScriptValue(4)},
         "VirtualMachine::captureUpvalue: slot 4, but the stack holds 1 values"},
        {v_defineMethod, {ScriptValue("m")}, "VirtualMachine::defineMethod: the stack holds 1 values"},
        {v_run, {}, "VirtualMachine::run: no frame to run"},
    };
    for (const auto& c : cases) {
        const std::string error = Raised([&] {
            // A braced argument list has a fixed length in the source, so each possible size of
            // args is spelled out; a case with four arguments would need another branch.
            if (c.args.size() == 0)
                CallMethod(vm, c.method, {});
            else if (c.args.size() == 1)
                CallMethod(vm, c.method, {c.args[0]});
            else if (c.args.size() == 2)
                CallMethod(vm, c.method, {c.args[0], c.args[1]});
            else
                CallMethod(vm, c.method, {c.args[0], c.args[1], c.args[2]});
        });
        // The message is searched for within the error, so text around it does not matter. A call
        // that raises nothing gives "" and fails here too.
        EXPECT_NE(error.find(c.error), std::string::npos) << c.method.name << ": " << error;
    }
    // A method called with another struct as self finds no machine.
    const ScriptValue other = Struct({});
    // The method is read from a real front but called on a plain struct: the machine is found
    // through self, not through the front the method came from.
    const std::string error = Raised([&] { CallValue(other.Obj(), Field(vm, v_pop), {}); });
    EXPECT_NE(error.find("VirtualMachine::pop: self is no VirtualMachine"), std::string::npos) << error;
}

// The answer is a real 1 or 0. Numbers turn true above 0.5, so 0.5 and -1 are falsey while 0.75 is
// not; strings, even "" and "false", count as true.
TEST_P(VmFrontTest, IsFalseyAnswersRealOneForFalse) {
    const ScriptValue vm = NewFront();
    const struct {
        ScriptValue value;
        double falsey;
    } cases[] = {
        {ScriptValue(), 1},        {ScriptValue(0), 1}, {ScriptValue(0.5), 1}, {ScriptValue(-1), 1},
        {ScriptValue(0.75), 0},    {ScriptValue(2), 0}, {Int64(1), 0},         {ScriptValue(""), 0},
        {ScriptValue("false"), 0}, {Struct({}), 0},
    };
    for (const auto& c : cases) {
        const ScriptValue r = CallMethod(vm, v_isFalsey, {c.value});
        EXPECT_EQ(r.Kind(), VALUE_REAL);
        // c refers into the array, so the pointer difference is the index of the failing case.
        EXPECT_EQ(r.Real(), c.falsey) << &c - cases;
    }
    // An array has no truth value and raises an error instead of giving an answer, which keeps it
    // out of the table.
    EXPECT_NE(Raised([&] { CallMethod(vm, v_isFalsey, {Array({})}); }).find("bool argument is array"),
              std::string::npos);
}

TEST_P(VmFrontTest, ExecuteRunsACompiledProgram) {
    const ScriptValue function = CompileSource("var a = 1; print a + 2;");
    ASSERT_EQ(function.Kind(), VALUE_OBJECT);
    const ScriptValue vm = NewFront();
    // Init comes before execute: it hands the machine the globals and names that the compiler
    // filled while compiling this function.
    CallMethod(vm, v_Init, {Field(compiler, v_globals), Field(compiler, v_globalNames)});
    const ScriptValue r = CallMethod(vm, v_execute, {function});
    EXPECT_EQ(r.Kind(), VALUE_INT64);
    EXPECT_EQ(r.Raw().i64, kRunOk);
    EXPECT_EQ(Output(), "3");
    EXPECT_EQ(Field(vm, v_stackTop).Real(), 0);
    EXPECT_EQ(Field(vm, v_frameCount).Real(), 0);
    // The program's global is in the machine's globals, which the front shows.
    int32_t slot = -1;
    // Names and values are parallel arrays: the index of "a" in globalNames is where its value
    // stands in globals. If the name is missing, slot stays -1 and the assertion stops the test
    // before that index is read.
    for (int32_t i = 0; i < Length(Field(vm, v_globalNames)); ++i)
        if (Str(At(Field(vm, v_globalNames), i)) == "a") slot = i;
    ASSERT_GE(slot, 0);
    EXPECT_EQ(At(Field(vm, v_globals), slot).Real(), 1);
}

using VmFrontCollector = VmTest;
// The suite is the plain VmTest under another name, so VmFrontTest's SetUp does not run and the
// test sets printedBefore itself.
INSTANTIATE_VM_TESTS(VmFrontCollector);

TEST_P(VmFrontCollector, ACallOpenedThroughTheFrontSurvivesACollectionBeforeItRuns) {
    const ScriptValue function = CompileSource("print \"ran\";");
    ASSERT_EQ(function.Kind(), VALUE_OBJECT);
    const ScriptValue vm = New(f_VirtualMachine, {});
    printedBefore = ConsoleLines().size();
    CallMethod(vm, v_Init, {Field(compiler, v_globals), Field(compiler, v_globalNames)});
    {
        // The inner scope ends the test's own closure and record variables before the collection.
        const ScriptValue closure = New(f_ObjClosure, {function});
        CallMethod(vm, v_push, {closure});
        // The answer 1 means a frame was opened; nothing has run yet. With one value on the stack
        // and no arguments, the frame's slots start at 1 - 0 - 1 = 0, the closure's own place.
        EXPECT_EQ(CallMethod(vm, v_callValue, {closure, ScriptValue(0)}).Real(), 1);
        EXPECT_EQ(Field(vm, v_frameCount).Real(), 1);
        const ScriptValue record = At(Field(vm, v_frames), 0);
        EXPECT_EQ(Field(record, v_object).Obj(), closure.Obj());
        EXPECT_EQ(Field(record, v_ip).Real(), 0);
        EXPECT_EQ(Field(record, v_slots).Real(), 0);
        EXPECT_EQ(Length(Field(record, v_code)), Length(Code(function)));
        // frame is the same struct as the record in frames, not a copy of it.
        EXPECT_EQ(Field(vm, v_frame).Obj(), record.Obj());
    }
    // Only the front holds the closure now: its stack field keeps it alive. The front and the game's
    // global object (a root of the running game) are made roots here.
    compiler = ScriptValue();
    // Roots are kept per generation, so both objects are added to each one. With compiler cleared,
    // the Stressed run's hook no longer reaches the compiled program through it.
    for (PLObjectBase* root : {Global(), vm.Obj()})
        for (int g = 0; g < kGCGenerationCount; ++g)
            GC_AddExtraRoot(GC_GetGeneration(g), root);
    GC_CollectAll();
    // The roots must stay until run returns, since a Stressed run collects again while the program
    // executes.
    const ScriptValue r = CallMethod(vm, v_run, {});
    // Each added root is taken out again; otherwise the generations would go on holding this
    // test's front in later tests.
    for (PLObjectBase* root : {Global(), vm.Obj()})
        for (int g = 0; g < kGCGenerationCount; ++g)
            GC_GetGeneration(g)->Remove(root);
    EXPECT_EQ(r.Raw().i64, kRunOk);
    EXPECT_EQ(Output(), "ran");
    EXPECT_EQ(Field(vm, v_stackTop).Real(), 0);
    EXPECT_EQ(Field(vm, v_frameCount).Real(), 0);
}

TEST_P(VmFrontTest, CallAndCallValueAnswerZeroAfterARuntimeError) {
    const ScriptValue vm = NewFront();
    const struct {
        const NameIdRef& method;
        ScriptValue callee;
    } cases[] = {{v_callValue, ScriptValue(3)}, {v_call, Struct({})}};
    for (const auto& c : cases) {
        CallGlobal(v_EmptyErrors, {});
        // The callee is on the stack as well as passed as an argument, so a stackTop of 0
        // afterwards shows that the error cleared the stack. The second case therefore starts
        // empty too.
        CallMethod(vm, v_push, {c.callee});
        const ScriptValue r = CallMethod(vm, c.method, {c.callee, ScriptValue(0)});
        EXPECT_EQ(r.Real(), 0) << c.method.name;
        EXPECT_EQ(Field(vm, v_stackTop).Real(), 0) << c.method.name;
        // Reported once per active frame: outside a run there is none.
        EXPECT_TRUE(ErrorShorts().empty()) << c.method.name;
    }
}

TEST_P(VmFrontTest, InterpretCompilesAndRuns) {
    const ScriptValue vm = NewFront();
    const struct {
        const char* source;
        int64_t result;
        const char* output;
    } cases[] = {
        {"print 5;", kRunOk, "5"},
        {"print ;", kRunCompileError, ""},
        {"var a = \"x\"; print a - 1;", kRunRuntimeError, ""},
    };
    for (const auto& c : cases) {
        // The console keeps the lines of earlier cases; without a new count, the second case would
        // still read the first one's "5".
        printedBefore = ConsoleLines().size();
        const ScriptValue r = CallMethod(vm, v_interpret, {ScriptValue(c.source)});
        EXPECT_EQ(r.Kind(), VALUE_INT64) << c.source;
        EXPECT_EQ(r.Raw().i64, c.result) << c.source;
        EXPECT_EQ(Output(), c.output) << c.source;
        EXPECT_EQ(Field(vm, v_stackTop).Real(), 0) << c.source;
    }
}

TEST_P(VmFrontTest, ByteCodeCompilesKeepsAndRunsTheMainFunction) {
    // The program front lives in a game variable in the game; here the fixture keeps it.
    const ScriptValue program = Keep(New(f_ByteCode, {}));
    EXPECT_EQ(Field(program, v_mainFunction).Kind(), VALUE_UNDEFINED);
    // Run before any Compile: the closure of undefined fails, and nothing is reported.
    EXPECT_FALSE(Raised([&] { CallMethod(program, v_Run, {}); }).empty());
    EXPECT_TRUE(ErrorShorts().empty());

    const ScriptValue first = CallMethod(program, v_Compile, {ScriptValue("print 1;")});
    ASSERT_EQ(first.Kind(), VALUE_OBJECT);
    EXPECT_EQ(Field(program, v_mainFunction).Obj(), first.Obj());
    // A failed Compile answers the int64 -1 and leaves mainFunction alone, so the last program
    // that compiled stays in place.
    const ScriptValue failed = CallMethod(program, v_Compile, {ScriptValue("print ;")});
    EXPECT_EQ(failed.Kind(), VALUE_INT64);
    EXPECT_EQ(failed.Raw().i64, -1);
    EXPECT_EQ(Field(program, v_mainFunction).Obj(), first.Obj());

    const ScriptValue second = CallMethod(program, v_Compile, {ScriptValue("var n = 2; print n;")});
    ASSERT_EQ(second.Kind(), VALUE_OBJECT);
    EXPECT_EQ(Field(program, v_mainFunction).Obj(), second.Obj());
    // Counting starts after the compiles, so the output holds the two runs only. Run answers
    // undefined whatever happens in this test, and "2|2" is what proves that the same function ran
    // twice.
    printedBefore = ConsoleLines().size();
    EXPECT_EQ(CallMethod(program, v_Run, {}).Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(CallMethod(program, v_Run, {}).Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(Output(), "2|2");
    EXPECT_EQ(Field(Field(program, v_vm), v_stackTop).Real(), 0);
}

} // namespace
