// Conversions, typeof, equality and the relational comparison of the object runtime over every kind
// of value.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "engine/core/method_value.h"
#include "engine/core/object_base.h"
#include "engine/core/runtime_error.h"
#include "engine/core/script/callable.h"
#include "engine/core/script/equality.h"
#include "engine/core/script/native_function.h"
#include "engine/core/script/operator_builtins.h"
#include "engine/core/script/property_defaults.h"
#include "engine/core/script/standard_prototypes.h"
#include "engine/core/script/type_conversion.h"
#include "tests/support/error_of.h"
#include "tests/support/object_runtime_calls.h"

namespace {

using jsrt::Bool;
using jsrt::Null;
using jsrt::Obj;
using jsrt::Str;
using jsrt::Unset;

// Starts from an undefined value and zeroes the 64-bit payload before setting the tag, so a value
// of a pointer or vector kind made here carries no leftover bits. It is meant for kinds whose
// handling depends on the tag alone.
RValue Kind(uint32_t kind) {
    RValue v = RValue_MakeUndefined();
    v.i64 = 0;
    v.kind = kind;
    return v;
}

// "kind text": reals by their shortest text, the rest by kind.
std::string Describe(const RValue& v) {
    // The shortest text of a double takes at most 24 characters, as in -1.7976931348623157e+308,
    // so to_chars can't run out of room and its error code goes unread.
    char buffer[64];
    switch (v.Kind()) {
    case VALUE_REAL: {
        // Gives every NaN one text, because to_chars may write a sign or a payload for some of
        // them.
        if (std::isnan(v.real)) return "real NaN";
        auto [end, e] = std::to_chars(buffer, buffer + sizeof buffer, v.real);
        // to_chars writes no terminating zero, so the string is built from the two ends. Its
        // exponent has at least two digits: 1e-7 comes out as "1e-07" here, while the runtime's
        // own text for it is "1e-7".
        return "real " + std::string(buffer, end);
    }
    case VALUE_INT64: return "int64 " + std::to_string(v.i64);
    case VALUE_INT32: return "int32 " + std::to_string(v.i32);
    // A string value with a null text pointer is shown like an empty one, since std::string must
    // not be built from null.
    case VALUE_STRING: return "string " + std::string(RValue_GetCString(&v) ? RValue_GetCString(&v) : "");
    // Booleans keep their truth in the real field, so that is the one to read here.
    case VALUE_BOOL: return v.real != 0 ? "bool true" : "bool false";
    case VALUE_UNDEFINED: return "undefined";
    case VALUE_NULL: return "null";
    // A null object or a missing class name leaves "object " with its trailing space.
    case VALUE_OBJECT: return std::string("object ") + (v.obj && v.obj->className ? v.obj->className : "");
    case VALUE_UNSET: return "unset";
    default: return "kind " + std::to_string(v.Kind());
    }
}

// A plain object whose valueOf gives the real 4 and whose toString gives "four".
void ValueOfFour(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue*) { RValue_SetReal(&result, 4); }
// Gives text that differs from valueOf's 4, so the result of a conversion shows which of the two
// methods was used.
void ToStringFour(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue*) { RValue_SetString(&result, "four"); }
// Hands back the receiver itself. What the result held is released first, because the assignment
// after it replaces the value outright.
void ReturnsObject(RValue& result, PLObjectBase* self, PLObjectBase*, int, RValue*) {
    result.Free();
    result = RValue_MakeObject(self);
}

// gtest builds a new fixture for each test, so the runtime member exists before the test body
// starts and until it ends. Four and Stubborn create objects and define methods on them, so they
// belong inside a test body, where that member is alive.
class ObjectRuntime : public ::testing::Test {
  protected:
    jsrt::RuntimeOn runtime;

    PLObjectBase* Four() {
        RValue holder;
        PLObjectBase* o = JS_NewPlainObject(&holder);
        // Both methods sit on the object itself, so a lookup finds them before anything on its
        // prototype. A conversion that wants a number gives 4 and one that wants text gives
        // "four".
        Function_DefineMethod(o, "valueOf", ValueOfFour, 0);
        Function_DefineMethod(o, "toString", ToStringFour, 0);
        return o;
    }
    // An object neither of whose conversion methods gives a primitive.
    PLObjectBase* Stubborn() {
        RValue holder;
        PLObjectBase* o = JS_NewPlainObject(&holder);
        // A conversion tries both methods, gets an object from each and has nothing left to try.
        // It then reports code 1, which the tables below expect as "code 1".
        Function_DefineMethod(o, "valueOf", ReturnsObject, 0);
        Function_DefineMethod(o, "toString", ReturnsObject, 0);
        return o;
    }
};

// Runs the conversion and describes what it wrote. The description is made before the output is
// released, and a nonzero code takes precedence over it, so a failed conversion shows as "code 1"
// whatever was left in the output.
std::string ToNumberText(const RValue& v, bool int64Flag = false) {
    RValue out = RValue_MakeUndefined();
    const int code = JS_ToNumber(&out, &v, int64Flag);
    std::string text = Describe(out);
    RValue_FreeToUndefined(&out);
    return code ? "code " + std::to_string(code) : text;
}
// Works as ToNumberText does. The release matters more here, as a successful result is a string
// that holds a counted record.
std::string ToStringText(const RValue& v) {
    RValue out = RValue_MakeUndefined();
    const int code = JS_ToString(&out, &v);
    std::string text = Describe(out);
    RValue_FreeToUndefined(&out);
    return code ? "code " + std::to_string(code) : text;
}
// Nothing is released here or in Uint32Text: the results expected of both are reals, which own no
// memory.
std::string Int32Text(const RValue& v) {
    RValue out = RValue_MakeUndefined();
    const int code = JS_ToInt32(&out, &v);
    return code ? "code " + std::to_string(code) : Describe(out);
}
std::string Uint32Text(const RValue& v) {
    RValue out = RValue_MakeUndefined();
    const int code = JS_ToUint32(&out, &v);
    return code ? "code " + std::to_string(code) : Describe(out);
}
std::string TypeOf(const RValue& v) {
    RValue out = RValue_MakeUndefined();
    // The built-in takes a mutable argument array, so the const value is copied into a local one
    // of length 1.
    RValue arg = v;
    F_JS_TypeOf(out, nullptr, nullptr, 1, &arg);
    // The text is copied into the std::string before the output is released, as the pointer
    // belongs to the output's string.
    std::string text = RValue_GetCString(&out);
    RValue_FreeToUndefined(&out);
    return text;
}

// Sends each value through six conversions and compares all of them with one row. For -1.5,
// ToNumber keeps -1.5, ToInteger cuts toward zero to -1, ToInt32 gives -1 and ToUint32 adds 2^32
// to reach 4294967295.
TEST_F(ObjectRuntime, ConversionsOfEveryKind) {
    // The expected columns hold texts made by Describe, apart from integer, which is compared as a
    // double, and typeOf, which is the bare name. An empty text column marks the row of the native
    // function, whose text holds an address and can't be written down here.
    struct Row {
        RValue value;
        const char* number;
        const char* text;
        double integer;
        const char* int32;
        const char* uint32;
        const char* typeOf;
    };
    const double nan = JS_NaN();
    // The integer columns wrap modulo 2^32: 4294967297 is 2^32 + 1 and gives 1, while 2147483649
    // less 2^32 gives -2147483647 as int32 and stays as it is as uint32. NaN and the infinities
    // give 0 in both. Hex text gives a real for "0x1F" but an int64 for "0xFFFFFFFF", which
    // doesn't fit an int32. Kinds without a number leave the output undefined and still return
    // code 0.
    const Row rows[] = {
        {RValue_MakeReal(12.5), "real 12.5", "string 12.5", 12, "real 12", "real 12", "number"},
        {RValue_MakeReal(-1.5), "real -1.5", "string -1.5", -1, "real -1", "real 4294967295", "number"},
        {RValue_MakeReal(nan), "real NaN", "string NaN", 0, "real 0", "real 0", "number"},
        {RValue_MakeReal(-0.0), "real -0", "string 0", -0.0, "real 0", "real 0", "number"},
        {RValue_MakeReal(HUGE_VAL), "real inf", "string Infinity", HUGE_VAL, "real 0", "real 0", "number"},
        {RValue_MakeReal(-HUGE_VAL), "real -inf", "string -Infinity", -HUGE_VAL, "real 0", "real 0", "number"},
        {RValue_MakeReal(4294967297.0), "real 4294967297", "string 4294967297", 4294967297.0, "real 1", "real 1", "number"},
        {RValue_MakeReal(2147483648.0), "real 2147483648", "string 2147483648", 2147483648.0, "real 2147483648",
         "real 2147483648", "number"},
        {RValue_MakeReal(2147483649.0), "real 2147483649", "string 2147483649", 2147483649.0, "real -2147483647",
         "real 2147483649", "number"},
        // Far beyond 2^63: reduced modulo 2^32 exactly (no out-of-range cast).
        {RValue_MakeReal(1e20), "real 1e+20", "string 100000000000000000000", 1e20, "real 1661992960",
         "real 1661992960", "number"},
        {RValue_MakeReal(-1e300), "real -1e+300", "string -1e+300", -1e300, "real 0", "real 0", "number"},
        {RValue_MakeReal(1e21), "real 1e+21", "string 1e+21", 1e21, "real -559939584", "real 3735027712", "number"},
        {RValue_MakeReal(1e-7), "real 1e-07", "string 1e-7", 0, "real 0", "real 0", "number"},
        {RValue_MakeReal(0.000001), "real 1e-06", "string 0.000001", 0, "real 0", "real 0", "number"},
        {RValue_MakeInt32(7), "real 7", "string 7", 7, "real 7", "real 7", "number"},
        {RValue_MakeInt64(-1), "real -1", "string -1", -1, "real -1", "real 4294967295", "number"},
        {Str(" 12 "), "real 12", "string  12 ", 12, "real 12", "real 12", "string"},
        {Str("12px"), "real NaN", "string 12px", 0, "real 0", "real 0", "string"},
        {Str(""), "real 0", "string ", 0, "real 0", "real 0", "string"},
        {Str("0x1F"), "real 31", "string 0x1F", 31, "real 31", "real 31", "string"},
        {Str("0xFFFFFFFF"), "int64 4294967295", "string 0xFFFFFFFF", 4294967295.0, "real -1", "real 4294967295",
         "string"},
        {Str("0x"), "real NaN", "string 0x", 0, "real 0", "real 0", "string"},
        {Str("+Infinity"), "real inf", "string +Infinity", HUGE_VAL, "real 0", "real 0", "string"},
        {Str("+5"), "real 5", "string +5", 5, "real 5", "real 5", "string"},
        {Bool(true), "real 1", "string true", 1, "real 1", "real 1", "boolean"},
        {Bool(false), "real 0", "string false", 0, "real 0", "real 0", "boolean"},
        {RValue_MakeUndefined(), "real NaN", "string undefined", 0, "real 0", "real 0", "undefined"},
        {Null(), "real 0", "string null", 0, "real 0", "real 0", "object"},
        {Obj(Four()), "real 4", "string four", 4, "real 4", "real 4", "object"},
        {Obj(Stubborn()), "code 1", "code 1", 0, "code 1", "code 1", "object"},
        {Obj(Function_CreateNative(ValueOfFour, 0, false)), "real NaN", "", 0, "real 0", "real 0", "function"},
        {Kind(VALUE_PTR), "undefined", "string [[unknown]]", 0, "real 0", "real 0", "[[unknown]]"},
        {Kind(VALUE_VEC3), "undefined", "string [[unknown]]", 0, "real 0", "real 0", "[[unknown]]"},
        {Unset(), "undefined", "string [[unknown]]", 0, "real 0", "real 0", "undefined"},
    };
    for (const Row& row : rows) {
        // Names the value in each failure message, as all rows share the same expectations.
        SCOPED_TRACE(Describe(row.value));
        EXPECT_EQ(ToNumberText(row.value), row.number);
        // With a start position of 0, rfind can only match at the very beginning, so a result of 0
        // means that the text starts with this prefix.
        if (*row.text) EXPECT_EQ(ToStringText(row.value), row.text);
        else EXPECT_EQ(ToStringText(row.value).rfind("string function 0x", 0), 0u); // the routine's address
        const double integer = JS_ToInteger(&row.value);
        // The comparison is exact, since the expected integers are exact doubles. The second half
        // lets a NaN match a NaN, which == never does.
        EXPECT_TRUE(integer == row.integer || (std::isnan(integer) && std::isnan(row.integer))) << integer;
        // Tells -0 from 0, which == treats as equal: ToInteger of -0.0 must keep its sign, and
        // that of 1e-7 must be a positive zero.
        EXPECT_EQ(std::signbit(integer), std::signbit(row.integer));
        EXPECT_EQ(Int32Text(row.value), row.int32);
        EXPECT_EQ(Uint32Text(row.value), row.uint32);
        EXPECT_EQ(TypeOf(row.value), row.typeOf);
    }
}

TEST_F(ObjectRuntime, ToNumberWithTheInt64FlagAndTheConversionNaN) {
    // With the flag set, even a small hex text becomes an int64. Without it, "0x1F" in the table
    // above becomes a real.
    EXPECT_EQ(ToNumberText(Str("0x10"), true), "int64 16");
    RValue out = RValue_MakeUndefined();
    const RValue undefined = RValue_MakeUndefined();
    JS_ToNumber(&out, &undefined, false);
    // A check for any NaN would not do here: the NaN that a conversion makes has its own test, and
    // undefined must produce that one.
    EXPECT_TRUE(JS_IsConversionNaN(out.real));
}

// Checks truth and wrapping in one table. Only the empty string is false among texts, so "0" is
// true; zero and NaN are false among numbers. Undefined and null have no wrapper: ToObject returns
// code 1 and the output stays undefined.
TEST_F(ObjectRuntime, ToBooleanAndTheWrappersOfToObject) {
    struct Row {
        RValue value;
        bool truth;
        int code;          // of F_JS_ToObject
        const char* made;  // its result
    };
    PLObjectBase* plain = Four();
    const Row rows[] = {
        {Str("0"), true, 0, "object String"},
        {Str(""), false, 0, "object String"},
        {RValue_MakeInt64(-1), true, 0, "object Number"},
        {RValue_MakeInt32(0), false, 0, "object Number"},
        {RValue_MakeReal(JS_NaN()), false, 0, "object Number"},
        {RValue_MakeReal(2.5), true, 0, "object Number"},
        {Bool(false), false, 0, "object Boolean"},
        {RValue_MakeUndefined(), false, 1, "undefined"},
        {Null(), false, 1, "undefined"},
        {Obj(plain), true, 0, "object Object"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(Describe(row.value));
        EXPECT_EQ(JS_ToBoolean(&row.value), row.truth);
        RValue out = RValue_MakeUndefined();
        EXPECT_EQ(F_JS_ToObject(&out, &row.value), row.code);
        EXPECT_EQ(Describe(out), row.made);
        // An object converts without a wrapper and so has no primitive to look up. The rows that
        // fail leave undefined in the output and are skipped as well.
        if (out.Kind() == VALUE_OBJECT && row.value.Kind() != VALUE_OBJECT) {
            // The wrapper keeps the primitive, inherits its type's prototype and links back to itself.
            RValue primitive;
            JS_GetOwnProperty(out.obj, &primitive, "[[PrimitiveValue]]");
            // Comparing the truth is enough to tell the kept value from a missing one in the true
            // rows, whatever the kind of the primitive.
            EXPECT_EQ(JS_ToBoolean(&primitive), row.truth);
            // Booleans and strings have prototypes of their own. The kinds left at this point are
            // real, int32 and int64, and all three share Number's.
            EXPECT_EQ(out.obj->prototype, JS_GetStandardPrototype(row.value.Kind() == VALUE_BOOL     ? StandardPrototype::Boolean
                                                                   : row.value.Kind() == VALUE_STRING ? StandardPrototype::String
                                                                                                      : StandardPrototype::Number));
        }
        RValue_FreeToUndefined(&out);
    }
    RValue out = RValue_MakeUndefined();
    // Unlike undefined and null, which give a code, these kinds raise an error whose message
    // carries the number of the kind. JS_ToObjectValue is stricter than F_JS_ToObject: it raises
    // for an int64, which the table above shows being wrapped as a Number.
    const RValue pointer = Kind(VALUE_PTR), matrix = Kind(VALUE_MATRIX), int64 = RValue_MakeInt64(1);
    EXPECT_EQ(ErrorOf([&] { F_JS_ToObject(&out, &pointer); }), "unhandled type (3) for F_JS_ToObject");
    EXPECT_EQ(ErrorOf([&] { JS_ToBoolean(&matrix); }), "unhandled type (9) for JS_ToBoolean");
    EXPECT_EQ(ErrorOf([&] { JS_ToObjectValue(&out, &int64); }), "Calling ToObject on an unhandled type 10");
}

// Covers the order in which the two methods are asked and the fallback when the first gives an
// object.
TEST_F(ObjectRuntime, ToPrimitiveFallsBackAndDateAsksForTextFirst) {
    RValue holder;
    PLObjectBase* o = JS_NewPlainObject(&holder);
    Function_DefineMethod(o, "toString", ReturnsObject, 0);
    Function_DefineMethod(o, "valueOf", ValueOfFour, 0);
    EXPECT_EQ(ToStringText(Obj(o)), "string 4"); // toString gave an object: valueOf's number is used
    EXPECT_EQ(ToStringText(Obj(Stubborn())), "code 1");

    PLObjectBase* date = Four();
    // The class name is all that sets this object apart from the plain one below. Both have Four's
    // methods, so the different results come from the name.
    date->className = "Date";
    RValue out = RValue_MakeUndefined();
    const RValue dateValue = Obj(date), plainValue = Obj(Four());
    // VALUE_UNDEFINED as the wanted kind states no preference. A Date then takes its text first
    // and gives "four", any other object its number and gives 4.
    ASSERT_EQ(F_JS_ToPrimitive(&out, &dateValue, VALUE_UNDEFINED), kJSConvertOk);
    EXPECT_EQ(Describe(out), "string four");
    ASSERT_EQ(F_JS_ToPrimitive(&out, &plainValue, VALUE_UNDEFINED), kJSConvertOk);
    EXPECT_EQ(Describe(out), "real 4");
    RValue_FreeToUndefined(&out);
}

// Calls the conversion functions as a script would, with arguments missing as well as given.
TEST_F(ObjectRuntime, ConversionBuiltins) {
    struct Row {
        BuiltinFunctionPtr fn;
        std::vector<RValue> args;
        const char* result;
    };
    // A missing argument is not the same to each function: isNaN sees undefined, which converts to
    // NaN, and so answers true, while String gives the empty text. "1e400" is beyond the range of
    // a double and converts to infinity, so it isn't finite.
    const Row rows[] = {
        {JS_IsNaNFunction, {Str("abc")}, "bool true"},
        {JS_IsNaNFunction, {Str("12")}, "bool false"},
        {JS_IsNaNFunction, {}, "bool true"},
        {JS_IsFiniteFunction, {Str("1e400")}, "bool false"},
        {JS_IsFiniteFunction, {RValue_MakeReal(3)}, "bool true"},
        {JS_BooleanFunction, {}, "bool false"},
        {JS_BooleanFunction, {Str("0")}, "bool true"},
        {JS_StringFunction, {}, "string "},
        {JS_StringFunction, {Unset()}, "string "},
        {JS_StringFunction, {RValue_MakeReal(0.5)}, "string 0.5"},
        {JS_StringFunction, {Null()}, "string null"},
    };
    for (const Row& row : rows) {
        RValue result = RValue_MakeUndefined();
        // Call returns the text of the error that was raised, so an empty text means that the
        // function ended normally.
        EXPECT_EQ(jsrt::Call(row.fn, result, row.args), "");
        EXPECT_EQ(Describe(result), row.result);
        RValue_FreeToUndefined(&result);
    }
    RValue result = RValue_MakeUndefined();
    // The conversion itself only reports code 1 for this object; the built-in is what turns it
    // into a TypeError.
    EXPECT_EQ(jsrt::Call(JS_StringFunction, result, {Obj(Stubborn())}), "TypeError: NoMessage");
}

// ---------------------------------------------------------------------------------------------------
// Equality and comparison

// x == y, x === y and x < y as one text: "==", "===" as 1/0 and "<" as 1, 0 or u (undefined).
std::string Compare(const RValue& x, const RValue& y) {
    // Both outputs start undefined. For "<" that matters, as undefined is also a valid answer,
    // shown as "u" when an operand converts to NaN.
    RValue equal = RValue_MakeUndefined(), less = RValue_MakeUndefined();
    std::string text;
    try {
        const int c = JS_AbstractEquals(&equal, &x, &y);
        // A nonzero code means that the comparison gave no answer, so the output is read only for
        // code 0.
        text += c ? "code" + std::to_string(c) : (equal.real != 0 ? "1" : "0");
    } catch (const ScriptRuntimeError&) {
        text += "thrown";
    }
    // Strict equality converts nothing and returns a plain bool, so it stands outside the two try
    // blocks.
    text += JS_StrictEquals(&x, &y) ? " 1 " : " 0 ";
    try {
        // The last argument is the standard's "left first" flag: with true, the left operand is
        // converted before the right one.
        const int c = JS_AbstractLessThan(&less, &x, &y, true);
        // The kind is tested before the payload, because the real field means something only when
        // the result is a boolean.
        text += c ? "code" + std::to_string(c) : less.Kind() == VALUE_UNDEFINED ? "u" : (less.real != 0 ? "1" : "0");
    } catch (const ScriptRuntimeError&) {
        text += "thrown";
    }
    return text;
}

// Pairs values of equal and of different kinds, in both orders where order could matter. Null
// against 0 shows the three operators parting: null isn't equal to 0 in either way, but "<"
// converts it to 0 and answers false, not undefined.
TEST_F(ObjectRuntime, EqualityAndComparisonOverPairsOfKinds) {
    PLObjectBase* a = Four();
    // Has the same content as a, so the row comparing the two shows that objects are equal by
    // identity only.
    PLObjectBase* b = Four();
    const double nan = JS_NaN();
    struct Row {
        RValue x, y;
        const char* expected; // "==  ===  <"
    };
    // Strings compare by code point, and a prefix is less than the longer text. The four-byte text
    // is U+1F600 and the three-byte one U+FFFF, so "<" is false; by UTF-16 units the lead
    // surrogate D83D would be below FFFF and the answer true. An object compares through its
    // valueOf: 4 equals both the real 4 and the text "4".
    const Row rows[] = {
        {Null(), RValue_MakeUndefined(), "1 0 u"},
        {RValue_MakeUndefined(), Null(), "1 0 u"},
        {Null(), Null(), "1 1 0"},
        {RValue_MakeUndefined(), RValue_MakeUndefined(), "1 1 u"},
        {Null(), RValue_MakeReal(0), "0 0 0"},
        {RValue_MakeUndefined(), RValue_MakeReal(0), "0 0 u"},
        {RValue_MakeReal(nan), RValue_MakeReal(nan), "0 0 u"},
        {RValue_MakeReal(1), RValue_MakeReal(nan), "0 0 u"},
        {RValue_MakeReal(0), RValue_MakeReal(-0.0), "1 1 0"},
        {RValue_MakeReal(1), RValue_MakeReal(2), "0 0 1"},
        {RValue_MakeReal(HUGE_VAL), RValue_MakeReal(HUGE_VAL), "1 1 0"},
        {RValue_MakeReal(-HUGE_VAL), RValue_MakeReal(1), "0 0 1"},
        {Str("1"), RValue_MakeReal(1), "1 0 0"},
        {RValue_MakeReal(1), Str("1"), "1 0 0"},
        {Bool(true), RValue_MakeReal(1), "1 1 0"},
        {RValue_MakeReal(1), Bool(true), "1 1 0"},
        {Bool(true), Str("1"), "1 0 0"},
        {Bool(false), Bool(false), "1 1 0"},
        {RValue_MakeInt32(5), RValue_MakeInt32(5), "0 0 0"},
        {RValue_MakeReal(5), RValue_MakeInt32(5), "0 1 0"},
        {RValue_MakeInt32(5), RValue_MakeReal(5), "0 0 0"},
        {RValue_MakeInt64(3), RValue_MakeReal(4), "0 0 1"},
        {Str("abc"), Str("abd"), "0 0 1"},
        {Str("ab"), Str("abc"), "0 0 1"},
        {Str(""), Str("a"), "0 0 1"},
        {Str("abc"), Str("ab"), "0 0 0"},
        {Str("a"), Str("a"), "1 1 0"},
        {Str("\xD0\xB1"), Str("\xD0\xB0"), "0 0 0"},
        {Str("\xF0\x9F\x98\x80"), Str("\xEF\xBF\xBF"), "0 0 0"}, // by code point, not by UTF-16 unit
        {Obj(a), Obj(a), "1 1 0"},
        {Obj(a), Obj(b), "0 0 0"},
        {Obj(a), RValue_MakeReal(4), "1 0 0"},
        {Str("4"), Obj(a), "1 0 0"},
        {Obj(a), Null(), "0 0 0"},
        {Obj(a), Bool(true), "0 0 0"},
        {Str("x"), Null(), "0 0 u"},
        {Kind(VALUE_PTR), Kind(VALUE_PTR), "0 0 thrown"},
    };
    for (const Row& row : rows) {
        // Names both operands, since the expected text alone doesn't tell which pair failed.
        SCOPED_TRACE(Describe(row.x) + " vs " + Describe(row.y));
        EXPECT_EQ(Compare(row.x, row.y), row.expected);
    }
}

// Checks which operand each message names when one can't become a primitive. The calls go through
// Call because the error is raised, not returned as a code.
TEST_F(ObjectRuntime, ComparisonErrors) {
    RValue out = RValue_MakeUndefined();
    EXPECT_EQ(jsrt::Call(
                  [](RValue& r, PLObjectBase*, PLObjectBase*, int, RValue* a) { JS_AbstractEquals(&r, &a[0], &a[1]); },
                  out, {RValue_MakeReal(1), Obj(Stubborn())}),
              "TypeError: Failed to convert right-hand-side of == to a primitive.");
    EXPECT_EQ(jsrt::Call(
                  [](RValue& r, PLObjectBase*, PLObjectBase*, int, RValue* a) { JS_AbstractEquals(&r, &a[0], &a[1]); },
                  out, {Obj(Stubborn()), Str("x")}),
              "TypeError: Failed to convert left-hand-side of == to a primitive.");
    EXPECT_EQ(jsrt::Call(
                  [](RValue& r, PLObjectBase*, PLObjectBase*, int, RValue* a) {
                      // With false, the second operand is converted first. The standard evaluates
                      // x > y as y < x in this way, so the second operand here is the one written
                      // on the left, which fits the message.
                      JS_AbstractLessThan(&r, &a[0], &a[1], false);
                  },
                  out, {RValue_MakeReal(1), Obj(Stubborn())}),
              "TypeError: Comparison failed to convert left argument to primitive value.");
}

// Separates three outcomes: callable, not callable, and kinds for which the question itself is an
// error.
TEST_F(ObjectRuntime, TheCallableTest) {
    const RValue function = Obj(Function_CreateNative(ValueOfFour, 0, false)), plain = Obj(Four());
    EXPECT_TRUE(JS_IsCallable(&function));
    EXPECT_FALSE(JS_IsCallable(&plain));
    for (RValue v : {RValue_MakeReal(1), Str("f"), RValue_MakeUndefined(), Null(), Bool(true), Unset(),
                     RValue_MakeInt32(1), RValue_MakeInt64(1)})
        EXPECT_FALSE(JS_IsCallable(&v)) << Describe(v);
    // These kinds raise instead of answering false, so a caller must rule them out before asking.
    for (uint32_t kind : {VALUE_ARRAY, VALUE_PTR, VALUE_VEC3, VALUE_VEC4, VALUE_MATRIX, VALUE_ACCESSOR, VALUE_ITERATOR}) {
        const RValue v = Kind(kind);
        EXPECT_EQ(ErrorOf([&] { JS_IsCallable(&v); }), "unhandled type for JS_IsCallable " + std::to_string(kind));
        // The method test accepts the very same values and answers false without raising.
        EXPECT_FALSE(JS_IsMethodValue(&v));
    }
}

} // namespace
