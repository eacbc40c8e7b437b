// The Array prototype of the object runtime: every method on arrays with holes, the generic methods
// on plain objects, the callback methods and sort with their errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/object_base.h"
#include "engine/core/script/array_objects.h"
#include "engine/core/script/array_prototype.h"
#include "engine/core/script/error_objects.h"
#include "engine/core/script/function_prototype.h"
#include "engine/core/method_value.h"
#include "engine/core/script/native_function.h"
#include "engine/core/script/property_defaults.h"
#include "engine/core/script/standard_prototypes.h"
#include "engine/core/script/type_conversion.h"
#include "tests/support/object_runtime_calls.h"

namespace {

using jsrt::Null;
using jsrt::Obj;
using jsrt::Str;
using jsrt::Unset;

RValue Num(double d) { return RValue_MakeReal(d); }

// An array object of the values; an unset value leaves a hole.
PLObjectBase* MakeArray(const std::vector<RValue>& values) {
    RValue holder = RValue_MakeUndefined();
    PLObjectBase* array = JS_CreateArrayObject(holder, 8);
    PLObjectBase* store = JS_ArrayStore(array);
    // An unset value is written like the others, so its position still counts towards the length.
    // {1, hole, 3} becomes a store of length 3 that Show prints as [1,-,3], and a hole at the end
    // is kept too: {1, 2, hole} prints as [1,2,-]. An empty list writes nothing and prints as [].
    for (size_t i = 0; i < values.size(); ++i) JS_ArraySetElement(store, static_cast<uint32_t>(i), &values[i]);
    return array;
}

// An array as "[a,b,c]" (holes "-", numbers plain, strings quoted), any other value as jsrt::Text.
std::string Show(const RValue& v) {
    // The class name decides, so a plain object with index names and a "length" goes to jsrt::Text
    // and is not listed cell by cell.
    if (v.Kind() == VALUE_OBJECT && JS_IsClass(v.obj, "Array")) {
        PLObjectBase* store = JS_ArrayStore(v.obj);
        std::string text = "[";
        for (uint32_t i = 0; i < JS_ArrayStoreLength(store); ++i) {
            // The cell is read straight from the store and not through a property lookup, so a
            // hole shows up as VALUE_UNSET and cannot be confused with a stored undefined, which
            // prints as "undefined".
            const RValue& cell = store->Slots()[i];
            text += i ? "," : "";
            // jsrt::Text gives numbers as "real 2"; dropping the first 5 characters leaves "2".
            // The quotes keep the string '1' apart from the number 1, which the concat and indexOf
            // rows depend on. An element that is itself an object is given to jsrt::Text and not
            // back to Show, so Show does not recurse into nested arrays.
            if (cell.Kind() == VALUE_UNSET) text += "-";
            else if (cell.Kind() == VALUE_STRING) text += "'" + jsrt::Text(cell) + "'";
            else if (cell.Kind() == VALUE_REAL) text += jsrt::Text(cell).substr(5);
            else text += jsrt::Text(cell);
        }
        return text + "]";
    }
    return jsrt::Text(v);
}

// Calls a method on self: what it returned ("self" for self) or raised, then self's contents after the
// call.
std::string ResultAndSelf(BuiltinFunctionPtr fn, PLObjectBase* self, std::vector<RValue> args) {
    RValue result = RValue_MakeUndefined();
    // Call returns the raised error as text, and an empty string when nothing was raised.
    const std::string error = jsrt::Call(fn, result, std::move(args), self);
    // Identity is compared by pointer, so "self" means the very same object came back. A new array
    // with equal contents would be printed as a list and fail the reverse and sort rows.
    const bool isSelf = result.Kind() == VALUE_OBJECT && result.obj == self;
    // An error takes precedence over the returned value. Self is printed after the call has run,
    // so the second half shows what the method did to it: splice(1, 2) on [1,2,3,4] reads "[2,3] |
    // [1,4]", the removed elements and then what is left.
    std::string text = (!error.empty() ? error : isSelf ? "self" : Show(result)) + " | " + Show(Obj(self));
    // The text is complete by now, so the result can be released without affecting it.
    RValue_FreeToUndefined(&result);
    return text;
}

// Callbacks: (element, index, array) -> ...
void IsPositive(RValue& r, PLObjectBase*, PLObjectBase*, int, RValue* a) { RValue_SetBool(&r, a[0].real > 0); }
// Reads the number field without looking at the kind, so arrays given to this callback must hold
// numbers or holes that the method skips.
void Twice(RValue& r, PLObjectBase*, PLObjectBase*, int, RValue* a) { RValue_SetReal(&r, a[0].real * 2); }
// Ignores the element, which lets the map row use it on strings: ['a','b'] gives [0,1].
void IndexOnly(RValue& r, PLObjectBase*, PLObjectBase*, int, RValue* a) { RValue_SetReal(&r, a[1].real); }
// (accumulator, element, index) -> accumulator * 10 + element
void Digits(RValue& r, PLObjectBase*, PLObjectBase*, int, RValue* a) { RValue_SetReal(&r, a[0].real * 10 + a[1].real); }
// (a, b) -> b - a: descending order
void Descending(RValue& r, PLObjectBase*, PLObjectBase*, int, RValue* a) { RValue_SetReal(&r, a[1].real - a[0].real); }
// Returns an object whose conversion to a number fails.
void NotANumber(RValue& r, PLObjectBase*, PLObjectBase*, int, RValue*) {
    // The object is made with a null prototype, so it has no inherited conversion method to turn
    // it into a number. Sort needs a number from its comparison and raises its own TypeError
    // instead.
    RValue holder;
    PLObjectBase* o = JS_NewPlainObjectWithPrototype(&holder, nullptr, "Object");
    RValue_SetObject(&r, o);
}
// A comparison that empties the array being sorted (g_shrinking), then compares as Descending.
PLObjectBase* g_shrinking = nullptr;
// The array comes in through a global because the native callback signature has no place for extra
// context. While g_shrinking is null this behaves exactly like Descending.
void ShrinkThenDescending(RValue& r, PLObjectBase*, PLObjectBase*, int, RValue* a) {
    const RValue zero = RValue_MakeReal(0);
    if (g_shrinking) JS_Put(g_shrinking, "length", &zero, false);
    RValue_SetReal(&r, a[1].real - a[0].real);
}
// The message is expected back word for word as "RangeError: from the callback", which shows that
// map and sort pass on an error raised by the callback and do not replace it with their own
// TypeError.
void Throws(RValue&, PLObjectBase*, PLObjectBase*, int, RValue*) { JS_ThrowRangeError("from the callback"); }

// Wraps a native routine in a function object with a declared count of 3, matching the (element,
// index, array) form. The two-argument comparisons are wrapped the same way and simply leave the
// third argument unread.
RValue Fn(BuiltinFunctionPtr routine) { return Obj(static_cast<PLObjectBase*>(Function_CreateNative(routine, 3, false))); }

// A bound function object: callable, but it carries nothing to run.
RValue Bound() {
    // Binding replaces the undefined value with the new function object. Passing it as a callback
    // gets past the "could not call" check of the iteration methods and reaches their second
    // error, "Type error occurred in function called by ...".
    RValue bound = RValue_MakeUndefined();
    JS_FunctionBind(bound, Fn(Twice).obj, nullptr, 0, nullptr);
    return bound;
}

class ArrayPrototype : public ::testing::Test {
  protected:
    // GoogleTest builds a new fixture object for each test, so this member is constructed before
    // the test body and destroyed after it. The bodies can therefore create arrays and function
    // objects from their first line on.
    jsrt::RuntimeOn runtime;
};

// Each row is one call: the method runs on a new array made from the row's values, and
// ResultAndSelf turns the outcome and the array afterwards into a single string to compare. A new
// case needs only a new row.
TEST_F(ArrayPrototype, MethodsOnArraysWithHoles) {
    const RValue hole = Unset();
    struct Row {
        BuiltinFunctionPtr fn;
        std::vector<RValue> self;
        std::vector<RValue> args;
        const char* expected; // result | self afterwards
    };
    // The reduce rows show the order of visits through Digits. [1,-,2,3] without a start value
    // takes 1 as the accumulator, skips the hole, then 1*10+2 = 12 and 12*10+3 = 123. With start
    // value 9, [1,2] gives 91 and then 912, while reduceRight visits 2 first: 92, then 921. An
    // empty array without a start value gives unset and no error. In the default sort 10 comes
    // before 9 because "1" sorts before "9" as text.
    const Row rows[] = {
        // join: a hole leaves out the separator after it; undefined and null give empty fields.
        {JS_Array_Join, {Num(1), hole, Num(3)}, {}, "1,3 | [1,-,3]"},
        {JS_Array_Join, {Num(1), Num(2), hole}, {}, "1,2, | [1,2,-]"},
        {JS_Array_Join, {RValue_MakeUndefined(), Null(), Str("x")}, {Str("-")}, "--x | [undefined,null,'x']"},
        {JS_Array_Join, {Num(1), Num(2)}, {RValue_MakeUndefined()}, "1undefined2 | [1,2]"},
        {JS_Array_Join, {}, {}, " | []"},
        {JS_Array_ToString, {Num(1), Str("a")}, {}, "1,a | [1,'a']"},
        {JS_Array_ToLocaleString, {Num(1.5), hole, Num(2)}, {}, "1.5,2 | [1.5,-,2]"},
        // concat drops holes and turns non-arrays into strings.
        {JS_Array_Concat, {Num(1), hole, Num(2)}, {Num(3)}, "[1,2,'3'] | [1,-,2]"},
        {JS_Array_Concat, {Num(1)}, {}, "[1] | [1]"},
        // pop, push, shift, unshift
        {JS_Array_Pop, {Num(1), Num(2)}, {}, "real 2 | [1]"},
        {JS_Array_Pop, {}, {}, "undefined | []"},
        {JS_Array_Push, {Num(1)}, {Num(9)}, "real 2 | [1,9]"},
        {JS_Array_Push, {Num(1)}, {Num(8), Num(9)}, "real 3 | [1,8,9]"},
        {JS_Array_Shift, {Num(1), hole, Num(3)}, {}, "real 1 | [-,3]"},
        {JS_Array_Shift, {}, {}, "undefined | []"},
        {JS_Array_Unshift, {Str("a"), Str("b")}, {Str("x"), Str("y")}, "real 4 | ['x','y','a','b']"},
        {JS_Array_Unshift, {Num(1), hole}, {}, "real 2 | [1,-]"},
        // reverse keeps holes as holes (moved to the mirrored place).
        {JS_Array_Reverse, {Num(1), Num(2), Num(3)}, {}, "self | [3,2,1]"},
        {JS_Array_Reverse, {Num(1), hole, Num(3), Num(4)}, {}, "self | [4,3,-,1]"},
        // slice and splice
        {JS_Array_Slice, {Num(1), Num(2), Num(3), Num(4), Num(5)}, {Num(-2)}, "[4,5] | [1,2,3,4,5]"},
        {JS_Array_Slice, {Num(1), hole, Num(3)}, {Num(0), Num(3)}, "[1,-,3] | [1,-,3]"},
        {JS_Array_Slice, {Num(1), Num(2)}, {Num(5)}, "[] | [1,2]"},
        {JS_Array_Splice, {Num(1), Num(2), Num(3), Num(4)}, {Num(1), Num(2)}, "[2,3] | [1,4]"},
        {JS_Array_Splice, {Num(1), Num(2), Num(3)}, {Num(1), Num(1), Str("a"), Str("b")}, "[2] | [1,'a','b',3]"},
        {JS_Array_Splice, {Num(1), Num(2)}, {Num(-1), Num(0), Str("x")}, "[] | [1,'x',2]"},
        {JS_Array_Splice, {Num(1), Num(2)}, {Num(0), Num(99)}, "[1,2] | []"},
        // indexOf and lastIndexOf compare strictly.
        {JS_Array_IndexOf, {Num(1), Str("1"), Num(1)}, {Str("1")}, "real 1 | [1,'1',1]"},
        {JS_Array_IndexOf, {Num(1), Num(2), Num(1)}, {Num(1), Num(1)}, "real 2 | [1,2,1]"},
        {JS_Array_IndexOf, {Num(1), Num(2)}, {Num(1), Num(-1)}, "real -1 | [1,2]"},
        {JS_Array_IndexOf, {}, {Num(1)}, "real -1 | []"},
        {JS_Array_LastIndexOf, {Num(1), Num(2), Num(1)}, {Num(1)}, "real 2 | [1,2,1]"},
        {JS_Array_LastIndexOf, {Num(1), Num(2), Num(1)}, {Num(1), Num(99)}, "real 2 | [1,2,1]"},
        {JS_Array_LastIndexOf, {Num(1), Num(2), Num(1)}, {Num(1), Num(1)}, "real 0 | [1,2,1]"},
        {JS_Array_LastIndexOf, {Num(1)}, {Num(1), Num(-1)}, "real -1 | [1]"},
        // the callback methods skip holes.
        {JS_Array_Every, {Num(1), hole, Num(2)}, {Fn(IsPositive)}, "bool true | [1,-,2]"},
        {JS_Array_Every, {Num(1), Num(-1)}, {Fn(IsPositive)}, "bool false | [1,-1]"},
        {JS_Array_Every, {}, {Fn(IsPositive)}, "bool true | []"},
        {JS_Array_Some, {Num(-1), Num(2)}, {Fn(IsPositive)}, "bool true | [-1,2]"},
        {JS_Array_Some, {}, {Fn(IsPositive)}, "bool false | []"},
        {JS_Array_ForEach, {Num(1)}, {Fn(IsPositive)}, "undefined | [1]"},
        {JS_Array_Map, {Num(1), hole, Num(3)}, {Fn(Twice)}, "[2,-,6] | [1,-,3]"},
        {JS_Array_Map, {Str("a"), Str("b")}, {Fn(IndexOnly)}, "[0,1] | ['a','b']"},
        {JS_Array_Filter, {Num(-1), hole, Num(2), Num(3)}, {Fn(IsPositive)}, "[2,3] | [-1,-,2,3]"},
        {JS_Array_Reduce, {Num(1), hole, Num(2), Num(3)}, {Fn(Digits)}, "real 123 | [1,-,2,3]"},
        {JS_Array_Reduce, {Num(1), Num(2)}, {Fn(Digits), Num(9)}, "real 912 | [1,2]"},
        {JS_Array_Reduce, {}, {Fn(Digits)}, "unset | []"},
        {JS_Array_Reduce, {}, {Fn(Digits), Num(9)}, "real 9 | []"},
        {JS_Array_ReduceRight, {Num(1), Num(2), Num(3)}, {Fn(Digits)}, "real 321 | [1,2,3]"},
        {JS_Array_ReduceRight, {Num(1), Num(2)}, {Fn(Digits), Num(9)}, "real 921 | [1,2]"},
        {JS_Array_ReduceRight, {}, {Fn(Digits), Num(9)}, "real 9 | []"},
        // sort: text order by default, undefined last; a comparison function.
        {JS_Array_Sort, {Num(10), Num(9), Num(1)}, {}, "self | [1,10,9]"},
        {JS_Array_Sort, {RValue_MakeUndefined(), Str("b"), Str("a")}, {}, "self | ['a','b',undefined]"},
        {JS_Array_Sort, {Num(1), Num(3), Num(2), Num(5), Num(4)}, {Fn(Descending)}, "self | [5,4,3,2,1]"},
    };
    // The array is built anew for each row because many methods change it. The failure message
    // builds another one from the same values, since the array under test may already be altered;
    // GoogleTest evaluates that part only when the comparison fails.
    for (const Row& row : rows) EXPECT_EQ(ResultAndSelf(row.fn, MakeArray(row.self), row.args), row.expected) << Show(Obj(MakeArray(row.self)));
}

// The comparison may change the array it sorts: the sort keeps to its own copies.
TEST_F(ArrayPrototype, SortSurvivesAComparisonThatChangesTheArray) {
    // Nine elements need many comparisons, so the sort has to go on long after the first one has
    // set the length to 0. Each later comparison still has to receive real elements.
    PLObjectBase* array = MakeArray({Num(1), Num(3), Num(2), Num(5), Num(4), Num(7), Num(6), Num(9), Num(8)});
    // Must be set before the sort starts, as the comparison finds the array to empty through this
    // pointer.
    g_shrinking = array;
    // The array is expected to be still empty afterwards: the sorted copies are not put back over
    // the change made by the comparison.
    EXPECT_EQ(ResultAndSelf(JS_Array_Sort, array, {Fn(ShrinkThenDescending)}), "self | []");
    // Returns the comparison to plain descending order. EXPECT_EQ does not leave the test when it
    // fails, so this line is reached in that case too.
    g_shrinking = nullptr;
}

// An array that holds itself, directly or through another, joins to the empty text where it meets
// itself again (the join recursed until the stack ran out); the guard ends with the join, also when an
// element's conversion raised.
TEST_F(ArrayPrototype, AnArrayMetInsideItsOwnJoinGivesTheEmptyText) {
    RValue holder;
    PLObjectBase* bare = JS_NewPlainObjectWithPrototype(&holder, nullptr, "Object");
    // The 0 is a placeholder. The array has to exist before it can be stored in itself, so element
    // 1 is replaced two lines further on.
    PLObjectBase* self = MakeArray({Num(1), Num(0), Num(2)});
    const RValue selfValue = Obj(self);
    JS_ArraySetElement(JS_ArrayStore(self), 1, &selfValue);
    // Builds a cycle of two: outer is [1, inner] and inner is [outer, 2]. Outer again starts with
    // a placeholder because inner needs it first.
    PLObjectBase* outer = MakeArray({Num(1), Num(0)});
    PLObjectBase* inner = MakeArray({Obj(outer), Num(2)});
    const RValue innerValue = Obj(inner);
    JS_ArraySetElement(JS_ArrayStore(outer), 1, &innerValue);
    struct Row {
        BuiltinFunctionPtr fn;
        PLObjectBase* array;
        const char* expected;
    };
    // The same text arises by different routes. Joining self gives "1", then empty for itself,
    // then "2". Joining outer gives "1" and the text of inner, which is ",2" because outer is
    // already being joined. Joining inner gives the text of outer, "1,", followed by ",2".
    const Row rows[] = {
        {JS_Array_Join, self, "1,,2"},           {JS_Array_ToString, self, "1,,2"},
        {JS_Array_ToLocaleString, self, "1,,2"}, {JS_Array_Join, outer, "1,,2"},
        {JS_Array_Join, inner, "1,,2"},
    };
    // The second round is what checks the clean-up: the first round ends with a join that raises,
    // and an array still marked after it would now give the empty text instead of "1,,2". In that
    // raising join self comes first and completes, then bare fails while the surrounding array is
    // still being joined.
    for (int round = 0; round < 2; ++round) {
        for (const Row& row : rows) {
            RValue result = RValue_MakeUndefined();
            EXPECT_EQ(jsrt::Call(row.fn, result, {}, row.array), "");
            EXPECT_EQ(jsrt::Text(result), row.expected);
            RValue_FreeToUndefined(&result);
        }
        // A join that raises part-way leaves no array marked as being joined.
        EXPECT_EQ(jsrt::Outcome(JS_Array_Join, {}, MakeArray({Obj(self), Obj(bare)})),
                  "TypeError: Array.join : toString on element caused exception");
    }
}

TEST_F(ArrayPrototype, Errors) {
    // A plain number stands for a callback of the wrong kind. The rows with no arguments expect
    // the same message, so a missing callback and one that cannot be called are treated alike.
    const RValue notCallable = Num(1);
    struct Row {
        BuiltinFunctionPtr fn;
        std::vector<RValue> args;
        const char* expected;
    };
    // The iteration methods tell two failures apart: an argument that cannot be called, and a
    // callable one that fails to run. Sort reports the second kind with its "convert array entry"
    // message, the same as for a comparison result that is no number. Sort also rejects an
    // undefined that is passed explicitly, whereas leaving the argument out selects text order.
    const Row rows[] = {
        {JS_Array_Every, {}, "TypeError: Could not call comparison function from Array.prototype.every"},
        {JS_Array_Some, {notCallable}, "TypeError: Could not call comparison function from Array.prototype.some"},
        {JS_Array_ForEach, {notCallable}, "TypeError: Could not call comparison function from Array.prototype.forEach"},
        {JS_Array_Map, {notCallable}, "TypeError: Could not call comparison function from Array.prototype.map"},
        {JS_Array_Filter, {notCallable}, "TypeError: Could not call comparison function from Array.prototype.filter"},
        {JS_Array_Reduce, {notCallable}, "TypeError: Could not call comparison function from Array.prototype.reduce"},
        {JS_Array_ReduceRight, {}, "TypeError: Could not call comparison function from Array.prototype.reduceRight"},
        {JS_Array_Sort, {RValue_MakeUndefined()}, "TypeError: Could not call comparison function from Array.prototype.sort"},
        {JS_Array_Sort, {Fn(NotANumber)}, "TypeError: Could not convert array entry to string in call to Array.prototype.sort."},
        {JS_Array_Every, {Bound()}, "TypeError: Type error occurred in function called by Array.prototype.every"},
        {JS_Array_Some, {Bound()}, "TypeError: Type error occurred in function called by Array.prototype.some"},
        {JS_Array_ForEach, {Bound()}, "TypeError: Type error occurred in function called by Array.prototype.forEach"},
        {JS_Array_Map, {Bound()}, "TypeError: Type error occurred in function called by Array.prototype.map"},
        {JS_Array_Filter, {Bound()}, "TypeError: Type error occurred in function called by Array.prototype.filter"},
        {JS_Array_Reduce, {Bound()}, "TypeError: Type error occurred in function called by Array.prototype.reduce"},
        {JS_Array_Reduce, {Bound(), Num(0)}, "TypeError: Type error occurred in function called by Array.prototype.reduce"},
        {JS_Array_ReduceRight, {Bound()}, "TypeError: Type error occurred in function called by Array.prototype.reduceRight"},
        {JS_Array_Sort, {Bound()}, "TypeError: Could not convert array entry to string in call to Array.prototype.sort."},
        {JS_Array_Map, {Fn(Throws)}, "RangeError: from the callback"},
        {JS_Array_Sort, {Fn(Throws)}, "RangeError: from the callback"},
    };
    for (const Row& row : rows) {
        RValue result = RValue_MakeUndefined();
        // Two elements are the fewest that reach the callback everywhere: sort needs a pair to
        // compare, and reduce without a start value uses up the first element as its accumulator.
        EXPECT_EQ(jsrt::Call(row.fn, result, row.args, MakeArray({Num(2), Num(1)})), row.expected);
        RValue_FreeToUndefined(&result);
    }
    // Without a self (a method passed as a callback) the generic methods have nothing to work on.
    for (BuiltinFunctionPtr fn : {JS_Array_ToString, JS_Array_Join, JS_Array_ToLocaleString, JS_Array_Concat, JS_Array_Pop,
                                  JS_Array_Push, JS_Array_Reverse, JS_Array_Shift, JS_Array_Slice, JS_Array_Splice})
        EXPECT_EQ(jsrt::Outcome(fn, {Num(1)}, nullptr), "TypeError: NoMessage");
    // An element without a text form stops join and concat.
    RValue holder;
    PLObjectBase* bare = JS_NewPlainObjectWithPrototype(&holder, nullptr, "Object");
    // The "[object Object]" after the bar is Show's output, its brackets around jsrt::Text's
    // "object Object" for the one element. It is not a text produced by join.
    EXPECT_EQ(ResultAndSelf(JS_Array_Join, MakeArray({Obj(bare)}), {}), "TypeError: Array.join : toString on element caused exception | [object Object]");
    // The array is empty, so no separator would be needed, yet the error is expected: the
    // separator is converted regardless of the number of elements.
    EXPECT_EQ(ResultAndSelf(JS_Array_Join, MakeArray({}), {Obj(bare)}), "TypeError: Array.join : toString on seperator caused exception | []");
    // The object that fails here is the argument and not an element of the array, but concat
    // reports both as an element.
    EXPECT_EQ(ResultAndSelf(JS_Array_Concat, MakeArray({}), {Obj(bare)}), "TypeError: Array.concat : toString on element caused exception | []");
}

// The generic methods work on any object with index names and a "length".
TEST_F(ArrayPrototype, GenericMethodsOnPlainObjects) {
    // Index 1 is left out while "length" is 3, so the object has the equivalent of a hole. A new
    // object is made for each row because push, pop, shift, reverse and splice change it.
    auto arrayLike = [] {
        RValue holder;
        PLObjectBase* o = JS_NewPlainObject(&holder);
        o->AddString("0", "a", 7);
        o->AddString("2", "c", 7);
        o->AddReal("length", 3, 7);
        return o;
    };
    // Shift shows how a gap travels: "a" is returned, the missing property 1 makes property 0
    // disappear, "c" moves from 2 to 1, and the length drops to 2. Splice(0, 1) leaves the same
    // state but returns the removed part as an array. Push writes "d" at 3 and "e" at 4; only 0 to
    // 3 are read back, so "e" shows just through the length of 5.
    const struct {
        BuiltinFunctionPtr fn;
        std::vector<RValue> args;
        const char* result;
        const char* after; // properties 0, 1, 2, 3 and length afterwards
    } rows[] = {
        {JS_Array_Join, {}, "a,c", "a unset c unset 3"},
        {JS_Array_Push, {Str("d"), Str("e")}, "real 5", "a unset c d 5"},
        {JS_Array_Pop, {}, "c", "a unset unset unset 2"},
        {JS_Array_Shift, {}, "a", "unset c unset unset 2"},
        {JS_Array_Reverse, {}, "object Object", "c unset a unset 3"},
        {JS_Array_Splice, {Num(0), Num(1)}, "object Array", "unset c unset unset 2"},
        {JS_Array_Slice, {Num(1)}, "object Array", "a unset c unset 3"},
    };
    for (const auto& row : rows) {
        PLObjectBase* o = arrayLike();
        EXPECT_EQ(jsrt::Outcome(row.fn, row.args, o), row.result);
        std::string after;
        for (const char* name : {"0", "1", "2", "3"}) after += jsrt::Read(o, name) + " ";
        // The length reads as "real 3"; cutting 5 characters leaves the bare number used in the
        // table.
        after += jsrt::Read(o, "length").substr(5);
        EXPECT_EQ(after, row.after) << row.result;
    }
}

TEST_F(ArrayPrototype, PrototypeAndConstructor) {
    PLObjectBase* prototype = JS_GetStandardPrototype(StandardPrototype::Array);
    // A fatal check, because the lines below dereference the pointer.
    ASSERT_NE(prototype, nullptr);
    // The class name is not the plain "Array" that real arrays carry, and isArray answers false
    // for the prototype. Code that tests the class before touching an array store will therefore
    // not take the prototype for an array.
    EXPECT_STREQ(prototype->className, "[[Array]]");
    EXPECT_EQ(prototype->prototype, JS_GetObjectPrototype());
    EXPECT_EQ(jsrt::Outcome(JS_ArrayIsArray, {Obj(prototype)}), "bool false");
    // New arrays get the prototype, so their methods are found through the chain.
    PLObjectBase* array = MakeArray({Num(1)});
    // Compares pointers: new arrays share the one prototype object, so a method added to it is
    // visible from them as well.
    EXPECT_EQ(array->prototype, prototype);
    EXPECT_EQ(jsrt::Read(array, "join"), "object Function");
    EXPECT_EQ(jsrt::Read(array, "reduceRight"), "object Function");
    EXPECT_EQ(jsrt::Read(prototype, "constructor"), "object Function");
}

} // namespace
