// The standard objects of the object runtime: the Object constructor and prototype functions, the
// Function prototype, the Boolean and error prototypes with the error constructors, the Number
// prototype, parseInt and parseFloat, and array objects.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/code/global_object.h"
#include "engine/core/method_value.h"
#include "engine/core/object_base.h"
#include "engine/core/script/accessors.h"
#include "engine/core/script/array_objects.h"
#include "engine/core/script/boolean_prototype.h"
#include "engine/core/script/error_prototypes.h"
#include "engine/core/script/function_prototype.h"
#include "engine/core/script/global_functions.h"
#include "engine/core/script/native_function.h"
#include "engine/core/script/number_prototype.h"
#include "engine/core/script/object_constructor.h"
#include "engine/core/script/property_defaults.h"
#include "engine/core/script/property_iterator.h"
#include "engine/core/script/standard_prototypes.h"
#include "engine/core/script/type_conversion.h"
#include "tests/support/object_runtime_calls.h"

namespace {

using jsrt::Bool;
using jsrt::Elements;
using jsrt::Null;
using jsrt::Obj;
using jsrt::Outcome;
using jsrt::Read;
using jsrt::Str;
using jsrt::Text;

// Runs a builtin that is expected to succeed and returns its result. The call helper gives the
// error text, so an empty string means that nothing was raised. A failed expectation does not stop
// the test, and the result may then still be undefined.
RValue Made(BuiltinFunctionPtr fn, std::vector<RValue> args, PLObjectBase* self = nullptr) {
    RValue result = RValue_MakeUndefined();
    EXPECT_EQ(jsrt::Call(fn, result, std::move(args), self), "");
    return result;
}

// With the object runtime on, such an object has the Object prototype, which the getPrototypeOf
// row below relies on.
PLObjectBase* Plain() {
    RValue holder;
    return JS_NewPlainObject(&holder);
}

// GoogleTest builds a new fixture for each test, so the runtime member is set up and torn down
// around every one of them.
class StandardObjects : public ::testing::Test {
  protected:
    jsrt::RuntimeOn runtime;
};

// ---------------------------------------------------------------------------------------------------
// Object

TEST_F(StandardObjects, ObjectConstructorAndStatics) {
    PLObjectBase* o = Plain();
    o->AddReal("a", 1, 7);
    o->AddReal("b", 2, 7);
    // Flags of 6 leave out the enumerable bit that 7 contains. That is why keys reports two names
    // and getOwnPropertyNames reports three.
    o->AddReal("hidden", 3, 6);
    RValue keys = Made(JS_Object_Keys, {Obj(o)});
    EXPECT_EQ(Read(keys.obj, "length"), "real 2");
    RValue names = Made(JS_Object_GetOwnPropertyNames, {Obj(o)});
    EXPECT_EQ(Read(names.obj, "length"), "real 3");

    struct Row {
        BuiltinFunctionPtr fn;
        std::vector<RValue> args;
        const char* expected;
    };
    // The text of an object is the word "object" and its class name, so a wrapped 2 reads "object
    // Number". Primitives are wrapped according to their type, while null or no argument gives a
    // new plain object.
    const Row rows[] = {
        {JS_ObjectFunction, {}, "object Object"},
        {JS_ObjectFunction, {Null()}, "object Object"},
        {JS_ObjectFunction, {RValue_MakeReal(2)}, "object Number"},
        {JS_ObjectFunction, {Bool(true)}, "object Boolean"},
        {JS_ObjectConstruct, {RValue_MakeReal(2)}, "object Number"},
        {JS_ObjectConstruct, {Str("s")}, "object String"},
        {JS_ObjectFunction, {Str("s")}, "object String"},
        {JS_Object_GetPrototypeOf, {Obj(o)}, "object [[Object]]"},
        {JS_Object_GetPrototypeOf, {RValue_MakeReal(1)}, "TypeError: NoMessage"},
        {JS_Object_GetPrototypeOf, {}, "TypeError: NoMessage"},
        {JS_Object_IsExtensible, {Obj(o)}, "bool true"},
        {JS_Object_IsFrozen, {Obj(o)}, "bool false"},
        {JS_Object_Create, {RValue_MakeReal(1)}, "TypeError: NoMessage"},
        {JS_Object_GetOwnPropertyDescriptor, {Obj(o), Str("missing")}, "undefined"},
        {JS_Object_GetOwnPropertyDescriptor, {Obj(o), Str("a")}, "object Object"},
    };
    for (const Row& row : rows) EXPECT_EQ(Outcome(row.fn, row.args), row.expected);

    // create: null gives no prototype; a properties object defines its properties on the new object.
    EXPECT_EQ(Made(JS_Object_Create, {Null()}).obj->prototype, nullptr);
    // The properties argument maps each name to a descriptor object: "x" leads to an object whose
    // value field is 9, so the created object reads 9 under "x".
    PLObjectBase* descriptor = Plain();
    descriptor->AddReal("value", 9, 7);
    PLObjectBase* properties = Plain();
    properties->AddObject("x", descriptor, 7);
    RValue created = Made(JS_Object_Create, {Obj(o), Obj(properties)});
    // The first argument itself becomes the prototype, not a copy of it.
    EXPECT_EQ(created.obj->prototype, o);
    EXPECT_EQ(Read(created.obj, "x"), "real 9");

    // freeze makes isFrozen true; preventExtensions alone freezes only an object with no properties.
    PLObjectBase* empty = Plain();
    EXPECT_EQ(Outcome(JS_Object_PreventExtensions, {Obj(empty)}), "object Object");
    // Holds because there is no property left that could be writable or configurable.
    EXPECT_EQ(Outcome(JS_Object_IsFrozen, {Obj(empty)}), "bool true");
    PLObjectBase* one = Plain();
    one->AddReal("p", 1, 7);
    // Only the effect on the object matters here, so the returned text is dropped.
    Outcome(JS_Object_PreventExtensions, {Obj(one)});
    // The property "p" still has its writable and configurable bits, and either one keeps the
    // object from counting as frozen.
    EXPECT_EQ(Outcome(JS_Object_IsFrozen, {Obj(one)}), "bool false");
    EXPECT_EQ(Outcome(JS_Object_IsSealed, {Obj(one)}), "bool false");
    Outcome(JS_Object_Freeze, {Obj(one)});
    EXPECT_EQ(Outcome(JS_Object_IsFrozen, {Obj(one)}), "bool true");
    // Freezing implies sealing, since it takes away the configurable bit as well as the writable
    // one.
    EXPECT_EQ(Outcome(JS_Object_IsSealed, {Obj(one)}), "bool true");
    PLObjectBase* sealed = Plain();
    sealed->AddReal("p", 1, 7);
    Outcome(JS_Object_Seal, {Obj(sealed)});
    EXPECT_EQ(Outcome(JS_Object_IsSealed, {Obj(sealed)}), "bool true");
    EXPECT_EQ(Outcome(JS_Object_IsFrozen, {Obj(sealed)}), "bool false"); // still writable

    // defineProperty then reads back through the descriptor.
    PLObjectBase* d = Plain();
    d->AddReal("value", 5, 7);
    EXPECT_EQ(Outcome(JS_Object_DefineProperty, {Obj(o), Str("c"), Obj(d)}), "object Object");
    EXPECT_EQ(Read(o, "c"), "real 5");
    // A descriptor must be an object, so the number 1 is refused even though "c" already exists.
    EXPECT_EQ(Outcome(JS_Object_DefineProperty, {Obj(o), Str("c"), RValue_MakeReal(1)}), "TypeError: NoMessage");
}

TEST_F(StandardObjects, ObjectPrototypeFunctions) {
    PLObjectBase* o = Plain();
    o->AddReal("e", 1, 7);
    // Differs from "e" only in the missing enumerable bit.
    o->AddReal("n", 1, 6);
    PLObjectBase* child = Plain();
    // Gives the child "e" by inheritance only, which separates the own property test from a lookup
    // along the chain.
    PLObjectBase_SetPrototype(child, o);
    PLObjectBase* point = Plain();
    // The class name is set directly, without a constructor, because toString builds its text from
    // that field.
    point->className = "Point";
    // Some results are numbers and not booleans: propertyIsEnumerable gives 1 or 0, and
    // isPrototypeOf gives 0 for an argument that is not an object. An object does not count as its
    // own prototype.
    const struct {
        BuiltinFunctionPtr fn;
        std::vector<RValue> args;
        PLObjectBase* self;
        const char* expected;
    } rows[] = {
        {JS_Object_ToString, {}, point, "[object Point]"},
        {JS_Object_ToLocaleString, {}, point, "[object Point]"},
        {JS_Object_ValueOf, {}, point, "object Point"},
        {JS_Object_HasOwnProperty, {Str("e")}, o, "bool true"},
        {JS_Object_HasOwnProperty, {Str("e")}, child, "bool false"},
        {JS_Object_PropertyIsEnumerable, {Str("e")}, o, "real 1"},
        {JS_Object_PropertyIsEnumerable, {Str("n")}, o, "real 0"},
        {JS_Object_PropertyIsEnumerable, {Str("none")}, o, "real 0"},
        {JS_Object_IsPrototypeOf, {Obj(child)}, o, "bool true"},
        {JS_Object_IsPrototypeOf, {Obj(o)}, child, "bool false"},
        {JS_Object_IsPrototypeOf, {Obj(o)}, o, "bool false"},
        {JS_Object_IsPrototypeOf, {RValue_MakeReal(1)}, o, "real 0"},
    };
    for (const auto& row : rows) EXPECT_EQ(Outcome(row.fn, row.args, row.self), row.expected);
}

// ---------------------------------------------------------------------------------------------------
// Function

int g_calls = 0;
// The receiver of the latest call, compared by address in the tests.
PLObjectBase* g_self = nullptr;
// Arguments are kept as text made during the call, so nothing here depends on the argument array
// afterwards.
std::vector<std::string> g_args;
// Stands in for a script function. It returns the number of arguments, so the outcome "real 2"
// already shows how many were passed on.
void Record(RValue& result, PLObjectBase* self, PLObjectBase*, int argc, RValue* args) {
    ++g_calls;
    g_self = self;
    // Cleared first, so that a call without arguments leaves an empty list and not that of the
    // call before.
    g_args.clear();
    for (int i = 0; i < argc; ++i) g_args.push_back(Text(args[i]));
    RValue_SetReal(&result, argc);
}

TEST_F(StandardObjects, FunctionPrototypeCallApplyBindToString) {
    CScriptRef* f = Function_CreateNative(Record, 1, false);
    PLObjectBase* target = Plain();
    // A call that names no receiver falls back to the global object, so one has to exist before
    // the calls below.
    Variable_CreateGlobalObject(0);
    PLObjectBase* arrayLike = Plain();
    // The length is 2, but index 1 is missing and index 2 lies past the end, so one object covers
    // both a gap and a surplus element.
    arrayLike->AddReal("length", 2, 7);
    arrayLike->AddReal("0", 10, 7);
    arrayLike->AddReal("2", 30, 7);

    // The first argument becomes the receiver and is not counted, which leaves 1 and "x" as the
    // two arguments.
    EXPECT_EQ(Outcome(JS_FunctionCall, {Obj(target), RValue_MakeReal(1), Str("x")}, f), "real 2");
    EXPECT_EQ(g_self, target);
    EXPECT_EQ(g_args, (std::vector<std::string>{"real 1", "x"}));
    EXPECT_EQ(Outcome(JS_FunctionCall, {}, f), "real 0");
    // With no arguments at all there is no receiver to pass, and the global object takes its
    // place.
    EXPECT_EQ(g_self, Variable_GetGlobalObject());
    EXPECT_EQ(Outcome(JS_FunctionCall, {RValue_MakeReal(4)}, f), "real 0");
    // A primitive receiver is wrapped, so the function sees a Number object and not the bare 4.
    EXPECT_STREQ(g_self->className, "Number");

    // Null as the argument list is allowed and means no arguments.
    EXPECT_EQ(Outcome(JS_FunctionApply, {Obj(target), Null()}, f), "real 0");
    EXPECT_EQ(Outcome(JS_FunctionApply, {Obj(target), Obj(arrayLike)}, f), "real 2");
    // Index 1 arrives as unset, because apply reads as many elements as the length says. The 30 at
    // index 2 is never read.
    EXPECT_EQ(g_args, (std::vector<std::string>{"real 10", "unset"}));
    // Unlike null, a number cannot serve as an argument list.
    EXPECT_EQ(Outcome(JS_FunctionApply, {Obj(target), RValue_MakeReal(3)}, f),
              "TypeError: Second argument to Function.prototype.apply is not an object");
    for (BuiltinFunctionPtr fn : {JS_FunctionCall, JS_FunctionApply, JS_FunctionBind})
        EXPECT_NE(Outcome(fn, {}, target).find("on a non-callable object"), std::string::npos);

    RValue bound = Made(JS_FunctionBind, {Obj(target), RValue_MakeReal(1), RValue_MakeReal(2)}, f);
    // The function was created with 1 and two arguments are bound, so the length stops at 0 and
    // does not become negative.
    EXPECT_EQ(Read(bound.obj, "length"), "real 0");
    EXPECT_EQ(Text(static_cast<CScriptRef*>(bound.obj)->boundSelf), "object Object");
    RValue boundArgs;
    JS_GetOwnProperty(bound.obj, &boundArgs, "[[BoundArgs]]");
    // The bound arguments are kept in an array under an internal name, without the receiver, which
    // has its own field.
    EXPECT_EQ(Elements(boundArgs.obj), "real 1,real 2");
    // The lambda gives the property read the signature of a builtin, so the helper can turn the
    // error raised by "caller" into text.
    EXPECT_EQ(jsrt::Call([](RValue& r, PLObjectBase* s, PLObjectBase*, int, RValue*) { JS_GetPropertyValue(s, &r, "caller"); },
                         boundArgs, {}, bound.obj),
              "TypeError: NoMessage");

    // A search anchored at position 0 tests for a prefix only, as the rest of the text is a number
    // that differs between runs.
    EXPECT_EQ(Outcome(JS_FunctionToString, {}, f).rfind("function 0x", 0), 0u);
    EXPECT_EQ(Outcome(JS_FunctionToString, {}, JS_GetFunctionPrototype()), "TypeError: NoMessage");
    // Calling the Function prototype itself gives undefined.
    RValue result = RValue_MakeReal(3);
    // The result starts out as 3, so reading undefined afterwards proves that the function wrote
    // it. It has to cope with a null receiver and null arguments.
    static_cast<CScriptRef*>(JS_GetFunctionPrototype())->builtinFn(result, nullptr, nullptr, 0, nullptr);
    EXPECT_EQ(Text(result), "undefined");
    // Undoes the creation at the top of the test, so that no global object is left over for later
    // tests.
    Variable_ClearGlobalObject();
}

// ---------------------------------------------------------------------------------------------------
// Boolean and errors

TEST_F(StandardObjects, BooleanPrototype) {
    PLObjectBase* prototype = JS_GetStandardPrototype(StandardPrototype::Boolean);
    RValue method;
    JS_GetProperty(prototype, &method, "toString");
    // The function pointer is taken out here because the next lookup reuses the same variable.
    BuiltinFunctionPtr toString = static_cast<CScriptRef*>(method.obj)->builtinFn;
    JS_GetProperty(prototype, &method, "valueOf");
    BuiltinFunctionPtr valueOf = static_cast<CScriptRef*>(method.obj)->builtinFn;
    // A string that is not empty converts to true.
    RValue yes = Made(JS_BooleanConstruct, {Str("x")});
    PLObjectBase* bare = Plain();
    // Passes the check on the class name but holds no boolean value, which leads to the two
    // fallback rows, "unknown-bool" and undefined.
    bare->className = "Boolean";
    // The prototype is itself a Boolean object with the value false, so both methods work on it. A
    // plain object fails on its class name, and each method raises its own message.
    const struct {
        BuiltinFunctionPtr fn;
        PLObjectBase* self;
        const char* expected;
    } rows[] = {
        {toString, prototype, "false"},
        {valueOf, prototype, "bool false"},
        {toString, yes.obj, "true"},
        {valueOf, yes.obj, "bool true"},
        {toString, bare, "unknown-bool"},
        {valueOf, bare, "undefined"},
        {toString, Plain(), "TypeError: Boolean.toString : object is not a Boolean"},
        {valueOf, Plain(), "TypeError: Boolean.valueOf : object is not a Boolean"},
    };
    for (const auto& row : rows) EXPECT_EQ(Outcome(row.fn, {}, row.self), row.expected);
}

TEST_F(StandardObjects, ErrorConstructorsAndToString) {
    for (const char* type : {"Error", "EvalError", "RangeError", "ReferenceError", "SyntaxError", "TypeError", "URIError"}) {
        SCOPED_TRACE(type);
        PLObjectBase* prototype = JS_GetErrorPrototype(type);
        ASSERT_NE(prototype, nullptr);
        // The chain has two levels: Error inherits from the Object prototype, and each of the
        // other types inherits from Error.
        EXPECT_EQ(prototype->prototype, std::strcmp(type, "Error") == 0 ? JS_GetObjectPrototype() : JS_GetErrorPrototype("Error"));
        RValue constructor;
        JS_GetOwnProperty(prototype, &constructor, "constructor");
        auto* function = static_cast<CScriptRef*>(constructor.obj);
        // The constructor keeps its prototype in slot 0, and this is the object that new errors
        // must be linked to.
        EXPECT_EQ(function->FindSlot(0)->obj, prototype);
        // The construct entry is called directly, as a construction would do, without running any
        // script.
        RValue made = Made(function->constructFn, {Str("x")});
        EXPECT_EQ(made.obj->prototype, prototype);
        // The class name is "Error" for all the types, so they can be told apart only by the name
        // property and the prototype.
        EXPECT_STREQ(made.obj->className, "Error");
        EXPECT_EQ(Read(made.obj, "name"), type);
        EXPECT_EQ(Read(made.obj, "message"), "x");
        EXPECT_EQ(Read(made.obj, "callstack"), "");
        // The name and the message are joined by a colon and a space, for example "RangeError: x".
        EXPECT_EQ(Outcome(JS_ErrorToString, {}, made.obj), std::string(type) + ": x");
        // Calling the constructor as a plain function also makes an error object, and a message
        // that was not given reads as an empty string.
        EXPECT_EQ(Read(Made(function->builtinFn, {}).obj, "message"), "");
        // The prototype is not an error object itself, so its own toString refuses it.
        EXPECT_EQ(Outcome(JS_ErrorToString, {}, prototype), "TypeError: NoMessage");
        RValue name;
        JS_GetOwnProperty(prototype, &name, "name");
        EXPECT_EQ(name.flags, 6u); // writable and configurable, not enumerable
    }
    RValue typeError;
    JS_GetOwnProperty(JS_GetErrorPrototype("TypeError"), &typeError, "constructor");
    RValue error = Made(static_cast<CScriptRef*>(typeError.obj)->constructFn, {Str("")});
    // With an empty message the name stands alone, without the colon.
    EXPECT_EQ(Outcome(JS_ErrorToString, {}, error.obj), "TypeError");
    // An own empty name hides the inherited "TypeError", so once the message is set, the text is
    // the message alone.
    error.obj->AddString("name", "", 0);
    error.obj->AddString("message", "m", 0);
    EXPECT_EQ(Outcome(JS_ErrorToString, {}, error.obj), "m");
}

// ---------------------------------------------------------------------------------------------------
// Number

TEST_F(StandardObjects, NumberPrototype) {
    // Wraps a primitive in a Number object, since the prototype functions take their value from
    // the receiver.
    auto number = [](double x) { return Made(JS_NewNumberObject, {RValue_MakeReal(x)}).obj; };
    const double nan = JS_NaN();
    // In radix 2, -2.5 is a minus sign, 10 for the 2 and .1 for the half, which gives "-10.1".
    // 1.25 is exact in binary and so is a true tie: with one digit it goes to the even neighbour,
    // 1.2, just as 1.5 goes to 2. A number as large as 1e21 gets no fixed digits and is printed
    // with an exponent.
    const struct {
        BuiltinFunctionPtr fn;
        double x;
        std::vector<RValue> args;
        const char* expected;
    } rows[] = {
        {JS_NumberToString, 255, {RValue_MakeReal(16)}, "ff"},
        {JS_NumberToString, -255, {RValue_MakeReal(2)}, "-11111111"},
        {JS_NumberToString, 0.5, {RValue_MakeReal(2)}, "0.1"},
        {JS_NumberToString, -2.5, {RValue_MakeReal(2)}, "-10.1"},
        {JS_NumberToString, -0.5, {RValue_MakeReal(2)}, "-0.1"},
        {JS_NumberToString, 35, {RValue_MakeReal(36)}, "z"},
        {JS_NumberToString, 0, {RValue_MakeReal(7)}, "0"},
        {JS_NumberToString, nan, {RValue_MakeReal(16)}, "NaN"},
        {JS_NumberToString, HUGE_VAL, {RValue_MakeReal(2)}, "Infinity"},
        {JS_NumberToString, 5, {RValue_MakeReal(16), RValue_MakeReal(2)}, "5"},
        {JS_NumberToString, 5, {RValue_MakeUndefined()}, "5"},
        {JS_NumberToString, 5, {RValue_MakeReal(1)},
         "RangeError: Number.prototype.toString radix must be between 2 and 36 inclusive."},
        {JS_NumberToString, 5, {RValue_MakeReal(37)},
         "RangeError: Number.prototype.toString radix must be between 2 and 36 inclusive."},
        {JS_NumberToFixed, 1.5, {}, "2"},
        {JS_NumberToFixed, 1.25, {RValue_MakeReal(1)}, "1.2"},
        {JS_NumberToFixed, 1e21, {RValue_MakeReal(2)}, "1e+21"},
        {JS_NumberToFixed, nan, {RValue_MakeReal(2)}, "NaN"},
        {JS_NumberToFixed, 1, {RValue_MakeReal(20)}, "1.00000000000000000000"},
        {JS_NumberToFixed, 1, {RValue_MakeReal(21)}, "RangeError: Number.prototype.toFixed fraction digits should be >= 1 and <= 20"},
        {JS_NumberToFixed, 1, {RValue_MakeReal(-1)}, "RangeError: Number.prototype.toFixed fraction digits should be >= 1 and <= 20"},
        {JS_NumberToExponential, 123.456, {}, "1.23456e+02"},
        {JS_NumberToExponential, 123.456, {RValue_MakeReal(0)}, "1e+02"},
        {JS_NumberToExponential, 1, {RValue_MakeReal(21)},
         "RangeError: Number.prototype.toExponential fraction digits should be >= 1 and <= 20"},
        {JS_NumberToPrecision, 5, {RValue_MakeReal(3)}, "5.00"},
        {JS_NumberToPrecision, 123456, {RValue_MakeReal(2)}, "1.2e+05"},
        {JS_NumberToPrecision, 0.5, {}, "0.5"},
        {JS_NumberToPrecision, 1, {RValue_MakeReal(1)}, "1"},
        {JS_NumberToPrecision, 1, {RValue_MakeReal(0)},
         "RangeError: Number.prototype.toPrecision fraction digits should be > 1 and <= 20"},
        {JS_NumberToPrecision, 1, {RValue_MakeReal(21)},
         "RangeError: Number.prototype.toPrecision fraction digits should be > 1 and <= 20"},
        {JS_NumberValueOf, 2.5, {}, "real 2.5"},
        {JS_NumberToLocaleString, 2.5, {}, "2.5"},
    };
    for (const auto& row : rows) {
        // The receiver and the function are not part of a failure message, so the expected text
        // serves to identify the row.
        SCOPED_TRACE(row.expected);
        EXPECT_EQ(Outcome(row.fn, row.args, number(row.x)), row.expected);
    }
    // A wrapped boolean has a primitive value too, but the number functions accept only Number
    // objects.
    RValue boolean = Made(JS_BooleanConstruct, {Bool(true)});
    EXPECT_EQ(Outcome(JS_NumberValueOf, {}, boolean.obj), "TypeError: NoMessage");
    EXPECT_EQ(Outcome(JS_NumberToString, {}, boolean.obj),
              "TypeError: Cannot use Number.prototype.toString on an object which is not of type Number.");
    // The conversion understands hexadecimal text, and a call with no argument gives 0 and not
    // NaN.
    EXPECT_EQ(Outcome(JS_NumberFunction, {Str("0x10")}), "real 16");
    EXPECT_EQ(Outcome(JS_NumberFunction, {}), "real 0");
    // The constructor's constants.
    RValue constructor;
    JS_GetOwnProperty(JS_GetStandardPrototype(StandardPrototype::Number), &constructor, "constructor");
    RValue minValue;
    JS_GetOwnProperty(constructor.obj, &minValue, "MIN_VALUE");
    EXPECT_GT(minValue.real, 0);
    // Halving the smallest positive double underflows to 0. This check would fail for the smallest
    // normalized double, whose half can still be represented.
    EXPECT_EQ(minValue.real / 2, 0);
    // The constructor is linked to the Object prototype, not to the Function prototype.
    EXPECT_EQ(constructor.obj->prototype, JS_GetObjectPrototype());
}

// ---------------------------------------------------------------------------------------------------
// parseInt, parseFloat

TEST_F(StandardObjects, ParseIntAndParseFloat) {
    // Results of parseInt wrap to 32 bits: 4294967297 is 2^32 + 1 and gives 1, while 2147483648
    // becomes negative. The radix is converted in the same way, so 2147483648 turns negative,
    // falls outside 2 to 36 and gives NaN. Parsing stops at the first character that is not a
    // digit in the radix, so "0x10" in radix 10 gives 0.
    const struct {
        BuiltinFunctionPtr fn;
        std::vector<RValue> args;
        const char* expected;
    } rows[] = {
        {JS_ParseInt, {Str("  -0x1F")}, "real -31"},
        {JS_ParseInt, {Str("08")}, "real 8"},
        {JS_ParseInt, {Str("z"), RValue_MakeReal(36)}, "real 35"},
        {JS_ParseInt, {Str("Z"), RValue_MakeReal(36)}, "real 35"},
        {JS_ParseInt, {Str("12"), RValue_MakeReal(1)}, "real NaN"},
        {JS_ParseInt, {Str("12"), RValue_MakeReal(37)}, "real NaN"},
        {JS_ParseInt, {Str("12"), RValue_MakeReal(2147483648.0)}, "real NaN"},
        {JS_ParseInt, {Str("12"), RValue_MakeReal(4294967306.0)}, "real 12"}, // ToInt32 gives 10
        {JS_ParseInt, {Str("-")}, "real NaN"},
        {JS_ParseInt, {Str("")}, "real NaN"},
        {JS_ParseInt, {}, "real NaN"},
        {JS_ParseInt, {Str("4294967297")}, "real 1"},
        {JS_ParseInt, {Str("2147483648")}, "real -2147483648"},
        {JS_ParseInt, {Str("+12abc")}, "real 12"},
        {JS_ParseInt, {Str("0x10"), RValue_MakeReal(16)}, "real 16"},
        {JS_ParseInt, {Str("0x10"), RValue_MakeReal(10)}, "real 0"},
        {JS_ParseInt, {Str("101"), RValue_MakeReal(2)}, "real 5"},
        {JS_ParseInt, {Str("\v5")}, "real NaN"},
        {JS_ParseInt, {RValue_MakeReal(15.9)}, "real 15"},
        {JS_ParseFloat, {Str("3.5e2xyz")}, "real 350"},
        {JS_ParseFloat, {Str("abc")}, "real NaN"},
        {JS_ParseFloat, {Str("1e999")}, "real NaN"},
        {JS_ParseFloat, {Str("\t\n -2.5")}, "real -2.5"},
        {JS_ParseFloat, {Str("\v5")}, "real NaN"},
        {JS_ParseFloat, {}, "real NaN"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.expected);
        // parseFloat also reads the longest valid start, so "3.5e2xyz" gives 350. Text that
        // overflows a double gives NaN here, not infinity. Tabs, newlines and spaces in front are
        // skipped, but a vertical tab is not.
        EXPECT_EQ(Outcome(row.fn, row.args), row.expected);
    }
}

// ---------------------------------------------------------------------------------------------------
// Arrays

TEST_F(StandardObjects, ArrayLengthHolesAndGrowth) {
    // Several arguments become the elements. A single number is treated differently, as a size,
    // which the growth part below uses.
    RValue made = Made(JS_ArrayConstruct, {RValue_MakeReal(1), RValue_MakeReal(2), RValue_MakeReal(3),
                                           RValue_MakeReal(4), RValue_MakeReal(5)});
    PLObjectBase* array = made.obj;
    // The elements live in a separate store object. This pointer is used again after the array has
    // grown, so growth has to happen inside the same store.
    PLObjectBase* store = JS_ArrayStore(array);
    EXPECT_EQ(Read(array, "length"), "real 5");
    EXPECT_EQ(Elements(array), "real 1,real 2,real 3,real 4,real 5");
    EXPECT_EQ(Read(array, ""), "real 1"); // the empty name is index 0
    // An index past the end reads as undefined, where a missing name on a plain object would be
    // unset.
    EXPECT_EQ(Read(array, "7"), "undefined");

    RValue two = RValue_MakeReal(2), ten = RValue_MakeReal(10), scratch = RValue_MakeUndefined();
    // The setter is called directly with the array as receiver. A shorter length drops the
    // elements from index 2 on.
    JS_ArrayLengthSet(scratch, array, array, 1, &two);
    EXPECT_EQ(Elements(array), "real 1,real 2");
    JS_ArrayLengthSet(scratch, array, array, 1, &ten);
    EXPECT_EQ(Read(array, "length"), "real 10");
    // The cells added by a longer length are empty. The elements cut off earlier do not return.
    EXPECT_EQ(Read(array, "9"), "undefined");
    EXPECT_EQ(store->slotCount, 10);

    // Growth: capacity x 3 / 2 when that reaches the index, else index + 1; the gap stays holes.
    RValue eight = Made(JS_ArrayConstruct, {RValue_MakeReal(8)});
    PLObjectBase* s8 = JS_ArrayStore(eight.obj);
    EXPECT_EQ(s8->slotCount, 8);
    // The capacity is 8, and 8 x 3 / 2 = 12 reaches index 9, so the store grows to 12 cells.
    JS_ArraySetElement(s8, 9, &two);
    EXPECT_EQ(s8->slotCount, 12);
    // Now 12 x 3 / 2 = 18 falls short of index 20, so the store grows to exactly 20 + 1 = 21.
    JS_ArraySetElement(s8, 20, &two);
    EXPECT_EQ(s8->slotCount, 21);
    // The length follows the highest index that was written, not the number of elements in use.
    EXPECT_EQ(JS_ArrayStoreLength(s8), 21u);

    // The property iterator walks named properties, then the element indices, passing over holes.
    std::vector<std::string> names;
    PropertyIterator walk(eight.obj, 0);
    // One value is reused for every step of the walk.
    for (RValue name; walk.Next(&name);) {
        names.push_back(RValue_GetCString(&name));
        // The text has been copied into the vector by now, so the reference can be released before
        // the next step overwrites the value.
        RValue_FreeToUndefined(&name);
    }
    // Indices 0 to 8 and 10 to 19 were never written, so they are passed over, although they lie
    // below the length.
    EXPECT_EQ(names, (std::vector<std::string>{"length", "9", "20"}));

    // Writing through the put operation by an index name grows the array.
    RValue v = Str("s");
    // Index 12 lies past the current length of 10, so the write succeeds and moves the length to
    // 13.
    EXPECT_EQ(JS_DefineOwnPropertyByName(array, "12", &v, true), kPutDefined);
    EXPECT_EQ(Read(array, "length"), "real 13");
    EXPECT_EQ(Read(array, "12"), "s");
    // A length far beyond what memory can hold is refused, not allocated.
    RValue huge = RValue_MakeReal(4294967295.0);
    EXPECT_EQ(jsrt::Call(JS_ArrayLengthSet, scratch, {huge}, array), "RangeError: Invalid array length");
    // The refusal must come before any change, so the array keeps its former length.
    EXPECT_EQ(Read(array, "length"), "real 13");

    const struct {
        std::vector<RValue> args;
        const char* expected;
    } isArray[] = {{{made}, "bool true"}, {{Obj(Plain())}, "bool false"}, {{}, "bool false"}};
    for (const auto& row : isArray) EXPECT_EQ(Outcome(JS_ArrayIsArray, row.args), row.expected);
    PLObjectBase* named = Plain();
    named->className = "Array";
    // The check looks at the class name alone, so a plain object that carries the name "Array" is
    // accepted without having an element store.
    EXPECT_EQ(Outcome(JS_ArrayIsArray, {Obj(named)}), "bool true");
}

} // namespace
