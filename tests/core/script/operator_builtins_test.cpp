/*
 * Exercises the functions behind the script operators: typeof, new, delete, instanceof, throw,
 * object and array literals, static copying and for-in. Most tests pass values to a function
 * through Call, which returns the text of the raised error or an empty string, and then inspect
 * the result value; a few call the function directly or go through the builtin table by id to see
 * what happens to the caller's own arguments. The function table, script table, global object and
 * constructor records are process-wide and keep what earlier tests put there, so tests measure
 * from a starting count or use names of their own.
 */
#include "engine/core/script/operator_builtins.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "engine/core/code/game_header.h"
#include "engine/core/code/builtin_table.h"
#include "engine/core/code/global_object.h"
#include "engine/core/code/scripts.h"
#include "engine/core/code/variable_names.h"
#include "engine/core/method_value.h"
#include "engine/core/object_base.h"
#include "engine/core/runtime_error.h"
#include "engine/core/script_array.h"
#include "engine/core/script/array_objects.h"
#include "engine/core/script/property_defaults.h"
#include "engine/core/script/script_exception.h"
#include "tests/support/object_runtime_calls.h"

namespace {

// The returned value owns one reference to a new string record, so the test must free it. Plain
// copies of the value share that record without raising its count.
RValue Str(const char* text) {
    RValue v;
    RValue_InitString(&v, text);
    v.flags = 0;
    return v;
}
// Accepts null: the result is then a value of object kind with no object behind it, which the
// operators treat differently from the null kind and from undefined.
RValue Obj(PLObjectBase* object) {
    RValue v = RValue_MakeUndefined();
    v.obj = object;
    v.kind = VALUE_OBJECT;
    return v;
}
// Unset is a kind apart from undefined. typeof names both "undefined", but new and instanceof
// report an unset operand as one that does not exist.
RValue Unset() {
    RValue v = RValue_MakeUndefined();
    v.kind = VALUE_UNSET;
    return v;
}
RValue Null() {
    RValue v = RValue_MakeUndefined();
    v.kind = VALUE_NULL;
    return v;
}

using jsrt::Call;

PLObjectBase* NewPlain() {
    RValue holder;
    return JS_NewPlainObject(&holder);
}

// Keeps the object runtime flag from leaking between tests. The global object is created only if
// there is none and is never torn down here, so variables added by one test are still there for
// the next.
class OperatorBuiltins : public ::testing::Test {
protected:
    void SetUp() override {
        m_savedRuntime = g_HeaderObjectRuntime;
        // With the runtime off, errors arrive as bare messages. With it on, the same failure
        // carries a "TypeError: " prefix, so the expected texts below depend on this line.
        g_HeaderObjectRuntime = false;
        if (!Variable_GetGlobalObject()) Variable_CreateGlobalObject(4);
    }
    void TearDown() override { g_HeaderObjectRuntime = m_savedRuntime; }
    RValue result = RValue_MakeUndefined();

private:
    bool m_savedRuntime = false;
};

// The registration order fixes every entry's id; bytecode of every game relies on it.
TEST(OperatorRegistration, RegistersEveryEntryInItsFixedOrderWithItsDeclaredCount) {
    struct Expected {
        const char* name;
        int32_t argumentCount;
    };
    const Expected expected[] = {
        {"$PRINT", 1}, {"$FAIL", 1}, {"$ERROR", 1}, {"ERROR", 1}, {"testFailed", 1}, {"@@typeof@@", 1},
        {"@@new@@", 1}, {"@@delete@@", 1}, {"@@try_hook@@", 2}, {"@@try_unhook@@", 0},
        {"exception_unhandled_handler", 1}, {"@@throw@@", 1}, {"@@finish_catch@@", 0},
        {"@@finish_finally@@", 0}, {"@@script_ref@@", 0}, {"@@instanceof@@", 2}, {"@@This@@", 0},
        {"@@Null@@", 0}, {"@@NullObject@@", 0}, {"@@Other@@", 0}, {"@@Global@@", 0}, {"@@GetInstance@@", 1},
        {"@@GlobalScope@@", 0}, {"@@NewTWCArray@@", 0}, {"@@NewArray@@", 0}, {"@@NewObject@@", 0},
        {"@@NewTWCObject@@", 0}, {"@@NewProperty@@", 0}, {"@@CopyStatic@@", 1}, {"@@ForInIterator@@", 0},
        {"@@ForInIteratorGetNext@@", 0}, {"@@ForInIteratorDelete@@", 0},
    };
    // The table may already hold entries, from an earlier test for instance, and registering
    // appends to them. Ids are therefore compared relative to this count.
    const int32_t first = Code_Function_GetCount();
    JS_RegisterOperatorFunctions();
    ASSERT_EQ(Code_Function_GetCount() - first, static_cast<int32_t>(std::size(expected)));
    ASSERT_EQ(JS_OperatorFunctionCount(), static_cast<int32_t>(std::size(expected)));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const BuiltinFunction* entry = Code_Function_GetEntry(first + static_cast<int32_t>(i));
        ASSERT_NE(entry, nullptr);
        EXPECT_STREQ(entry->name, expected[i].name) << i;
        EXPECT_EQ(entry->argumentCount, expected[i].argumentCount) << expected[i].name;
        EXPECT_NE(entry->function, nullptr) << expected[i].name;
    }
    // The four failure hooks are one function.
    for (int i = 2; i <= 4; ++i)
        EXPECT_EQ(Code_Function_GetEntry(first + i)->function, Code_Function_GetEntry(first + 1)->function);
}

// Outside any bytecode run the try entries have no call to work on: they do nothing, and a throw finds
// no handler.
TEST(OperatorRegistration, TryEntriesOutsideBytecode) {
    const int32_t first = Code_Function_GetCount();
    JS_RegisterOperatorFunctions();
    // Searches from the start of this registration, so an older entry of the same name is passed
    // over. A missing name gives -1, which the assertion in the loop rejects before it is used as
    // an id.
    auto idOf = [first](const char* name) {
        for (int32_t i = first; i < Code_Function_GetCount(); ++i)
            if (std::string(Code_Function_GetEntry(i)->name) == name) return i;
        return -1;
    };
    RValue two[2] = {RValue_MakeReal(8), RValue_MakeReal(-1)};
    RValue* twoPointers[2] = {&two[0], &two[1]};
    // All four get two arguments, although only the first declares that many.
    for (const char* name : {"@@try_hook@@", "@@try_unhook@@", "@@finish_catch@@", "@@finish_finally@@"}) {
        const int32_t id = idOf(name);
        ASSERT_GE(id, 0) << name;
        RValue result = RValue_MakeUndefined();
        EXPECT_NO_THROW(Builtin_CallByIndex(nullptr, nullptr, result, 2, id, twoPointers)) << name;
    }
    RValue thrown;
    RValue_InitString(&thrown, "x");
    RValue* thrownPointer = &thrown;
    RValue result = RValue_MakeUndefined();
    // Caught by hand because the text matters, not just the type: it must hold the thrown value
    // "x" and, as no bytecode is running, the line that stands in for a call stack.
    try {
        Builtin_CallByIndex(nullptr, nullptr, result, 1, idOf("@@throw@@"), &thrownPointer);
        ADD_FAILURE() << "@@throw@@ did not raise";
    } catch (const ScriptRuntimeError& e) {
        EXPECT_EQ(std::string(e.what()), "Unable to find a handler for exception x\nNO CALLSTACK\n");
    }
    // The throw leaves the test's reference in place, so the string is released here.
    RValue_FreeToUndefined(&thrown);
}

// The less obvious rows: a null object pointer and the null kind are both "object", a method
// reference is "function" although it is an object too, and a raw script array has no name of its
// own and gives "[[unknown]]".
TEST_F(OperatorBuiltins, TypeOfNamesEveryKind) {
    PLObjectBase* plain = NewPlain();
    RValue method;
    RValue_NewMethodRef(&method);
    RValue array;
    array.arr = Array_Create();
    array.flags = 0;
    array.kind = VALUE_ARRAY;
    // A boolean keeps its truth value in the real field, so changing the kind of a real is enough
    // to make one.
    RValue boolean = RValue_MakeReal(1);
    boolean.kind = VALUE_BOOL;
    const struct {
        RValue value;
        const char* name;
    } cases[] = {
        {RValue_MakeReal(1.5), "number"}, {RValue_MakeInt32(3), "number"}, {RValue_MakeInt64(3), "number"},
        {Str("x"), "string"}, {RValue_MakeUndefined(), "undefined"}, {Unset(), "undefined"},
        {method, "function"}, {Obj(plain), "object"}, {Obj(nullptr), "object"}, {Null(), "object"},
        {boolean, "boolean"}, {array, "[[unknown]]"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Call(F_JS_TypeOf, result, {c.value}), "");
        EXPECT_STREQ(RValue_GetCString(&result), c.name);
    }
    // Index 3 is the string row, the one row whose text nothing else owns. It has to follow that
    // row if the table is reordered.
    RValue text = cases[3].value;
    text.Free();
    array.Free();
    result.Free();
}

// The message must come through unchanged, with no prefix or call stack added.
TEST_F(OperatorBuiltins, FailHooksRaiseTheirArgumentAsTheMessage) {
    RValue message = Str("expected 3");
    EXPECT_EQ(Call(F_JS_Fail, result, {message}), "expected 3");
    message.Free();
}

// For instanceof the right operand comes first in the arguments: an unset first argument is
// reported as the rhs, an unset second one as the lhs. A missing argument to new reads the same as
// an unset one.
TEST_F(OperatorBuiltins, ErrorsOfNewInstanceofAndForIn) {
    PLObjectBase* plain = NewPlain();
    RValue method;
    CScriptRef* noConstruct = RValue_NewMethodRef(&method);
    // The method stays a function but has no instance check. The table uses it for the instanceof
    // error ending in (1), where a plain object gets the one ending in (2), and for the new error
    // about a missing constructor.
    noConstruct->hasInstanceFn = nullptr;
    // Numbers separate the two forms of new: F_JS_New rejects 1 as not an object, while
    // F_JS_NewTWCObject also accepts script ids, so 7 is rejected as not naming a function.
    const struct {
        BuiltinFunctionPtr fn;
        std::vector<RValue> args;
        const char* error;
    } cases[] = {
        {F_JS_New, {}, "ReferenceError: Trying to find a constructor which does not exist"},
        {F_JS_New, {Unset()}, "ReferenceError: Trying to find a constructor which does not exist"},
        {F_JS_New, {RValue_MakeReal(1)}, "Trying to construct something which isn't an object"},
        {F_JS_New, {Obj(plain)}, "Trying to construct something that isn't a function"},
        {F_JS_New, {method}, "Trying to construct something that does not have a constructor"},
        {F_JS_InstanceOf, {Obj(plain), Unset()}, "ReferenceError: lhs of instanceof does not exist"},
        {F_JS_InstanceOf, {Unset(), Obj(plain)}, "ReferenceError: rhs of instanceof does not exist"},
        {F_JS_InstanceOf, {RValue_MakeReal(2), Obj(plain)},
         "Trying to look for instances of something which isn't an object"},
        {F_JS_InstanceOf, {Obj(plain), Obj(plain)},
         "Trying to find instances of something which isn't a function (2)"},
        {F_JS_InstanceOf, {method, Obj(plain)}, "Trying to find instances of something which isn't a function (1)"},
        {F_JS_NewTWCObject, {Unset()}, "ReferenceError: Trying to find a constructor which does not exist"},
        {F_JS_NewTWCObject, {Obj(plain)}, "Trying to construct something that isn't a function"},
        {F_JS_NewTWCObject, {RValue_MakeReal(7)}, "Trying to construct something that isn't a function"},
        {F_JS_ForInIteratorGetNext, {RValue_MakeReal(1)},
         "For-in loop stack inbalance - expecting the iterator to be on top of the stack at this point"},
        {F_JS_ForInIteratorDelete, {Obj(plain)},
         "For-in loop stack inbalance - expecting the iterator to be on top of the stack at this point"},
    };
    for (const auto& c : cases) {
        // A fresh result for each row keeps one failing call from affecting the next.
        RValue r = RValue_MakeUndefined();
        EXPECT_EQ(Call(c.fn, r, c.args), c.error);
        r.Free();
    }
}

// The message quotes the number as passed, not the offset from the script base: the base is
// 100000, so adding 77777 gives 177777. Negative numbers are refused in the same way.
TEST_F(OperatorBuiltins, UnhandledHandlerRefusesNumbersThatNameNoFunction) {
    EXPECT_EQ(Call(F_JS_ExceptionUnhandledHandler, result, {RValue_MakeReal(kFirstScriptFunctionId + 77777)}),
              "attempting to call invalid function with script index 177777");
    EXPECT_EQ(Call(F_JS_ExceptionUnhandledHandler, result, {RValue_MakeReal(-3)}),
              "attempting to call invalid function with script index -3");
    // Undefined is accepted as a handler, and the call returns the one before it. The two refused
    // numbers must therefore not have been installed.
    EXPECT_EQ(Call(F_JS_ExceptionUnhandledHandler, result, {RValue_MakeUndefined()}), "");
    EXPECT_EQ(result.Kind(), VALUE_UNDEFINED); // no handler was installed before
}

// The null object is the right operand here. It ends the test with a boolean false before the
// function checks, which would raise an error for a plain object in that place.
TEST_F(OperatorBuiltins, InstanceofOfAnObjectValueWithoutObjectIsFalse) {
    EXPECT_EQ(Call(F_JS_InstanceOf, result, {Obj(nullptr), RValue_MakeReal(1)}), "");
    EXPECT_EQ(result.Kind(), VALUE_BOOL);
    EXPECT_EQ(result.real, 0.0);
}

TEST_F(OperatorBuiltins, TypeErrorsThrowErrorObjectsWhileTheObjectRuntimeIsOn) {
    // Set after SetUp has saved the flag, so TearDown puts the old value back even if an
    // expectation fails.
    g_HeaderObjectRuntime = true;
    PLObjectBase* plain = NewPlain();
    EXPECT_EQ(Call(F_JS_New, result, {Obj(plain)}), "TypeError: Trying to construct something that isn't a function");
}

// Arguments alternate between name and value, so the four here make the two members a = 1 and b =
// "x".
TEST_F(OperatorBuiltins, NewObjectMakesEnumerableMembersFromPairs) {
    RValue a = Str("a"), b = Str("b"), x = Str("x");
    EXPECT_EQ(Call(F_JS_NewObject, result, {a, RValue_MakeReal(1), b, x}), "");
    ASSERT_EQ(result.Kind(), VALUE_OBJECT);
    EXPECT_STREQ(result.obj->className, "Object");
    RValue va, vb;
    JS_GetOwnProperty(result.obj, &va, "a");
    // Reading a property takes no reference, which is why the count below stays at 2, one for the
    // test and one for the member, and why vb is not freed.
    JS_GetOwnProperty(result.obj, &vb, "b");
    EXPECT_EQ(va.Kind(), VALUE_REAL);
    EXPECT_EQ(va.real, 1.0);
    // Bit 1 of the attributes is what for-in looks at: members added with 7 are listed in the
    // tests below, those added with 6 are not.
    EXPECT_EQ(va.flags, 7u);
    EXPECT_STREQ(RValue_GetCString(&vb), "x");
    EXPECT_EQ(vb.flags, 7u);
    EXPECT_EQ(x.str->count, 2); // the member holds its own reference
    a.Free();
    b.Free();
    x.Free();
}

TEST_F(OperatorBuiltins, NewTWCArrayHoldsTheArgumentsInOrderWithoutChangingTheOwner) {
    // A nonzero owner makes both mistakes visible: stamping the new array with 1234, or replacing
    // the current owner while the array is filled.
    Array_SetCurrentOwner(1234);
    RValue text = Str("t");
    EXPECT_EQ(Call(F_JS_NewTWCArray, result, {RValue_MakeReal(1), text, RValue_MakeInt32(3)}), "");
    ASSERT_EQ(result.Kind(), VALUE_ARRAY);
    RefDynamicArrayOfRValue* array = result.arr;
    EXPECT_EQ(array->count, 1);
    EXPECT_EQ(array->owner, 0);
    ASSERT_EQ(array->length, 3);
    EXPECT_EQ(array->items[0].real, 1.0);
    EXPECT_STREQ(RValue_GetCString(&array->items[1]), "t");
    // Elements keep their kind; the int32 argument is not turned into a real.
    EXPECT_EQ(array->items[2].i32, 3);
    EXPECT_EQ(Array_GetCurrentOwner(), 1234);
    // The current owner is global state, so it is put back for later tests.
    Array_SetCurrentOwner(0);
    text.Free();
    result.Free();
}

// An array literal of the object runtime: an "Array" object whose store holds counted copies of the
// arguments (attribute bits 7), with room for at least 8 elements so that short literals never grow.
TEST_F(OperatorBuiltins, NewArrayMakesAnArrayObjectOfTheArguments) {
    struct Row {
        int count;
        int32_t capacity;
    };
    // Capacity is the larger of the argument count and 8: 0 and 3 arguments give 8, while 11 give
    // exactly 11 with no spare room.
    for (const Row row : {Row{0, 8}, Row{3, 8}, Row{11, 11}}) {
        RValue text = Str("t");
        std::vector<RValue> args;
        // Element 1 is the counted string and the others are 0, 20, 30 and so on, so both a wrong
        // order and a missed reference would show. With no arguments the string is never used and
        // its count stays 1.
        for (int i = 0; i < row.count; ++i) args.push_back(i == 1 ? text : RValue_MakeReal(i * 10));
        EXPECT_EQ(Call(F_JS_NewArray, result, args), "") << row.count;
        ASSERT_EQ(result.Kind(), VALUE_OBJECT) << row.count;
        EXPECT_STREQ(result.obj->className, "Array");
        PLObjectBase* store = JS_ArrayStore(result.obj);
        ASSERT_NE(store, nullptr);
        // The length is the number of arguments, kept apart from the slot count, which also covers
        // the unused cells.
        EXPECT_EQ(JS_ArrayStoreLength(store), static_cast<uint32_t>(row.count));
        EXPECT_EQ(store->slotCount, row.capacity) << row.count;
        for (int i = 0; i < row.count; ++i) {
            const RValue& cell = store->Slots()[i];
            EXPECT_EQ(cell.flags, 7u) << row.count << " element " << i;
            if (i == 1) EXPECT_STREQ(RValue_GetCString(&cell), "t");
            else EXPECT_EQ(cell.real, i * 10.0);
        }
        EXPECT_EQ(text.str->count, row.count > 1 ? 2 : 1) << "an element holds its own reference";
        // Spare cells must be unset rather than undefined, since undefined is a value that a
        // script can store.
        for (int i = row.count; i < row.capacity; ++i) EXPECT_EQ(store->Slots()[i].Kind(), VALUE_UNSET);
        RValue element;
        JS_GetOwnProperty(result.obj, &element, "0");
        EXPECT_EQ(element.Kind(), row.count ? VALUE_REAL : VALUE_UNDEFINED) << "index names read the elements";
        text.Free();
        result.Free();
    }
}

TEST_F(OperatorBuiltins, DeleteReleasesItsArgumentAndLeavesItUndefined) {
    RValue text = Str("gone");
    RefString* record = text.str;
    ++record->count; // the test's own reference
    // This copy does not count, so the record stands at 2: one reference for the value that delete
    // releases, one for the test. Afterwards 1 is left, and the record can still be inspected.
    std::vector<RValue> args{text};
    result = RValue_MakeReal(5);
    // Called directly so that args[0] can be examined after the function has changed it.
    F_JS_Delete(result, nullptr, nullptr, 1, args.data());
    EXPECT_EQ(args[0].Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(record->count, 1);
    EXPECT_EQ(result.real, 5.0); // the result is left as the caller made it (undefined for a call)
    record->Unref();
}

// The last id in the list, 99999, is the nearest one below the script range. NaN compares false
// with both sides of a bound, so a range check has to be written in a way that still turns it
// away.
TEST_F(OperatorBuiltins, ScriptRefOfIdsBelowTheScriptRangeLeavesTheResult) {
    // None of these ids names a script; INT32_MIN less the script base would overflow.
    for (double id : {-2147483648.0, std::numeric_limits<double>::quiet_NaN(),
                      -std::numeric_limits<double>::infinity(), -1.0, 0.0, kFirstScriptFunctionId - 1.0}) {
        // The 5 is a marker: if the function wrote anything to the result, it would be gone.
        result = RValue_MakeReal(5);
        EXPECT_EQ(Call(F_JS_ScriptRef, result, {RValue_MakeReal(id)}), "") << id;
        EXPECT_EQ(result.Kind(), VALUE_REAL) << id;
        EXPECT_EQ(result.real, 5.0) << id;
    }
}

TEST_F(OperatorBuiltins, DeleteThroughTheBuiltinTableReleasesTheCallersValueOnce) {
    int32_t id = -1;
    // Registers only when the name is unknown, so the test works both alone and after the
    // registration tests. The second lookup fills in the id in either case.
    if (!Code_Function_Find("@@delete@@", &id)) JS_RegisterOperatorFunctions();
    ASSERT_TRUE(Code_Function_Find("@@delete@@", &id));
    RValue text = Str("gone through the table");
    RefString* record = text.str;
    ++record->count; // the test's own reference
    // The table takes pointers to values, so the entry works on text itself and not on a copy.
    // Were a copy released instead, text would keep a stale reference and its later Free would
    // drop the count once too often.
    RValue* argv[] = {&text};
    Builtin_CallByIndex(nullptr, nullptr, result, 1, id, argv);
    EXPECT_EQ(text.Kind(), VALUE_UNDEFINED); // the caller's value is the one released
    EXPECT_EQ(record->count, 1);
    text.Free(); // releases nothing more
    EXPECT_EQ(record->count, 1);
    record->Unref();
}

// Self and other are two different objects, so a mix-up between them would show. The global
// entries ignore both and return the same object.
TEST_F(OperatorBuiltins, SelfOtherGlobalAndNulls) {
    PLObjectBase* self = NewPlain();
    PLObjectBase* other = NewPlain();
    F_JS_This(result, self, other, 0, nullptr);
    EXPECT_EQ(result.obj, self);
    F_JS_Other(result, self, other, 0, nullptr);
    EXPECT_EQ(result.obj, other);
    F_JS_Global(result, self, other, 0, nullptr);
    EXPECT_EQ(result.obj, Variable_GetGlobalObject());
    F_JS_GlobalScope(result, self, other, 0, nullptr);
    EXPECT_EQ(result.obj, Variable_GetGlobalObject());
    // Two kinds of null: this one is an object value whose pointer is null, the other has a kind
    // of its own with no object involved.
    F_JS_NullObject(result, self, other, 0, nullptr);
    EXPECT_EQ(result.Kind(), VALUE_OBJECT);
    EXPECT_EQ(result.obj, nullptr);
    F_JS_Null(result, self, other, 0, nullptr);
    EXPECT_EQ(result.Kind(), VALUE_NULL);
}

// The arguments arrive in the opposite order from the slots: setter first, then getter. Swapping
// either side alone would make reads call the setter.
TEST_F(OperatorBuiltins, NewPropertyPutsGetterInSlotZeroAndSetterInSlotOne) {
    RValue getter, setter;
    PLObjectBase* g = RValue_NewMethodRef(&getter);
    PLObjectBase* s = RValue_NewMethodRef(&setter);
    EXPECT_EQ(Call(F_JS_NewProperty, result, {setter, getter}), "");
    ASSERT_EQ(result.Kind(), VALUE_OBJECT);
    EXPECT_EQ(result.obj->objectType, OBJECT_TYPE_ACCESSOR);
    EXPECT_EQ(result.obj->PeekSlot(0)->Kind(), VALUE_ACCESSOR);
    EXPECT_EQ(result.obj->PeekSlot(0)->obj, g);
    EXPECT_EQ(result.obj->PeekSlot(1)->obj, s);
}

// ---------------------------------------------------------------------------------------------------
// Constructors and statics

int g_constructorCalls = 0;
// Together with the call count this records the latest constructor run. The tests reset the count
// where they compare it, but not the pointers.
PLObjectBase* g_constructedSelf = nullptr;
PLObjectBase* g_constructedOther = nullptr;

// A compiled constructor as the game's scripts write it: statics first, then the body.
RValue& PointConstructor(PLObjectBase* self, PLObjectBase* other, RValue& result, int argc, RValue** args) {
    ++g_constructorCalls;
    g_constructedSelf = self;
    g_constructedOther = other;
    // With null statics there are no members to copy, and the struct is given back the prototype
    // that new has already set.
    Object_CopyStatic(self, self->prototype, nullptr);
    // x exists only when an argument was passed, which lets a test see whether arguments reached
    // the constructor.
    if (argc > 0) self->AddValue("x", args[0], 7);
    return result;
}
// The part after "twc_Script_" is the short name under which the method is stored on the global
// object, here "OpPoint".
ScriptTableEntry g_pointEntry{"twc_Script_OpPoint", PointConstructor, nullptr};
ScriptTableEntry g_plainEntry{"twc_Script_OpNotAConstructor", PointConstructor, nullptr};

TEST_F(OperatorBuiltins, NewOfAScriptIdMakesTheGlobalMethodOnFirstUseAndRunsTheConstructor) {
    const int32_t index = Script_AddName(g_pointEntry.name);
    Script_Data(index)->entry = &g_pointEntry;
    // Marks the script as a constructor. The next test leaves this out, and new then refuses the
    // script.
    Script_Data(index)->codeIndex = static_cast<int32_t>(0x80000001u);
    const int32_t id = kFirstScriptFunctionId + index;
    PLObjectBase* caller = NewPlain();
    PLObjectBase* global = Variable_GetGlobalObject();
    // The name must still be unknown, otherwise the first-use path is not taken. No other test may
    // use it beforehand.
    EXPECT_LT(Code_Variable_Lookup("OpPoint"), 0);

    g_constructorCalls = 0;
    // The first argument selects the script and the rest are passed on, so the constructor sees 4
    // as its args[0]. The caller's self becomes the constructor's other.
    EXPECT_EQ(Call(F_JS_NewTWCObject, result, {RValue_MakeReal(id), RValue_MakeReal(4)}, caller), "");
    ASSERT_EQ(result.Kind(), VALUE_OBJECT);
    PLObjectBase* first = result.obj;
    EXPECT_EQ(g_constructorCalls, 1);
    EXPECT_EQ(g_constructedSelf, first);
    EXPECT_EQ(g_constructedOther, caller);
    // The prototype belongs to the script, not to the single object, which is why the second
    // struct below shares it.
    EXPECT_EQ(first->prototype, Method_FromScriptId(id));
    RValue x;
    JS_GetOwnProperty(first, &x, "x");
    EXPECT_EQ(x.real, 4.0);

    // The method value was stored on the global object under the short name and is reused.
    const int32_t varId = Code_Variable_Lookup("OpPoint");
    ASSERT_GE(varId, 0);
    const RValue* stored = global->PeekSlot(varId);
    ASSERT_NE(stored, nullptr);
    ASSERT_EQ(stored->Kind(), VALUE_OBJECT);
    PLObjectBase* method = stored->obj;
    RValue second = RValue_MakeUndefined();
    // The second call finds the stored method: the slot must hold the same object as before, while
    // the struct it returns is a new one.
    EXPECT_EQ(Call(F_JS_NewTWCObject, second, {RValue_MakeReal(id)}, caller), "");
    EXPECT_EQ(global->PeekSlot(varId)->obj, method);
    EXPECT_NE(second.obj, first);
    EXPECT_EQ(second.obj->prototype, first->prototype);
    EXPECT_EQ(g_constructorCalls, 2);
}

TEST_F(OperatorBuiltins, NewOfAMethodWithoutTheConstructorFlagFails) {
    const int32_t index = Script_AddName(g_plainEntry.name);
    Script_Data(index)->entry = &g_plainEntry;
    g_constructorCalls = 0;
    EXPECT_EQ(Call(F_JS_NewTWCObject, result, {RValue_MakeReal(kFirstScriptFunctionId + index)}),
              "target function for 'new' must be a constructor");
    // The refusal has to come before the script runs, so no half-built struct is ever passed to
    // it.
    EXPECT_EQ(g_constructorCalls, 0);
}

TEST_F(OperatorBuiltins, NewRunsABoundConstructorWithTheNewStructAndLeavesTheBindingAlone) {
    RValue method;
    RValue_MakeMethod(&method, PointConstructor, nullptr);
    auto* ref = static_cast<CScriptRef*>(method.obj);
    // This method does not come from the script table, so the flag is set on the reference itself.
    ref->flags |= kObjectFlagConstructor;
    PLObjectBase* boundTo = NewPlain();
    // A bound self would normally stand in for the caller's. Under new the constructor must get
    // the fresh struct instead, and the binding must be unchanged afterwards.
    ref->boundSelf = Obj(boundTo);
    EXPECT_EQ(Call(F_JS_NewTWCObject, result, {method}), "");
    EXPECT_EQ(g_constructedSelf, result.obj);
    EXPECT_EQ(ref->boundSelf.obj, boundTo);
}

// The first copy brings count = 0 and the label into the prototype. The script then changes count
// to 5, and the copy for the second struct must not reset it to 0.
TEST_F(OperatorBuiltins, StaticsAreCopiedOnceIntoThePrototype) {
    PLObjectBase* statics = NewPlain();
    statics->AddReal("count", 0, 7);
    statics->AddString("label", "p", 7);
    PLObjectBase* prototype = NewPlain();
    PLObjectBase* a = NewPlain();
    PLObjectBase* b = NewPlain();

    Object_CopyStatic(a, prototype, statics);
    EXPECT_EQ(a->prototype, prototype);
    RValue count;
    JS_GetOwnProperty(prototype, &count, "count");
    ASSERT_EQ(count.Kind(), VALUE_REAL);
    prototype->AddReal("count", 5, 7); // a static changed by the first struct's code

    Object_CopyStatic(b, prototype, statics);
    // Skipping the copy does not skip the link: each struct still gets the prototype.
    EXPECT_EQ(b->prototype, prototype);
    JS_GetOwnProperty(prototype, &count, "count");
    EXPECT_EQ(count.real, 5.0);
    RValue label;
    JS_GetOwnProperty(prototype, &label, "label");
    EXPECT_STREQ(RValue_GetCString(&label), "p");
    JS_GetOwnProperty(statics, &label, "label");
    EXPECT_EQ(label.str->count, 2); // statics and prototype each hold a reference

    // @@CopyStatic@@ finds the marker and copies nothing either.
    statics->AddReal("count", 9, 7);
    // The source now says 9, yet the prototype keeps 5, since later changes to the statics are not
    // carried over.
    Object_CopyStatic(b, prototype, statics);
    JS_GetOwnProperty(prototype, &count, "count");
    EXPECT_EQ(count.real, 5.0);
}

TEST_F(OperatorBuiltins, CopyStaticIntoItselfKeepsTheValues) {
    PLObjectBase* shared = NewPlain();
    shared->AddString("name", "kept", 7);
    PLObjectBase* self = NewPlain();
    // Source and destination are the same object, so releasing the old string before taking the
    // new one would destroy the value being copied.
    Object_CopyStatic(self, shared, shared);
    RValue name;
    JS_GetOwnProperty(shared, &name, "name");
    EXPECT_STREQ(RValue_GetCString(&name), "kept");
    EXPECT_EQ(self->prototype, shared);
}

// ---------------------------------------------------------------------------------------------------
// For-in

std::vector<std::string> ForIn(const RValue& target) {
    std::vector<std::string> names;
    RValue iterator = RValue_MakeUndefined();
    RValue arg = target;
    F_JS_ForInIterator(iterator, nullptr, nullptr, 1, &arg);
    // A target with nothing to walk gives undefined instead of an iterator, so there is nothing to
    // advance or delete.
    if (iterator.Kind() == VALUE_UNDEFINED) return names;
    EXPECT_EQ(iterator.Kind(), VALUE_ITERATOR);
    RValue copy;
    RValue_Copy(&copy, &iterator); // loops keep the iterator on their stack and copy it around
    // The bound turns an iterator that never ends into a wrong list of names instead of a hanging
    // test.
    for (int guard = 0; guard < 100; ++guard) {
        RValue name = RValue_MakeUndefined();
        F_JS_ForInIteratorGetNext(name, nullptr, nullptr, 1, &copy);
        if (name.Kind() == VALUE_UNDEFINED) break;
        // The text is copied into the list before the name value is freed.
        names.emplace_back(RValue_GetCString(&name));
        name.Free();
    }
    RValue scratch = RValue_MakeUndefined();
    F_JS_ForInIteratorDelete(scratch, nullptr, nullptr, 1, &copy);
    return names;
}

TEST_F(OperatorBuiltins, ForInYieldsEnumerableNamesThenUnshadowedPrototypeNames) {
    PLObjectBase* prototype = NewPlain();
    prototype->AddReal("shared", 1, 7);
    prototype->AddReal("shadowed", 2, 7);
    prototype->AddReal("hiddenInProto", 3, 6);
    PLObjectBase* object = NewPlain();
    PLObjectBase_SetPrototype(object, prototype);
    object->AddReal("own", 1, 7);
    object->AddReal("shadowed", 5, 7);
    object->AddReal("notEnumerable", 1, 6);
    // This member has the enumerable bit, so only its name in double brackets can keep it out of
    // the list.
    object->AddReal("[[PrimitiveValue]]", 1, 7);

    std::vector<std::string> names = ForIn(Obj(object));
    // Sorting leaves the comparison to the set of names. A name listed twice would still fail, so
    // "shadowed" has to appear once although both objects have it.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"own", "shadowed", "shared"}));
}

TEST_F(OperatorBuiltins, ForInOverNothingRunsZeroTimes) {
    EXPECT_TRUE(ForIn(RValue_MakeUndefined()).empty());
    EXPECT_TRUE(ForIn(Null()).empty());
    EXPECT_TRUE(ForIn(Unset()).empty());
    RValue scratch = RValue_MakeUndefined();
    RValue undefined = RValue_MakeUndefined();
    // Loops over nothing leave undefined where the iterator would be, so delete has to accept it.
    // Another value, such as a plain object, raises the stack error tested above.
    EXPECT_EQ(Call(F_JS_ForInIteratorDelete, scratch, {undefined}), "");
}

// A number is walked as its Number wrapper, which has no visible names; a string as its String
// wrapper, whose names are the indices of its UTF-16 units.
TEST_F(OperatorBuiltins, ForInOverAPrimitiveWalksItsWrapper) {
    EXPECT_EQ(ForIn(RValue_MakeReal(3)), std::vector<std::string>{});
    RValue text;
    // Seven bytes of UTF-8 holding three characters of one, two and four bytes. They take 1 + 1 +
    // 2 UTF-16 units, the last being a surrogate pair, so the names run from 0 to 3.
    RValue_InitString(&text, "a\xC3\xA9\xF0\x9F\x98\x80");
    EXPECT_EQ(ForIn(text), (std::vector<std::string>{"0", "1", "2", "3"}));
    RValue_FreeToUndefined(&text);
}

} // namespace
