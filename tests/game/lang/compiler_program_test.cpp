// The compile driver and what its users read: arguments, the global tables with the natives, the
// program's update and draw functions, the editor's default program, line tables, the object kinds
// and chunks the compiler writes into, and Clear.
#include <string>
#include <vector>

#include "engine/core/script/script_exception.h"
#include "game/console/natives.h"
#include "tests/game/lang/compiler_fixture.h"

namespace {

using namespace lang;
using langtest::CompilerTest;

using CompilerProgram = CompilerTest;

TEST_F(CompilerProgram, ArgumentsWithoutTokensGiveUndefinedAndReportNothing) {
    compiler = NewCompiler();
    const ScriptValue first = CompileWith(compiler, Scan("var a = 1;"));
    ASSERT_EQ(first.Kind(), VALUE_OBJECT);
    const ScriptValue globals = Field(compiler, v_globals);
    CallGlobal(v_EmptyErrors, {});
    const ScriptValue empty = Array({});
    const ScriptValue emptyPages = ArrayOf({Array({}), ArrayOf({Array({})})});
    for (const ScriptValue& argument :
         {ScriptValue(), ScriptValue(5), ScriptValue("print 1;"), empty, emptyPages}) {
        EXPECT_EQ(CompileWith(compiler, argument).Kind(), VALUE_UNDEFINED);
        // The last compile's tables stay.
        EXPECT_EQ(RValue_GetArray(&Field(compiler, v_globals).Raw()), RValue_GetArray(&globals.Raw()));
    }
    EXPECT_TRUE(ErrorRecords().empty());
    // Elements that are no tokens are passed over; a list of only those compiles to an empty program.
    const ScriptValue numbers = ArrayOf({ScriptValue(1), ScriptValue("x")});
    const ScriptValue nothing = CompileWith(compiler, numbers);
    ASSERT_EQ(nothing.Kind(), VALUE_OBJECT);
    EXPECT_EQ(Render(nothing), "5 7");
}

TEST_F(CompilerProgram, NestedPagesCompileAsTheirFlatList) {
    const ScriptValue flat = CompileWith(NewCompiler(), Scan("var a = 1; print a;"));
    const ScriptValue pages = CompileWith(NewCompiler(), ArrayOf({ArrayOf({Scan("var a"), Scan("= 1;")}),
                                                                  ArrayOf({ArrayOf({Scan("print a;")})})}));
    ASSERT_EQ(flat.Kind(), VALUE_OBJECT);
    ASSERT_EQ(pages.Kind(), VALUE_OBJECT);
    EXPECT_EQ(Render(pages), Render(flat));
    // An array holding itself is walked once.
    ScriptValue cyclic = ArrayOf({Scan("print 1;")});
    Array_SetValue(&cyclic.Raw(), &cyclic.Raw(), Global(), 1);
    const ScriptValue once = CompileWith(NewCompiler(), cyclic);
    ASSERT_EQ(once.Kind(), VALUE_OBJECT);
    EXPECT_EQ(Render(once), "0 1 6 5 7");
}

TEST_F(CompilerProgram, TheNativesHoldTheFirstGlobalSlots) {
    compiler = NewCompiler();
    ASSERT_EQ(CompileWith(compiler, Scan("var mine = 1; print sin;")).Kind(), VALUE_OBJECT);
    const ScriptValue globals = Field(compiler, v_globals);
    const ScriptValue names = Field(compiler, v_globalNames);
    const ScriptValue table = Field(compiler, v_globalTable);
    ASSERT_EQ(Length(globals), console::kNativeCount + 1);
    ASSERT_EQ(Length(names), console::kNativeCount + 1);
    const char* expected[] = {"clock",  "array", "set",   "get",    "pop",  "push",  "copy",    "delete",
                              "length", "mx",    "my",    "mpress", "key",  "press", "release", "ord",
                              "space",  "left",  "right", "up",     "down", "rect",  "circle",  "text",
                              "sound",  "music", "sin",   "cos",    "tan",  "abs",   "sign",    "floor",
                              "ceil",   "rand",  "irand", "min",    "max",  "clamp", "plte"};
    for (int i = 0; i < console::kNativeCount; ++i) {
        EXPECT_EQ(Str(At(names, i)), expected[i]);
        EXPECT_EQ(Member(table, expected[i]).Real(), i);
        const ScriptValue native = At(globals, i);
        EXPECT_EQ(Field(native, v_type).Kind(), VALUE_INT64);
        EXPECT_EQ(Field(native, v_type).Raw().i64, 5) << expected[i];
    }
    EXPECT_EQ(Str(At(names, 39)), "mine");
    EXPECT_EQ(At(globals, 39).Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(Member(table, "mine").Real(), 39);
    // print sin reads native slot 26.
    EXPECT_NE(Render(CompileWith(compiler, Scan("print sin;"))).find("12 26 6"), std::string::npos);

    // A native calls its bound function: an engine built-in...
    const ScriptValue abs = CallValue(Global(), Field(At(globals, 29), v_funktion), {ScriptValue(-3)});
    EXPECT_EQ(abs.Real(), 3);
    // ...or a game script; the hardware the runner lacks reads 0 or does nothing.
    EXPECT_EQ(CallValue(Global(), Field(At(globals, 12), v_funktion), {ScriptValue(32)}).Real(), 0); // key
    EXPECT_EQ(CallValue(Global(), Field(At(globals, 9), v_funktion), {}).Real(), 0);                 // mx
    EXPECT_EQ(CallValue(Global(), Field(At(globals, 21), v_funktion), {ScriptValue(1)}).Kind(),
              VALUE_UNDEFINED); // rect
    // plte with a missing colour raises the conversion's error.
    try {
        CallValue(Global(), Field(At(globals, 38), v_funktion), {ScriptValue(1)});
        ADD_FAILURE() << "plte(1) returned";
    } catch (const PLTWCException& e) {
        EXPECT_NE(std::string(e.what()).find("I32 argument is undefined"), std::string::npos) << e.what();
    }
    // A native prints as a native.
    CallGlobal(v_printObject, {At(globals, 0)});
    EXPECT_EQ(ConsoleLines().front(), "<native fn> ");
}

TEST_F(CompilerProgram, CompilingTwiceGivesTheSameGlobalSlots) {
    const std::string program = "var score = 0; fn update() { score += speed; } class Ball < Thing { draw() "
                                "{ rect(x, y, 1, 1, 7, 0); } }"
                                " fn draw() { text(1, 1, 7, score); }";
    compiler = NewCompiler();
    const ScriptValue tokens = Scan(program);
    const ScriptValue first = CompileWith(compiler, tokens);
    const ScriptValue firstNames = Field(compiler, v_globalNames);
    const ScriptValue second = CompileWith(compiler, tokens);
    const ScriptValue secondNames = Field(compiler, v_globalNames);
    const ScriptValue other = CompileWith(NewCompiler(), tokens);
    ASSERT_EQ(first.Kind(), VALUE_OBJECT);
    ASSERT_NE(RValue_GetArray(&firstNames.Raw()), RValue_GetArray(&secondNames.Raw()));
    ASSERT_EQ(Length(firstNames), Length(secondNames));
    for (int32_t i = 0; i < Length(firstNames); ++i)
        EXPECT_EQ(Str(At(firstNames, i)), Str(At(secondNames, i)));
    EXPECT_EQ(Length(firstNames), 39 + 8); // score, speed, update, Ball, Thing, x, y, draw
    EXPECT_EQ(Render(first), Render(second));
    EXPECT_EQ(Render(first), Render(other));
}

TEST_F(CompilerProgram, OnlyTopLevelFunctionsNamedUpdateAndDrawAreRecorded) {
    const struct {
        const char* source;
        bool update;
        bool draw;
    } cases[] = {
        {"fn update() {} fn draw() {}", true, true},
        {"fn draw() {}", false, true},
        {"class A { update() {} draw() {} }", false, false},
        {"fn f() { fn update() {} }", false, false},
        {"{ fn draw() {} }", false, false},
        {"fn Update() {} fn drawing() {}", false, false},
        // Recorded although the compile fails after it.
        {"fn update() {} print;", true, false},
        {"fn update() { print; }", true, false},
    };
    for (const auto& c : cases) {
        CompileSource(c.source);
        const ScriptValue update = Field(compiler, v_updateFunction);
        const ScriptValue draw = Field(compiler, v_drawFunction);
        EXPECT_EQ(update.Kind() == VALUE_OBJECT, c.update) << c.source;
        EXPECT_EQ(draw.Kind() == VALUE_OBJECT, c.draw) << c.source;
        if (c.update) {
            EXPECT_EQ(Str(Field(update, v_name)), "update");
        }
        if (c.draw) {
            EXPECT_EQ(Str(Field(draw, v_name)), "draw");
        }
    }
    // The later of two is kept; a compile that declares none leaves the fields as they were.
    compiler = NewCompiler();
    const ScriptValue program =
        CompileWith(compiler, Scan("fn update() { return 1; } fn update() { return 2; }"));
    const ScriptValue kept = Field(compiler, v_updateFunction);
    EXPECT_EQ(Render(kept), "0 2 7 5 7");
    CompileWith(compiler, Scan("print 1;"));
    EXPECT_EQ(Field(compiler, v_updateFunction).Obj(), kept.Obj());
    (void)program;
}

TEST_F(CompilerProgram, TheEditorsDefaultProgramCompiles) {
    CallGlobal(v_EmptyErrors, {});
    compiler = NewCompiler();
    const ScriptValue pages = ScanPages({
        {"// Initialization", "print \"Hello world!\";", "", ""},
        {"// Updating the game", "fn update() {", " ", "}", "", ""},
        {"// Drawing the game", "fn draw() {", " ", "}", "", ""},
    });
    const ScriptValue program = CompileWith(compiler, pages);
    ASSERT_EQ(program.Kind(), VALUE_OBJECT);
    EXPECT_TRUE(ErrorRecords().empty());
    EXPECT_EQ(Render(program), "1 'Hello world!' 6 50 F:update 13 39 50 F:draw 13 40 5 7");
    EXPECT_EQ(Render(Field(compiler, v_updateFunction)), "5 7");
    EXPECT_EQ(Render(Field(compiler, v_drawFunction)), "5 7");
    // Run twice, as the editor's syntax check and then the runner do: the same slots.
    const ScriptValue again = CompileWith(NewCompiler(), pages);
    EXPECT_EQ(Render(again), Render(program));
}

TEST_F(CompilerProgram, LineTablesGiveEachElementItsLineAlsoWhenLinesGoDown) {
    // Pages restart their numbering; the top level's return stands on the last token's line.
    const ScriptValue program =
        CompileWith(NewCompiler(), ScanPages({{"print 1;", "", "print 2;"}, {"print 3;"}}));
    ASSERT_EQ(program.Kind(), VALUE_OBJECT);
    const std::vector<double> expected = {1, 1, 1, 3, 3, 3, 1, 1, 1, 1, 1};
    const ScriptValue lines = Lines(program);
    const ScriptValue chunk = Field(program, v_chunk);
    ASSERT_EQ(Length(lines), static_cast<int32_t>(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(At(lines, static_cast<int32_t>(i)).Real(), expected[i]) << i;
        EXPECT_EQ(CallMethod(chunk, v_getLine, {ScriptValue(static_cast<double>(i))}).Real(), expected[i])
            << i;
    }
    // Each element carries the line of the token consumed last: the print opcode that of its ";".
    const ScriptValue spread = CompileSource("print\n1\n;\nfn f() {\n}");
    const std::vector<double> spreadLines = {2, 2, 3, 5, 5, 5, 5, 5, 5};
    ASSERT_EQ(Length(Lines(spread)), static_cast<int32_t>(spreadLines.size()));
    for (size_t i = 0; i < spreadLines.size(); ++i)
        EXPECT_EQ(At(Lines(spread), static_cast<int32_t>(i)).Real(), spreadLines[i]) << i;
}

TEST_F(CompilerProgram, HandMadeTokensCompileOrFailCleanly) {
    auto token = [this](ScriptValue type, const char* lexeme, int column) {
        return New(f_Token, {type, ScriptValue(lexeme), ScriptValue(), ScriptValue(0), ScriptValue(column),
                             ScriptValue(static_cast<double>(std::string(lexeme).size()))});
    };
    // A number token whose text is no number fails the compile instead of raising.
    CallGlobal(v_EmptyErrors, {});
    const ScriptValue bad =
        CompileWith(NewCompiler(), ArrayOf({token(Int64(50), "abc", 3), token(Int64(9), ";", 4)}));
    EXPECT_EQ(bad.Kind(), VALUE_UNDEFINED);
    ASSERT_EQ(ErrorRecords().size(), 1u);
    EXPECT_EQ(ErrorRecords()[0].shortText, "1: Error at 'abc': Malformed number: abc\n");
    // A type that is a real whole number counts; one that is no number matches nothing ("Expect
    // expression." at it), a lexeme that is no string is read as its text.
    const ScriptValue real =
        CompileWith(NewCompiler(), ArrayOf({token(ScriptValue(50), "7", 1), token(ScriptValue(9), ";", 2)}));
    ASSERT_EQ(real.Kind(), VALUE_OBJECT);
    EXPECT_EQ(Render(real), "0 7 8 5 7");
    CallGlobal(v_EmptyErrors, {});
    const ScriptValue odd = New(f_Token, {ScriptValue("x"), ScriptValue(12), ScriptValue(), ScriptValue(0),
                                          ScriptValue(2), ScriptValue(2)});
    EXPECT_EQ(CompileWith(NewCompiler(), ArrayOf({odd})).Kind(), VALUE_UNDEFINED);
    ASSERT_EQ(ErrorRecords().size(), 1u);
    EXPECT_EQ(ErrorRecords()[0].shortText, "1: Error at '12': Expect expression.\n");
}

TEST_F(CompilerProgram, ClearDropsTheGlobalTablesAndKeepsUpdateAndDraw) {
    compiler = NewCompiler();
    CompileWith(compiler, Scan("fn update() {} fn draw() {}"));
    CallMethod(compiler, v_Clear, {});
    EXPECT_EQ(Field(compiler, v_globals).Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(Field(compiler, v_globalNames).Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(Field(compiler, v_globalTable).Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(Field(compiler, v_updateFunction).Kind(), VALUE_OBJECT);
    EXPECT_EQ(Field(compiler, v_drawFunction).Kind(), VALUE_OBJECT);
}

} // namespace
