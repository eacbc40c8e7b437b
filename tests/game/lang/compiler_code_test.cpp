// The code the compiler emits for each form of the language, element by element (the rendering of
// tests/game/lang/compiler_fixture.h). The natives hold global slots 0 to 38, so a program's first
// global is 39.
#include <string>
#include <vector>

#include "tests/game/lang/compiler_fixture.h"

namespace {

using langtest::CompilerTest;

// A row judged by its top-level code alone. Slots, constants and jump distances are elements of
// their own: x; gives 12 39 to read slot 39, 8 to drop the value, and the closing 5 7.
struct Golden {
    const char* source;
    const char* code; // the top-level function's code
};

// The top-level code shows a nested function only as F:name, so its body is compared through
// functions. Functions left out of that list are not compared.
struct NestedGolden {
    const char* source;
    const char* code;
    std::vector<std::pair<const char*, const char*>> functions; // name, code
};

class CompilerCode : public CompilerTest {
  protected:
    // A failed ASSERT_EQ leaves this Run only: its remaining rows are skipped, but the test
    // continues after the call. A wrong rendering is reported and the next row still runs.
    void Run(const std::vector<Golden>& cases) {
        for (const Golden& c : cases) {
            const ScriptValue function = CompileSource(c.source);
            ASSERT_EQ(function.Kind(), VALUE_OBJECT)
                << c.source << ": " << (ErrorRecords().empty() ? "" : ErrorRecords()[0].message);
            EXPECT_EQ(Render(function), c.code) << c.source;
        }
    }
    void Run(const std::vector<NestedGolden>& cases) {
        for (const NestedGolden& c : cases) {
            const ScriptValue function = CompileSource(c.source);
            ASSERT_EQ(function.Kind(), VALUE_OBJECT)
                << c.source << ": " << (ErrorRecords().empty() ? "" : ErrorRecords()[0].message);
            EXPECT_EQ(Render(function), c.code) << c.source;
            for (const auto& [name, code] : c.functions) {
                // Nested functions are found in the code of the top level or of an earlier function.
                ScriptValue f;
                // This work list grows while it is walked, so the search goes level by level: the
                // top level yields F, F yields G, G yields H. It ends after the first code array
                // that holds the name. Within one array the last match wins, so functions in a row
                // need distinct names.
                std::vector<ScriptValue> searched{function};
                for (size_t k = 0; k < searched.size() && f.Kind() != VALUE_OBJECT; ++k) {
                    const ScriptValue codeArray = Code(searched[k]);
                    for (int32_t i = 0; i < Length(codeArray); ++i) {
                        const ScriptValue v = At(codeArray, i);
                        if (v.Kind() != VALUE_OBJECT) continue;
                        if (Str(Field(v, lang::v_name)) == name) f = v;
                        searched.push_back(v);
                    }
                }
                ASSERT_EQ(f.Kind(), VALUE_OBJECT) << c.source << ": no function " << name;
                EXPECT_EQ(Render(f), code) << c.source << ", function " << name;
            }
        }
    }
};

// Operators follow their operands and constants are not folded; unary plus emits nothing. The
// doubled &&, || and ^^ give 36, 37 and 38, the same elements as &=, |= and ^=. The single forms
// give 42, 43 and 44 and bind more loosely, so 6 & 3 && 1 emits 36 before 42.
TEST_F(CompilerCode, Expressions) {
    // A jump distance counts from the element after it. In a and b; the 3 stands at index 3, so
    // the target is 4 + 3 = 7, the final 8. A false left value is thus kept as the result, while a
    // true one is dropped by the 8 at index 4.
    Run(std::vector<Golden>{
        {"1 + 2 * 3;", "0 1 0 2 0 3 29 27 8 5 7"},
        {"1 - 2 - 3;", "0 1 0 2 28 0 3 28 8 5 7"},
        {"(1 - 2) * 3;", "0 1 0 2 28 0 3 29 8 5 7"},
        {"2 * -3;", "0 2 0 3 35 29 8 5 7"},
        {"1 - -2;", "0 1 0 2 35 28 8 5 7"},
        {"+a;", "12 39 8 5 7"},
        {"- -a;", "12 39 35 35 8 5 7"},
        {"!true == false;", "3 34 4 21 8 5 7"},
        {"1 < 2 == 3 > 4;", "0 1 0 2 24 0 3 0 4 23 21 8 5 7"},
        {"1 <= 2 != 3 >= 4;", "0 1 0 2 26 0 3 0 4 25 22 8 5 7"},
        {"1 << 2 + 1;", "0 1 0 2 0 1 27 40 8 5 7"},
        {"8 >> 1 / 2;", "0 8 0 1 0 2 30 41 8 5 7"},
        {"6 & 3 && 1;", "0 6 0 3 0 1 36 42 8 5 7"},
        {"~a ^^ b | c;", "12 39 39 12 40 38 12 41 43 8 5 7"},
        {"a || b ^ c;", "12 39 12 40 37 12 41 44 8 5 7"},
        {"7 mod 4 div 2 % 3;", "0 7 0 4 32 0 2 33 0 3 32 8 5 7"},
        {"a and b;", "12 39 46 3 8 12 40 8 5 7"},
        {"a or b;", "12 39 46 2 45 3 8 12 40 8 5 7"},
        {"a and b and c;", "12 39 46 8 8 12 40 46 3 8 12 41 8 5 7"},
        {"a or b or c;", "12 39 46 2 45 10 8 12 40 46 2 45 3 8 12 41 8 5 7"},
        {"a or b and c;", "12 39 46 2 45 8 8 12 40 46 3 8 12 41 8 5 7"},
        {"'hi';", "1 'hi' 8 5 7"},
        {"\"\";", "1 '' 8 5 7"},
        {"2.50;", "0 2.5 8 5 7"},
        {".5;", "0 0.5 8 5 7"},
        {"nil; true; false; null; undefined;", "5 8 3 8 4 8 5 8 5 8 5 7"},
    });
}

// A store leaves its value on the stack, which lets a = b = 1 store twice from one constant and
// drop it once. In a block the variable is local slot 1, and a second 8 removes it when the block
// ends.
TEST_F(CompilerCode, AssignmentsStoreTheVariableOpTheValue) {
    Run(std::vector<Golden>{
        {"x = 5;", "0 5 14 39 8 5 7"},
        {"a = b = 1;", "0 1 14 40 14 39 8 5 7"},
        {"{ var x; x = 5; }", "5 0 5 11 1 8 8 5 7"},
        {"x += 2;", "12 39 0 2 27 14 39 8 5 7"},
        {"x -= 3;", "12 39 0 3 28 14 39 8 5 7"},
        {"x *= 3;", "12 39 0 3 29 14 39 8 5 7"},
        {"x /= 2;", "12 39 0 2 30 14 39 8 5 7"},
        {"x %= 3;", "12 39 0 3 32 14 39 8 5 7"},
        {"x &= 6;", "12 39 0 6 36 14 39 8 5 7"},
        {"x |= 6;", "12 39 0 6 37 14 39 8 5 7"},
        {"x ^= 6;", "12 39 0 6 38 14 39 8 5 7"},
        {"x <<= 1;", "12 39 0 1 40 14 39 8 5 7"},
        {"x >>= 1;", "12 39 0 1 41 14 39 8 5 7"},
        {"{ var x = 1; x -= 3; }", "0 1 10 1 0 3 28 11 1 8 8 5 7"},
        {"print x = 2;", "0 2 14 39 6 5 7"},
    });
    // The pair 1 1 after F:g captures local 1 of f, which g then reads with 15 0 and writes with
    // 16 0.
    Run(std::vector<NestedGolden>{
        {"fn f() { var x = 1; fn g() { x -= 2; } }",
         "50 F:f 13 39 5 7",
         {{"f", "0 1 50 F:g 1 1 5 7"}, {"g", "15 0 0 2 28 16 0 8 5 7"}}},
    });
}

// Decrement adds -1 instead of subtracting. The postfix form duplicates the old value with 9, then
// drops the new one so that the old remains. For a property, 9 duplicates the object instead, so
// that a is evaluated once for both the read and the write.
TEST_F(CompilerCode, IncrementsActOnTheirVariableOrPropertyAndLeaveOneValue) {
    Run(std::vector<Golden>{
        {"++x;", "12 39 0 1 27 14 39 8 5 7"},
        {"--x;", "12 39 0 -1 27 14 39 8 5 7"},
        {"x++;", "12 39 9 0 1 27 14 39 8 8 5 7"},
        {"x--;", "12 39 9 0 -1 27 14 39 8 8 5 7"},
        {"(x)++;", "12 39 9 0 1 27 14 39 8 8 5 7"},
        {"{ var x = 0; x++; }", "0 0 10 1 9 0 1 27 11 1 8 8 8 5 7"},
        {"{ var x = 0; print ++x; }", "0 0 10 1 0 1 27 11 1 6 8 5 7"},
        {"++a.b;", "12 39 9 18 'b' 0 1 27 19 'b' 8 5 7"},
        {"--a.b;", "12 39 9 18 'b' 0 -1 27 19 'b' 8 5 7"},
        // The old value of a property waits in a global no program can name (slot 40 here).
        {"a.b++;", "12 39 9 18 'b' 14 40 0 1 27 19 'b' 8 12 40 8 5 7"},
        {"a.b--;", "12 39 9 18 'b' 14 40 0 -1 27 19 'b' 8 12 40 8 5 7"},
        {"y = a.b.c++;", "12 40 18 'b' 9 18 'c' 14 41 0 1 27 19 'c' 8 12 41 14 39 8 5 7"},
    });
    Run(std::vector<NestedGolden>{
        {"fn f() { var n = 0; fn g() { return n++; } }",
         "50 F:f 13 39 5 7",
         {{"g", "15 0 9 0 1 27 16 0 8 7 5 7"}}},
    });
}

// The callee comes before its arguments, and the count follows 54. A direct p.m(a) becomes the
// single call 48 'm' 1, but parentheses split (p.m)() into a property read and an ordinary call.
TEST_F(CompilerCode, CallsAndProperties) {
    Run(std::vector<Golden>{
        {"f();", "12 39 54 0 8 5 7"},
        {"f(1, 2);", "12 39 0 1 0 2 54 2 8 5 7"},
        {"p.x;", "12 39 18 'x' 8 5 7"},
        {"p.x = v;", "12 39 12 40 19 'x' 8 5 7"},
        {"p.m(a);", "12 39 12 40 48 'm' 1 8 5 7"},
        {"a.b.c = 1;", "12 39 18 'b' 0 1 19 'c' 8 5 7"},
        {"a.b = c.d = 1;", "12 39 12 40 0 1 19 'd' 19 'b' 8 5 7"},
        {"(p.m)();", "12 39 18 'm' 54 0 8 5 7"},
        {"a.b(c).d;", "12 39 12 40 48 'b' 1 18 'd' 8 5 7"},
        {"f(x = 1);", "12 39 0 1 14 40 54 1 8 5 7"},
    });
}

// A global gets its slot when its name is first compiled: in var x = y; the initializer comes
// first, so y takes 39 and x 40. Declaring clock reuses the native's slot 0. A local needs no
// store, since its initial value simply stays on the stack.
TEST_F(CompilerCode, StatementsAndGlobals) {
    Run(std::vector<Golden>{
        {"print 1;", "0 1 6 5 7"},
        {"x;", "12 39 8 5 7"},
        {"var x;", "5 13 39 5 7"},
        {"var x = y;", "12 39 13 40 5 7"},
        {"var x = 1; x = x + 1;", "0 1 13 39 12 39 0 1 27 14 39 8 5 7"},
        {"var clock = 1;", "0 1 13 0 5 7"},
        {"{ var x = 2; }", "0 2 8 5 7"},
        {"{ }", "5 7"},
        {"{ var a = 1; { var a = 2; print a; } print a; }", "0 1 0 2 10 2 6 8 10 1 6 8 5 7"},
    });
}

// Each capture adds a pair after the function: 1 with a local slot of the encloser, or 0 with one
// of the encloser's own captures. H reaches v through G that way. A variable used twice is
// captured once, and a captured local leaves its block with 17 instead of 8.
TEST_F(CompilerCode, FunctionsAndClosures) {
    Run(std::vector<NestedGolden>{
        {"fn add(a, b) { return a + b; }", "50 F:add 13 39 5 7", {{"add", "10 1 10 2 27 7 5 7"}}},
        {"fn nop() {}", "50 F:nop 13 39 5 7", {{"nop", "5 7"}}},
        {"fn f() { return x + 1; }", "50 F:f 13 40 5 7", {{"f", "12 39 0 1 27 7 5 7"}}},
        {"fn f() { return; }", "50 F:f 13 39 5 7", {{"f", "5 7 5 7"}}},
        {"{ fn f() { return f; } }", "50 F:f 1 1 17 5 7", {{"f", "15 0 7 5 7"}}},
        {"{ var a = 1; var b = 2; var c = 3; fn f() { return b; } }",
         "0 1 0 2 0 3 50 F:f 1 2 8 8 17 8 5 7",
         {{"f", "15 0 7 5 7"}}},
        {"fn F() { var v = 1; fn G() { fn H() { return v; } } }",
         "50 F:F 13 39 5 7",
         {{"F", "0 1 50 F:G 1 1 5 7"}, {"G", "50 F:H 0 0 5 7"}, {"H", "15 0 7 5 7"}}},
        {"fn f() { var a = 1; var b = 2; fn g() { return b + a + b; } }",
         "50 F:f 13 39 5 7",
         {{"f", "0 1 0 2 50 F:g 1 2 1 1 5 7"}, {"g", "15 0 15 1 27 15 0 27 7 5 7"}}},
    });
    // Three parameters and no captures must show in the function's fields; the top level has no
    // name.
    const ScriptValue top = CompileSource("fn add(a, b, c) { }");
    const ScriptValue add = Nested(top, "add");
    EXPECT_EQ(Field(add, lang::v_arity).Real(), 3);
    EXPECT_EQ(Field(add, lang::v_upvalueCount).Real(), 0);
    EXPECT_EQ(Field(top, lang::v_name).Kind(), VALUE_UNDEFINED);
}

// The class is stored before its methods are attached, then read again for them. With a
// superclass, that value stays as a hidden local which methods using super capture, hence the
// final 17. Slot 0 holds this, and init returns it even from a bare return.
TEST_F(CompilerCode, ClassesWithInitAndSuper) {
    Run(std::vector<NestedGolden>{
        {"class E {}", "51 'E' 13 39 12 39 8 5 7", {}},
        {"class A { me() { return this; } }",
         "51 'A' 13 39 12 39 50 F:me 53 'me' 8 5 7",
         {{"me", "10 0 7 5 7"}}},
        {"class A { me() { return self; } }",
         "51 'A' 13 39 12 39 50 F:me 53 'me' 8 5 7",
         {{"me", "10 0 7 5 7"}}},
        {"class B < A { init() {} m() { return super.m(); } }",
         "51 'B' 13 39 12 40 12 39 52 12 39 50 F:init 53 'init' 50 F:m 1 1 53 'm' 8 17 5 7",
         {{"init", "10 0 7"}, {"m", "10 0 15 0 49 'm' 0 7 5 7"}}},
        {"class B < A { m() { return super.m; } }",
         "51 'B' 13 39 12 40 12 39 52 12 39 50 F:m 1 1 53 'm' 8 17 5 7",
         {{"m", "10 0 15 0 20 'm' 7 5 7"}}},
        {"class A { init() { return; } }",
         "51 'A' 13 39 12 39 50 F:init 53 'init' 8 5 7",
         {{"init", "10 0 7 10 0 7"}}},
        {"{ class C {} }", "51 'C' 10 1 8 8 5 7", {}},
        {"class A { m() { fn f() { return this; } } }",
         "51 'A' 13 39 12 39 50 F:m 53 'm' 8 5 7",
         {{"m", "50 F:f 1 0 5 7"}, {"f", "15 0 7 5 7"}}},
    });
}

// The distance after 47 counts backwards: in the first while it is 9 at index 8, so 9 - 9 = 0, the
// condition. In a for loop the body jumps back to the increment, which jumps back to the
// condition. A break drops the locals of the blocks it leaves, then lands beyond the 8 that drops
// a false condition.
TEST_F(CompilerCode, IfWhileForBreakContinue) {
    Run(std::vector<Golden>{
        {"if (true) print 1; else print 2;", "3 46 6 8 0 1 6 45 4 8 0 2 6 5 7"},
        {"if (c) s;", "12 39 46 6 8 12 40 8 45 1 8 5 7"},
        {"while (true) print 1;", "3 46 6 8 0 1 6 47 9 8 5 7"},
        {"for (var i = 0; i < 3; i = i + 1) print i;",
         "0 0 10 1 0 3 24 46 18 8 45 10 10 1 0 1 27 11 1 8 47 20 10 1 6 47 15 8 8 5 7"},
        {"for (;;) break;", "45 2 47 4 5 7"},
        {"for (x = 0; ;) print x;", "0 0 14 39 8 12 39 6 47 5 5 7"},
        {"while (c) { var a = 1; { var b = 2; break; } }", "12 39 46 13 8 0 1 0 2 8 8 45 5 8 8 47 17 8 5 7"},
        {"for (var i = 0; i < n; i = i + 1) { var t = i; continue; }",
         "0 0 10 1 12 39 24 46 21 8 45 10 10 1 0 1 27 11 1 8 47 20 10 1 8 47 15 8 47 18 8 8 5 7"},
        // A break belongs to its own loop, also when an inner loop follows at the same depth.
        {"while (a) if (b) break; else while (c) print 1;",
         "12 39 46 24 8 12 40 46 5 8 45 17 45 12 8 12 41 46 6 8 0 1 6 47 10 8 47 28 8 5 7"},
        // Nested loops: the inner break lands after the inner loop, the outer one after the outer.
        {"while (a) { while (b) break; break; }", "12 39 46 15 8 12 40 46 5 8 45 3 47 9 8 45 3 47 19 8 5 7"},
    });
}

// The switch subject lies on the stack during a case, so leaving for the enclosing loop needs an
// extra 8 before the jump. Without it, each pass would leave one value behind.
TEST_F(CompilerCode, BreakAndContinueInASwitchDropTheSubject) {
    Run(std::vector<Golden>{
        {"while (a) switch (b) { case 1: break; }",
         "12 39 46 19 8 12 40 9 0 1 21 46 6 8 8 45 7 45 1 8 8 47 23 8 5 7"},
        {"while (a) switch (b) { default: continue; }", "12 39 46 9 8 12 40 8 47 10 8 47 13 8 5 7"},
        // A loop inside the switch owns its breaks: the subject stays.
        {"switch (b) { default: while (a) break; }", "12 39 12 40 46 5 8 45 3 47 9 8 8 5 7"},
    });
}

// Each test duplicates the subject with 9, because the comparison uses up its copy. Cases do not
// fall through: in the first row the 17 at index 13 leads to 14 + 17 = 31, where the subject is
// dropped. Even the empty case 1 jumps to the end and does not share the body of case 2.
TEST_F(CompilerCode, Switch) {
    Run(std::vector<Golden>{
        {"switch (2) { case 1: print 1; case 2: print 2; default: print 3; }",
         "0 2 9 0 1 21 46 6 8 0 1 6 45 17 8 9 0 2 21 46 6 8 0 2 6 45 4 8 0 3 6 8 5 7"},
        {"switch (2) { case 1: print 1; case 2: print 2; }",
         "0 2 9 0 1 21 46 6 8 0 1 6 45 14 8 9 0 2 21 46 6 8 0 2 6 45 1 8 8 5 7"},
        {"switch (x) {}", "12 39 8 5 7"},
        {"switch (x) { default: print 3; }", "12 39 0 3 6 8 5 7"},
        {"switch (x) { case 1: case 2: print 2; }",
         "12 39 9 0 1 21 46 3 8 45 14 8 9 0 2 21 46 6 8 0 2 6 45 1 8 8 5 7"},
    });
}

} // namespace
