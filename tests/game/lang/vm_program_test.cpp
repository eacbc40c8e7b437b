// Compiled programs run by the virtual machine: what they print, and the runtime errors they end with.
#include <string>
#include <vector>

#include "engine/core/gc.h"
#include "tests/game/lang/vm_fixture.h"

namespace {

using namespace lang;
using langtest::ProgramCase;
using langtest::VmTest;

using VmProgram = VmTest;
INSTANTIATE_VM_TESTS(VmProgram);

TEST_P(VmProgram, ProgramsPrintWhatTheyCompute) {
    ExpectPrints({
        {"print 1 + 2;", "3"},
        {"print \"a\" + \"b\";", "ab"},
        {"print \"n\" + 1;", "n1"},
        // A string joins the text of any operand, arrays and objects included.
        {"print array(2, 1) + \"s\"; print \"s\" + array(2, 1);", "[ 1,1 ]s|s[ 1,1 ]"},
        {"class A {} print A() + \".\";",
         "{ type : 4, klass : { name : \"A\", type : 1, methods :  }, fields :  }."},
        {"print 7 - 10;", "-3"},
        {"print 2 * 3.5;", "7"},
        {"print 7 / 2;", "3.50"},
        {"print 7 % 3;", "1"},
        {"print 7 div 2;", "3"},
        {"print -7 div 2;", "-3"},
        {"print 1 < 2; print 2 < 1; print 1 == 1; print 1 != 1;", "1|0|1|0"},
        {"print 3 >= 3; print 3 <= 2; print 3 > 2;", "1|0|1"},
        {"print !true; print !0; print -(3);", "0|1|-3"},
        {"print nil; print true; print false;", "undefined|1|0"},
        {"var a = 1; a = a + 1; print a;", "2"},
        {"{ var a = 1; var b = a + 1; print b; }", "2"},
        {"var i = 0; while (i < 3) { print i; i = i + 1; }", "0|1|2"},
        {"for (var i = 0; i < 3; i = i + 1) print i;", "0|1|2"},
        {"if (1 > 2) print \"y\"; else print \"n\";", "n"},
        {"print 1 and 0; print 0 or 2;", "0|2"},
        {"fun f(a, b) { return a + b; } print f(1, 2);", "3"},
        {"fun fib(n) { if (n < 2) return n; return fib(n - 1) + fib(n - 2); } print fib(15);", "610"},
        {"fun f() {} print f;", "<fn f >"},
        {"print clock == nil;", "0"},
        {"print abs(-4); print max(2, 9);", "4|9"},
        {"print sin;", "<native fn>"},
        // Conditions: nil and numbers at or below 0.5 are false, every string is true.
        {"if (\"\") print \"s\"; if (0.5) print \"h\"; if (0.75) print \"q\"; if (nil) print \"n\";", "s|q"},
    });
}

TEST_P(VmProgram, IntegerOperatorsAvoidUndefinedResults) {
    const ProgramCase cases[] = {
        {"print 6 && 3;", "2"},
        {"print 6 || 3;", "7"},
        {"print 6 ^^ 3;", "5"},
        {"print ~5;", "-6"},
        {"print 1 << 64;", "1"},
        {"print 1 << 65;", "2"},
        {"print -8 >> 1;", "-4"},
        {"print -1 >> 200;", "-1"},
        {"print 1 & 1; print 1 & 0; print 0 | 1; print 1 ^ 1;", "1|0|1|0"},
        // The int64 minimum divided by -1 stays the minimum.
        {"print (1 << 63) div -1;", "-9223372036854775808"},
        // Also in int64 cells (~0 is the int64 -1), with the remainder 0.
        {"print (1 << 63) / ~0; print (1 << 63) % ~0;", "-9223372036854775808|0"},
        // NaN and huge reals convert to the int64 minimum.
        {"print (10000000000 * 10000000000) ^^ 0;", "-9223372036854775808"},
    };
    for (const ProgramCase& c : cases) {
        EXPECT_EQ(RunSource(c.source), kRunOk) << c.source;
        EXPECT_EQ(Output(), c.output) << c.source;
    }
}

TEST_P(VmProgram, ClosuresCaptureByValue) {
    const ProgramCase cases[] = {
        // The closure keeps the value of the capture; later assignments to the local do not reach it.
        {"fun f() { var a = 1; fun g() { return a; } a = 2; print g(); print a; } f();", "1|2"},
        // A captured counter counts in its closure.
        {"fun make() { var n = 0; fun inc() { n = n + 1; return n; } return inc; }"
         " var c = make(); print c(); print c(); print c();",
         "1|2|3"},
        // An inner closure that uses the outer closure's upvalue shares it.
        {"fun outer() { var x = 1; fun mid() { fun inner() { x = x + 10; return x; } inner(); return x; }"
         " return mid; } print outer()();",
         "11"},
        // A local function that calls itself captures its own closure.
        {"fun outer() { fun f(n) { if (n == 0) return 0; return f(n - 1) + 1; } return f(3); } print outer();",
         "3"},
    };
    for (const ProgramCase& c : cases) {
        EXPECT_EQ(RunSource(c.source), kRunOk) << c.source;
        EXPECT_EQ(Output(), c.output) << c.source;
    }
}

TEST_P(VmProgram, ClassesInstancesAndMethods) {
    ExpectPrints({
        {"class A {} print A; print A();", "<class A >|<instance A >"},
        {"class A { init(x) { this.x = x; } get() { return this.x; } } print A(5).get();", "5"},
        {"class A { m() { return 1; } } var a = A(); var m = a.m; print m; print m();", "<fn m >|1"},
        {"class A { m() { return \"A\"; } } class B < A {} print B().m();", "A"},
        {"class A { m() { return \"A\"; } } class B < A { m() { return \"B\" + super.m(); } } print B().m();",
         "BA"},
        {"class A { m() { return \"A\"; } } class B < A { m() { var s = super.m; return s(); } }"
         " class C < B {} print C().m();",
         "A"},
        // A field holding a function shadows a method of the same name.
        {"fun f() { return \"field\"; } class A { m() { return \"method\"; } } var a = A(); a.m = f; print a.m();",
         "field"},
        // A field holding nil does not count for a call but reads as nil.
        {"class A { m() { return 2; } } var a = A(); a.m = nil; print a.m();", "2"},
        {"class A { init() { this.n = 0; } inc() { this.n = this.n + 1; return this; } }"
         " print A().inc().inc().n;",
         "2"},
    });
}

// A switch keeps its subject on the stack while its cases run: the locals its cases declare lie above
// it, and reading, capturing or dropping them must count that slot.
TEST_P(VmProgram, LocalsDeclaredInsideASwitchReadTheirOwnValues) {
    ExpectPrints({
        {"fun f(op) { var x = 10; switch (op) { case \"a\": { var b = 5; print b; print x; } } } f(\"a\");",
         "5|10"},
        {"switch (3) { case 3: { var b = 5; print b; } }", "5"},
        // Locals of several cases and of the default; one read by the initializer of the next.
        {"fun f(op) { switch (op) { case 1: { var a = \"one\"; print a; }"
         " case 2: { var a = \"two\"; var c = a + \"!\"; print c; } default: { var d = \"d\"; print d; } } }"
         " f(1); f(2); f(3);",
         "one|two!|d"},
        // Nested switches: each subject has its own slot.
        {"fun f(p, q) { switch (p) { case 1: { var a = \"a\"; switch (q) { case 2: { var b = \"b\"; print a + b; } }"
         " print a; } } } f(1, 2);",
         "ab|a"},
        // A local declared after the switch in the same scope takes the slot the subject left.
        {"fun f() { var x = 1; switch (x) { case 1: print \"c\"; } var y = 7; print y; print x; } f();", "c|7|1"},
        // break and continue leave the switch and the case's locals behind, and nothing more.
        {"fun f() { var s = \"\"; for (var i = 0; i < 4; i = i + 1) { switch (i) {"
         " case 1: { var t = \"c\"; s = s + t; continue; } case 2: { var u = \"b\"; s = s + u; break; }"
         " default: { var w = i; s = s + w; } } s = s + \".\"; } var after = \"x\"; return s + after; } print f();",
         "0.cbx"},
        {"fun f() { var i = 0; while (i < 9) switch (i) { case 0: { var a = 1; i = i + a; continue; }"
         " default: { var b = 5; i = i + b; } } var z = \"z\"; print i; print z; } f();",
         "11|z"},
        // A closure made in a case captures the case's local, not the subject.
        {"fun f(op) { var g = nil; switch (op) { case \"k\": { var b = op + \"!\"; fun h() { return b; } g = h; } }"
         " return g; } print f(\"k\")();",
         "k!"},
        // In a method the receiver holds slot 0; the case's local still reads its own value.
        {"class A { m(op) { switch (op) { case 2: { var v = op * 10; return v + this.n; } } return 0; } }"
         " var a = A(); a.n = 1; print a.m(2);",
         "21"},
    });
}

struct ErrorCase {
    const char* source;
    std::vector<std::string> shorts; // one per frame, innermost first
};

TEST_P(VmProgram, RuntimeErrorsReportEveryFrame) {
    const ErrorCase cases[] = {
        {"print -\"a\";", {"1: Operands must be numbers. script \n"}},
        {"print 1 < \"a\";", {"1: Operands must be numbers. script \n"}},
        {"var a = 1; print a.x;", {"1: Only instances have properties. script \n"}},
        {"var a = 1; a.x = 2;", {"1: Only instances have fields. script \n"}},
        {"var a = 1; a.m();", {"1: Only instances have methods. script \n"}},
        {"class A {} A().m();", {"1: Undefined property 'm' script \n"}},
        {"var a = 1; a();", {"1: Can only call functions and classes. script \n"}},
        {"class A {} A(1);", {"1: Expected 0 arguments but got 1 script \n"}},
        {"fun f(a) {}\nf(1, 2);", {"2: Expected 1 arguments, but got 2 script \n"}},
        {"var B = 1; class A < B {}", {"1: Superclass must be a class. script \n"}},
        {"fun g() {\nreturn -\"x\";\n}\nfun f() {\nreturn g();\n}\nf();",
         {"2: Operands must be numbers. g \n", "5: Operands must be numbers. g \n f \n",
          "7: Operands must be numbers. g \n f \n script \n"}},
        // Engine errors inside a program are runtime errors of the program.
        {"print 1 div 0;", {"1: Divide by zero script \n"}},
        {"fun f() { return 1 mod 0; }\nf();", {"1: unable to mod by 0 f \n", "2: unable to mod by 0 f \n script \n"}},
        {"set(5, 0, 1);", {"1: array_set :: argument 0 is not an array script \n"}},
        {"var a = array(2); print get(a, 5);", {"1: array_get :: Index [5] out of range [2] script \n"}},
        {"var a = array(1); if (a) print 1;", {"1: bool argument is array script \n"}},
    };
    for (const ErrorCase& c : cases) {
        CallGlobal(v_EmptyErrors, {});
        EXPECT_EQ(RunSource(c.source), kRunRuntimeError) << c.source;
        EXPECT_EQ(ErrorShorts(), c.shorts) << c.source;
        for (double column : ErrorColumns()) EXPECT_EQ(column, -1);
        EXPECT_EQ(vm->FrameCount(), 0);
        EXPECT_EQ(vm->StackTop(), 0);
    }
}

TEST_P(VmProgram, DeepRecursionIsAStackOverflow) {
    EXPECT_EQ(RunSource("fun f(n) { return f(n + 1); } f(0);"), kRunRuntimeError);
    const std::vector<std::string> records = ErrorShorts();
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.front().substr(0, 19), "1: Stack overflow. ");
    // 4096 frames are allowed: the script and 4095 calls.
    EXPECT_EQ(RunSource("fun f(n) { if (n == 0) return 0; return f(n - 1); } print f(4094);"), kRunOk);
    EXPECT_EQ(Output(), "0");
}

// A trace of more than 16 frames reports only its 10 innermost and 5 outermost frames, one record
// each, with the line " ... N more frames ... " in place of the N between them: one error's records
// stay a bounded size however deep the recursion (4096 frames gave millions of trace lines).
TEST_P(VmProgram, DeepTracesReportTheirEndsAndCountTheRest) {
    const struct {
        const char* source;
        int frames;  // active frames at the error
        int leftOut; // frames neither reported nor traced (0: all)
        const char* message;
    } cases[] = {
        {"fun f(n) { if (n == 0) return -\"a\"; return f(n - 1); } f(14);", 16, 0, "Operands must be numbers."},
        {"fun f(n) { if (n == 0) return -\"a\"; return f(n - 1); } f(15);", 17, 2, "Operands must be numbers."},
        {"fun f(n) { return f(n + 1); } f(0);", kMaxFrames, kMaxFrames - 15, "Stack overflow."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        CallGlobal(v_EmptyErrors, {});
        EXPECT_EQ(RunSource(c.source), kRunRuntimeError);
        // Innermost first: f's frames, then the script's.
        std::vector<std::string> frames(static_cast<size_t>(c.frames - 1), " f \n");
        frames.push_back(" script \n");
        std::vector<std::string> expected;
        std::string trace = c.message;
        for (int k = 0; k < c.frames; ++k) {
            if (c.leftOut > 0 && k == 10) {
                trace += " ... " + std::to_string(c.leftOut) + " more frames ... \n";
                k += c.leftOut - 1;
                continue;
            }
            trace += frames[static_cast<size_t>(k)];
            expected.push_back("1: " + trace);
        }
        EXPECT_EQ(ErrorShorts(), expected);
        EXPECT_EQ(vm->FrameCount(), 0);
    }
}

TEST_P(VmProgram, ARunThatTakesTooLongEnds) {
    const ScriptValue function = CompileSource("var i = 0; while (true) { i = i + 1; }");
    ASSERT_EQ(function.Kind(), VALUE_OBJECT);
    NewMachine();
    vm->SetRunTimeLimit(0.05);
    EXPECT_EQ(vm->Execute(function), kRunRuntimeError);
    ASSERT_EQ(ErrorShorts().size(), 1u);
    EXPECT_NE(ErrorShorts()[0].find("ran too long"), std::string::npos);
    // The program is still in memory: its global went on counting and can be run again.
    EXPECT_EQ(vm->FrameCount(), 0);
}

TEST_P(VmProgram, TheOutermostReturnLeavesTheStackAsItWas) {
    const ScriptValue function = CompileSource("var n = 0; fun update() { n = n + 1; return n; }");
    ASSERT_EQ(function.Kind(), VALUE_OBJECT);
    NewMachine();
    ASSERT_EQ(vm->Execute(function), kRunOk);
    EXPECT_EQ(vm->StackTop(), 0);
    const ScriptValue update = Field(compiler, v_updateFunction);
    // The update function's closure, called again and again as the game calls it each step.
    const ScriptValue closure = New(f_ObjClosure, {update});
    for (int i = 0; i < 100; ++i) {
        vm->Push(closure);
        ASSERT_TRUE(vm->CallValue(closure.Raw(), 0));
        ASSERT_EQ(vm->Run(), kRunOk);
        EXPECT_EQ(vm->StackTop(), 0);
    }
}

TEST_P(VmProgram, ARunAfterARuntimeErrorWorks) {
    const ScriptValue function = CompileSource("print 1; print -\"a\";");
    ASSERT_EQ(function.Kind(), VALUE_OBJECT);
    NewMachine();
    EXPECT_EQ(vm->Execute(function), kRunRuntimeError);
    EXPECT_EQ(vm->Execute(function), kRunRuntimeError);
    EXPECT_EQ(ErrorShorts().size(), 2u);
}

} // namespace

namespace {

using namespace lang;
using VmCollector = langtest::VmTest;
INSTANTIATE_VM_TESTS(VmCollector);

TEST_P(VmCollector, TheMachineKeepsItsProgramThroughCollections) {
    // Each step keeps a closure over a new instance in a global for the next step.
    const ScriptValue function = CompileSource("var n = 0; var keep = nil; class C { init(k) { this.k = k; } }"
                                               " fun make(c) { fun get() { return c; } return get; }"
                                               " fun update() { if (keep != nil) n = n + keep().k;"
                                               " keep = make(C(n + 1)); print n; }");
    ASSERT_EQ(function.Kind(), VALUE_OBJECT);
    NewMachine();
    ASSERT_EQ(vm->Execute(function), kRunOk);
    // Only the machine holds the program now. The game's global object is a root of the running game;
    // the fixture makes it one here.
    compiler = ScriptValue();
    for (int g = 0; g < kGCGenerationCount; ++g) GC_AddExtraRoot(GC_GetGeneration(g), Global());
    int32_t slot = -1;
    for (int32_t i = 0; i < Length(vm->GlobalNames()); ++i)
        if (Str(At(vm->GlobalNames(), i)) == "update") slot = i;
    ASSERT_GE(slot, 0);
    for (int step = 0; step < 5; ++step) {
        GC_CollectAll();
        const ScriptValue update = At(vm->Globals(), slot);
        vm->Push(update);
        ASSERT_TRUE(vm->CallValue(update.Raw(), 0));
        ASSERT_EQ(vm->Run(), kRunOk);
    }
    EXPECT_EQ(Output(), "0|1|3|7|15");
    for (int g = 0; g < kGCGenerationCount; ++g) GC_GetGeneration(g)->Remove(Global());
}

// The Stressed runs do collect inside the run: what a loop makes and drops does not pile up there.
TEST_P(VmCollector, WhatARunDropsIsFreedWhileItRunsOnlyUnderStress) {
    const ScriptValue function =
        CompileSource("class C { init() { fun g() {} this.f = g; } }"
                      " var i = 0; while (i < 200) { C(); i = i + 1; } print i;");
    ASSERT_EQ(function.Kind(), VALUE_OBJECT);
    NewMachine();
    printedBefore = ConsoleLines().size();
    const int before = GCObjectTable::LiveCount();
    ASSERT_EQ(vm->Execute(function), kRunOk);
    EXPECT_EQ(Output(), "200");
    const int made = GCObjectTable::LiveCount() - before;
    if (GetParam() == langtest::Collection::Stressed)
        EXPECT_LT(made, 50);
    else
        EXPECT_GE(made, 200 * 2); // an instance (keeping its fields in itself) and a closure each turn
}

} // namespace

namespace {

using VmLimits = langtest::VmTest;
INSTANTIATE_VM_TESTS(VmLimits);

TEST_P(VmLimits, AStepLimitEndsARunLikeTheTimeLimit) {
    const ScriptValue function = CompileSource("var i = 0; while (true) { i = i + 1; }");
    ASSERT_EQ(function.Kind(), VALUE_OBJECT);
    NewMachine();
    vm->SetStepLimit(20000);
    EXPECT_EQ(vm->Execute(function), lang::kRunRuntimeError);
    ASSERT_EQ(ErrorShorts().size(), 1u);
    EXPECT_NE(ErrorShorts()[0].find("ran too long"), std::string::npos);
    // The loop ran to within one block of 4,096 instructions past the limit (a turn is 9 instructions).
    const double count = At(vm->Globals(), Length(vm->Globals()) - 1).Real();
    EXPECT_GT(count, 20000 / 9 - 1);
    EXPECT_LT(count, (20000 + 4096) / 9 + 1);
}

} // namespace

namespace {

using VmInterpret = langtest::VmTest;
INSTANTIATE_VM_TESTS(VmInterpret);

TEST_P(VmInterpret, InterpretCompilesAndRuns) {
    CallGlobal(v_EmptyErrors, {});
    lang::VirtualMachine machine;
    printedBefore = ConsoleLines().size();
    EXPECT_EQ(machine.Interpret("var a = 2; print a * 21;"), kRunOk);
    EXPECT_EQ(Output(), "42");
    EXPECT_TRUE(ErrorShorts().empty());
    EXPECT_EQ(machine.Interpret("print -\"a\";"), kRunRuntimeError);
    EXPECT_EQ(ErrorShorts().size(), 1u);
    // A compile error: -1, and nothing runs.
    CallGlobal(v_EmptyErrors, {});
    printedBefore = ConsoleLines().size();
    EXPECT_EQ(machine.Interpret("print 1; var;"), kRunCompileError);
    EXPECT_EQ(Output(), "");
    EXPECT_FALSE(ErrorShorts().empty());
    EXPECT_EQ(machine.Interpret(""), kRunCompileError);
}

} // namespace
