// Value printing (printMessage, printObject, printFunction) into the console list, and structCopy.
#include <string>
#include <vector>

#include "tests/game/lang/lang_fixture.h"
#include "tests/support/script_calls.h"

namespace {

using namespace lang;
using langtest::LangGame;

using Printing = LangGame;
using StructCopy = LangGame;

// Each case pushes one line and reads it back from the front of the list, so a piece's text and
// its trailing blank are checked together: the real 1 gives "1 ", 2.5 gives "2.50 " and an
// undefined value "undefined ".
TEST_F(Printing, PrintMessageJoinsPiecesEachFollowedByABlank) {
    const struct {
        std::vector<ScriptValue> pieces;
        const char* line;
    } cases[] = {
        {{ScriptValue("hi")}, "hi "},
        {{ScriptValue("a"), ScriptValue(1), ScriptValue("c")}, "a 1 c "},
        {{ScriptValue(2.5), ScriptValue()}, "2.50 undefined "},
        {{}, ""},
    };
    for (const auto& c : cases) {
        scriptcall::Method(Global(), GlobalVar(v_printMessage), c.pieces);
        EXPECT_EQ(ConsoleLines().front(), c.line);
    }
    // Four calls leave five lines because the list already held one before the first call. The
    // call with no pieces counts too: it adds an empty line rather than nothing.
    EXPECT_EQ(ConsoleLines().size(), 5u);
}

TEST_F(Printing, PrintObjectGivesEachObjectKindItsForm) {
    const ScriptValue update = Struct({{"type", 3}, {"name", ScriptValue("update")}});
    // An undefined name is what marks the top-level function, which prints as <script> instead of
    // <fn ...>.
    const ScriptValue topLevel = Struct({{"type", 3}, {"name", ScriptValue()}});
    const ScriptValue closure = Struct({{"type", 2}, {"funktion", update}});
    const ScriptValue scriptClosure = Struct({{"type", 2}, {"funktion", topLevel}});
    // Printing a bound method goes through two links, methodi to the closure and funktion to the
    // function, and ends in the function's own form. The undefined receiver leaves no trace in the
    // text.
    const ScriptValue bound = Struct({{"type", 0}, {"methodi", closure}, {"receiver", ScriptValue()}});
    const ScriptValue ball = Struct({{"type", 1}, {"name", ScriptValue("Ball")}, {"methods", Struct({})}});
    // The instance has a field called name as well, so the expected "Ball" shows that the text
    // comes from klass and not from the instance's fields.
    const ScriptValue instance = Struct({{"type", 4}, {"klass", ball}, {"fields", Struct({{"name", ScriptValue("own")}})}});
    const struct {
        const char* what;
        ScriptValue object;
        const char* line; // null: nothing printed
    } cases[] = {
        {"function", update, "<fn update > "},
        {"top-level function", topLevel, "<script> "},
        {"closure", closure, "<fn update > "},
        {"closure of the top level", scriptClosure, "<script> "},
        {"bound method", bound, "<fn update > "},
        {"class", ball, "<class Ball > "},
        {"instance", instance, "<instance Ball > "},
        {"native", Struct({{"type", 5}}), "<native fn> "},
        {"upvalue", Struct({{"type", 6}}), "<upvalue> "},
        {"unknown kind", Struct({{"type", 7}}), nullptr},
        {"kind as int64", Struct({{"type", Int64(5)}}), "<native fn> "},
    };
    for (const auto& c : cases) {
        // Lines pile up from case to case, so each case is measured against the count just before
        // its call.
        const size_t before = ConsoleLines().size();
        CallGlobal(v_printObject, {c.object});
        if (c.line) {
            EXPECT_EQ(ConsoleLines().size(), before + 1) << c.what;
            EXPECT_EQ(ConsoleLines().front(), c.line) << c.what;
        } else {
            // Only the count can be checked here, since the front still holds the previous case's
            // line.
            EXPECT_EQ(ConsoleLines().size(), before) << c.what;
        }
    }
}

TEST_F(StructCopy, CopiesEveryVariableShallowly) {
    const ScriptValue inner = Struct({{"v", 1}});
    const ScriptValue list = Array({1, 2});
    const ScriptValue method = GlobalVar(v_todo);
    const ScriptValue source = Struct({{"a", 1}, {"inner", inner}, {"list", list}, {"m", method}});
    // The target starts with a = 0, which the copy must overwrite with 1, and with b, which the
    // source lacks and the copy must leave at 2.
    const ScriptValue target = Struct({{"a", 0}, {"b", 2}});
    CallGlobal(v_structCopy, {source, target});
    EXPECT_EQ(Member(target, "a").Real(), 1);
    EXPECT_EQ(Member(target, "b").Real(), 2);
    // Comparing pointers rather than contents proves that the nested struct, the array and the
    // method are shared, not cloned.
    EXPECT_EQ(Member(target, "inner").Obj(), inner.Obj());
    EXPECT_EQ(Member(target, "list").Raw().arr, list.Raw().arr);
    EXPECT_EQ(Member(target, "m").Obj(), method.Obj());
    // A change made through the source shows through the target.
    ScriptEntry::Set(Member(source, "inner").Obj(), Code_Variable_FindAllocSlot("v"), 5);
    EXPECT_EQ(Member(Member(target, "inner"), "v").Real(), 5);
    // Five names: a and b from the target, plus inner, list and m added by the copy.
    EXPECT_EQ(CallBuiltin(f_variable_struct_names_count, {target}).Real(), 5);
}

TEST_F(StructCopy, EmptySourceAndSameStruct) {
    const ScriptValue target = Struct({{"a", 3}});
    CallGlobal(v_structCopy, {Struct({}), target});
    EXPECT_EQ(CallBuiltin(f_variable_struct_names_count, {target}).Real(), 1);
    EXPECT_EQ(Member(target, "a").Real(), 3);
    // With source and target the same struct, each variable is written over itself, so neither the
    // count nor the value may change.
    CallGlobal(v_structCopy, {target, target});
    EXPECT_EQ(CallBuiltin(f_variable_struct_names_count, {target}).Real(), 1);
    EXPECT_EQ(Member(target, "a").Real(), 3);
}

} // namespace
