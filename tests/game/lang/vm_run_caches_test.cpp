// What the machine keeps while it runs: the decoded form of code arrays (fused sequences meeting
// values they do not take run the instructions one by one; a code array changed between runs runs
// its new code) and the methods found by invoke (a field set later still shadows the method). And
// the objects it makes without `new`, which are the ones `new` makes.
#include <string>
#include <vector>

#include <cstdio>
#include <cstring>

#include <cmath>
#include <limits>

#include "engine/core/object_base.h"
#include "engine/core/script_array.h"
#include "game/lang/opcodes.h"
#include "game/lang/vm_decode.h"
#include "game/lang/vm_internal.h"
#include "tests/game/lang/vm_fixture.h"

namespace {

using namespace lang;
using langtest::VmTest;

using VmDecoded = VmTest;
INSTANTIATE_VM_TESTS(VmDecoded);

struct DecodedCase {
    const char* source;
    const char* output; // printed lines joined by "|"
};

TEST_P(VmDecoded, FusedSequencesGiveWhatTheInstructionsGive) {
    // Every program works on locals, where the loops and operators are fused.
    const DecodedCase cases[] = {
        {"{ var a = \"x\"; var b = \"y\"; print a + b; }", "xy"},
        {"{ var a = \"n\"; print a + 1; }", "n1"},
        {"{ var t = \"s\"; for (var i = 0; i < 3; i = i + 1) t = t + i; print t; }", "s012"},
        // A local that changes kind inside the loop.
        {"{ var t = 0; for (var i = 0; i < 4; i = i + 1) { if (i == 2) t = \"k\"; t = t + i; } print t; }",
         "k23"},
        // A number stored over a string.
        {"{ var s = \"str\"; var n = 2; s = n + 1; print s; print n; }", "3|2"},
        // The result stored into one of its own operands.
        {"{ var a = 2; var b = 5; a = b - a; b = b * a; print a; print b; }", "3|15"},
        // Comparisons hold within 1e-05.
        {"{ var a = 1; if (a == 1.000001) print \"eq\"; if (a < 1.000001) print \"lt\"; if (a >= 1.000001) "
         "print \"ge\"; }",
         "eq|ge"},
        {"{ var i = 0; var n = 3; while (i < n) { print i; i = i + 1; } }", "0|1|2"},
        {"{ var s = 0; for (var x = 0; x < 1; x = x + 0.25) s = s + x; print s; }", "1.50"},
        {"{ var i = 5; while (i > 0) i = i - 2; print i; }", "-1"},
        // Jumps to jumps: continue and break in nested loops.
        {"{ var n = 0; for (var i = 0; i < 3; i = i + 1) { for (var j = 0; j < 3; j = j + 1) {"
         " if (j == 1) continue; if (j == 2) break; n = n + 1; } } print n; }",
         "3"},
        // Conditions of other kinds: nil, strings, booleans.
        {"{ var a = nil; var b = \"\"; var c = true; if (a) print 1; if (b) print 2; if (c) print 3; }",
         "2|3"},
        {"fun f(n) { if (n < 2) return n; return f(n - 1) + f(n - 2); } print f(10);", "55"},
        // A local's property: a field, a method bound by the general path, a field set later.
        {"class A { init() { this.x = 1; } m() { return this.x + 1; } }"
         " { var a = A(); print a.x; var m = a.m; print m(); a.x = \"s\"; print a.x; }",
         "1|2|s"},
    };
    for (const DecodedCase& c : cases) {
        EXPECT_EQ(RunSource(c.source), kRunOk) << c.source;
        EXPECT_EQ(Output(), c.output) << c.source;
        EXPECT_TRUE(ErrorShorts().empty()) << c.source;
        EXPECT_EQ(vm->StackTop(), 0) << c.source;
    }
}

TEST_P(VmDecoded, FusedOperatorsReportTheInstructionsErrors) {
    const struct {
        const char* source;
        std::vector<std::string> shorts;
    } cases[] = {
        {"{ var a = 1; var b = \"x\"; print a < b; }", {"1: Operands must be numbers. script \n"}},
        {"{ var a = 1; print a.x; }", {"1: Only instances have properties. script \n"}},
        {"class A {} { var a = A(); print a.x; }", {"1: Undefined property 'x' script \n"}},
        {"{ var a = nil; for (var i = 0; i < 2; i = i + 1) a = a - 1; }",
         {"1: Operands must be numbers. script \n"}},
        {"fun f(n) {\nvar m = n;\nif (m > 1) return 1;\nreturn 0; }\nf(\"s\");",
         {"3: Operands must be numbers. f \n", "5: Operands must be numbers. f \n script \n"}},
    };
    for (const auto& c : cases) {
        CallGlobal(v_EmptyErrors, {});
        EXPECT_EQ(RunSource(c.source), kRunRuntimeError) << c.source;
        EXPECT_EQ(ErrorShorts(), c.shorts) << c.source;
        EXPECT_EQ(vm->FrameCount(), 0);
        EXPECT_EQ(vm->StackTop(), 0);
    }
}

TEST(RealModulo, GivesFmodsBitsForWholeAndOtherNumbers) {
    // Whole numbers take the integer remainder: its sign, the zero's sign and the numbers past
    // 2^53 (where the quick form must not be taken) have to be fmod's own.
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double pairs[][2] = {
        {7, 3},          {-7, 3},           {7, -3},        {-7, -3},     {6, 3},
        {-6, 3},         {-0.0, 5},         {0, -5},        {5.5, 2},     {-5.5, 2},
        {7, 2.5},        {1e300, 7},        {9007199254740992.0, 7},      {-9007199254740991.0, 10},
        {9007199254740991.0, 9007199254740990.0},           {3, 9007199254740993.0},
        {1e-300, 3},     {5, inf},          {inf, 5},       {nan, 3},     {3, nan},
        {-4611686018427387904.0, 3},
    };
    for (const auto& p : pairs) {
        const double want = std::fmod(p[0], p[1]);
        const double got = RealModulo(p[0], p[1]);
        if (std::isnan(want)) {
            EXPECT_TRUE(std::isnan(got)) << p[0] << " % " << p[1];
        } else {
            EXPECT_EQ(got, want) << p[0] << " % " << p[1];
            EXPECT_EQ(std::signbit(got), std::signbit(want)) << p[0] << " % " << p[1];
        }
    }
}

TEST_P(VmDecoded, ModuloOnLocalsGivesTheRemainderWithTheLeftSign) {
    const DecodedCase cases[] = {
        {"{ var a = 17; var b = 5; print a % b; print a % 5; a = a % 4; print a; }", "2|2|1"},
        {"{ var a = -17; var b = 5; print a % b; print a % -5; print 17 % -5; }", "-2|-2|2"},
        {"{ var a = 7.5; print a % 2; var b = 2; print a % b; }", "1.50|1.50"},
        {"{ var t = 0; for (var i = 0; i < 20; i = i + 1) t = t + i % 7; print t; }", "57"},
        {"{ var n = 0; for (var i = 0; i < 30; i = i + 1) { if (i % 3 == 0) n = n + 1; } print n; }", "10"},
    };
    for (const DecodedCase& c : cases) {
        EXPECT_EQ(RunSource(c.source), kRunOk) << c.source;
        EXPECT_EQ(Output(), c.output) << c.source;
        EXPECT_TRUE(ErrorShorts().empty()) << c.source;
        EXPECT_EQ(vm->StackTop(), 0) << c.source;
    }
}

// What a run left: its result, printed lines, error records and the machine's heights.
struct Outcome {
    int64_t result = 0;
    std::string output;
    std::vector<std::string> errors;
    int stackTop = 0;
    int frames = 0;
};

class VmDecodedAgainstGeneral : public VmTest {
  protected:
    Outcome Run(const std::string& source, bool decoded, uint64_t stepLimit = 0, double timeLimit = 5.0) {
        CallGlobal(v_EmptyErrors, {});
        const ScriptValue function = CompileSource(source);
        Outcome out;
        if (function.Kind() != VALUE_OBJECT) {
            ADD_FAILURE() << "did not compile: " << source;
            return out;
        }
        NewMachine();
        vm->SetDecoding(decoded);
        vm->SetStepLimit(stepLimit);
        vm->SetRunTimeLimit(timeLimit);
        // The console keeps its newest lines only: emptied, it shows all that the run prints.
        const ScriptValue console = GlobalVar(v_gCONSOLE_PRINTS);
        CallBuiltin(f_array_delete, {console, ScriptValue(0), ScriptValue(static_cast<double>(Length(console)))});
        printedBefore = ConsoleLines().size();
        EXPECT_EQ(printedBefore, 0u);
        out.result = vm->Execute(function);
        out.output = Output();
        out.errors = ErrorShorts();
        out.stackTop = vm->StackTop();
        out.frames = vm->FrameCount();
        return out;
    }
    void ExpectSame(const std::string& source) {
        const Outcome general = Run(source, false);
        const Outcome decoded = Run(source, true);
        EXPECT_EQ(decoded.result, general.result) << source;
        EXPECT_EQ(decoded.output, general.output) << source;
        EXPECT_EQ(decoded.errors, general.errors) << source;
        EXPECT_EQ(decoded.stackTop, general.stackTop) << source;
        EXPECT_EQ(decoded.frames, general.frames) << source;
    }
};
INSTANTIATE_VM_TESTS(VmDecodedAgainstGeneral);

TEST_P(VmDecodedAgainstGeneral, LoopsGiveWhatTheGeneralPathGives) {
    // Loops whose step and condition are one decoded entry, and the values that send them back to
    // the general path.
    const char* programs[] = {
        "{ var t = 0; for (var i = 0; i < 1000; i = i + 1) t = t + i; print t; }",
        // Every comparison as the condition, and steps by every fused operator.
        "{ var n = 0; for (var i = 0; i <= 10; i = i + 1) n = n + 1; print n; }",
        "{ var n = 0; for (var i = 10; i > 0; i = i - 1) n = n + i; print n; }",
        "{ var n = 0; for (var i = 10; i >= 0; i = i - 3) n = n + i; print n; }",
        "{ var n = 0; for (var i = 0; i != 10; i = i + 2.5) n = n + i; print n; }",
        "{ var n = 0; for (var i = 0; i == 0; i = i + 1) n = n + 1; print n; }",
        "{ var n = 0; for (var i = 1; i < 100; i = i * 3) n = n + i; print n; }",
        "{ var n = 0; for (var i = 64; i > 1; i = i / 2) n = n + i; print n; }",
        // Conditions that hold within 1e-05 of the limit.
        "{ var n = 0; for (var x = 0; x < 1; x = x + 0.1) n = n + 1; print n; }",
        "{ var n = 0; for (var x = 0; x <= 1; x = x + 0.1) n = n + 1; print n; }",
        "{ var n = 0; for (var x = 1; x > 0; x = x - 0.1) n = n + 1; print n; }",
        // A limit in a local, and a step stored into another local than the one it reads.
        "{ var n = 5; var i = 0; while (i < n) { i = i + 1; } print i; }",
        "{ var i = 0; var j = 0; while (j < 5) { i = i + 1; j = i + 1; } print i; print j; }",
        "{ var i = 0; while (i < i + 1) { if (i > 3) break; i = i + 1; } print i; }",
        // The loop variable changed to another kind inside the body.
        "{ var n = 0; for (var i = 0; i < 5; i = i + 1) { if (i == 2) i = \"s\"; n = n + 1; } print n; }",
        "{ var n = 0; for (var i = 0; i < 5; i = i + 1) { if (i == 2) i = nil; n = n + 1; } print n; }",
        "{ var t = \"\"; for (var i = \"a\"; i < 3; i = i + 1) t = t + i; print t; }",
        // The limit changed to another kind inside the body.
        "{ var n = 3; var i = 0; while (i < n) { i = i + 1; if (i == 2) n = \"x\"; } print i; }",
        "{ var n = 3; var i = 0; while (i < n) { i = i + 1; if (i == 2) n = nil; } print i; }",
        // A step that makes a NaN: the condition runs through the general path.
        "{ var big = 1; for (var k = 0; k < 1100; k = k + 1) big = big * 2; var i = big; var n = 0;"
        " while (i > 0) { n = n + 1; if (n > 3) break; i = i * 0; } print n; print i; }",
        // Steps by a local, with the limit a local or a number: by every operator, the step's local
        // changed to a string, to nil and to a NaN midway, a step by the stepped slot itself, and a
        // body whose statement steps a local by another one before testing it.
        "{ var n = 0; var k = 3; for (var i = 0; i < 20; i = i + k) n = n + i; print n; var m = 9;"
        " for (var j = 1; j <= m; j = j * k) { n = n + j; } print n; for (var i = 10; i > 0; i = i - k) n = n - i;"
        " print n; for (var i = 40; i >= m; i = i / k) n = n + i; print n; for (var i = 1; i < 99; i = i + i) n++; print n; }",
        "{ var k = 1; var n = 0; for (var i = 0; i < 10; i = i + k) { n = n + 1; if (i == 4) k = \"s\"; } print n; }",
        "{ var k = 1; var n = 0; for (var i = 0; i < 10; i = i + k) { n = n + 1; if (i == 3) k = nil; } print n; }",
        "{ var big = 1; for (var k = 0; k < 1100; k = k + 1) big = big * 2; var k = 1; var n = 0;"
        " for (var i = 0; i < 10; i = i + k) { n = n + 1; if (i == 2) k = big * 0; } print n; }",
        "{ var x = 0; var y = 3; for (var i = 0; i < 50; i = i + 1) { x = x + y; if (x > 20) x = x - 20; } print x; }",
        // Postfix steps as statements and as loop steps, and postfix values kept by the program.
        "{ var n = 0; for (var i = 0; i < 10; i++) n = n + i; print n; }",
        "{ var n = 0; for (var i = 10; i > 0; i--) { n = n + i; n++; } print n; }",
        "{ var n = 0; var i = 0; while (i < 7) { i++; n--; } print i; print n; }",
        "{ var n = 0; var i = 0; while (i < 4) { var old = i++; n = n + old; } print n; print i; }",
        "{ var s = \"a\"; s++; print s; }",
        "{ var u = nil; u--; print u; }",
        "{ var n = 0; for (var i = 0; i < 5; i++) { if (i == 2) i = \"s\"; n++; } print n; }",
        // A block's end just after a store: its locals' pops after a number, a local and a plain
        // store; the popped local a string, an array, the stored slot itself, or a kind the store fails on.
        "{ var n = 0; for (var i = 0; i < 6; i++) { var s = \"s\" + i; n = n + 2; } print n; }",
        "{ var n = 0; var k = 3; while (n < 9) { var a = array(2); var b = n; n = n + k; } print n; }",
        "{ var n = 0; for (var i = 0; i < 5; i++) { var t = i * 2; n = t; } print n; }",
        "{ var n = 0; for (var i = 0; i < 5; i++) { var t = i; t = t + 1; n = n + t; } print n; }",
        "{ var n = 0; for (var i = 0; i < 4; i++) { var t = \"x\"; if (i == 2) n = \"s\"; n = n + 1; } print n; }",
        "fun h(m) { var r = 0; for (var i = 0; i < 3; i++) { var q = m; r = r + q; } return r; }\n"
        "print h(2);\nprint h(\"z\");",
        // Blocks ending with several locals at once: nested blocks that end together, a string and an
        // array among the popped, the loop's own locals after them, and a function's locals before
        // its return and before a local of the same slot declared again.
        "{ var n = 0; for (var i = 0; i < 5; i++) { var a = i; var b = \"s\" + a; { var c = array(1); var d = a * 2;"
        " n = n + d; } var e = a + 1; n = n + e; } print n; }",
        "{ var n = 0; var i = 0; while (i < 4) { { var a = i; var b = a + 1; var c = b + 1; } i = i + 1; n = n + i; }"
        " print n; print i; }",
        "fun f(m) { var r = 0; { var x = m; var y = x * 2; var z = \"t\"; r = x + y; } var w = 5; return r + w; }"
        " print f(2); print f(3);",
        // Loops in a function, with errors in frames below the script.
        "fun f(m) { var s = 0; for (var i = 0; i < m; i = i + 1) s = s + i; return s; } print f(10); print f(\"x\");",
        "fun g(m) {\nvar s = 0;\nfor (var i = 0; i < 3; i = i + 1)\ns = s + m;\nreturn s; }\nprint g(2);\nprint g(nil);",
    };
    for (const char* source : programs) ExpectSame(source);
}

TEST_P(VmDecodedAgainstGeneral, LimitsEndALoopMidwayOnBothPaths) {
    const char* source = "{ var t = 0; for (var i = 0; i < 100000000; i = i + 1) t = t + i; print t; }";
    const struct {
        uint64_t steps;
        double seconds;
    } limits[] = {{20000, 5.0}, {1000000, 5.0}, {0, 0.0}};
    for (const auto& limit : limits) {
        const Outcome general = Run(source, false, limit.steps, limit.seconds);
        const Outcome decoded = Run(source, true, limit.steps, limit.seconds);
        EXPECT_EQ(general.result, kRunRuntimeError) << limit.steps;
        EXPECT_EQ(decoded.result, kRunRuntimeError) << limit.steps;
        ASSERT_EQ(decoded.errors.size(), 1u) << limit.steps;
        EXPECT_NE(decoded.errors[0].find("ran too long"), std::string::npos);
        EXPECT_EQ(decoded.errors, general.errors) << limit.steps;
        EXPECT_EQ(decoded.output, "");
        EXPECT_EQ(decoded.stackTop, 0);
        EXPECT_EQ(decoded.frames, 0);
    }
}

TEST_P(VmDecodedAgainstGeneral, OneStatementLoopsGiveWhatTheGeneralPathGives) {
    // Loops whose body is one fused statement run their turns in one entry; each of these meets,
    // at some turn, a value that sends it back to the entries one by one or to the general path.
    const char* programs[] = {
        // Bodies by every fused operator, on a local and on a number, stored over the read slot or
        // another one.
        "{ var t = 1; for (var i = 1; i < 12; i = i + 1) t = t * i; print t; }",
        "{ var t = 100; for (var i = 0; i < 9; i = i + 1) t = t - 0.5; print t; }",
        "{ var t = 1; for (var i = 0; i < 9; i = i + 1) t = t / 3; print t; }",
        "{ var t = 0; var u = 7; for (var i = 0; i < 5; i = i + 1) t = u + i; print t; print u; }",
        "{ var t = 0; for (var i = 0; i < 8; i = i + 1) t = i < 5; print t; }",
        // A division by zero (the general path's infinity) in the body midway, and in the step.
        "{ var n = 8; for (var i = -2; i < 3; i = i + 1) n = n / i; print n; }",
        "{ var n = 0; for (var i = 4; i < 100; i = i / 0) n = n + 1; print n; }",
        // The body writes the stepped slot, or the limit.
        "{ for (var i = 1; i < 100; i = i + 1) i = i * 2; }",
        "{ var n = 10; for (var i = 0; i < n; i = i + 1) n = n - 1; print n; }",
        // The limit becomes a NaN: the condition runs through the general path.
        "{ var big = 2; for (var k = 0; k < 11; k = k + 1) big = big * big; var z = 0; var m = 0;"
        " for (var i = 0; i == m; i = i + 1) m = big * z; print m; }",
        // The stored slot holds a string at the first turn; the read slot or the limit holds one.
        "{ var t = \"s\"; var u = 1; for (var i = 0; i < 3; i = i + 1) t = u + i; print t; }",
        "{ var t = \"s\"; for (var i = 0; i < 3; i = i + 1) t = t + i; print t; }",
        "{ var n = \"x\"; var t = 0; for (var i = 0; i < n; i = i + 1) t = t + 1; print t; }",
        // The step stored into another slot than the one it reads; the condition on the stored one.
        "{ var j = 0; for (var i = 0; j < 5; j = i + 1) i = i + 1; print j; }",
        // Nested loops, and a loop in a function called with values of other kinds.
        "{ var t = 0; for (var j = 0; j < 3; j = j + 1) { for (var i = 0; i < j * 4; i = i + 1) t = t + i; } print t; }",
        "fun f(m, k) { var s = k; for (var i = 0; i < m; i = i + 1) s = s + i; return s; }"
        " print f(10, 0); print f(3, \"a\"); print f(\"x\", 0);",
    };
    for (const char* source : programs) ExpectSame(source);
}

TEST_P(VmDecodedAgainstGeneral, NumberLoopsGiveWhatTheGeneralPathGives) {
    // Loops whose bodies are several statements on number locals (and ifs on them) run their turns
    // together once their locals are numbers; each of these meets a value, a jump or a local that
    // sends them back to the entries one by one or to the general path.
    const char* programs[] = {
        // The benchmark's loop, as a for and as a while, with the if taken and not taken.
        "fun run(n) { var sum = 0; var x = 0; for (var i = 0; i < n; i = i + 1) { x = x + i % 7;"
        " if (x > 100) x = x - 100; sum = sum + x; } return sum; } print run(1000); print run(0);",
        "{ var i = 0; var t = 0; var u = 1; while (i < 50) { t = t + i; if (t > 30) t = t - u * 2; else u = u + 1;"
        " i = i + 1; } print t; print u; print i; }",
        // Every fused operator in the body, stored over the read local or another one.
        "{ var a = 1; var b = 2; var c = 0; for (var i = 1; i <= 9; i = i + 1) { a = a * i; b = b - a / 7;"
        " c = b % 5; if (c != 0) c = c + 0.5; } print a; print b; print c; }",
        // A division by zero and a comparison with a NaN midway through the turns.
        "{ var n = 8; var m = 0; for (var i = -2; i < 3; i = i + 1) { n = n / i; m = m + 1; } print n; print m; }",
        "{ var big = 2; for (var k = 0; k < 11; k = k + 1) big = big * big; var z = 0; var m = 0; var c = 0;"
        " for (var i = 0; i < 5; i = i + 1) { if (i == 3) m = big * z; if (m > 1) c = c + 1; c = c + 2; }"
        " print c; print m; }",
        // A local that is not a number when the loop goes round (the loop then runs one entry after
        // the other from then on, also in later calls whose locals are numbers).
        "fun f(s, m) { var t = 0; for (var i = 0; i < m; i = i + 1) { t = t + i; if (t > 5) s = s + 1; } return s; }"
        " print f(\"a\", 4); print f(0, 6); print f(2, 9);",
        "fun g(m) { var t = 0; var u = nil; for (var i = 0; i < m; i = i + 1) { t = t + i; t = t * 1; } return t; }"
        " print g(5);",
        // Break and continue, a loop inside another, and a step whose condition reads another local.
        "{ var t = 0; for (var i = 0; i < 20; i = i + 1) { if (i > 12) break; t = t + i; t = t - 1; } print t; }",
        "{ var t = 0; for (var i = 0; i < 10; i = i + 1) { if (i < 4) continue; t = t + i; t = t * 1; } print t; }",
        "{ var t = 0; var n = 4; for (var j = 0; j < n; j = j + 1) { for (var i = 0; i < j * 3; i = i + 1) {"
        " t = t + i; t = t - j; } t = t * 2; } print t; }",
        // Entries that go on elsewhere than entries of their kind mostly do: a postfix statement, an
        // if with an else and another if, whose jumps land in different places.
        "fun f(n) { var t = 0; var c = 0; var d = 0; for (var i = 0; i < n; i = i + 1) { c++; if (t < 5)"
        " d = d + i % 3; else d = d - 1; t = t + 1; if (d > 2) c = c + 0.5; } print t; print c; print d; } f(30);",
        // The body changes the stepped local and the limit.
        "{ var n = 40; var t = 0; for (var i = 0; i < n; i = i + 1) { n = n - 1; i = i + 1; t = t + i; } print n; print t; }",
        // Statements of two operators and a store (r = (r + x / r) * 0.5): into the local read first or
        // another one, the store's operand a local, a division by zero midway, a local that is not a
        // number in a later call.
        "{ var x = 2; var r = x; var q = 0; var h = 0.5; for (var k = 0; k < 12; k++) { r = (r + x / r) * h;"
        " q = (k - r * k) % 7; } print r; print q; }",
        "{ var d = 3; var t = 1; for (var i = 0; i < 6; i = i + 1) { t = (t + 10 / d) - 1; d = d - 1; } print t; print d; }",
        "{ var r = 5; var k = 0; for (k = 0; k < 6; k++) r = (k + r / r) - 3; print r; print k; }",
        "{ var r = 0; var k = 0; var u = 6; var lo = 0 - 3; for (k = 3; k > lo; k--) r = (r + u / k) + 1; print r;"
        " print k; }",
        "{ var r = 2; var t = 0; for (var i = 9; i > 2; i = i - 2) t = (i * r % 4) + t; print t; }",
        "fun f(x, m) { var r = x; for (var k = 0; k < m; k++) r = (r + x / r) * 0.5; return r; }"
        " print f(9, 8); print f(\"s\", 0); print f(2, 3); print f(nil, 2);",
        "{ var big = 2; for (var k = 0; k < 11; k = k + 1) big = big * big; var nan = big * 0 - big * 0 + big / big;"
        " var u = 1; var q = -5; var k = 0; for (k = 0; k > q; k++) q = (k - u * u) * big; print q; print k;"
        " print nan; }",
        // Expressions as the body's tests and stores: joined tests, a remainder of a fraction, a NaN
        // and a division by zero midway, a value that is an integer (not run in the turns).
        "fun run(n) { var sum = 0; var threes = 0; for (var i = 0; i < n; i++) { sum = sum + i; if (i % 3 == 0 && i > 2)"
        " threes = threes + 1; } print sum; print threes; } run(50); run(0);",
        "{ var t = 0; var x = 1.5; for (var i = 0; i < 12; i++) { t = t + i % 4 * 2 - 1; x = x + i % 2.5 - x / 4;"
        " if (t > 10 || x < 0) t = t - 9; } print t; print x; }",
        "{ var big = 2; for (var k = 0; k < 11; k = k + 1) big = big * big; var z = 0; var m = 1; var c = 0;"
        " for (var i = 0; i < 6; i = i + 1) { if (i == 3) m = big * z; c = c + m * 2 - i / (i - 2); if (m > c - 1 && i > 0)"
        " c = c + 1; } print c; print m; }",
        "{ var t = 0; var b = 6; for (var i = 0; i < 9; i++) { t = i && b; b = b + i % 3 * 2; } print t; print b; }",
    };
    for (const char* source : programs) ExpectSame(source);
}

TEST_P(VmDecodedAgainstGeneral, ClosuresUpvaluesAndGlobalStoresGiveWhatTheGeneralPathGives) {
    // Closures are made, their upvalues read and globals stored as decoded entries.
    const char* programs[] = {
        "fun adder(k) { fun add(x) { return x + k; } return add; } var s = 0;"
        " for (var i = 0; i < 300; i = i + 1) { var f = adder(i); s = f(s); } print s;",
        // An upvalue written and read again, one passed on through a middle function, several at once.
        "fun counter() { var n = 0; fun inc() { n = n + 1; return n; } return inc; } var c = counter();"
        " print c(); print c();",
        "fun outer() { var a = \"a\"; var b = 2; fun mid() { fun inner() { return a + string(b); }"
        " return inner; } return mid(); } print outer()();",
        "class P { init(x) { this.x = x; } } fun f() { var p = P(3); var q = nil; var t = \"t\";"
        " fun g() { return t + string(p.x) + string(q); } return g; } print f()();",
        // Locals of a loop's body (and of a block in it) captured by closures made there, whose ends
        // close them pass after pass.
        "fun sc(k) { fun f(x) { return x * k; } return f; } var t = 0; for (var i = 0; i < 40; i = i + 1) {"
        " var step = i % 7 + 1; var count = i % 3; fun tick(x) { count = count + step; return count * x; }"
        " t = t + tick(1) + tick(2); { var m = i; fun g() { return m + count; } t = t + g(); }"
        " var f = sc(i % 5); t = t + f(2); } print t;",
        "fun none() { fun k() { return 9; } return k; } var g = 0; for (var i = 0; i < 3; i = i + 1)"
        " { g = g + none()(); } print g; g = \"s\"; print g;",
        // More closures than the machine keeps in mind, called again later from an array: each is
        // read again; one of them called with the wrong argument count.
        "fun mk(k) { fun f(x) { return x + k; } return f; } var fs = array(0);"
        " for (var i = 0; i < 300; i = i + 1) push(fs, mk(i)); var t = 0;"
        " for (var i = 0; i < 300; i = i + 1) { var f = get(fs, i); t = t + f(1); } print t;"
        " var g = get(fs, 5); print g(1, 2);",
        // Upvalues written: a number over a number, kinds changing both ways, an assignment used as a
        // value, two closures sharing a variable, a write before the variable's function returned.
        "fun mk() { var n = 1; var s = 0; fun f(k) { n = n * k; s = s + n; return s; } return f; } var f = mk();"
        " print f(2); print f(3); print f(0.5);",
        "fun mk() { var v = 1; fun f() { v = v + 1; if (v > 2) v = \"s\"; return v; } return f; } var f = mk();"
        " print f(); print f(); print f();",
        "fun mk() { var v = \"a\"; fun f() { v = 7; return v; } return f; } print mk()();",
        "fun mk() { var v = 1; fun f() { return v = v + 10; } return f; } var f = mk(); print f(); print f();",
        "fun pair() { var n = 0; fun inc() { n = n + 1; } fun get() { return n; } inc(); inc(); return get; }"
        " print pair()();",
        "fun mk() { var n = nil; fun f() { n = 3; return n; } return f; } print mk()();",
        // Three values kept in a closure, written with other kinds; an array written over one in a call,
        // whose rest and later calls go on through the upvalues then made, shared with a closure made
        // after it.
        "fun mk() { var a = 1; var b = \"x\"; var c = nil; fun f() { a = a + 1; b = b + \"y\"; c = a;"
        " return b + string(c); } return f; } var f = mk(); print f(); print f();",
        "fun mk() { var a = 1; var b = 2; fun f() { a = array(1); b = b + 1; fun g() { b = b * 2; return b; }"
        " return g() + length(a); } return f; } var f = mk(); print f(); print f();",
        // Global stores: a number over a number, over nil, over a string, an array and an instance, and
        // each of those over a number; the old values a postfix step on a field keeps, numbers and not.
        "var g = 1; var n; fun f() { for (var i = 0; i < 5; i++) { g = g + i; n = i; } g = \"s\"; print g;"
        " g = 2; g = array(2); print length(g); g = 3; return g; } print f(); print g + n;",
        "class C { init() { this.n = 0; this.s = \"a\"; } } var o = C(); var h = 0;"
        " for (var i = 0; i < 4; i++) { o.n++; var k = o.n--; o.n = k + 2; h = o; h = i; } print o.n; print h;"
        " o.s++; print o.s; o.n = nil; o.n++; print o.n;",
        // Errors: the wrong argument count, an upvalue of the wrong kind, a global that was never declared.
        "fun mk(k) { fun f(x) { return x + k; } return f; } print mk(1)(1, 2);",
        "fun mk(k) { fun f() { return -k; } return f; } print mk(\"s\")();",
        "print undeclared = 1;",
    };
    for (const char* source : programs) ExpectSame(source);
}

TEST_P(VmDecodedAgainstGeneral, OperatorsOnOtherOperandsGiveWhatTheGeneralPathGives) {
    // Operators whose operands are not locals and numbers run as entries of their own.
    const char* programs[] = {
        ("var a = 3; var b = 4; print a + b; print a - b; print a * b; print a / b; print a < b; print a > b;"
         " print a == b; print a != b; print a >= b; print a <= b; print a == 3.000001;"),
        "fun f(x) { return x; } print f(2) * f(3) + f(1.5); print f(1) < f(2) == f(1);",
        "var s = \"x\"; print s + 1; print 1 + s; print s == s;",
        "var z = 0; print 1 / z;",
        "var n = nil; print n == nil; print 1 < n;",
        // The remainder on locals, numbers and the stack's top; by zero and on a string.
        "var a = 9; var b = -4; print a % b; print -a % 4; print (a + 1) % 4; print a % 2.5;",
        "{ var a = -8; var b = 4; print a % b; print a % 4 == 0; }",
        "{ var a = 5; var z = 0; print a % z; }",
        "{ var a = 5; print a % 0; }",
        "var s = \"7\"; print s % 2;",
        "{ var t = 0; for (var i = 0; i < 9; i = i + 1) t = i % 0; print t; }",
        // A result stored into a local from the values on top: reals, a string, an object, a
        // division by zero, a comparison with a NaN, a slot that held a string, a global's value.
        "{ var x = 1; var y = 2; x = x + y * 3; print x; x = (x - 1) / (y + 1); print x; }",
        "{ var s = \"a\"; var i = 1; s = s + (i + 1); print s; s = (i * 2) + s; print s; }",
        "class A {} { var a = A(); var b = a; var t = 0; t = a == b; print t; t = a != nil; print t; }",
        "{ var z = 0; var x = 1; x = x / (z * 1); print x; x = -x + (z * 1); print x; }",
        "{ var big = 2; for (var k = 0; k < 11; k = k + 1) big = big * big; var n = big * 0;"
        " var t = 5; t = (n + 0) < (t * 1); print t; }",
        "{ var x = \"str\"; var i = 3; x = (i + 1) * 2; print x; }",
        "var g = 4; { var x = 1; x = g % 3; print x; x = g - (x + 1); print x; }",
        "{ var x = 1; var s = nil; x = x + (s * 1); print x; }",
        // A local and a local-and-number operation, stored into a local: into itself or another
        // slot (one that held a string), by every operator pair, a division by zero inside, other
        // kinds in either slot.
        "{ var x = 3; var i = 10; x = x + i % 7; print x; x = x * i - 2; print x; x = x / i / 4; print x; }",
        "{ var x = 3; var i = 10; var s = \"str\"; s = x - i * 2; print s; s = x < i + 1; print s; }",
        "{ var x = 3; var i = 10; x = x == i - 7; print x; x = i % x != 2; print x; }",
        "{ var x = 3; var i = 10; x = x + i / 0; print x; x = 4; x = x % (i - 10); print x; }",
        "{ var x = \"a\"; var i = 10; x = x + i % 7; print x; var n = nil; x = 1; x = x + n * 2; print x; }",
        "{ var x = 1; for (var i = 0; i < 30; i = i + 1) { x = x + i % 7; if (x > 20) x = x - 20; } print x; }",
        // String constants joined to a local, to the top, in chains; other kinds beside them.
        "{ var s = \"a\"; var t = s; s = s + \"b\" + \"c\"; print s; print t; s = s + 1 + \"d\"; print s; }",
        "{ var n = 2; var s = n + \"x\"; print s; var u = nil; print u + \"y\"; }",
        "{ var s = \"\"; for (var i = 0; i < 50; i = i + 1) s = s + \"ab\" + \"cd\"; print s; }",
        "fun f(x) { return x + \"!\" + \"?\"; } print f(\"a\"); print f(3); print f(f(\"b\"));",
        "class A {} { var a = A(); var s = \"k\"; print s + \"1\" == \"k1\"; print a + \"z\"; }",
        // Numbers joined to strings on either side: every kind of number, texts held once (extended
        // where they are) and shared, a text too long to extend in its block.
        "{ var t = \"w\"; for (var i = 0; i < 4; i++) { var s = \"w\" + i + \"-\" + (i % 3) + 0.5; print s; } print t; }",
        "{ var k = \"w\" + 1; var u = k; k = k + 2; print u; print k; print 3 + u + 4; print u; }",
        // A join's text made again after a longer one was joined onto it.
        "{ for (var i = 0; i < 3; i++) { print \"w\" + 1 + 2 + \"x\"; print \"w\" + 1; print \"w1\" + \"2\"; } }",
        "{ var z = 0; var s = \"n\"; var e = 1; for (var k = 0; k < 70; k++) e = e * 10; print s + (0 / z);"
        " print s + (1 / z) + (-1 / z); print -0.0 + s + e + s; print -e + s; }",
        "{ var s = \"b\"; print s + true + false + (1 < 2); print (1 << 40) + s + (7 >> 1) + (-5 << 2); }",
        "{ var s = \"x\"; for (var i = 0; i < 12; i++) s = s + s; s = s + 0.25; print s == s + \"\"; print 1 + s + 2 == s; }",
        // True, false, not, and the duplicates of and/or, on each kind of value; not of what is
        // not a number.
        "class A {} { var v = array(0); push(v, true); push(v, false); push(v, nil); push(v, 0.25); push(v, 2);"
        " push(v, \"s\"); push(v, A()); for (var i = 0; i < length(v); i++) { var x = get(v, i);"
        " for (var j = 0; j < length(v); j++) { var y = get(v, j); print (x and y) == y; print (x or !false) == x; }"
        " if (i < 5 and i != 2) print !x; } }",
        "{ var s = \"s\"; print !s; }",
        "{ var n = nil; print !n; }",
    };
    for (const char* source : programs) ExpectSame(source);
}

TEST_P(VmDecodedAgainstGeneral, LocalsAndNumbersAsTheTopsRightOperandGiveWhatTheGeneralPathGives) {
    // A local or a number as the right operand of the value on top, by every operator: reals, a
    // string, nil, an object or an array on either side, division by zero, a NaN compared, a value
    // kept with its flags.
    const char* programs[] = {
        "{ var a = 3; var b = 4; var c = 5; print a * b + c; print a * b - c; print a * b * c; print a * b / c;"
        " print a * b % c; print a * b == c; print a * b != c; print a * b > c; print a * b < c;"
        " print a * b >= 12; print a * b <= 12.000001; print 1 / (a * (a + 1) / 2 + b + 1); }",
        "{ var k = 7; var s = \"key\"; print \"key\" + k; print s + k + 1; print (k * 2) + s; print s % k; }",
        "{ var k = 7; var n = nil; print (k + 1) + n; }",
        "{ var k = 7; var n = nil; print n + k; }",
        "{ var k = 7; var z = 0; print (k + 1) / z; print (k + 1) % 0; }",
        "{ var k = 7; var z = 0; print (k + 1) % z; }",
        "class A {} { var a = A(); var k = 1; print (k + 1) == a; print a == k; print a + 1; }",
        "{ var q = array(0); var k = 1; print q + k; }",
        "{ var big = 2; for (var i = 0; i < 11; i++) big = big * big; var nan = big * 0 - big * 0 + big / big;"
        " var k = 1; print (k + 1) < nan; print (k + 0) == nan; print nan > 1; }",
        "{ var t = 0; for (var i = 0; i < 40; i++) t = (t + i * 3) % 17 + (i / 4 - t) * 2 - i; print t; }",
        // Runs of them: every operator, a run past the longest the machine takes at once, and the values
        // that stop a run midway (a string, nil, division by zero, a NaN compared) or at its start.
        "{ var a = 6; var b = 4; var c = 3; print (a + b) / 2 + c - 1 < b; print (a - 1) * 2 % c + b / 4 == 2;"
        " print (a * 1) - b * 1 + c >= 5; print (b + 0) * 3 - a != 6; print (c + 1) + a > b + 0.5 - c; }",
        "{ var a = 1; print (a + 0) + 1 + 2 + 3 + 4 + 5 + 6 + 7 + 8 + 9 + 10 + a - a * 1; }",
        "{ var a = 6; var s = \"s\"; print (a + 1) * 2 + s + 1 + a; }",
        "{ var a = 6; var n = nil; print (a + 1) * 2 - n + 1; }",
        "{ var a = 6; var z = 0; print (a + 1) * 2 / z + 1; print (a - 1) % z * 2 + a; }",
        "{ var big = 2; for (var i = 0; i < 11; i++) big = big * big; var nan = big * 0 - big * 0 + big / big;"
        " var k = 1; print (k + 1) * 2 < nan; print (k + 0) / 1 == nan + 1; }",
        "{ var s = \"s\"; var k = 2; print s + k + 1 + k; print (s + k) * 2 + 1; }",
        "fun f(x, y) { return x + 2 + y - 1; } print f(1, 2); print f(\"a\", 2);",
    };
    for (const char* source : programs) ExpectSame(source);
}

TEST_P(VmDecodedAgainstGeneral, UpvaluesAsTheTopsRightOperandOrReturnedGiveWhatTheGeneralPathGives) {
    // An upvalue as the right operand of the value on top by every operator, and an upvalue
    // returned: kept in the closure (one, two and three values) or in upvalue objects (an array
    // captured, a capture passed on through a middle function), of every kind, with the errors.
    const char* programs[] = {
        "fun mk(a, b) { fun f() { var x = a; print x + b; print x - b; print x * b; print x / b; print x % b;"
        " print x == b; print x != b; print x < b; print x > b; print x <= b; print x >= b; return b; }"
        " return f; } print mk(7, 2)(); print mk(-3, 0.5)(); print mk(1, 1.000001)();",
        "fun mk() { var n = 0; var s = 2; fun f() { n = n + s; return n; } return f; } var f = mk();"
        " for (var i = 0; i < 5; i++) f(); print f();",
        "fun mk() { var a = 1; var b = 2; var c = 3; fun f() { a = a * b + c; return a; } return f; } var f = mk();"
        " print f(); print f();",
        "fun mk(v) { fun f() { return v; } return f; } print mk(1)(); print mk(\"s\")(); print mk(nil)();"
        " print mk(true)(); class A {} print mk(A())(); print length(mk(array(2))());",
        "fun mk(s) { fun f(t) { return t + s; } return f; } print mk(\"b\")(\"a\"); print mk(1)(\"a\");"
        " print mk(\"b\")(1);",
        "fun mk(q) { var k = 2; fun f() { return k + length(q); } return f; } print mk(array(3))();",
        "fun mk(q) { fun f() { return 1 + q; } return f; } print mk(array(1))();",
        "fun outer(k) { var n = 1; fun mid() { fun inner() { n = n * k; return n; } return inner; } return mid(); }"
        " var g = outer(3); print g(); print g();",
        "fun mk(z) { fun f(x) { print x / z; print x % z; return z; } return f; } print mk(0)(5);",
        "fun mk(n) { fun f() { return 1 + n; } return f; } print mk(nil)();",
        "class A {} fun mk(a) { fun f() { return 1 < a; } return f; } print mk(A())();",
    };
    for (const char* source : programs) ExpectSame(source);
}

TEST_P(VmDecodedAgainstGeneral, UpvaluesUpdatedByAnUpvalueALocalOrANumberGiveWhatTheGeneralPathGives) {
    // `n = n (op) x;` in a closure, x an upvalue, a local or a number, by every operator: reals kept in
    // the closure or in upvalue objects, the upvalue or the operand of another kind (a string, nil, an
    // object, an array), the upvalue changing kind between calls, division by zero, the errors.
    const char* programs[] = {
        "fun mk(s) { var n = 10; fun f(x) { n = n + s; print n; n = n - x; print n; n = n * 2; print n;"
        " n = n / s; print n; n = n % 7; print n; n = n == x; print n; n = n != 1; print n; n = n < s;"
        " print n; n = n + 5; n = n > x; print n; n = n <= 0; print n; n = n >= s; print n; return n; }"
        " return f; } var f = mk(3); print f(2); print f(0.5);",
        "fun mk() { var n = 0; var s = 2; fun f() { n = n + s; n = n * s; return n; } return f; } var f = mk();"
        " for (var i = 0; i < 5; i++) f(); print f();",
        "fun mk() { var a = 1; var b = 2; var c = 3; fun f(x) { a = a + c; b = b * x; c = c - 1; return a + b + c; }"
        " return f; } var f = mk(); print f(2); print f(3);",
        "fun mk() { var s = \"a\"; var t = \"b\"; fun f(x) { s = s + t; s = s + x; s = s + 1; return s; } return f; }"
        " var f = mk(); print f(\"c\"); print f(\"d\");",
        "fun mk() { var n = 1; fun f(x) { n = n + x; return n; } return f; } var f = mk(); print f(1);"
        " print f(\"s\"); print f(2);",
        "fun mk() { var n = nil; fun f() { n = n + 1; return n; } return f; } print mk()();",
        "fun mk() { var n = 1; var z = nil; fun f() { n = n + z; return n; } return f; } print mk()();",
        "class A {} fun mk() { var n = A(); fun f() { n = n == nil; return n; } return f; } print mk()();",
        "fun mk() { var n = array(1); fun f() { n = n + 1; return n; } return f; } print mk()();",
        "fun mk() { var n = 1; fun f(q) { n = n + length(q); n = n + q; return n; } return f; } print mk()(array(2));",
        "fun mk() { var n = 5; var z = 0; fun f() { n = n / z; print n; n = 5; n = n % z; print n; n = n % 0;"
        " return n; } return f; } print mk()();",
        "fun outer(k) { var n = 1; fun mid() { fun inner(x) { n = n * k; n = n + x; n = n - 1; return n; }"
        " return inner; } return mid(); } var g = outer(3); print g(1); print g(2);",
        "fun mk() { var n = 0; fun f() { n = n + 1; return n; } fun g() { return n; } f(); print g(); return f; }"
        " var f = mk(); print f(); print f();",
    };
    for (const char* source : programs) ExpectSame(source);
}

TEST_P(VmDecodedAgainstGeneral, InnerOperatorsAndStoredOperandsGiveWhatTheGeneralPathGives) {
    // A local with an operator on two locals (or a local and a number) as its right operand, and an
    // operator on the top and a local or a number stored into a local: every operator, the values
    // that send them back (a string, nil, an object on either side, division by zero, a NaN
    // compared), a store over a string, and their errors in a function's frame.
    const char* programs[] = {
        "{ var x = 2; var r = x; for (var k = 0; k < 16; k++) r = (r + x / r) * 0.5; print r; }",
        "{ var a = 6; var b = 4; var c = 3; var r = 0; var p = a + b * c; var q = a - b / c; var m = a % b + c;"
        " var n = a * b - 1; var u = a / b * 2; print p; print q; print m; print n; print u;"
        " r = (a + b) * 2; print r; r = (a - b) / c; print r; r = (a * c) % b; print r; r = (b + c) - a; print r;"
        " r = (b * c) + a; print r; r = (a + c) * 0.5; print r; }",
        "{ var a = 6; var b = 4; var c = 3; print a < b + c; print a > b * c; print a == b + 2; print a != c * 2;"
        " print a <= b + 2.000001; print a >= b * c; var t = 0; t = (a + b) < c; print t; t = (a * b) == 24; print t; }",
        "{ var s = \"s\"; var b = 4; var c = 3; var p = s + b * c; print p; var t = 1; t = (s + b) + c; print t; }",
        "{ var a = 6; var n = nil; var p = a + n * 2; }",
        "{ var a = 6; var n = nil; var p = n + a * 2; }",
        "{ var a = 6; var z = 0; var p = a + a / z; print p; var q = a - a % z; print q; }",
        "{ var a = 6; var z = 0; var t = 1; t = (a + a) / z; print t; t = (a - 1) % z; print t; }",
        "class A {} { var o = A(); var a = 1; var p = o == a + 1; print p; var q = a + o * 2; }",
        "class A {} { var o = A(); var a = 1; var t = 0; t = (a + a) + o; }",
        "{ var t = \"text\"; var a = 2; var b = 3; t = (a + b) * 2; print t; var u = \"u\"; u = (a * b) - a; print u; }",
        "{ var big = 2; for (var i = 0; i < 11; i++) big = big * big; var nan = big * 0 - big * 0 + big / big;"
        " var k = 1; var p = k < nan + 1; print p; var t = 0; t = (k + 1) == nan; print t; }",
        "fun f(x) { var r = x; for (var k = 0; k < 8; k++) r = (r + x / r) * 0.5; return r; } print f(9); print f(\"s\");",
        "fun g(x) {\nvar t = 0;\nt = (x + 1) * 2;\nreturn t; }\nprint g(3);\nprint g(nil);",
        // Both as one statement: into the local read first, into another (over a number, a string,
        // nil), with every operand a local or a number, and the values that send it back.
        "{ var a = 6; var b = 4; var c = 3; var t = 0; var s = \"s\"; var n = nil; t = (a + b * c) - a; print t;"
        " s = (a - b / 2) * c; print s; n = (c * a % b) + 0.5; print n; a = (a + c / b) * 2; print a;"
        " b = (b - c * b) / c; print b; }",
        "{ var a = \"a\"; var b = 4; var c = 3; var t = 0; t = (a + b * c) + 1; print t; }",
        "{ var a = 1; var b = 4; var n = nil; var t = 0; t = (a + b * 2) * n; }",
        "{ var a = 1; var b = 4; var z = 0; var t = 0; t = (a + b * 2) / z; print t; t = (a + b / z) * 2; print t; }",
        "{ var a = 1; var b = 4; var t = 0; for (var i = 0; i < 30; i++) { t = (t + b / (i + 1)) * 0.5; a = (a * b % 7) + i; }"
        " print t; print a; }",
        // The same operators' results as the right operand of the value on top.
        "{ var a = 6; var b = 4; var c = 3; var d = a * a + b * b + c * 2; print d; print (a - 1) / (b - c);"
        " print (a + 0) < b * c; print (a * 1) == b + 2; print (a + 1) % (c + 1); }",
        "{ var s = \"s\"; var b = 4; var c = 3; print s + b * c; print (s + b) + c * 2; var n = nil; print n + b * c; }",
        "{ var a = 6; var z = 0; print (a + 1) + a / z; }",
        "{ var a = 6; var n = nil; print (a + 1) + n * 2; }",
        "class A {} { var o = A(); var a = 1; print o == a + 1; print o + a * 2; }",
        // An operator on two pushed values as the right operand of an operator stored into a local
        // (sum = sum + f(i) * get(v, i)): every operator on both sides, into the left operand's local
        // and another (over a string), and the values that send it back on either side.
        "fun h(x) { return x; } { var v = array(0); for (var i = 0; i < 6; i++) push(v, i + 0.5); var t = 1;"
        " var u = \"u\"; for (var i = 0; i < 6; i++) { t = t + h(i) * get(v, i); t = t - h(i) / get(v, i);"
        " t = t * h(i) - get(v, i); t = t / h(i + 1) + get(v, i); t = t % h(7) * get(v, i); t = t + h(i) % get(v, i);"
        " u = t + h(i) * get(v, i); } print t; print u; var c = 0; c = c + (h(2) < h(3)); print c;"
        " c = c * (h(2) == h(2)); print c; c = c - (h(1) != h(2)); print c; c = c + (h(2) >= h(2)); print c;"
        " c = c == h(1) * h(2); print c; c = c < h(1) + h(2); print c; c = c <= h(1) - h(1); print c;"
        " c = c > h(1) - h(3); print c; c = c != h(4) / h(2); print c; }",
        "fun h(x) { return x; } { var s = \"s\"; var t = s + h(2) * h(3); print t; t = t + h(1) * h(1); print t; }",
        "fun h(x) { return x; } { var t = 1; t = t + (h(1) + h(\"a\")); print t; t = 2; t = t + (h(\"a\") + h(1)); print t;"
        " t = 3; t = t + h(nil) * h(1); }",
        "fun h(x) { return x; } { var t = 1; t = t + h(2) * h(nil); }",
        "fun h(x) { return x; } { var t = 1; t = t + h(2) / h(0); print t; t = 1; t = t / (h(2) * h(0)); print t;"
        " t = 1; t = t % (h(2) - h(2)); print t; }",
        "class A {} fun h(x) { return x; } { var o = A(); var t = 1; t = t == h(o) * 1; }",
        "fun h(x) { return x; } { var big = 2; for (var i = 0; i < 11; i++) big = big * big;"
        " var nan = big * 0 - big * 0 + big / big; var t = 1; t = t + (h(nan) < h(1)); print t; t = nan;"
        " t = t == h(1) + h(1); print t; }",
        "fun h(x) { return x; }\nfun g(x) {\nvar t = 0;\nt = t + h(x) * h(2);\nreturn t; }\nprint g(3);\nprint g(nil);",
    };
    for (const char* source : programs) ExpectSame(source);
}

TEST_P(VmDecodedAgainstGeneral, FieldsAsTheTopsRightOperandGiveWhatTheGeneralPathGives) {
    // A local's field as the right operand of the value on top, by every operator: reals, a string,
    // nil or an object on either side, a missing field (a method bound by the general path), what is
    // not an instance, fields kept inline and in a map, division by zero.
    const char* programs[] = {
        "class B { init(x, y) { this.x = x; this.y = y; } } { var b = B(3, 4); var c = B(1, 2);"
        " var dx = b.x - c.x; var dy = b.y * c.y; print dx; print dy; print 1 + b.x; print 10 / c.y;"
        " print 7 % b.y; print 3 == b.x; print 3 != b.x; print 2 < c.y; print 2 > c.y; print 1 <= c.x; print 5 >= b.y; }",
        "class M { init() { this.a = 1; this.b = 2; this.c = 3; this.d = 4; this.e = 5; this.f = 6.5; } }"
        " { var m = M(); var n = M(); n.f = 0.5; var t = 0; for (var i = 0; i < 5; i++) t = t + m.f * n.f - m.e;"
        " print t; print m.a + n.b - m.c * n.d; }",
        "class B { init() { this.s = \"s\"; this.n = nil; this.o = this; this.z = 0; } m() { return 1; } }"
        " { var b = B(); var k = 2; print \"t\" + b.s; print (k + 1) + b.s; print b.o == b; print (k + 1) == b.n;"
        " print k / b.z; print b.m; }",
        "class B { init() { this.n = nil; } } { var b = B(); var k = 2; print (k + 1) - b.n; }",
        "class B { init() { this.x = 1; } } { var b = B(); var k = 2; print (k + 1) - b.y; }",
        "{ var k = 2; var s = \"str\"; print (k + 1) - s.x; }",
        "{ var k = nil; class B { init() { this.x = 1; } } var b = B(); print k + b.x; }",
    };
    for (const char* source : programs) ExpectSame(source);
}

TEST_P(VmDecodedAgainstGeneral, EqualityOfStringsAndOtherKindsGivesWhatTheGeneralPathGives) {
    // == and != on the values on top: two strings (one text, equal texts, a prefix, other texts),
    // a string against nil, a number and an object, arrays, in a loop that keeps the strings, texts
    // made by joins.
    const char* programs[] = {
        "{ var a = \"key1\"; var b = \"key\" + 1; var c = \"key\"; var e = \"\"; print a == b; print a != b;"
        " print a == a; print a == c; print c != a; print e == \"\"; print \"k\" + \"ey\" == c; print a; print b; }",
        "class A {} { var s = \"1\"; var n = nil; var o = A(); print s == n; print n != s; print s == 1;"
        " print 1 == s; print s == o; print o != s; }",
        "{ var p = array(0); var q = array(0); var r = p; print p == q; print p == r; print p != \"x\"; }",
        "{ var words = array(0); for (var i = 0; i < 20; i++) push(words, \"w\" + (i % 3));"
        " var n = 0; for (var i = 0; i < length(words); i++) if (get(words, i) == \"w1\") n++; print n; print words; }",
        // Texts made by joins compared with each other: equal ones made apart, different ones of one
        // length, a made text against a constant and a text made by extending one in place.
        "{ var k = array(0); for (var i = 0; i < 12; i++) push(k, \"key\" + (i % 4) + \"-\" + (i % 3));"
        " var s = string(1); s = s + \"0\"; var eq = 0; var ne = 0;"
        " for (var i = 0; i < 12; i++) for (var j = 0; j < 12; j++) { if (get(k, i) == get(k, j)) eq++;"
        " if (get(k, i) != get(k, j)) ne++; } print eq; print ne; print get(k, 5) == \"key1-2\";"
        " print \"1\" + 0 == s; print s != 10 + \"\"; print \"key\" + 1 == \"key\" + 2; }",
    };
    for (const char* source : programs) ExpectSame(source);
}

TEST_P(VmDecodedAgainstGeneral, SwitchCasesGiveWhatTheGeneralPathGives) {
    // Case tests run one after the other in one entry while they fail: subjects and constants of one
    // kind (texts kept and not kept, equal and of one first letter, numbers within 1e-05), and of
    // others, which the general comparison decides (a text read as a number, nil, an instance, an
    // array, a NaN), cases that are no constants between them, defaults, nested switches, and the
    // breaks and continues of a loop around them.
    const char* programs[] = {
        "{ var w = array(0); push(w, \"push\", \"pop\", \"p\", \"\", \"po\" + \"p\", \"x\");"
        " push(w, \"a text longer than any kept one: \" + 1, \"pushed\");"
        " for (var i = 0; i < length(w); i++) { switch (get(w, i)) { case \"push\": print \"A\"; case \"pop\":"
        " print \"B\"; case \"\": print \"C\"; case \"a text longer than any kept one: 1\": print \"D\";"
        " case \"p\": print \"E\"; default: print \"F\"; } } }",
        "{ for (var x = -1; x < 2.5; x = x + 0.25) switch (x) { case 0: print \"zero\"; case 1.000001: print \"one\";"
        " case 2: print \"two\"; case -1: print \"minus\"; } }",
        "class A {} { var o = A(); var big = 1; for (var k = 0; k < 1100; k++) big = big * 2;"
        " var v = array(0); push(v, \"1\", 1, nil, o, true, 2, \"2\"); push(v, big * 0, big, array(0));"
        " for (var i = 0; i < length(v); i++) { var n = \"-\"; switch (get(v, i)) { case \"x\": n = \"x\";"
        " case 1: n = \"one\"; case \"2\": n = \"two\"; case nil: n = \"nil\"; case big: n = \"big\";"
        " case 2: n = \"2\"; } print n; } }",
        "{ var k = 3; for (var i = 0; i < 6; i++) switch (i) { case 0: print \"a\"; case k - 1: print \"b\";"
        " case 3: print \"c\"; case k + 1: print \"d\"; default: print i; } }",
        "{ var s = \"\"; for (var i = 0; i < 9; i++) { switch (i % 3) { case 0: { switch (\"k\" + i) {"
        " case \"k0\": s = s + \"z\"; case \"k3\": continue; default: s = s + \"d\"; } }"
        " case 1: if (i > 6) break; default: s = s + i; } s = s + \".\"; } print s; }",
        "fun f(op, a, b) { switch (op) { case \"add\": return a + b; case \"sub\": return a - b;"
        " case \"mul\": return a * b; } return nil; } print f(\"add\", 1, 2); print f(\"mul\", 3, 4);"
        " print f(\"div\", 1, 2); print f(\"su\" + \"b\", 9, 4); print f(3, 1, 1);",
    };
    for (const char* source : programs) ExpectSame(source);
}

TEST_P(VmDecodedAgainstGeneral, NativesWithQuickFormsGiveWhatTheGeneralPathGives) {
    // ord's quick form takes strings (kept, joined, empty, of several bytes), the math natives' reals
    // (whole, halves, negative, a NaN); numbers for ord, strings, nil and instances for the others,
    // and a global rebound to another function go through the call bridge.
    const char* programs[] = {
        "class A {} fun f(x) { return 7; } { var big = 1; for (var k = 0; k < 1100; k++) big = big * 2;"
        " var v = array(0); push(v, 2.5, -2.5, 0, 3, big * 0, \"1.5\", nil); push(v, A(), -0.000000001, big);"
        " var t = 0; for (var i = 0; i < 2 * length(v); i++) { var x = get(v, i % length(v));"
        " print floor(x); print abs(x); print sign(x); print ceil(x) + floor(x / 2); print sin(x); print cos(x);"
        " print tan(x); print clamp(x, -1, 2); print clamp(1, x, 0); if (i == 14) { floor = f; clamp = f; } } }",
        "class A {} fun f(x) { return 7; } { var v = array(0); push(v, \"a\", \"\", \"\xC3\xA9t\", \"z\" + 1, 65, nil, A());"
        " var t = 0; for (var i = 0; i < 3 * length(v); i++) { var c = get(v, i % length(v)); t = t + ord(c);"
        " print ord(c); if (i == 10) ord = f; } print t; }",
    };
    for (const char* source : programs) ExpectSame(source);
}

TEST_P(VmDecodedAgainstGeneral, StringItemsReadFromArraysKeepTheirReferences) {
    // A string read from an array is a copy holding a reference of its own, given back when the value
    // goes: a read dropped as a statement, a read handed to a set that cannot take it at once, a read
    // kept in a local or pushed, an argument and the locals of a frame that returns. Afterwards only
    // the variable and the items hold the text's record.
    const char* source =
        "var s = \"a text longer than the texts that are kept once: \" + 1; var a = array(0); var b = array(0);"
        " fun g(x) { var y = x; var z = array(2); return y == x; }"
        " fun f(a, b) { push(a, s, s); push(b, 0, 0); for (var i = 0; i < 50; i++) { get(a, 0); var t = get(a, 1);"
        " set(b, 0, get(a, 0)); set(b, 1, get(a, i - i)); push(b, get(a, 1)); pop(b); get(a, i % 2);"
        " g(t); var w = g(get(a, 0)); } }"
        " f(a, b); print b;";
    for (const bool decoded : {false, true}) {
        const Outcome out = Run(source, decoded);
        EXPECT_EQ(out.result, kRunOk);
        const RefDynamicArrayOfRValue* names = RValue_GetArray(&vm->GlobalNames().Raw());
        const RefDynamicArrayOfRValue* globals = RValue_GetArray(&vm->Globals().Raw());
        ASSERT_NE(names, nullptr);
        ASSERT_NE(globals, nullptr);
        const RefString* record = nullptr;
        for (int32_t i = 0; i < names->length && i < globals->length; ++i) {
            const char* name = RValue_GetCString(&names->items[i]);
            if (name && std::strcmp(name, "s") == 0) record = globals->items[i].str;
        }
        ASSERT_NE(record, nullptr);
        // The variable s, the two items of a and of b.
        EXPECT_EQ(record->count, 5) << (decoded ? "decoded" : "general");
    }
}

TEST_P(VmDecodedAgainstGeneral, ConstantConditionsGiveWhatTheGeneralPathGives) {
    // true and false as the conditions of loops and ifs, with breaks, and as values.
    const char* programs[] = {
        "{ var n = 0; while (true) { n++; if (n > 5) break; } print n; while (false) n = 0; print n; }",
        "{ var t = 0; for (var i = 0; i < 4; i++) { if (true) t = t + i; if (false) t = 0; else t = t * 2; } print t; }",
        "fun f() { var r = 1; while (true) { r = r * 3; if (r > 100) return r; } } print f(); print true; print !false;",
        "{ var a = true; var b = false; print a == b; print true == 1; while (true) { print a; break; } }",
    };
    for (const char* source : programs) ExpectSame(source);
}

TEST_P(VmDecoded, ExpressionsOnLocalsGiveTheLanguagesValues) {
    // Expressions on locals run as one program each: the doubled operators are 64-bit integer ones
    // (reals truncated toward zero), the single ones and `!` give 1 or 0, comparisons hold within 1e-05.
    const DecodedCase cases[] = {
        {"{ var x = 6; var y = 3; print x && y; print x || y; print x ^^ y; print x << 65; print x >> 1; print ~x; }",
         "2|7|5|12|3|-7"},
        {"{ var a = 5.9; var b = -5.9; var c = 255; print a && 3; print b && c; print -1 && c; }", "1|251|255"},
        {"{ var a = 1; var b = 2; print a < b && b < 3; print a < b && b > 3; print a < b || b > 3;"
         " print a < b ^^ b < 3; }",
         "1|0|1|0"},
        {"{ var a = 1; var b = 1.000001; print a == b && a <= b; print a != b || a < b; }", "1|0"},
        {"{ var a = 2; var b = 0.25; var c = 7; print a & b; print a | b; print a ^ b; print !a; print !b;"
         " print -a * b; print c div a; }",
         "0|1|1|0|1|-0.50|3"},
        {"{ var a = 3; var b = 5; var n = 0; while (a < b && n < 10) { n = n + 1; a = a + 0.5; } print n; print a; }",
         "4|5"},
    };
    for (const DecodedCase& c : cases) {
        EXPECT_EQ(RunSource(c.source), kRunOk) << c.source;
        EXPECT_EQ(Output(), c.output) << c.source;
        EXPECT_TRUE(ErrorShorts().empty()) << c.source;
        EXPECT_EQ(vm->StackTop(), 0) << c.source;
    }
}

TEST_P(VmDecodedAgainstGeneral, ExpressionsOnLocalsGiveWhatTheGeneralPathGives) {
    // Expressions on locals, numbers, true and false pushed, stored and tested in one entry each,
    // with every operator; operands of other kinds, operators the general path has to run and
    // expressions past a program's limits take the instructions one by one.
    const char* programs[] = {
        // Values pushed, stored into an operand's own slot, over a string and over an array, with a
        // block's pops after the store.
        "{ var x = 2; var y = 3; x = x * x + y * x - 1; print x; var s = \"str\"; s = x * 2 + y; print s;"
        " var arr = array(3); arr = x - y * 2; print arr; { var t = y - x / 4; y = t * t - 1; } print y; }",
        "{ var row = 2; var c = 5; var n = 8; var d = row - c + n - 1; print d; print -row * c + n % 3; }",
        // Tests joined by the doubled and single operators, by and / or, and negated, on the ways
        // that pop the value and those that keep it.
        "{ var a = 1; var b = 2; var n = 0; for (var i = 0; i < 6; i++) { if (i < 3 and a < b or i == 5) n = n + 1;"
        " if (i > 1 and (i < 4 or a > b)) n = n + 10; if (i <= 2 && a != b || i >= 5) n = n + 100;"
        " if (a < i & i < 4 | b == i) n = n + 1000; } print n; }",
        "{ var a = 1; var b = 2; var t = a < b and b < 3; print t; t = a > b or b - a; print t; t = a > b and b;"
        " print t; print a + 1 > b or false; print a < b ^^ b < a; print !(a < b) and true; }",
        "{ var x = 0; var y = 10; while (!(x >= y) && x * 2 < 15) x = x + 1; print x; }",
        "{ var a = 3; var t = true && a > 2; print t; if (false || a < 4 && true) print 1; var u = a > 2 & true;"
        " print u; print (a && 6) & (a < 6); print !(a && 4); print ~a & 255 | a << 2; }",
        // Integer values as operands of further operators.
        "{ var a = 3; var b = 5; var i = a && b; var t = i + 1 < 5 && i > 0; print t; print i < a; print (a || b) > 4;"
        " print -(a && b); print (a << 2) * 2; }",
        // Operands of other kinds: strings, nil, booleans of a native, arrays, integers kept in locals.
        "{ var a = \"s\"; var b = 2; var c = 3; var t = a + b * c; print t; t = b * c + a; print t; }",
        "{ var a = \"s\"; var b = 2; var t = a + b * 3 - 1; print t; }",
        "{ var a = 1; var b = nil; if (a < 2 && b < 3) print 1; }",
        "{ var a = 1; var b = nil; if (b == nil && a < 2) print 1; var t = b != nil || a > 0; print t; }",
        "{ var v = array(0); push(v, 1); var n = length(v); var w = v; print w == v && n < 2; print n - 1 < 0 || w; }",
        // A NaN compared, divisions and remainders by zero, the integer quotient by zero.
        "{ var big = 1; for (var k = 0; k < 1100; k = k + 1) big = big * 2; var nan = big * 0; var t = nan < 1 && 1 < 2;"
        " print t; if (nan == nan || nan != 1) print 1; else print 2; print -nan; print big && -1; print nan && 1; }",
        "{ var z = 0; var a = 3; var t = a / z + 1 < 5; print t; var u = a % z * 2; print u; print a / z > a; }",
        "{ var z = 0.5; var a = 3; print a + a div z; }",
        // Remainders of fractions and of numbers past 2^53 (the general path's).
        "{ var x = 7.5; var y = -2; var t = x % 2.5 + x % y * 2; print t; t = y % 0.75 - 1; print t;"
        " var big = 9007199254740992; t = big * 4 % 7 + 1; print t; }",
        // Operands that stay of another kind for many turns (the entry then takes back the entry it
        // replaced), and that change kind after many turns, either way.
        "{ var s = \"a\"; var t = 0; for (var i = 0; i < 40; i++) { s = s + i * 2 + 1; t = t + i * 2 + 1;"
        " var u = s; if (u == t - 1 || t > 3) t = t + 0.5; } print s; print t; }",
        "{ var x = \"s\"; var t = 0; for (var i = 0; i < 60; i++) { var y = x + i * 2 - 1; if (i == 30) x = 3;"
        " if (i == 50) x = \"u\"; t = t + i * 2 - 1; print y; } print t; }",
        // Past a program's limits: seventeen locals, nine numbers, a long chain of steps.
        "{ var a = 1; var b = 2; var c = 3; var d = 4; var e = 5; var f = 6; var g = 7; var h = 8; var i = 9;"
        " var j = 10; var k = 11; var l = 12; var m = 13; var n = 14; var o = 15; var p = 16; var q = 17;"
        " print a + b + c + d + e + f + g + h + i + j + k + l + m + n + o + p + q;"
        " print a * 1 + b * 2 + c * 3 + d * 4 + e * 5 + f * 6 + g * 7 + h * 8 + i * 9 + j * 10;"
        " print a < b && b < c && c < d && d < e && e < f && f < g && g < h && h < i && i < j; }",
        // In functions, with errors in frames below the script.
        "fun esc(cr, ci, limit) { var x = 0; var y = 0; var n = 0; while (x * x + y * y <= 4 && n < limit) {"
        " var t = x * x - y * y + cr; y = 2 * x * y + ci; x = t; n = n + 1; } return n; }"
        " print esc(0.1, 0.2, 50); print esc(1, 1, 50); print esc(\"a\", 0, 5);",
        "fun f(a, b) {\nvar t = a * 2 + b;\nif (t > 3 && a < b) return t;\nreturn -t; }\nprint f(1, 5);\n"
        "print f(2, \"x\");\nprint f(nil, 1);",
        "fun g(a, b) {\nif (a < b and b < 10 or a == nil) return 1;\nreturn a div b; }\nprint g(1, 2);\nprint g(3, 2);\n"
        "print g(3, 0);",
    };
    for (const char* source : programs) ExpectSame(source);
}

TEST_P(VmDecodedAgainstGeneral, TestsOfArrayItemsGiveWhatTheGeneralPathGives) {
    // An array's item tested by an if, a while, not, and / or without being pushed: items of every kind,
    // indexes past either end and fractions, a number as the index, the array local changed to another
    // kind, the global rebound to another function and back, the array get first met in the test.
    const char* programs[] = {
        "{ var a = array(0); for (var i = 0; i < 6; i++) push(a, i % 3 == 0); var n = 0; for (var i = 0; i < 6; i++) {"
        " if (get(a, i)) n = n + 1; if (!get(a, i) and !get(a, 0)) n = n + 10; while (get(a, 0) and n < 100)"
        " n = n * 2; } print n; }",
        "class C {} { var a = array(0); push(a, 1); push(a, \"s\"); push(a, nil); push(a, 6 && 3); push(a, 0 && 3);"
        " push(a, C()); push(a, true); push(a, 0.5); push(a, 0.25 + 0.5); push(a, array(0));"
        " for (var i = 0; i < 10; i++) { if (get(a, i)) print i; else print -i; } }",
        "{ var a = array(0); push(a, 0.75); push(a, 6 && 3); push(a, nil); for (var i = 0; i < 3; i++) {"
        " if (!get(a, i)) print i; } }",
        "{ var a = array(0); push(a, 1); push(a, \"s\"); for (var i = 0; i < 2; i++) { if (!get(a, i)) print i; } }",
        "{ var a = array(3, true); var n = 0; for (var i = -2; i < 5; i++) { if (get(a, i)) n = n + 1; } print n;"
        " if (get(a, 1.5)) print 1; if (get(a, 0)) print 2; a = 3; if (get(a, 0)) print 3; }",
        "fun f(a, i) { return false; } { var a = array(2, true); var g = get; for (var i = 0; i < 6; i++) {"
        " if (get(a, 0)) print i; if (i == 2) get = f; if (i == 4) get = g; } }",
        "fun t(a, i) { if (get(a, i)) return 1; return 0; } { var a = array(2, false); set(a, 1, true);"
        " print t(a, 0) + t(a, 1); }",
    };
    for (const char* source : programs) ExpectSame(source);
}

TEST_P(VmDecodedAgainstGeneral, ArrayGetsInExpressionsGiveWhatTheGeneralPathGives) {
    // Array gets of a local array at an index worked out on locals, inside expressions run as one
    // entry: summed, negated, compared and tested with and / or, their index a get itself; the first
    // turns before the run met the array get; the global rebound to another function and back, the
    // array local changed to another kind, indexes past either end, fractions, a NaN, and items of
    // other kinds (strings, nil, 64-bit integers, arrays).
    const char* programs[] = {
        "{ var g = array(0); for (var i = 0; i < 9; i++) push(g, i % 2); var t = 0; for (var x = 1; x < 8; x++) {"
        " var n = get(g, x - 1) + get(g, x) * 2 + get(g, x + 1); t = t + n; if (n == 3 or (n == 2 and get(g, x) == 1))"
        " t = t + 10; if (!get(g, x) and !get(g, x + 1)) t = t - 1; } print t; }",
        "{ var a = array(0); var b = array(0); for (var i = 0; i < 5; i++) { push(a, i * 1.5); push(b, 4 - i); }"
        " var t = 0; for (var i = 0; i < 5; i++) { t = t + get(a, get(b, i)) - -get(b, i); var u = get(a, i) < 3 && get(b, i) > 1;"
        " print u; } print t; }",
        "fun f(x, y) { return 7; } { var a = array(0); push(a, 1); push(a, 2); var g = get; var t = 0;"
        " for (var i = 0; i < 6; i++) { t = t + get(a, 0) * 2 + get(a, 1); if (i == 2) get = f; if (i == 4) get = g; }"
        " print t; }",
        "{ var a = array(0); push(a, 4); push(a, 5); var t = 0; for (var i = 0; i < 5; i++) { t = t + get(a, 0) + get(a, 1);"
        " if (i == 3) a = 5; } print t; }",
        "{ var a = array(0); for (var i = 0; i < 3; i++) push(a, i + 1); var t = 0; for (var i = -2; i < 5; i++)"
        " { var v = get(a, i) * 2 + 1; print v; } }",
        "{ var a = array(0); for (var i = 0; i < 3; i++) push(a, i + 1); print get(a, 1.7) + get(a, 0.2) * 10;"
        " var big = 1; for (var k = 0; k < 1100; k = k + 1) big = big * 2; var nan = big * 0; print get(a, nan) + 1; }",
        "class C {} { var a = array(0); push(a, 1); push(a, \"s\"); push(a, nil); push(a, 6 && 3); push(a, array(0));"
        " push(a, C()); for (var i = 0; i < 6; i++) { var j = 0; var v = get(a, j) + get(a, i) * 1; print v; } }",
        "fun first(a, i) { if (get(a, i) > 0 and get(a, i + 1) <= get(a, i)) return get(a, i) - 1; return -get(a, i); }"
        " { var a = array(0); push(a, 3); push(a, 2); push(a, 0); print first(a, 0); print first(a, 1); print first(a, 2); }",
    };
    for (const char* source : programs) ExpectSame(source);
}

TEST_P(VmDecodedAgainstGeneral, CallsInvokesAndReturnsGiveWhatTheGeneralPathGives) {
    // Calls, invokes and returns run as decoded entries; these reach each way out of them.
    const char* programs[] = {
        "fun fib(n) { if (n < 2) return n; return fib(n - 1) + fib(n - 2); } print fib(15);",
        // Classes with and without init, bound methods, a field shadowing a method, inheritance.
        "class A { init(x) { this.x = x; } get() { return this.x; } } class B < A { get() { return super.get() + 1; } }"
        " var a = A(2); var b = B(5); var m = a.get; print a.get(); print b.get(); print m();"
        " fun f() { return 7; } a.get = f; print a.get(); class C {} print C();",
        // Errors: a value that cannot be called, arguments that do not match, a method missing or
        // invoked on a number, a runtime error deep in frames, the frame limit.
        "var x = 3; x();",
        "fun f(a, b) { return a + b; } print f(1);",
        "class A { init() {} } A(1);",
        "class A {} var a = A(); a.m();",
        "var n = 4; n.m();",
        "fun g(d) { if (d == 0) return nil - 1; return g(d - 1); } g(5);",
        "fun deep(d) { return deep(d + 1); } deep(0);",
        // Calls of the superclass's methods: through a chain, in a loop (the method found before),
        // a method the superclass lacks, the wrong argument count, a superclass whose method is
        // redefined between calls.
        "class A { v(n) { return n; } } class B < A { v(n) { return super.v(n) * 2; } }"
        " class C < B { v(n) { return super.v(n) + 1; } } var c = C(); var t = 0;"
        " for (var i = 0; i < 20; i = i + 1) t = t + c.v(i); print t;",
        "class A {} class B < A { m() { return super.m(); } } B().m();",
        "class A { m(x) { return x; } } class B < A { m() { return super.m(); } } B().m();",
        "class A { m() { return 1; } } class B < A { m() { return super.m(); } } var b = B(); print b.m();"
        " class A2 < A { m() { return 2; } } print b.m();",
        // Returns into frames whose next element takes the general path, and values of other kinds.
        "fun s(t) { return t + \"!\"; } fun w() { var r = s(\"a\"); print r; return r; } print w() + s(\"b\");",
        "fun h() {} print h(); fun k() { return; } print k();",
        // Global functions called with locals of every kind, numbers and operations as arguments,
        // as statements and as values; a global rebound to a native, then to a number.
        "fun f(s, a, n) { push(a, s + n); return length(a); } { var s = \"x\"; var a = array(0);"
        " for (var i = 0; i < 3; i++) f(s, a, i * 2); print f(s, a, 9); print a; print s; }",
        "fun g(x) { return x + 1; } var t = 0; for (var i = 0; i < 4; i++) { t = t + g(i); if (i == 1) g = length; }"
        " print t;",
        "fun g(x) { return x; } print g(2); g = 3; print g(1);",
        // Functions called with locals, numbers and operations: the wrong count, a missing argument's
        // operation on a string, a closure made in the run and called through a global.
        "fun f(a, b) { return a - b; } { var x = 4; print f(x, 1); print f(x); }",
        "fun f(a, b) { return a; } { var s = \"s\"; print f(s, 2); print f(s - 1, 2); }",
        "fun mk(k) { fun add(x, y) { return x + y + k; } return add; } var h = mk(3);"
        " { var t = 0; for (var i = 0; i < 3; i++) t = t + h(i, i * 2); print t; }",
        // Arguments taken up to one that cannot be (an operation on a string or on nil, after a local
        // array, a number and an operation were pushed), then its own entry and its result or error;
        // a call of a function whose arity changed with its global; recursion that outgrows the
        // stack's room and then the frame limit, with arguments of every kind.
        "fun f(a, b, c) { return c; } { var n = 1; var s = \"s\"; var a = array(0); print f(a, 2, n + 1);"
        " print f(a, n * 3, s + 2); print f(s + 1, n, a); print f(a, n * 3, s * 2); }",
        "fun f(a, b) { return a; } { var n = nil; var m = 2; print f(m, m - 1); print f(m, n + 1); }",
        "fun f(a) { return a; } { var n = 2; print f(n); } fun f(a, b) { return b; }"
        " { var n = 3; print f(n, 4); print f(n); }",
        "fun r(a, b, c) { if (a == 0) return b + c; return r(a - 1, b, c + 1); }"
        " { var x = 1; print r(3000, x, 2); }",
        "fun r(a, b) { return r(a + 1, b); } { var s = \"s\"; r(0, s); }",
        // Global functions called again and again from one call: with locals and numbers only, as
        // statements, then the global rebound to another function of the same count, to one of
        // another count, to a native and to nil; arguments of other kinds in the same slots.
        "fun f(a, b) { return a * 2 + b; } fun g(a, b) { return a + b; } fun h(a) { return a; }"
        " print g(1, 2) + h(3); { var t = 0; var s = \"s\"; for (var i = 0; i < 12; i++) { f(i, 1); t = t + f(i, t % 5);"
        " if (i == 3) f = g; if (i == 6) s = f(s, i); if (i == 8) f = h; } print t; print s; }",
        "fun f(a, b) { return a; } { var t = 0; for (var i = 0; i < 6; i++) { t = t + f(i, 2); if (i == 2) f = length; } }",
        "fun f(a) { return a; } { var t = 0; for (var i = 0; i < 6; i++) { t = t + f(i); if (i == 4) f = nil; } }",
        "fun f(a, b, c) { return c + a; } { var x = 1; var s = \"s\"; var a = array(0); for (var i = 0; i < 4; i++)"
        " { print f(s, a, s); print f(x, 2, 3); print length(f(a, s, a)); x = s; } }",
        // A function that calls itself through its global until the global is rebound inside it.
        "fun c(n) { if (n == 5) c = nil; if (n > 8) return n; return c(n + 1); } print c(0);",
        // Natives called as statements, whose results go: on locals and numbers, with a native's
        // result as an argument, and with a string or an array as the result that goes.
        "{ var a = array(0); for (var i = 0; i < 6; i++) { push(a, i * 2); set(a, i, get(a, i) + 1); }"
        " set(a, 0, get(a, 5)); print a; print length(a); }",
        "{ var a = array(0); push(a, \"s\"); push(a, array(0)); get(a, 0); get(a, 1); pop(a); print a; }",
        "{ var a = array(0); set(a, 3, 1); print a; get(a, 7); }",
        // A native's result as another native's last argument: numbers, a string and an array as
        // the inner result; an outer call its quick call does not take after the inner one ran (an
        // array without room, an index past the end, not an array); an inner call not taken; an
        // outer or inner global that is not a native; calls nested three deep; wrong counts.
        "{ var a = array(0); var b = array(0); for (var i = 0; i < 5; i++) push(b, i * 3);"
        " for (var i = 0; i < 40; i++) push(a, get(b, i % 5)); for (var i = 0; i < 5; i++) set(b, i, get(b, 4 - i));"
        " print a; print b; print length(a); print get(b, pop(b)); }",
        "{ var a = array(0); push(a, \"s\"); push(a, array(0)); push(a, 1); set(a, 2, get(a, 0)); print a;"
        " set(a, 0, get(a, 1)); print a; push(get(a, 0), pop(a)); print a; set(a, 0, length(get(a, 1))); print a; }",
        "{ var a = array(0); push(a, 1); set(a, 4, get(a, 0)); print a; set(a, 7, pop(a)); print a; }",
        "{ var n = 3; var a = array(0); push(a, 2); set(n, 0, get(a, 0)); }",
        "{ var n = 3; var a = array(0); push(a, 2); set(a, 0, get(n, 0)); }",
        "fun f(x, y, z) { return x + y + z; } { var a = array(0); push(a, 5); print f(1, 2, get(a, 0));"
        " get = f; print set(a, 0, get(a, 0, 1)); print a; }",
        "{ var a = array(0); var b = array(0); push(a, 7); push(a, 8); push(b, 1); set(a, 0, get(a, get(b, 0)));"
        " print a; push(b, length(a)); print b; }",
        "{ var a = array(0); push(a, 1); set(a, get(a, 0)); }",
        // Stores of numbers, nil and booleans over items of those kinds and of others, values of
        // other kinds over them, fractional indexes, an index at the end and one below zero.
        "{ var a = array(0); var s = \"s\"; push(a, 1); push(a, nil); push(a, true); push(a, s); push(a, array(0));"
        " for (var i = 0; i < 5; i++) set(a, i, i * 1.5); print a; set(a, 0, nil); set(a, 1, false); set(a, 2, s);"
        " set(a, 3.9, 7); set(a, 4, s); set(a, 0.5, a); print length(get(a, 0)); set(a, 0, 2); print a;"
        " set(a, 5, 1); print a; set(a, -1, 3); }",
        // Numbers as the arguments of a native call and of the one nested in it, beside locals.
        "{ var a = array(0); var b = array(0); push(b, 4); push(b, 5); push(a, 0); set(a, 0, get(b, 1)); print a;"
        " push(a, get(b, 0)); print a; print get(a, 1.5); print length(b); set(b, 1, 6); print b; push(b, 1.25);"
        " print b; print get(b, 7); }",
        // Get and set on locals and numbers: a string item read, a string stored, what is not an
        // array, an index that is not a number.
        "{ var a = array(0); var s = \"s\"; var i = 0; push(a, s); push(a, 2); var t = get(a, i); print t;"
        " set(a, 1, s); print a; set(a, i, 4); var u = get(a, 0); print u; print get(a, s); }",
        "{ var n = 3; var i = 0; var t = get(n, i); }",
        "{ var n = 3; var i = 0; set(n, i, 1); }",
        // A set of another native's number over an item it does not store into in place.
        "{ var a = array(0); var i = 0; push(a, \"s\"); push(a, 5); set(a, i, get(a, 1)); print a; set(a, 9, get(a, 0));"
        " print a; set(a, i, get(a, 1)); print a; }",
        "{ var a = array(0); push(a, 1); set(a, 0, get(a)); }",
        // Classes called again and again: fields made by init (a few, many, one named like the
        // engine's own variables), an inherited init, the wrong count once init is known, a class
        // global rebound between calls, a field written after another instance was made.
        "class P { init(x, y) { this.x = x; this.y = y; } } class Q < P {} var t = 0;"
        " for (var i = 0; i < 30; i++) { var p = P(i, i * 2); var q = Q(p, i); t = t + p.x + p.y + q.y; } print t;",
        "class W { init(v) { this.a = v; this.b = v; this.c = v; this.d = v; this.e = v; this.id = v; } }"
        " var t = 0; for (var i = 0; i < 20; i++) { var w = W(i); t = t + w.e + w.id; } print t;",
        "class P { init(x) { this.x = x; } } for (var i = 0; i < 5; i++) print P(i).x; P(1, 2);",
        "class P { init(x) { this.x = x; } } class R { init(x) { this.x = x * 10; } } var t = 0;"
        " for (var i = 0; i < 6; i++) { t = t + P(i).x; if (i == 2) P = R; } print t;",
        "class P { init(n) { this.n = n; if (n > 0) this.k = P(n - 1); } } var p = P(40); print p.k.k.n;",
        // Methods invoked again and again, then with the wrong count, and past the frame limit.
        "class A { m(x) { return x + 1; } r(n) { return this.r(n + 1); } } var a = A(); var t = 0;"
        " for (var i = 0; i < 10; i++) t = a.m(t); print t; a.m(1, 2);",
        "class A { r(n) { return this.r(n + 1); } } A().r(0);",
        "class A { m(x) { return x; } } class B < A { m(x) { return super.m(x, 1); } } print B().m(1);",
    };
    for (const char* source : programs) ExpectSame(source);
}

TEST_P(VmDecodedAgainstGeneral, InvokeSitesGiveWhatTheGeneralPathGives) {
    // An invoke site remembers the methods it found for the classes it saw; these reach each way its
    // memory can go wrong: more classes than it keeps, a field that shadows the method after the site
    // learned it, classes made again and again, superclasses that change under one super invoke, a
    // method with another count or a receiver that is no instance at a site that knows the method.
    const char* programs[] = {
        // One site, six classes in turn (inherited, overridden, unrelated), the order showing in t.
        "class A { v() { return 1; } } class B < A {} class C < A { v() { return 3; } } class D { v() { return 4; } }"
        " class E < C {} class F { v() { return 6; } } var xs = array(0); push(xs, A()); push(xs, B()); push(xs, C());"
        " push(xs, D()); push(xs, E()); push(xs, F()); var t = 0;"
        " for (var r = 0; r < 5; r++) for (var i = 0; i < 6; i++) t = (t * 7 + get(xs, (i + r) % 6).v()) % 1000003;"
        " print t;",
        // A field of the method's name on one instance, set after the site learned the class (and the
        // fields its instances keep), then nil; instances of one class with fields of other names.
        "class A { m() { return 1; } } fun f() { return 2; } var a = A(); var b = A(); var t = 0;"
        " for (var i = 0; i < 12; i++) { t = t * 3 + a.m() + b.m(); if (i == 5) a.m = f; if (i == 8) a.m = nil; }"
        " print t;",
        "class A { init() { this.x = 1; } m() { return this.x; } } fun f() { return 2; } fun call(o) { return o.m(); }"
        " var a = A(); var b = A(); var c = A(); c.y = 3; var t = 0; for (var i = 0; i < 12; i++) {"
        " t = t * 3 + call(a) + call(b) + call(c); if (i == 5) a.m = f; if (i == 7) c.m = f; if (i == 8) a.m = nil; }"
        " print t;",
        // Classes made anew by each call: the sites see a new class (and superclass) every time.
        "fun mk(k) { class A { m(x) { return x + k; } } class B < A { m(x) { return super.m(x) * 2; } } return B(); }"
        " var t = 0; for (var i = 0; i < 12; i++) { var b = mk(i); t = t * 5 + b.m(i) + b.m(1); } print t;",
        // One super invoke under changing superclasses, the last one's method taking no argument.
        "class P { m(x) { return x + 1; } } class Q { m(x) { return x * 3; } } class R { m() { return 0; } }"
        " fun mk(S) { class B < S { m(x) { return super.m(x) * 2; } } return B(); } var t = 0;"
        " for (var i = 0; i < 10; i++) { if (i % 3 == 0) t = t + mk(P).m(i); else t = t * 2 + mk(Q).m(i); }"
        " print t; mk(R).m(1);",
        // A site that knows the method meets a class whose method takes another count, then a number.
        "class A { m(x) { return x; } } class B { m() { return 5; } } fun call(o, i) { return o.m(i); }"
        " var a = A(); var t = 0; for (var i = 0; i < 6; i++) t = t + call(a, i); print t; call(B(), 1);",
        "class A { m(x) { return x; } } fun call(o, i) { return o.m(i); } var a = A(); var t = 0;"
        " for (var i = 0; i < 6; i++) t = t + call(a, i); print t; call(3, 1);",
        // Methods named by a field at a site that knows them: an instance with many fields (a map).
        "class W { init() { this.a = 1; this.b = 2; this.c = 3; this.d = 4; this.e = 5; } m() { return this.e; } }"
        " fun g() { return 9; } var w = W(); var u = W(); var t = 0;"
        " for (var i = 0; i < 8; i++) { t = t * 2 + w.m() + u.m(); if (i == 3) u.m = g; } print t;",
    };
    for (const char* source : programs) ExpectSame(source);
    // More sites than the machine keeps, calling methods of other names: a site another one took over
    // must not give that one's method. (Only without the stress mode's collections: they empty every site
    // at each instruction, and this many instructions would take seconds.)
    if (GetParam() != langtest::Collection::Normal) return;
    std::string many = "class K {";
    for (int i = 0; i < 40; ++i) many += " m" + std::to_string(i) + "() { return " + std::to_string(i * 7 % 13) + "; }";
    many += " } var k = K(); var t = 0; for (var r = 0; r < 3; r++) {";
    for (int i = 0; i < 600; ++i) many += " t = (t * 3 + k.m" + std::to_string(i * 17 % 40) + "()) % 1000003;";
    many += " } print t;";
    ExpectSame(many);
}

TEST_P(VmDecodedAgainstGeneral, PropertiesOperatorsAndNilGiveWhatTheGeneralPathGives) {
    // Property reads and writes, nil, and operators on the values on top run as decoded entries;
    // these reach each value that sends them back to the general path.
    const char* programs[] = {
        // Reads of the top instance's fields through chains, a missing field (the method bound by
        // the general path), a field holding nil, reads of what is not an instance.
        "class N { init(v, n) { this.v = v; this.n = n; } m() { return this.v; } }"
        " var c = N(1, N(2, N(3, nil))); print c.n.n.v; print c.n.v + c.n.n.v; var b = c.n.m; print b();"
        " print c.n.n.n; print c.n.n.n == nil;",
        "class N {} var a = N(); print a.x;",
        // Chains through instances that keep their fields in a map, to a string, an array, a bool and nil.
        "class H { init() { this.s = \"txt\"; this.a = array(3); this.o = this; this.b = true; this.n = nil; } }"
        " class W { init(h) { this.h = h; } } var w = W(H()); var t = \"\"; for (var i = 0; i < 20; i++) {"
        " t = w.h.s + length(w.h.a); if (w.h.o.b and w.h.o.n == nil) t = t + i; set(w.h.o.a, i % 3, w.h.s + i); }"
        " print t; print get(w.h.a, 1); var k = w.h.a; w.h.a = 0; print length(k);",
        "var s = \"t\"; print s.length;",
        "fun f() { return 3; } print f().x;",
        // Writes: a number over a number (in place), other kinds over numbers and numbers over
        // them, a new field, fields named like the engine's own variables, a field that shadows a
        // method, a write into what is not an instance.
        "class P { init() { this.x = 0; this.k = 1; } inc(d) { this.k = this.k + d; this.x = this.x + d; } }"
        " var p = P(); for (var i = 0; i < 50; i = i + 1) p.inc(i); print p.k; print p.x;"
        " p.k = \"s\"; p.inc(1); print p.k; p.k = nil; print p.k; p.k = 2; p.k = true; print p.k;"
        " p.k = p; print p.k == p; p.k = 4.5; print p.k; p.y = 7; print p.y; p.inc = 1; print p.inc;",
        "class P { init() { this.id = 1; this.depth = 2; this.image_index = 3; } } var p = P();"
        " p.id = p.id + 1; p.depth = p.depth * 2; p.image_index = nil; print p.id; print p.depth;"
        " print p.image_index;",
        "var n = 3; n.x = 4;",
        "class A {} var a = A(); a.f = 1; a.f.g = 2;",
        // One read and one write site meeting instances whose fields sit in different places: few
        // fields and many (kept in a map), in other orders, added after the first reads, missing.
        "class S { init(a) { this.x = a; this.y = 1; } } class L { init(a) { this.q = 0; this.r = 0; this.s = 0;"
        " this.t = 0; this.u = 0; this.y = 2; this.x = a; } } class E {}"
        " fun rd(o) { return o.x + o.y; } fun wr(o, v) { o.x = v; return o.x; }"
        " var all = array(0); push(all, S(1)); push(all, L(2)); push(all, S(3)); push(all, L(4));"
        " var t = 0; for (var i = 0; i < 12; i++) { var o = get(all, i % 4); t = t + rd(o) + wr(o, i); }"
        " print t; var e = E(); e.y = 5; e.x = 1; print rd(e); var f = E(); e.z = 1; print wr(f, 3);"
        " var g = E(); g.y = 1; print rd(g);",
        // Equality with nil, objects and numbers of each kind, both ways round.
        "class A {} var a = A(); var b = A(); var u = nil;"
        " print a == nil; print nil == a; print u == nil; print nil != u; print a != nil;"
        " print a == a; print a == b; print a != b; print 1 == nil; print nil == 0; print true == nil;"
        " print \"\" == nil; print nil == \"s\"; print a == 1; print 1 == 1.000001; print 2 != 2;",
        // Operators on call results: each fused operator, division by zero, other kinds.
        "fun one() { return 1; } fun two() { return 2; } fun z() { return 0; } fun s() { return \"s\"; }"
        " print one() + two(); print one() - two(); print one() * two(); print one() / two();"
        " print one() < two(); print one() >= two(); print one() == two(); print two() % two();"
        " print s() + two(); print one() / z();",
        "fun s() { return \"s\"; } print s() - 1;",
        // Tests against nil that branch: each kind of value on either side of == and !=, in if
        // and while, both ways; kinds compared another way (strings, arrays) and a missing field.
        "class L { init(n) { this.n = n; } } var l = L(L(L(nil))); var k = 0; var p = l;"
        " while (p.n != nil) { p = p.n; k++; } print k; var v = array(0); push(v, nil); push(v, l); push(v, 0);"
        " push(v, 2.5); push(v, true); push(v, false); push(v, \"\"); push(v, \"s\"); push(v, array(0));"
        " for (var i = 0; i < length(v); i++) { var x = get(v, i); if (x == nil) print \"nil\"; else print \"set\";"
        " if (x != nil) print \"!\"; else print \"=\"; }",
        "class A {} var a = A(); if (a.missing == nil) print 1;",
        // A local's field feeding a branch: its truth in if, while, and, or, for each kind of value
        // (those the truth rule reads in place, and others), and tests of it against nil.
        "class F { init(f) { this.f = f; } } { var v = array(0); push(v, true); push(v, false); push(v, nil);"
        " push(v, 0.25); push(v, 3); push(v, \"s\"); push(v, F(1)); var t = \"\";"
        " for (var i = 0; i < length(v); i++) { var o = F(get(v, i)); if (o.f) t = t + \"y\"; else t = t + \"n\";"
        " t = t + (o.f and 1) + (o.f or 2); if (o.f == nil) t = t + \"=\"; if (o.f != nil) t = t + \"!\";"
        " var k = 0; while (o.f != nil and k < 2) k++; t = t + k + \"|\"; } print t; }",
        "class F { init(f) { this.f = f; } } { var o = F(array(0)); if (o.f) print 1; }",
        // An instance and its own field pushed together: updates of fields through a local, the
        // local not an instance, the field missing (a method bound by the general path), a field
        // holding the instance itself.
        "class P { init(x) { this.x = x; this.me = nil; } m() { return 2; } } var t = 0;"
        " { var p = P(1); for (var i = 0; i < 10; i++) { p.x = p.x + i; p.me = p; t = t + p.me.x; } print t; print p.x;"
        " var b = p.m; print b(); p = 5; p.x = p.x + 1; }",
        // Objects and numbers written over each other in fields, as statements and within an
        // assignment; new instances kept only by an older one's field across collections.
        "class N { init(v) { this.v = v; this.o = nil; } } { var keep = N(0); var t = 0;"
        " for (var i = 0; i < 300; i++) { keep.o = N(i); keep.o.o = N(i + 1); keep.o.o.o = keep.o.o.v;"
        " var s = \"s\" + i; t = t + keep.o.o.o; if (i % 3 == 0) keep.o = nil; }"
        " print t; print keep.o.v; print keep.o.o.v; keep.v = keep.o = N(7); print keep.v.v; keep.o = 2; print keep.o; }",
        // A field updated from itself and one value: each operator, each kind of value entry (a
        // local, a number, an operator on locals or a number), other kinds in the field or the
        // value, division by zero, a field named like the engine's own variables, another field's
        // name on the left, a missing field, a local that is not an instance.
        "class B { init() { this.x = 1; this.s = \"s\"; this.id = 2; this.y = 0; } }"
        " { var b = B(); var u = 3; var v = 0.5; for (var i = 1; i < 6; i++) { b.x = b.x + i; b.x = b.x * v; b.x = b.x - u * v;"
        " b.x = b.x / 2; b.x = b.x % 7; b.x = b.x + u - 1; b.id = b.id + 1; b.y = b.x + 1; }"
        " print b.x; print b.id; print b.y; b.s = b.s + u; print b.s; b.x = b.x + b.s; }",
        "class B { init() { this.x = 6; } } { var b = B(); var z = 0; b.x = b.x + 1; b.x = b.x / z; }",
        "class B { init() { this.x = nil; } } { var b = B(); var u = 1; b.x = b.x + u; }",
        "class B {} { var b = B(); var u = 1; b.x = b.x + u; }",
        "{ var b = 4; var u = 1; b.x = b.x + u; }",
        // New fields of each kind, written in an initializer and after it, into the inline cells and
        // past them (the map made then), at one site for instances of two classes.
        "class A { init(o) { this.n = 1; this.b = true; this.u = nil; this.o = o; } } class B {}"
        " fun add(x, v) { x.w = v; return x; } var all = array(0);"
        " for (var i = 0; i < 6; i++) { var a = A(B()); if (i % 3 == 0) add(a, a); else if (i % 3 == 1)"
        " add(a, \"s\" + i); else add(a, array(1, i)); a.z = i; push(all, a); }"
        " var b = add(B(), 2.5); add(b, false); b.k = b; b.m = 1; b.q = 2; b.r = 3; print b.w; print b.k.r;"
        " for (var i = 0; i < 6; i++) { var a = get(all, i); print a.n + a.z; print a.b; print a.u; print a.o;"
        " if (a.w == a) print \"self\"; else print a.w; }",
        // A walk over instances of two classes whose fields sit inline and in a map, each field read
        // from the instance itself: through a local, on top, in a branch, in an operator; a field the
        // instance lacks (a method bound by the general path); what is not an instance.
        "class E { init(k) { this.key = k; this.n = 1; } m() { return 5; } } class W { init(k) { this.a = 1;"
        " this.b = 2; this.c = 3; this.d = 4; this.key = k; this.n = 2; } m() { return 6; } } var all = array(0);"
        " for (var i = 0; i < 12; i++) { if (i % 3 == 0) push(all, W(\"k\" + i % 4)); else push(all, E(\"k\" + i % 4)); }"
        " var hits = 0; var t = \"\"; var s = 0; for (var i = 0; i < length(all); i++) { var e = get(all, i);"
        " if (e.key == \"k1\") hits++; t = t + get(all, i).key; if (e.n > 1) t = t + \"+\"; s = s * 2 + e.n;"
        " var m = e.m; s = s + m(); } print hits; print t; print s; push(all, 3); print get(all, 12).key;",
        // The benchmark's programs, small.
        "class Tree { init(l, r) { this.l = l; this.r = r; }"
        " check() { if (this.l == nil) return 1; return 1 + this.l.check() + this.r.check(); } }"
        " fun make(d) { if (d == 0) return Tree(nil, nil); return Tree(make(d - 1), make(d - 1)); }"
        " print make(6).check();",
    };
    for (const char* source : programs) ExpectSame(source);
}

// The fields structs that instances' first writes fill, on either path: the same fields in the same
// order (the struct text lists them in the order every walk of them takes), kept inline while they
// fit in the inline cells.
TEST_P(VmDecodedAgainstGeneral, NewFieldsFillTheSameStructOnBothPaths) {
    const char* source = "class A { init(x) { this.c = x; this.a = nil; } } var p = A(1); p.e = 5; p.b = \"s\";"
                         " var q = A(2); q.d = 1; q.f = true; q.g = 3; var r = A(false);";
    std::vector<std::string> shapes[2];
    for (bool decoded : {false, true}) {
        Run(source, decoded);
        const ScriptValue globals = vm->Globals();
        for (int32_t i = 0; i < Length(globals); ++i) {
            const ScriptValue value = At(globals, i);
            if (ObjKindOf(value.Raw()) != OBJ_INSTANCE) continue;
            const ScriptValue fields = Field(value, v_fields);
            const std::string kept = fields.Obj()->properties ? "map " : "inline ";
            shapes[decoded].push_back(kept + Str(StringOf(fields.Raw())));
        }
    }
    EXPECT_EQ(shapes[0].size(), 3u);
    EXPECT_EQ(shapes[1], shapes[0]);
}

TEST_P(VmDecodedAgainstGeneral, ArrayCallsRunAgainAfterTheirFirstTurnGiveWhatTheGeneralPathGives) {
    // Get, set and length calls on locals and numbers, and a set of a get's result, which run as
    // array entries once a turn found their natives; in later turns what they are given changes: the
    // global rebound to another native, a closure or a number, the array local to another kind,
    // an index past the end or not a number, items and values that are not plain numbers, an
    // inner call that is no longer the get.
    const char* programs[] = {
        // Globals rebound between turns, and bound back.
        "fun f(x, y) { return 7; } { var a = array(0); push(a, 1); var g = get; var t = 0;"
        " for (var i = 0; i < 6; i++) { t = t + get(a, 0); if (i == 2) get = f; if (i == 4) get = g; } print t; }",
        "{ var a = array(0); push(a, 1); push(a, 2); var s = set; for (var i = 0; i < 6; i++) { set(a, 1, i);"
        " if (i == 2) set = push; if (i == 4) set = s; } print a; }",
        "{ var a = array(0); push(a, 1); push(a, 2); var g = get; for (var i = 0; i < 6; i++) { set(a, 0, get(a, 1));"
        " set(a, 1, i); if (i == 2) get = length; if (i == 3) get = g; if (i == 4) set = 3; } print a; }",
        "fun mine(a, i) { return i * 10; } { var a = array(0); push(a, 0); push(a, 0);"
        " for (var i = 0; i < 5; i++) { set(a, 1, get(a, 0)); set(a, 0, i); if (i == 2) get = mine; } print a; }",
        // The array local becomes another kind; the index runs past the end, below zero, or is a string.
        "{ var a = array(0); push(a, 4); var t = 0; for (var i = 0; i < 5; i++) { t = t + get(a, 0);"
        " if (i == 3) a = 5; } print t; }",
        "{ var a = array(0); for (var i = 0; i < 3; i++) push(a, i); var t = 0;"
        " for (var i = 0; i < 5; i++) { var v = get(a, i); print v; } }",
        "{ var a = array(0); for (var i = 0; i < 3; i++) push(a, i); for (var i = 2; i > -3; i--) set(a, i, i * 2);"
        " print a; }",
        "{ var a = array(0); push(a, 1); var k = 0; for (var i = 0; i < 4; i++) { set(a, k, get(a, k)); if (i == 2)"
        " k = \"x\"; } print a; }",
        // Items and values of other kinds after plain ones: strings, arrays, instances, nil, booleans.
        "class C {} { var a = array(0); var b = array(0); var c = C(); push(b, 1); push(b, \"s\"); push(b, c);"
        " push(b, array(0)); push(b, nil); push(b, true); for (var i = 0; i < 6; i++) push(a, 0);"
        " for (var i = 0; i < 6; i++) set(a, i, get(b, i)); print a; for (var i = 0; i < 6; i++) { var v = get(b, i);"
        " set(a, 5 - i, v); } print a; print get(a, 3) == c; }",
        // Instances set first (over nil, then over instances), then a string and an array in their
        // place, and sets of what gets read.
        "class C {} { var a = array(3, nil); var c = C(); for (var i = 0; i < 8; i++) { set(a, i % 3, c);"
        " if (i == 4) c = \"s\"; if (i == 6) c = array(1); set(a, (i + 1) % 3, get(a, i % 3)); } print a;"
        " print get(a, 0) == get(a, 2); }",
        // An inner get whose index is an operation, as the loop moves the items down by one.
        "{ var a = array(0); for (var i = 0; i < 6; i++) push(a, i * i); for (var i = 0; i < 5; i++)"
        " set(a, i, get(a, i + 1)); print a; for (var i = 0; i < 7; i++) set(a, 0, get(a, i + 1)); }",
        // An array made and let go each turn, with collections between turns in the stressed runs.
        "{ var t = 0; for (var i = 0; i < 40; i++) { var a = array(0); push(a, i); push(a, 0);"
        " set(a, 1, get(a, 0)); set(a, 0, 2); t = t + get(a, 0) + get(a, 1); } print t; }",
        // Sets whose value is worked out on the stack (the call's own entry), and gets whose index
        // is an operation: turns with numbers, then a string value, a string array, an index past
        // the end, the globals rebound, the set's result kept.
        "{ var a = array(0); for (var i = 0; i < 8; i++) push(a, i); for (var i = 1; i < 8; i++)"
        " set(a, i, (get(a, i) + get(a, i - 1)) % 10); print a; for (var i = 0; i < 8; i++) set(a, i, \"v\" + i);"
        " print a; }",
        "{ var a = array(0); for (var i = 0; i < 4; i++) push(a, 0); var s = set; for (var i = 0; i < 6; i++) {"
        " print set(a, i % 4, i * 2 + 1); if (i == 2) set = push; if (i == 3) set = s; } print a; set(a, 4, -1); }",
        "{ var a = array(0); for (var i = 0; i < 4; i++) push(a, i); var t = 0; for (var i = 1; i < 6; i++)"
        " t = t + get(a, i - 1); print t; }",
        "fun f(x, y) { return x; } { var a = array(0); for (var i = 0; i < 4; i++) push(a, i); var t = 0;"
        " for (var i = 1; i < 4; i++) { t = t + get(a, i - 1); set(a, i, t * 1); if (i == 2) { get = f; set = f; }"
        " } print t; print a; }",
        "{ var a = array(0); push(a, 1); for (var i = 0; i < 4; i++) { set(a, 0, -get(a, 0)); if (i == 2)"
        " a = \"s\"; } }",
        // Gets whose index is a local plus or minus a number, alone and as a set's value: a fraction, an
        // index that runs below zero and past the end, an index local that becomes a string, an array
        // local that becomes a number, an index local that is the array itself, other operators.
        "{ var a = array(0); for (var i = 0; i < 5; i++) push(a, i * 3); var t = 0; for (var i = 1; i < 5; i++)"
        " t = t + get(a, i - 1) + get(a, i + 0.5) + get(a, i - 0.5); print t; var b = array(0);"
        " for (var i = 0; i < 5; i++) push(b, 0); for (var i = 0; i < 4; i++) set(b, i, get(a, i + 1)); print b;"
        " for (var i = 0; i < 4; i++) set(b, i + 1, get(a, i - 1)); }",
        "{ var a = array(0); push(a, 1); push(a, 2); var t = 0; for (var i = 1; i < 4; i++) t = t + get(a, i + 1); }",
        "{ var a = array(0); push(a, 1); push(a, 2); var k = 1; var t = 0; for (var i = 0; i < 4; i++) {"
        " t = t + get(a, k - 1); if (i == 1) k = \"s\"; } print t; }",
        "{ var a = array(0); push(a, 5); push(a, 6); var b = a; for (var i = 0; i < 4; i++) { print get(b, 1 - 1);"
        " var k = 1; print get(b, k - 1); if (i == 2) b = 7; } }",
        "{ var a = array(0); push(a, 5); push(a, 6); for (var i = 0; i < 3; i++) { print get(a, a - 1); } }",
        "{ var a = array(0); for (var i = 0; i < 6; i++) push(a, i); var b = array(0); push(b, 0); push(b, 0);"
        " var t = 0; for (var i = 1; i < 3; i++) { t = t + get(a, i * 2) + get(a, i / 2) + get(a, i % 2);"
        " set(b, 0, get(a, i * 2)); set(b, 1, get(a, i + 3)); } print t; print b; var k = 2;"
        " for (var i = 0; i < 3; i++) { set(b, 1, get(a, k + 1)); if (i == 1) k = nil; } }",
        // Pushes and pops of locals, as statements and as values: numbers, then a string, an array and
        // an instance pushed and popped, pops past the first item, pushes past the storage behind the
        // items, an array local that becomes a number, the globals rebound to another native and back.
        "class C {} { var a = array(0); var t = 0; for (var i = 0; i < 40; i++) push(a, i); print push(a, 1);"
        " for (var i = 0; i < 20; i++) t = t + pop(a); print t; print length(a); var c = C(); push(a, \"s\");"
        " push(a, c); push(a, array(0)); push(a, true); push(a, nil); for (var i = 0; i < 5; i++) print pop(a);"
        " push(a, \"x\"); pop(a); for (var i = 0; i < 30; i++) pop(a); print pop(a); print length(a); }",
        "{ var a = array(0); var s = push; var p = pop; for (var i = 0; i < 6; i++) { push(a, i);"
        " if (i == 2) { push = set; pop = length; } if (i == 4) { push = s; pop = p; } } print a;"
        " for (var i = 0; i < 6; i++) { print pop(a); if (i == 2) pop = length; } print a; }",
        "{ var a = array(0); for (var i = 0; i < 4; i++) { push(a, i); if (i == 2) a = 5; } }",
        "{ var a = array(0); push(a, 1); push(a, 2); var t = 0; for (var i = 0; i < 4; i++) { t = t + pop(a);"
        " if (i == 1) a = \"s\"; } }",
        // Lengths as conditions, as values and as statements, of arrays that grow and shrink, then of
        // what is not an array, with the global rebound.
        "{ var a = array(0); var t = 0; for (var i = 0; i < 5; i++) { push(a, i); t = t + length(a); length(a); }"
        " while (length(a) > 2) t = t + pop(a); print t; print length(a); var s = \"abc\"; var n = 0;"
        " for (var i = 0; i < 3; i++) { n = n + length(a); if (i == 1) a = s; } print n; }",
        "fun f(x) { return 9; } { var a = array(0); push(a, 1); var l = length; var t = 0; for (var i = 0; i < 6; i++)"
        " { t = t + length(a); if (i == 2) length = f; if (i == 4) length = l; } print t; a = 3; print length(a); }",
        // True and false as arguments: set into an array of flags, pushed, passed to a function; in
        // code that holds no element with their words (the second function) and after the globals or
        // the array changed.
        "{ var p = array(12, true); set(p, 0, false); set(p, 1, false); for (var i = 2; i * i < 12; i++) {"
        " if (get(p, i)) { for (var j = i * i; j < 12; j = j + i) set(p, j, false); } } print p; var s = set;"
        " for (var i = 0; i < 4; i++) { set(p, i, true); if (i == 1) set = push; if (i == 2) { set = s; p = 5; } } }",
        "fun f(x, b) { if (b) return x; return -x; } fun g(q, a) { set(a, q, true); set(a, 2, false); push(a, true); }"
        " { var t = 0; for (var i = 0; i < 5; i++) t = t + f(i, true) + f(i, false) * 2; print t; var a = array(3);"
        " g(0, a); g(1, a); print a; print get(a, 3) == true; }",
        // The same function's entries, the global rebound between its calls.
        "fun sum(a) { var t = 0; for (var i = 0; i < length(a); i++) { set(a, i, get(a, i) + 1); t = t + get(a, i); }"
        " return t; } var a = array(0); for (var i = 0; i < 4; i++) push(a, i); print sum(a); print sum(a);"
        " fun g(x, y) { return 1; } get = g; print sum(a); print a;",
    };
    for (const char* source : programs) ExpectSame(source);
    // Calls reading the last slots a frame holds, below and past the highest its entry describes.
    for (int fillers : {249, 250, 251, 252}) {
        std::string source = "fun f() { ";
        for (int n = 0; n < fillers; ++n) source += "var l" + std::to_string(n) + " = 0; ";
        source += "var a = array(0); push(a, 3); push(a, 4); var i = 1; for (var k = 0; k < 4; k++) {"
                  " set(a, 0, get(a, i)); var v = get(a, i); set(a, i, k); set(a, k % 2, v + k); } print a; } f();";
        ExpectSame(source);
    }
}

TEST_P(VmDecodedAgainstGeneral, EntriesCountTheInstructionsTheyReplace) {
    // The run limit counts instructions; a loop run in one entry counts those its turns stand for,
    // and calls, invokes and returns count one each.
    // The fewest turns that reach a step limit are the same on both paths. (In the Stressed runs
    // the clock is looked at after every instruction, so the limit is met at the exact
    // instruction; otherwise the first look comes after 4096.)
    const uint64_t limit = GetParam() == langtest::Collection::Stressed ? 150 : 4096;
    const char* programs[] = {
        "{ var t = 0; for (var i = 0; i < %d; i = i + 1) t = t + i; }",
        "{ var t = 0; var n = %d; for (var i = 0; i < n; i = i + 1) t = t * 1; }",
        "{ var t = 0; for (var i = %d; i > 0; i = i - 1) t = i - 2; }",
        "{ var i = 0; while (i < %d) i = i + 1; }",
        "{ var t = 0; for (var i = 0; i < %d; i++) t++; }",
        "{ var a = array(0); push(a, 0); for (var i = 0; i < %d; i++) { set(a, 0, i); set(a, 0, get(a, 0)); } }",
        // A native's result passed to another native, the outer call taken and not taken.
        "{ var a = array(0); push(a, \"s\"); push(a, 0); for (var i = 0; i < %d; i++) { set(a, 1, get(a, 1) + 1);"
        " set(a, 0, get(a, 0)); set(a, 1, length(a)); } }",
        "{ var a = array(0); var b = array(0); push(b, 1); for (var i = 0; i < %d; i++) push(a, get(b, 0)); }",
        // Array gets and sets kept and dropped, and a set of a get whose index is an operation.
        "{ var a = array(0); push(a, 0); push(a, 0); for (var i = 0; i < %d; i++) { var t = get(a, 0); get(a, 1);"
        " var u = set(a, 1, t); set(a, 0, get(a, i - i)); set(a, 0, get(a, 1)); } }",
        "{ var a = array(0); push(a, 0); push(a, 0); for (var i = 0; i < %d; i++) { set(a, 1, -i);"
        " var t = set(a, 0, (get(a, 1) + get(a, i - i)) % 3); } }",
        "{ var a = array(0); push(a, 0); for (var i = 0; i < %d; i++) { length(a); var n = length(a);"
        " if (length(a) > 1) pop(a); } }",
        // An operator on the stack's values stored into a local, the loop's own program.
        "{ var x = 0; for (var i = 0; i < %d; i = i + 1) { x = x + i % 7; if (x > 50) x = x - 50; } }",
        // A loop of several number statements, as a while, whose turns run together.
        "{ var i = 0; var t = 0; var u = 0; while (i < %d) { t = t + i; u = u - t; i = i + 1; } }",
        // A loop on a constant condition.
        "{ var i = 0; while (true) { i++; if (i > %d) break; } }",
        // Block locals popped by the store before the block's end.
        "{ var n = 0; for (var i = 0; i < %d; i++) { var t = i; n = n + 1; var u = \"s\"; n = t; } }",
        // Blocks ending with several locals at once, a jump back after them.
        "{ var n = 0; for (var i = 0; i < %d; i++) { var a = i; var b = \"s\"; { var c = a; var d = c; } var e = a; } }",
        // A local or a number as the right operand of the value on top, taken and not taken.
        "{ var x = 0; var s = \"s\"; for (var i = 0; i < %d; i++) { x = (x + i) * 2 % 7 - i; s = \"s\" + x; } }",
        "fun f(x) { return x; } class A { m(x) { return x; } } var a = A();"
        " for (var i = 0; i < %d; i = i + 1) { f(i); a.m(i); }",
        // Global functions called with locals and numbers only, and with an operation, kept and dropped.
        "fun f(x, y) { return y; } fun g(x) { return x; }"
        " for (var i = 0; i < %d; i = i + 1) { f(i, 2); var t = f(1, i) + g(i - 1); g(i * 2); }",
        "class A { m(x) { return x; } } class B < A { m(x) { return super.m(x); } } var b = B();"
        " for (var i = 0; i < %d; i = i + 1) b.m(i);",
        // A closure's upvalue as the right operand, and updated by an upvalue, a local and a number.
        "fun mk(s) { var n = 0; fun f() { n = n + s; return n; } return f; } var f = mk(2);"
        " for (var i = 0; i < %d; i++) f();",
        "fun mk(s) { var n = 0; var t = 1; fun f(x) { t = s + t; n = n + s; n = n - x; n = n * 1; return n; }"
        " return f; } var f = mk(2); for (var i = 0; i < %d; i++) f(i);",
        // Fields of a local's instance updated, and tested against nil in a branch.
        "class N { init() { this.l = nil; this.x = 0; } } { var n = N();"
        " for (var i = 0; i < %d; i = i + 1) { n.x = n.x + 1; if (n.l == nil) n.l = n; if (n.l != nil) n.l = nil;"
        " n.x = n.x - i * 2; n.x = n.x / 2; } }",
        // A local's field feeding a branch.
        "class F { init() { this.f = true; this.g = nil; } } { var o = F(); var k = 0;"
        " for (var i = 0; i < %d; i = i + 1) { if (o.f and o.g == nil) k = k + 1; while (o.g != nil) o.g = nil; } }",
        // True, false, not and the duplicates of and/or.
        "{ var t = true; var k = 0; for (var i = 0; i < %d; i = i + 1) { t = !t and true or false; if (!t or k < 1) k = 1; } }",
        // Case tests of strings and numbers, failing and taken, and one the general comparison decides.
        "{ var w = array(0); push(w, \"c\", \"b\", 2); var n = 0; for (var i = 0; i < %d; i++) {"
        " switch (get(w, i % 3)) { case \"a\": n = 1; case \"b\": n = 2; case 1: n = 3; case \"c\": n = 4;"
        " default: n = 0; } switch (i % 2) { case 0: n++; case 1: n--; } } }",
        // Array gets in expressions: summed, and tested with not and and.
        "{ var g = array(0); for (var i = 0; i < 4; i++) push(g, i % 2); var t = 0; for (var i = 0; i < %d; i++) {"
        " var n = get(g, 0) + get(g, 1) * 2 + get(g, 2); if (!get(g, 0) and !get(g, 2) and n > 1) t = t + n; } }",
        // A loop of number statements with expressions as its test and stores.
        "{ var sum = 0; var threes = 0; for (var i = 0; i < %d; i++) { sum = sum + i; if (i % 3 == 0)"
        " threes = threes + 1; sum = sum - i * 2 + threes; } }",
        // Tests of array items, alone and with not and or.
        "{ var a = array(4, true); set(a, 1, false); var n = 0; for (var i = 0; i < %d; i++) { if (get(a, 1))"
        " n = n + 1; if (!get(a, 0) or get(a, 2)) n = n - 1; } }",
        // Loops stepped by a local: around a set of flags, and around number statements.
        "{ var a = array(8, true); var k = 1; for (var i = 0; i < %d; i = i + k) set(a, 0, false); }",
        "{ var t = 0; var k = 1; var n = %d; for (var i = 0; i < n; i = i + k) { t = t + i; t = t - k; } }",
        // Expressions on locals as tests (joined by && and by and / or, their values kept on some ways),
        // stored and pushed.
        "{ var a = 1; var b = 2; var n = 0; for (var i = 0; i < %d; i++) { if (i < b && a <= b) n = n + 1;"
        " if (a > b or i >= 0 and b > a) n = n - 1; var t = a < b and b; t = i > 3 or a; } }",
        "{ var x = 0; var y = 1; for (var i = 0; i < %d; i++) { x = x * 0.5 + y * 2 - i; y = -x + 1;"
        " var d = x - y + i - 1; } }",
        // A local with an inner operator as its right operand, and an operand stored into a local.
        "{ var x = 2; var r = x; for (var i = 0; i < %d; i++) { r = (r + x / r) * 0.5; var q = r + x * i; } }",
        "{ var x = 2; var r = x; for (var i = 0; i < %d; i++) r = (r + x / r) * 0.5; }",
        "{ var a = 1; for (var i = 0; i < %d; i++) { var u = 1 / (i * (i + 1) / 2 + a + 1); } }",
        // An operator on two pushed values as the right operand of one stored into a local.
        "{ var a = array(0); push(a, 2); var t = 0; for (var i = 0; i < %d; i++) t = t + get(a, 0) * length(a); }",
        // Inner operators and fields as the right operand of the value on top.
        "class B { init() { this.x = 1; } } { var b = B(); var t = 0;"
        " for (var i = 0; i < %d; i++) { var d = i * i + t * 2 + i * 3; t = (t + 1) - b.x; } }",
        // Joins of string constants to a local and to the top.
        "{ var s = \"\"; for (var i = 0; i < %d; i = i + 1) { s = \"x\"; s = s + \"a\" + \"b\"; } }",
        // Numbers joined to strings: a number's text of 64 bytes or more counts, the join itself does not.
        "{ var e = 1; for (var k = 0; k < 70; k++) e = e * 10; var s = \"\";"
        " for (var i = 0; i < %d; i = i + 1) { s = \"x\" + e; s = s + i + e; s = e + s + i; } }",
        // A native's work counted in functions whose calls and returns go on from the entries that
        // opened and left them.
        "fun j(n) { var a = array(n); return a; } fun k(n) { var t = j(n); return j(n); }"
        " for (var i = 0; i < %d; i = i + 1) k(40);",
    };
    for (const char* program : programs) {
        auto fewestTurns = [&](bool decoded) {
            int32_t low = 0, high = 4096; // the run with `high` turns ends at the limit
            while (high - low > 1) {
                const int32_t turns = (low + high) / 2;
                // The turns stand in for "%d" (a program's own "%" operators are no format).
                std::string source = program;
                source.replace(source.find("%d"), 2, std::to_string(turns));
                (Run(source, decoded, limit).result == kRunOk ? low : high) = turns;
            }
            return high;
        };
        const int32_t general = fewestTurns(false);
        EXPECT_LT(general, 4096) << program;
        EXPECT_EQ(fewestTurns(true), general) << program;
    }
}

// The first element of the code array with the kind and payload, or null.
RValue* Find(RefDynamicArrayOfRValue* code, uint32_t kind, int64_t payload) {
    for (int32_t i = 0; i < code->length; ++i)
        if (code->items[i].Kind() == kind && code->items[i].i64 == payload) return &code->items[i];
    return nullptr;
}

TEST_P(VmDecoded, ACodeArrayChangedBetweenRunsRunsItsNewCode) {
    const ScriptValue function = CompileSource("{ var a = 2; var b = a + 3; print b; }");
    ASSERT_EQ(function.Kind(), VALUE_OBJECT);
    const ScriptValue code = Field(Field(function, v_chunk), v_code);
    NewMachine();
    printedBefore = ConsoleLines().size();
    ASSERT_EQ(vm->Execute(function), kRunOk);
    EXPECT_EQ(Output(), "5");

    // The number operand, then the operator, changed in place (numbers hold no references).
    RefDynamicArrayOfRValue* array = RValue_GetArray(&code.Raw());
    ASSERT_NE(array, nullptr);
    const RValue three = RValue_MakeReal(3);
    RValue* number = Find(array, VALUE_REAL, three.i64);
    ASSERT_NE(number, nullptr);
    *number = RValue_MakeReal(4);
    printedBefore = ConsoleLines().size();
    ASSERT_EQ(vm->Execute(function), kRunOk);
    EXPECT_EQ(Output(), "6");

    RValue* add = Find(array, VALUE_INT64, OP_ADD);
    ASSERT_NE(add, nullptr);
    add->i64 = OP_SUBTRACT;
    printedBefore = ConsoleLines().size();
    ASSERT_EQ(vm->Execute(function), kRunOk);
    EXPECT_EQ(Output(), "-2");
}

using VmMethodCache = VmTest;
INSTANTIATE_VM_TESTS(VmMethodCache);

TEST_P(VmMethodCache, AFieldSetAfterAMethodWasInvokedShadowsIt) {
    EXPECT_EQ(RunSource("fun f() { return \"field\"; } class A { m() { return \"method\"; } }"
                        " var a = A(); var b = A(); print a.m(); a.m = f; print a.m(); print b.m();"
                        " class B < A { m() { return \"B\"; } } print B().m(); print a.m();"),
              kRunOk);
    EXPECT_EQ(Output(), "method|field|method|B|field");
}

TEST_P(VmMethodCache, AFieldSetBetweenTurnsOfOneInvokeShadowsTheMethod) {
    // One invoke site, run again after the instance took a field of the method's name (a nil
    // field leaves the method), and on another instance of the class.
    EXPECT_EQ(RunSource("fun f() { return \"field\"; } class A { m() { return \"method\"; } }"
                        " var a = A(); var b = A(); var t = \"\";"
                        " for (var i = 0; i < 5; i = i + 1) { var o = a; if (i == 4) o = b; t = t + o.m() + \",\";"
                        " if (i == 0) a.m = f; if (i == 1) a.m = nil; if (i == 2) a.m = f; }"
                        " print t;"),
              kRunOk);
    EXPECT_EQ(Output(), "method,field,method,field,method,");
    EXPECT_TRUE(ErrorShorts().empty());
}

TEST_P(VmMethodCache, RepeatedClassCallsGiveWhatTheFirstGives) {
    // A class called again in a run is known by its address (its methods and init); calls with
    // other argument counts, subclasses that take their superclass's init, and classes declared
    // in a loop (a class instruction between calls) still give what each first call gives.
    const struct {
        const char* source;
        const char* output;
        std::vector<std::string> shorts;
    } cases[] = {
        {"class A { init(x) { this.x = x; } } var t = 0; for (var i = 0; i < 20; i = i + 1) t = t + A(i).x;"
         " print t; class B < A {} print B(3).x; print A(4).x; print B(5).x;",
         "190|3|4|5", {}},
        {"class A { init(x) { this.x = x; } } print A(1).x; print A(2).x; A();", "1|2",
         {"1: Expected 1 arguments, but got 0 script \n"}},
        {"class A { init(x) { this.x = x; } } print A(1).x; A(1, 2);", "1",
         {"1: Expected 1 arguments, but got 2 script \n"}},
        {"class C {} print C(); print C(); C(1);", "<instance C >|<instance C >",
         {"1: Expected 0 arguments but got 1 script \n"}},
        {"var t = 0; for (var i = 0; i < 3; i = i + 1) { class K { init() { this.v = i; } } t = t + K().v; }"
         " print t;",
         "3", {}},
    };
    for (const auto& c : cases) {
        CallGlobal(v_EmptyErrors, {});
        RunSource(c.source);
        EXPECT_EQ(Output(), c.output) << c.source;
        EXPECT_EQ(ErrorShorts(), c.shorts) << c.source;
        EXPECT_EQ(vm->StackTop(), 0) << c.source;
    }
}

using VmMadeObjects = VmTest;
INSTANTIATE_VM_TESTS(VmMadeObjects);

// The same class name, prototype and own properties (by id, with the same kinds; numbers with the
// same payloads).
void ExpectSameShape(const ScriptValue& made, const ScriptValue& byNew) {
    ASSERT_EQ(made.Kind(), VALUE_OBJECT);
    ASSERT_EQ(byNew.Kind(), VALUE_OBJECT);
    PLObjectBase* a = made.Obj();
    PLObjectBase* b = byNew.Obj();
    ASSERT_NE(a, b);
    EXPECT_STREQ(a->className, b->className);
    EXPECT_EQ(a->prototype, b->prototype);
    EXPECT_EQ(a->flags, b->flags);
    ASSERT_NE(a->properties, nullptr);
    ASSERT_NE(b->properties, nullptr);
    EXPECT_EQ(a->properties->count, b->properties->count);
    int32_t cursor = 0, key = 0;
    while (IntHashMap::Entry* entry = a->properties->Next(&cursor, &key)) {
        const RValue* other = b->FindSlot(key);
        ASSERT_NE(other, nullptr) << key;
        EXPECT_EQ(entry->value->Kind(), other->Kind()) << key;
        const uint32_t kind = other->Kind();
        if (kind == VALUE_REAL || kind == VALUE_INT64) {
            EXPECT_EQ(entry->value->i64, other->i64) << key;
        }
    }
}

TEST_P(VmMadeObjects, ObjectsMadeWithoutNewAreTheOnesNewMakes) {
    const ScriptValue function = New(f_ObjFunction, {});
    ScriptEntry::SetField(function, v_upvalueCount, ScriptValue(1));
    const ScriptValue klass = New(f_ObjClass, {ScriptValue("Ball")});
    const ScriptValue instance = New(f_ObjInstance, {klass});
    const ScriptValue closure = New(f_ObjClosure, {function});
    ExpectSameShape(MakeObject(f_ObjClosure, twc_Script_ObjClosure, {function}),
                    NewObject(f_ObjClosure, {function}));
    ExpectSameShape(MakeObject(f_ObjUpvalue, twc_Script_ObjUpvalue, {ScriptValue("held")}),
                    NewObject(f_ObjUpvalue, {ScriptValue("held")}));
    ExpectSameShape(MakeObject(f_ObjClass, twc_Script_ObjClass, {ScriptValue("Ball")}),
                    NewObject(f_ObjClass, {ScriptValue("Ball")}));
    ExpectSameShape(MakeObject(f_ObjInstance, twc_Script_ObjInstance, {klass}),
                    NewObject(f_ObjInstance, {klass}));
    ExpectSameShape(MakeObject(f_ObjBoundMethod, twc_Script_ObjBoundMethod, {instance, closure}),
                    NewObject(f_ObjBoundMethod, {instance, closure}));
    // The closure's upvalues array is owned by the closure, as in the constructor run by new.
    const ScriptValue made = MakeObject(f_ObjClosure, twc_Script_ObjClosure, {function});
    const ScriptValue byNew = NewObject(f_ObjClosure, {function});
    const RefDynamicArrayOfRValue* madeArray = RValue_GetArray(&Field(made, v_upvalues).Raw());
    const RefDynamicArrayOfRValue* newArray = RValue_GetArray(&Field(byNew, v_upvalues).Raw());
    ASSERT_NE(madeArray, nullptr);
    ASSERT_NE(newArray, nullptr);
    EXPECT_EQ(madeArray->owner == ArrayOwner_FromSelf(made.Obj()),
              newArray->owner == ArrayOwner_FromSelf(byNew.Obj()));
}

} // namespace
