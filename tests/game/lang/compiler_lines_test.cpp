// Compiling a program's lines as the runner does (Compiler_CompileLines): the same functions, global
// tables and error records as scanning each line into token records and compiling those, for every
// kind of program; long programs compile to what they should with memory in proportion to their code;
// and a compile's code is bounded.
#include <malloc.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/base/memory_manager.h"
#include "engine/library/variable_builtins.h"
#include "game/lang/compiler.h"
#include "game/lang/compiler_core.h"
#include "game/lang/error_list.h"
#include "game/lang/token_types.h"
#include "tests/game/lang/compiler_fixture.h"
#include "tests/support/sanitizer.h"

namespace {

using langtest::CompilerTest;
using langtest::ErrorRecord;

constexpr bool kSanitized = testsupport::kAddressSanitizer;

class CompilerLines : public CompilerTest {
  protected:
    void TearDown() override {
        lang::Compiler_SetCodeLimitForTests(0);
        CompilerTest::TearDown();
    }

    // The lines compiled as the runner compiles them, with a new compiler (kept in `compiler`).
    ScriptValue CompileLines(const std::vector<std::string>& lines) {
        compiler = NewCompiler();
        return lang::Compiler_CompileLines(compiler, lines);
    }
    // The lines scanned one by one into token records and compiled as one page.
    ScriptValue CompileRecords(const std::vector<std::string>& lines) {
        compiler = NewCompiler();
        return CompileWith(compiler, ScanPages({lines}));
    }

    // Everything a compile leaves: the function tree, element by element with each element's kind and
    // exact value and line, the compiler's fields and the error list.
    static std::string Value(const ScriptValue& v) {
        char buffer[64];
        switch (v.Kind()) {
        case VALUE_REAL:
            std::snprintf(buffer, sizeof buffer, "r%.17g", v.Real());
            return buffer;
        case VALUE_INT64:
            return "i" + std::to_string(v.Raw().i64);
        case VALUE_STRING:
            return "'" + Str(v) + "'";
        case VALUE_UNDEFINED:
            return "undefined";
        case VALUE_OBJECT:
            return "{" + Tree(v) + "}";
        default:
            return "kind" + std::to_string(v.Kind());
        }
    }
    static std::string Tree(const ScriptValue& function) {
        std::string out = "name " + Value(Field(function, lang::v_name)) + " arity " +
                          Value(Field(function, lang::v_arity)) + " upvalues " +
                          Value(Field(function, lang::v_upvalueCount)) + " count " +
                          Value(Field(Field(function, lang::v_chunk), lang::v_count)) + ":";
        const ScriptValue code = Code(function), lines = Lines(function);
        for (int32_t i = 0; i < Length(code) || i < Length(lines); ++i) {
            out += " " + (i < Length(code) ? Value(At(code, i)) : "-") + "@" +
                   (i < Length(lines) ? Value(At(lines, i)) : "-");
        }
        return out;
    }
    std::string Outcome(const ScriptValue& function) const {
        std::string out = function.Kind() == VALUE_OBJECT ? Tree(function) : Value(function);
        const ScriptValue names = Field(compiler, lang::v_globalNames);
        const ScriptValue table = Field(compiler, lang::v_globalTable);
        out += "\nglobals " + Value(ScriptValue(Length(Field(compiler, lang::v_globals)))) + ":";
        for (int32_t i = 0; i < Length(names); ++i)
            out += " " + Value(At(names, i)) + "=" + Value(CallBuiltin(lang::f_variable_struct_get, {table, At(names, i)}));
        for (const NameIdRef* field : {&lang::v_updateFunction, &lang::v_drawFunction}) {
            const ScriptValue f = Field(compiler, *field);
            out += std::string("\n") + field->name + " " + (f.Kind() == VALUE_OBJECT ? Value(Field(f, lang::v_name)) : Value(f));
        }
        for (const ErrorRecord& e : ErrorRecords()) {
            char place[96];
            std::snprintf(place, sizeof place, " %g:%g w%g", e.line, e.column, e.width);
            out += "\n" + e.message + "|" + e.shortText + place;
        }
        return out;
    }

    // The bytes the allocators hold: the C heap's blocks in use, less the free cells of the engine's
    // pools (which take their pages from the C heap).
    static int64_t HeldBytes() {
        const struct mallinfo2 info = mallinfo2();
        return static_cast<int64_t>(info.uordblks + info.hblkhd) - static_cast<int64_t>(MemoryManager_PoolFreeBytes());
    }
};

TEST_F(CompilerLines, CompilesEveryKindOfProgramAsTheTokenRecordsCompile) {
    CallBuiltin(lang::f_variable_struct_set, {GlobalVar(lang::v_KEYWORDS), ScriptValue("secret"), lang::Int64(lang::TOKEN_FORBIDDEN)});
    std::vector<std::string> manyErrors;
    for (int i = 0; i < 100; ++i) manyErrors.push_back(i % 3 == 0 ? "var = " + std::to_string(i) + ";" : "print #;");
    const std::vector<std::vector<std::string>> programs = {
        {"print 1 + 2;", "print \"a\" + 'b';"},
        {"var x =", "  41;", "", "print x", "  + 1; // the answer", "// the end"},
        {"fun update() { n = n + 1; }", "fun draw() { print n; }", "var n = 0;"},
        {"fn outer() { fn update() {} fn draw() {} }", "{ fun update() {} }"},
        {"class A { init(v) { this.v = v; } get() { return this.v; } }",
         "class B < A { get() { return super.get() + 1; } }", "var b = B(1); b.v++; --b.v; print b.get();"},
        {"fn counter() { var n = 0; fn next() { n++; return n; } return next; }", "var c = counter(); c();"},
        {"for (var i = 0; i < 10; i = i + 1) {", "  var k = i;", "  switch (k) { case 1: continue; case 2: break; default: print k; }",
         "  while (k > 0) { var j = k; k = k - 1; if (j == 5) break; }", "}"},
        {"print 'caf\xC3\xA9' + \"\xE2\x82\xAC\";", "var s = \"\xF0\x9F\x98\x80 x\";"},
        {"var secret = 1;", "print secret;"},
        {"print caf\xC3\xA9;", "print 'open", "print 1.5.2;", "x = @;"},
        manyErrors,
        {"// only a comment"},
        {"", "   ", "\t"},
        {"{ var a = 1; { var a = a; } }", "{ var a; var a; }", "fn f(a) { var a; }"},
        {"print 1", "var = 2"},
        {"// a line comment", "var a = \xE0\xC6; //$after code", "print a; // print a;", "// print \"not run\";", ""},
    };
    for (const std::vector<std::string>& lines : programs) {
        std::string source;
        for (const std::string& line : lines) source += line + "\n";
        SCOPED_TRACE(source);
        // Records already in the list stay below the compile's own, and the list keeps its last 64.
        for (const int before : {0, 60}) {
            CallGlobal(lang::v_EmptyErrors, {});
            for (int i = 0; i < before; ++i)
                CallGlobal(lang::v_Report, {ScriptValue(i), ScriptValue(1), ScriptValue("Earlier"), ScriptValue("x"), ScriptValue(1)});
            const std::string expected = Outcome(CompileRecords(lines));
            CallGlobal(lang::v_EmptyErrors, {});
            for (int i = 0; i < before; ++i)
                CallGlobal(lang::v_Report, {ScriptValue(i), ScriptValue(1), ScriptValue("Earlier"), ScriptValue("x"), ScriptValue(1)});
            EXPECT_EQ(Outcome(CompileLines(lines)), expected);
        }
    }
}

// A token record's line and column reach the error records as they are, whatever their kind, and its
// line the line table when it is a number (0 when not).
TEST_F(CompilerLines, TokenRecordsKeepTheirLinesAndColumnsAsTheyAre) {
    using lang::Int64;
    const auto token = [](int64_t type, const char* lexeme, const ScriptValue& line, const ScriptValue& column) {
        return Struct({{"type", Int64(type)}, {"lexeme", ScriptValue(lexeme)}, {"line", line}, {"column", column}});
    };
    CallGlobal(lang::v_EmptyErrors, {});
    compiler = NewCompiler();
    const ScriptValue one = CompileWith(compiler, Array({token(lang::TOKEN_NUMBER, "1", ScriptValue(3.0), Int64(2)),
                                                         token(lang::TOKEN_SEMICOLON, ";", ScriptValue("s"), ScriptValue(4.0))}));
    ASSERT_EQ(one.Kind(), VALUE_OBJECT);
    EXPECT_EQ(Tree(one), "name undefined arity r0 upvalues r0 count r5: i0@r3 r1@r3 i8@r0 i5@r0 i7@r0");

    const ScriptValue none = CompileWith(compiler, Array({token(lang::TOKEN_IDENTIFIER, "x", Int64(7), ScriptValue("c"))}));
    EXPECT_EQ(none.Kind(), VALUE_UNDEFINED);
    const ScriptValue list = GlobalVar(lang::v_CODE_ERROR_ARRAY_LIST);
    ASSERT_EQ(Length(list), 1);
    // The end of the tokens stands on the last token's line, in column 1.
    EXPECT_EQ(Value(Field(At(list, 0), lang::v_line)), "i7");
    EXPECT_EQ(Value(Field(At(list, 0), lang::v_column)), "r1");
}

// Locals are found by name and scope without walking them all; each case is where a walk from the
// last local would stop.
TEST_F(CompilerLines, LocalsResolveToTheirInnermostDeclaration) {
    struct Case {
        const char* source;
        const char* code;  // top level, or the error's message
    } cases[] = {
        // An inner a shadows the outer one; after its block ends the outer one is found again.
        {"{ var a = 1; { var a = 2; print a; } print a; }",
         "0 1 0 2 10 2 6 8 10 1 6 8 5 7"},
        // A name can come back in a scope once the scope that held it has ended.
        {"{ { var b = 1; } var b = 2; print b; }", "0 1 8 0 2 10 1 6 8 5 7"},
        // The same name twice in one scope, also after an inner scope shadowed it.
        {"{ var a; { var a; var a; } }", "Already variable with this name in this scope."},
        {"{ var a; { var b; } var a; }", "Already variable with this name in this scope."},
        // The initializer of an inner a reads that a, not the outer one.
        {"{ var a = 1; { var a = a; } }", "Can't read local variable in its own initializer."},
    };
    for (const Case& c : cases) {
        const ScriptValue function = CompileSource(c.source);
        if (function.Kind() == VALUE_OBJECT) {
            EXPECT_EQ(Render(function), c.code) << c.source;
        } else {
            ASSERT_FALSE(ErrorRecords().empty()) << c.source;
            EXPECT_NE(ErrorRecords()[0].message.find(c.code), std::string::npos) << c.source << ": " << ErrorRecords()[0];
        }
    }
}

TEST_F(CompilerLines, EachCapturedVariableIsOneUpvalueHoweverOftenItIsRead) {
    const ScriptValue function = CompileSource("fn o() { var a; var b; fn i() { a; b; a; b; } }");
    ASSERT_EQ(function.Kind(), VALUE_OBJECT) << (ErrorRecords().empty() ? "" : ErrorRecords()[0].message);
    EXPECT_EQ(Render(Nested(Nested(function, "o"), "i")), "15 0 8 15 1 8 15 0 8 15 1 8 5 7");
    EXPECT_EQ(Render(Nested(function, "o")), "5 5 50 F:i 1 1 1 2 5 7");
}

// A long program compiles to the code it should, and what the compile leaves held is its code and not
// a record per token or per line: 32 bytes an element (the element and its line), up to twice that
// while the arrays have room to grow.
TEST_F(CompilerLines, ALongProgramCompilesToItsCodeWithMemoryInProportion) {
    constexpr int kLines = 100000;
    const std::vector<std::string> lines(kLines, "1;");
    CallGlobal(lang::v_EmptyErrors, {});
    const int64_t before = HeldBytes();
    const ScriptValue function = CompileLines(lines);
    const int64_t held = HeldBytes() - before;
    ASSERT_EQ(function.Kind(), VALUE_OBJECT);
    const ScriptValue code = Code(function), lineTable = Lines(function);
    ASSERT_EQ(Length(code), 3 * kLines + 2);
    for (int32_t i = 0; i < kLines; i += 9973) {
        EXPECT_EQ(At(code, 3 * i).Raw().i64, lang::OP_NUMBER);
        EXPECT_EQ(At(code, 3 * i + 1).Real(), 1);
        EXPECT_EQ(At(code, 3 * i + 2).Raw().i64, lang::OP_POP);
        EXPECT_EQ(At(lineTable, 3 * i + 2).Real(), i + 1);
    }
    EXPECT_EQ(At(lineTable, 3 * kLines + 1).Real(), kLines); // the implicit return, on the last line
    if (kSanitized) return;
    const int64_t elements = 3 * kLines + 2;
    EXPECT_LT(held, elements * 96) << "bytes held after the compile";
}

// A program that reports an error on every line leaves the error list's records and nothing per error.
TEST_F(CompilerLines, ManyErrorsLeaveOnlyTheRecordsTheListKeeps) {
    constexpr int kLines = 20000;
    const std::vector<std::string> lines(kLines, ";");
    CallGlobal(lang::v_EmptyErrors, {});
    const int64_t before = HeldBytes();
    EXPECT_EQ(CompileLines(lines).Kind(), VALUE_UNDEFINED);
    const int64_t held = HeldBytes() - before;
    const std::vector<ErrorRecord> records = ErrorRecords();
    ASSERT_EQ(records.size(), static_cast<size_t>(lang::kErrorListLimit));
    // Each error's statement takes the next line's ";" as its end: the errors stand on the odd lines.
    EXPECT_EQ(records.front().message, "[19873][1] Error at Compiler: Error at ';': Expect expression.\n");
    EXPECT_EQ(records.back().message, "[19999][1] Error at Compiler: Error at ';': Expect expression.\n");
    if (kSanitized) return;
    // The debug lines the test keeps take about 100 bytes an error; a record of each error would take
    // several times that.
    EXPECT_LT(held, kLines * 200) << "bytes held after the compile";
}

TEST_F(CompilerLines, ACompileStopsAtTheCodeLimitWithOneError) {
    // "1;" makes NUMBER 1 POP and the implicit NIL RETURN: five elements and one function.
    const size_t cost = 5 + lang::compiler::kFunctionElementCost;
    std::vector<std::string> breaks{"while (true) {"};
    for (int i = 0; i < 50; ++i) breaks.push_back("var a" + std::to_string(i) + " = 0;");
    for (int i = 0; i < 50; ++i) breaks.push_back("break;");
    breaks.push_back("}");
    struct Case {
        std::vector<std::string> lines;
        size_t limit; // 0: the limit of the game
        bool compiles;
    } cases[] = {
        {{"1;"}, cost, true},
        {{"1;"}, cost - 1, false},
        // Each function counts for its records: two empty functions more pass a limit their code alone
        // (NIL RETURN each, CLOSURE and DEFINE_GLOBAL with their operands at the top) would not.
        {{"1;", "fn a() {}", "fn b() {}"}, cost + 2 * 2 + 2 * 4, false},
        // Breaks out of a loop whose body holds many locals: each break pops every one of them.
        {breaks, 0, true},
        {breaks, 2000, false},
    };
    for (const Case& c : cases) {
        lang::Compiler_SetCodeLimitForTests(c.limit);
        CallGlobal(lang::v_EmptyErrors, {});
        const ScriptValue function = CompileLines(c.lines);
        EXPECT_EQ(function.Kind() == VALUE_OBJECT, c.compiles) << c.lines[0] << " limit " << c.limit;
        if (c.compiles) continue;
        // One error: nothing is reported for the rest of the program, nor for what it leaves open.
        const std::vector<ErrorRecord> records = ErrorRecords();
        ASSERT_EQ(records.size(), 1u) << c.lines[0];
        EXPECT_NE(records[0].message.find("Program too large: its code would pass " + std::to_string(c.limit) + " elements."),
                  std::string::npos)
            << records[0];
    }
}

} // namespace
