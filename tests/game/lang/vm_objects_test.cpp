// The language's object kinds and chunks: constructors and their fields, objectName, the chunk's
// write, getLine and free, and how a compiled class prints.
#include <string>
#include <vector>

#include "tests/game/lang/compiler_fixture.h"

namespace {

using namespace lang;
using langtest::CompilerTest;

using VmObjects = CompilerTest;

// Kinds 0 to 6 each have a name. The number may come as an int64 or as a real, so 3 gives
// "FUNCTION" both ways, and anything else, such as 7, -1 or undefined, gives "Unknown obj-type"
// instead of an error.
TEST_F(VmObjects, ObjectNameNamesEachKind) {
    const struct {
        ScriptValue kind;
        const char* name;
    } cases[] = {
        {Int64(0), "BOUND_METHOD"},
        {Int64(1), "CLASS"},
        {Int64(2), "CLOSURE"},
        {Int64(3), "FUNCTION"},
        {ScriptValue(3), "FUNCTION"},
        {Int64(4), "INSTANCE"},
        {Int64(5), "NATIVE"},
        {Int64(6), "UPVALUE"},
        {Int64(7), "Unknown obj-type"},
        {ScriptValue(-1), "Unknown obj-type"},
        {ScriptValue(), "Unknown obj-type"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Str(CallGlobal(v_objectName, {c.kind})), c.name);
}

// Builds each kind through its constructor and passes earlier results on to later ones: the
// function goes into the closure, the class into the instance, and the instance and closure into
// the bound method. Object fields are compared by pointer, so a constructor that copied its
// argument would fail here.
TEST_F(VmObjects, ConstructorsSetTheKindFirstAndTheirFields) {
    const ScriptValue f = New(f_ObjFunction, {});
    // The kind must be an int64 cell, because the checks below read the raw i64 member, which
    // means nothing for a real.
    EXPECT_EQ(Field(f, v_type).Kind(), VALUE_INT64);
    EXPECT_EQ(Field(f, v_type).Raw().i64, 3);
    EXPECT_EQ(Field(f, v_arity).Real(), 0);
    EXPECT_EQ(Field(f, v_upvalueCount).Real(), 0);
    EXPECT_EQ(Field(f, v_name).Kind(), VALUE_UNDEFINED);
    // A second function shows that the chunk is made per function; with a shared one, code written
    // for one function would land in the other.
    const ScriptValue g = New(f_ObjFunction, {});
    EXPECT_NE(Field(f, v_chunk).Obj(), Field(g, v_chunk).Obj());
    EXPECT_EQ(Length(Field(Field(f, v_chunk), v_code)), 0);

    ScriptEntry::SetField(f, v_upvalueCount, ScriptValue(2));
    const ScriptValue closure = New(f_ObjClosure, {f});
    EXPECT_EQ(Field(closure, v_type).Raw().i64, 2);
    EXPECT_EQ(Field(closure, v_funktion).Obj(), f.Obj());
    // Changing the function's count from 2 to 5 after the closure was made must not reach the
    // closure, which took the count when it was constructed.
    ScriptEntry::SetField(f, v_upvalueCount, ScriptValue(5));
    EXPECT_EQ(Field(closure, v_upvalueCount).Real(), 2);
    // The count is 2 but the array is still empty: the constructor does not fill the upvalues.
    EXPECT_EQ(Length(Field(closure, v_upvalues)), 0);

    const ScriptValue upvalue = New(f_ObjUpvalue, {ScriptValue("held")});
    EXPECT_EQ(Field(upvalue, v_type).Raw().i64, 6);
    EXPECT_EQ(Str(Field(upvalue, v_value)), "held");
    EXPECT_EQ(Field(upvalue, v_next).Kind(), VALUE_UNDEFINED);

    const ScriptValue klass = New(f_ObjClass, {ScriptValue("Ball")});
    EXPECT_EQ(Field(klass, v_type).Raw().i64, 1);
    // Looking up a name in the methods of a new class gives undefined, so the struct exists before
    // any method is added.
    EXPECT_EQ(CallBuiltin(f_variable_struct_get, {Field(klass, v_methods), ScriptValue("never")}).Kind(),
              VALUE_UNDEFINED);
    const ScriptValue instance = New(f_ObjInstance, {klass});
    EXPECT_EQ(Field(instance, v_type).Raw().i64, 4);
    EXPECT_EQ(Field(instance, v_klass).Obj(), klass.Obj());
    const ScriptValue bound = New(f_ObjBoundMethod, {instance, closure});
    EXPECT_EQ(Field(bound, v_type).Raw().i64, 0);
    EXPECT_EQ(Field(bound, v_receiver).Obj(), instance.Obj());
    EXPECT_EQ(Field(bound, v_methodi).Obj(), closure.Obj());
}

TEST_F(VmObjects, ChunkWritesAndFindsLines) {
    const ScriptValue chunk = New(f_Chunk, {});
    EXPECT_EQ(CallMethod(chunk, v_getLine, {ScriptValue(0)}).Real(), 0);
    // The lines repeat and also go down, so a lookup that relied on rising line numbers would
    // fail.
    const double lines[] = {2, 2, 5, 3, 1};
    for (double line : lines)
        CallMethod(chunk, v_write, {Int64(8), ScriptValue(line)});
    EXPECT_EQ(Field(chunk, v_count).Real(), 5);
    EXPECT_EQ(Length(Field(chunk, v_code)), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(CallMethod(chunk, v_getLine, {ScriptValue(i)}).Real(), lines[i]) << i;
    // Past the end: the last element's line; before the start: the first's.
    EXPECT_EQ(CallMethod(chunk, v_getLine, {ScriptValue(9)}).Real(), 1);
    EXPECT_EQ(CallMethod(chunk, v_getLine, {ScriptValue(-1)}).Real(), 2);
    CallMethod(chunk, v_free, {});
    EXPECT_EQ(Field(chunk, v_count).Real(), 0);
    EXPECT_EQ(Length(Field(chunk, v_code)), 0);
    EXPECT_EQ(Length(Field(chunk, v_lines)), 0);
    // Two chunks share their methods, not their arrays.
    const ScriptValue other = New(f_Chunk, {});
    CallMethod(other, v_write, {Int64(7), ScriptValue(1)});
    EXPECT_EQ(Length(Field(chunk, v_code)), 0);
    // Both chunks hold the same method object, so write must find its arrays through the chunk it
    // is called on.
    EXPECT_EQ(Field(chunk, v_write).Obj(), Field(other, v_write).Obj());
}

TEST_F(VmObjects, ACompiledClassCarriesItsNameAsText) {
    const ScriptValue program = CompileSource("class Ball {}");
    ASSERT_EQ(program.Kind(), VALUE_OBJECT);
    const ScriptValue code = Code(program);
    // The class instruction comes first, and the cell after it holds its operand, the name.
    ASSERT_EQ(At(code, 0).Raw().i64, OP_CLASS);
    // What the class instruction makes of its operand prints with the class's name.
    const ScriptValue klass = New(f_ObjClass, {At(code, 1)});
    CallGlobal(v_printObject, {klass});
    EXPECT_EQ(ConsoleLines().front(), "<class Ball > ");
    CallGlobal(v_printObject, {New(f_ObjInstance, {klass})});
    // The newest console line is at the front, so this reads the second print, not the first.
    EXPECT_EQ(ConsoleLines().front(), "<instance Ball > ");
    // The class's global slot is registered all the same.
    EXPECT_EQ(Str(At(Field(compiler, v_globalNames), 39)), "Ball");
}

} // namespace
