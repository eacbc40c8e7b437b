/*
 * Exercises the native side of script functions: creating and constructing them, calling methods,
 * building error objects and converting values. The tests call the engine's C++ entry points
 * directly, and some pass stub bodies that leave what they saw in file-level variables for the
 * test to read after the call. Texts built here are counted and are released by the test that made
 * them. One test switches g_HeaderObjectRuntime and puts the old setting back at its end.
 */
#include "engine/core/script/native_function.h"

#include <gtest/gtest.h>

#include <vector>

#include <cmath>
#include <string>

#include "engine/core/code/game_header.h"
#include "engine/core/method_value.h"
#include "engine/core/object_base.h"
#include "engine/core/runtime_error.h"
#include "engine/core/script/accessors.h"
#include "engine/core/script/error_objects.h"
#include "engine/core/script/invocation.h"
#include "engine/core/script/operator_builtins.h"
#include "engine/core/script/property_defaults.h"
#include "engine/core/script/script_exception.h"
#include "engine/core/script/type_conversion.h"

namespace {

PLObjectBase* NewPlain() {
    RValue holder;
    return JS_NewPlainObject(&holder);
}
// Also accepts null: Obj(nullptr) is a value of object kind with no object behind it, which the
// ToBoolean table uses.
RValue Obj(PLObjectBase* object) {
    RValue v = RValue_MakeUndefined();
    v.obj = object;
    v.kind = VALUE_OBJECT;
    return v;
}
// The returned value owns a reference to its text, so the caller has to free it when done.
RValue Str(const char* text) {
    RValue v;
    RValue_InitString(&v, text);
    v.flags = 0;
    return v;
}

void Noop(RValue&, PLObjectBase*, PLObjectBase*, int, RValue*) {}
PLObjectBase* g_seenSelf = nullptr;
void RecordSelf(RValue& result, PLObjectBase* self, PLObjectBase*, int, RValue*) {
    g_seenSelf = self;
    RValue_SetReal(&result, 1);
}

TEST(NativeFunctions, LengthAndConstructOperation) {
    // The second argument becomes the "length" property, and the third decides whether the object
    // gets a construct operation or a null constructFn.
    CScriptRef* constructible = Function_CreateNative(Noop, 2, true);
    CScriptRef* plain = Function_CreateNative(Noop, 0, false);
    RValue length;
    JS_GetOwnProperty(constructible, &length, "length");
    EXPECT_EQ(length.real, 2.0);
    EXPECT_EQ(length.flags, 0u);
    EXPECT_STREQ(constructible->className, "Function");
    EXPECT_EQ(constructible->hasInstanceFn, Function_HasInstance);
    EXPECT_EQ(constructible->constructFn, Function_ConstructPlain);
    EXPECT_EQ(plain->constructFn, nullptr);

    // new of a function without construct operation fails; with one it gives a plain object.
    RValue result = RValue_MakeUndefined();
    // The function to construct travels as the first argument, so the count is 1 although no
    // arguments for the constructor follow.
    RValue target = Obj(plain);
    EXPECT_THROW(F_JS_New(result, nullptr, nullptr, 1, &target), ScriptRuntimeError);
    target = Obj(constructible);
    F_JS_New(result, nullptr, nullptr, 1, &target);
    ASSERT_EQ(result.Kind(), VALUE_OBJECT);
    EXPECT_STREQ(result.obj->className, "Object");
}

TEST(NativeFunctions, BuiltinAccessorFunctionsCallTheirNativeRoutines) {
    // Static, so the lambdas below can use it without a capture; a capturing lambda would not
    // convert to a plain function pointer.
    static double stored = 0;
    auto getter = [](PLObjectBase*, int32_t, RValue* out) -> bool {
        RValue_SetReal(out, stored + 1);
        return true;
    };
    auto setter = [](PLObjectBase*, int32_t, const RValue* value) -> bool {
        stored = value->real;
        return true;
    };
    bool (*g)(PLObjectBase*, int32_t, RValue*) = getter;
    bool (*s)(PLObjectBase*, int32_t, const RValue*) = setter;
    PLObjectBase* accessor = Accessor_CreateForBuiltinVariable(reinterpret_cast<void*>(g), reinterpret_cast<void*>(s));
    RValue value = Obj(accessor);
    PLObjectBase* self = NewPlain();
    const RValue nine = RValue_MakeReal(9);
    // The setter stores 9 and the getter answers stored + 1, so reading 10 shows that both
    // routines ran.
    Accessor_CallSetter(self, &nine, &value);
    EXPECT_EQ(stored, 9.0);
    RValue out = RValue_MakeUndefined();
    Accessor_CallGetter(self, &out, &value);
    EXPECT_EQ(out.real, 10.0);
    RValue length;
    // Slot 1 of an accessor holds its setter, whose one declared parameter is the value to store.
    JS_GetOwnProperty(accessor->PeekSlot(1)->obj, &length, "length");
    EXPECT_EQ(length.real, 1.0);
}

TEST(NativeFunctions, SameValueTable) {
    RValue a = Str("same"), b = Str("same"), c = Str("other");
    PLObjectBase* o = NewPlain();
    const double nan = std::nan("");
    // Equal texts from separate calls count as the same. NaN differs from itself and 0 equals -0,
    // as with the script operator === and unlike the SameValue of ECMAScript. Number kinds are not
    // mixed: real 3 and int32 3 differ. Objects compare by identity.
    const struct {
        RValue x, y;
        bool same;
    } cases[] = {
        {a, b, true}, {a, c, false}, {RValue_MakeReal(nan), RValue_MakeReal(nan), false},
        {RValue_MakeReal(0.0), RValue_MakeReal(-0.0), true}, {RValue_MakeInt32(3), RValue_MakeInt32(3), true},
        {RValue_MakeReal(3), RValue_MakeInt32(3), false}, {RValue_MakeUndefined(), RValue_MakeUndefined(), true},
        {Obj(o), Obj(o), true}, {Obj(o), Obj(NewPlain()), false},
    };
    for (const auto& t : cases) EXPECT_EQ(JS_SameValue(&t.x, &t.y), t.same);
    a.Free();
    b.Free();
    c.Free();
}

TEST(NativeFunctions, HasInstanceFollowsThePrototypeChain) {
    CScriptRef* function = Function_CreateNative(Noop, 0, true);
    RValue number = RValue_MakeReal(1);
    PLObjectBase* object = NewPlain();
    RValue value = Obj(object);
    // The answer has three values: 2 when the function has no prototype object to look for, 0 for
    // no instance and 1 for an instance.
    EXPECT_EQ(Function_HasInstance(function, &value), 2); // no prototype object yet
    PLObjectBase* proto = NewPlain();
    RValue protoValue = Obj(proto);
    // Slot 0 is where both Function_HasInstance and Function_Construct find the function's
    // prototype object.
    RValue* slot = function->GetSlot(0);
    *slot = protoValue;
    EXPECT_EQ(Function_HasInstance(function, &number), 0);
    EXPECT_EQ(Function_HasInstance(function, &value), 0);
    // The chain becomes object, middle, proto, so the match lies two links up and a look at the
    // direct prototype alone would miss it.
    PLObjectBase* middle = NewPlain();
    PLObjectBase_SetPrototype(middle, proto);
    PLObjectBase_SetPrototype(object, middle);
    EXPECT_EQ(Function_HasInstance(function, &value), 1);

    // Function_Construct links the new object to that prototype object.
    RValue made = RValue_MakeUndefined();
    Function_Construct(made, function, nullptr, 0, nullptr);
    EXPECT_EQ(made.obj->prototype, proto);
}

TEST(Invocation, ABoundMethodRunsWithItsBoundSelf) {
    RValue method;
    CScriptRef* ref = RValue_NewMethodRef(&method);
    ref->builtinFn = RecordSelf;
    PLObjectBase* bound = NewPlain();
    ref->boundSelf = Obj(bound);
    // Starts at 99 so that the 1 checked below has to come from RecordSelf.
    RValue result = RValue_MakeReal(99);
    EXPECT_EQ(Method_TryCall(NewPlain(), &result, &method, 0, nullptr), 0);
    EXPECT_EQ(g_seenSelf, bound);
    EXPECT_EQ(result.real, 1.0);
    // A value that is no method is reported with 1, where a completed call gives 0.
    const RValue number = RValue_MakeReal(1);
    EXPECT_EQ(Method_TryCall(nullptr, &result, &number, 0, nullptr), 1);
}

// The kinds of the three arguments a body declares, read whatever argc says.
std::vector<uint32_t> g_kindsRead;
void ReadsThree(RValue&, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    g_kindsRead = {args[0].Kind(), args[1].Kind(), args[2].Kind()};
}
// Releases its first argument where it lies.
void ReleasesFirst(RValue&, PLObjectBase*, PLObjectBase*, int, RValue* args) { RValue_FreeToUndefined(&args[0]); }

TEST(Invocation, BuiltinMethodsReadUndefinedForArgumentsNotPassed) {
    RValue method;
    CScriptRef* ref = RValue_NewMethodRef(&method);
    ref->builtinFn = ReadsThree;
    // This count makes Method_TryCall pad the block to three values. With argc 0 and a null block
    // the body would otherwise read through a null pointer.
    ref->builtinArgumentCount = 3;
    RValue result = RValue_MakeUndefined();
    // The value-to-text path calls toString methods with no arguments at all.
    EXPECT_EQ(Method_TryCall(NewPlain(), &result, &method, 0, nullptr), 0);
    EXPECT_EQ(g_kindsRead, (std::vector<uint32_t>{VALUE_UNDEFINED, VALUE_UNDEFINED, VALUE_UNDEFINED}));
    RValue one = RValue_MakeReal(1);
    EXPECT_EQ(Method_TryCall(NewPlain(), &result, &method, 1, &one), 0);
    EXPECT_EQ(g_kindsRead, (std::vector<uint32_t>{VALUE_REAL, VALUE_UNDEFINED, VALUE_UNDEFINED}));

    // A body that acts on a padded block still acts on the caller's values.
    ref->builtinFn = ReleasesFirst;
    RValue text = Str("released once");
    RefString* record = text.str;
    // The extra reference keeps the record readable after the call. The count goes from 1 to 2
    // here and back to 1 when the body releases its argument; a second release would bring it to
    // 0.
    ++record->count;
    EXPECT_EQ(Method_TryCall(NewPlain(), &result, &method, 1, &text), 0);
    // The undefined left in the padded block has to be copied back, or the caller would keep a
    // pointer whose reference is already gone.
    EXPECT_EQ(text.Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(record->count, 1);
    record->Unref();
}

TEST(ErrorObjects, ConstructedErrorsCarryNameMessageAndCallstack) {
    RValue message = Str("x");
    RValue error = RValue_MakeUndefined();
    // The first argument ends up in the "name" property, while className is "Error" for a
    // RangeError too.
    JS_CreateErrorObject("RangeError", nullptr, error, nullptr, nullptr, 1, &message);
    ASSERT_EQ(error.Kind(), VALUE_OBJECT);
    EXPECT_STREQ(error.obj->className, "Error");
    const struct {
        const char* name;
        const char* text;
    } members[] = {{"message", "x"}, {"name", "RangeError"}, {"callstack", ""}};
    for (const auto& m : members) {
        RValue v;
        JS_GetOwnProperty(error.obj, &v, m.name);
        EXPECT_STREQ(RValue_GetCString(&v), m.text) << m.name;
        EXPECT_EQ(v.flags, 0u) << m.name;
    }
    RValue none = RValue_MakeUndefined();
    JS_CreateErrorObject("Error", nullptr, none, nullptr, nullptr, 0, nullptr);
    RValue v;
    JS_GetOwnProperty(none.obj, &v, "message");
    EXPECT_STREQ(RValue_GetCString(&v), "");
    message.Free();
}

TEST(ErrorObjects, TypeErrorIsARuntimeErrorWhileTheObjectRuntimeIsOff) {
    const bool saved = g_HeaderObjectRuntime;
    // With the flag off, the throw carries an exception struct and what() gives the bare message;
    // with it on, it carries an error object whose "name" is "TypeError".
    g_HeaderObjectRuntime = false;
    try {
        JS_ThrowTypeError("bad thing");
        ADD_FAILURE();
    } catch (const PLTWCException& e) {
        EXPECT_STREQ(e.what(), "bad thing");
        EXPECT_TRUE(Exception_IsExceptionStruct(&e.Value()));
    }
    g_HeaderObjectRuntime = true;
    try {
        JS_ThrowTypeError("bad thing");
        ADD_FAILURE();
    } catch (const PLTWCException& e) {
        RValue name;
        JS_GetOwnProperty(e.Value().obj, &name, "name");
        EXPECT_STREQ(RValue_GetCString(&name), "TypeError");
    }
    // A failed EXPECT does not leave the test, so the saved setting is still restored for later
    // tests.
    g_HeaderObjectRuntime = saved;
}

// ---------------------------------------------------------------------------------------------------
// Conversions

TEST(Conversions, ToNumberOfStrings) {
    const double nan = JS_NaN();
    // The whole trimmed text must be a number: "12px" and a lone "0x" give NaN, while empty or
    // blank text gives 0. Only the spelling "Infinity" is accepted, not "inf". 0x1F comes back as
    // real 31, but 0xFFFFFFFF as an int64. The UTF-8 no-break space and line separator around the
    // 7 are trimmed like blanks; that literal is split because the 7 would otherwise extend the
    // hex escape before it.
    const struct {
        const char* text;
        uint32_t kind;
        double value; // for int64 results the integer value
    } cases[] = {
        {" 12 ", VALUE_REAL, 12}, {"12px", VALUE_REAL, nan}, {"", VALUE_REAL, 0}, {"  \t", VALUE_REAL, 0},
        {"0x1F", VALUE_REAL, 31}, {"0xFFFFFFFF", VALUE_INT64, 4294967295.0}, {"0x", VALUE_REAL, nan},
        {"+Infinity", VALUE_REAL, HUGE_VAL}, {"-Infinity", VALUE_REAL, -HUGE_VAL}, {"+5", VALUE_REAL, 5},
        {"\xC2\xA0" "7\xE2\x80\xA8", VALUE_REAL, 7}, {"inf", VALUE_REAL, nan}, {"1e3", VALUE_REAL, 1000},
        {".5", VALUE_REAL, 0.5}, {"abc", VALUE_REAL, nan},
    };
    for (const auto& c : cases) {
        RValue text = Str(c.text);
        RValue out = RValue_MakeUndefined();
        EXPECT_EQ(JS_ToNumber(&out, &text, false), kJSConvertOk) << c.text;
        // An ASSERT, because the kind decides which member, i64 or real, may be read next.
        ASSERT_EQ(out.Kind(), c.kind) << c.text;
        if (c.kind == VALUE_INT64) {
            EXPECT_EQ(static_cast<double>(out.i64), c.value) << c.text;
        } else if (std::isnan(c.value)) {
            EXPECT_TRUE(JS_IsConversionNaN(out.real)) << c.text;
        } else {
            EXPECT_EQ(out.real, c.value) << c.text;
        }
        text.Free();
    }
}

TEST(Conversions, ToBooleanTable) {
    RValue zero = Str("0"), empty = Str("");
    // Text is true unless it is empty, so "0" is true. For an object the kind alone decides, which
    // makes even a null object pointer true.
    const struct {
        RValue value;
        bool expected;
    } cases[] = {
        {zero, true}, {empty, false}, {RValue_MakeInt64(-1), true}, {RValue_MakeReal(0), false},
        {RValue_MakeReal(std::nan("")), false}, {RValue_MakeUndefined(), false}, {Obj(nullptr), true},
    };
    for (const auto& c : cases) EXPECT_EQ(JS_ToBoolean(&c.value), c.expected);
    zero.Free();
    empty.Free();
}

void ReturnStruct(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue*) {
    result.Free();
    JS_NewPlainObject(&result);
}
void ReturnText(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue*) { RValue_SetString(&result, "41"); }

TEST(Conversions, ObjectsConvertThroughValueOfAndToString) {
    PLObjectBase* object = NewPlain();
    RValue value = Obj(object);
    RValue out = RValue_MakeUndefined();
    // Neither method: no primitive.
    EXPECT_EQ(F_JS_ToPrimitive(&out, &value, VALUE_REAL), kJSConvertFailed);

    object->AddObject("valueOf", Function_CreateNative(ReturnStruct, 0, false), 6);
    object->AddObject("toString", Function_CreateNative(ReturnText, 0, false), 6);
    // valueOf gives an object, so the number conversion falls back to toString.
    EXPECT_EQ(JS_ToNumber(&out, &value, false), kJSConvertOk);
    // The text "41" from toString goes through the string conversion in turn, which gives the real
    // 41.
    EXPECT_EQ(out.real, 41.0);

    // Replaces the toString that returned text. Now both methods return objects, so no primitive
    // is left to find and the conversion fails.
    object->AddObject("toString", Function_CreateNative(ReturnStruct, 0, false), 6);
    EXPECT_EQ(F_JS_ToPrimitive(&out, &value, VALUE_STRING), kJSConvertFailed);
    out.Free();
}

} // namespace
