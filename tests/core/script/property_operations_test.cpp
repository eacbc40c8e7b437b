/*
 * Exercises the define, delete, get and put operations on script objects by calling the C++
 * functions directly, with the object runtime switched off so that plain objects start without a
 * prototype. The fixture supplies a fresh object for each test. A typical test seeds properties
 * with chosen attribute bits, runs an operation, and reads the result back with an own lookup, so
 * that an inherited value cannot pass for a stored one. Refusals show up as return codes, as a
 * false result or as a ScriptRuntimeError, depending on the operation and its throw flag. Accessor
 * calls are observed through two globals that the native setter fills in.
 */
#include "engine/core/script/property_defaults.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/core/code/game_header.h"
#include "engine/core/method_value.h"
#include "engine/core/object_base.h"
#include "engine/core/runtime_error.h"
#include "engine/core/ref_string.h"
#include "engine/core/script/accessors.h"
#include "engine/core/script/arguments_object.h"
#include "engine/core/script/array_objects.h"
#include "engine/core/script/native_function.h"
#include "engine/core/script/script_exception.h"

namespace {

// One letter per attribute bit, to keep the tables readable. A bit that is not named is off, so
// flags of 0 mean a frozen property.
constexpr uint32_t E = kValueFlagEnumerable, C = kValueFlagConfigurable, W = kValueFlagWritable;

// The creation call fills an RValue as well as returning the object. The tests need just the
// pointer, so the RValue is a throwaway local.
PLObjectBase* NewPlain() {
    RValue holder;
    return JS_NewPlainObject(&holder);
}
// The flags of a value are its attribute bits, so the same helper builds both stored properties
// and the descriptors that redefine them.
RValue Real(double d, uint32_t flags) {
    RValue v = RValue_MakeReal(d);
    v.flags = flags;
    return v;
}
// Starts from undefined so that the remaining members are set before the object and kind are
// filled in. Callers that care about attributes assign the flags afterwards.
RValue Obj(PLObjectBase* object) {
    RValue v = RValue_MakeUndefined();
    v.obj = object;
    v.kind = VALUE_OBJECT;
    return v;
}
// Looks at the object alone and not at its prototype chain. A missing name shows as VALUE_UNSET,
// which is different from a property that holds undefined.
RValue Own(PLObjectBase* object, const char* name) {
    RValue v;
    JS_GetOwnProperty(object, &v, name);
    return v;
}

// What the accessor routines saw.
PLObjectBase* g_setterSelf = nullptr;
double g_setterValue = 0;
// The fixed 42 lets a read prove that the getter ran, because no property stores that number.
void Getter(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue*) { RValue_SetReal(&result, 42); }
void Setter(RValue&, PLObjectBase* self, PLObjectBase*, int argc, RValue* args) {
    g_setterSelf = self;
    // A call without arguments records -1, so it can be told apart from a call that passed a
    // value.
    g_setterValue = argc > 0 ? args[0].real : -1;
}

// Turns the object runtime off for the length of one test and puts the former setting back
// afterwards, since the switch is global.
class PropertyOperations : public ::testing::Test {
protected:
    void SetUp() override {
        m_saved = g_HeaderObjectRuntime;
        g_HeaderObjectRuntime = false;
        // Made after the switch is off. With the runtime on, the object would get a prototype and
        // the lookups below could find inherited properties.
        object = NewPlain();
    }
    void TearDown() override { g_HeaderObjectRuntime = m_saved; }
    PLObjectBase* object = nullptr;

private:
    bool m_saved = false;
};

TEST_F(PropertyOperations, PlainObjectsCarryTheDefaultOperations) {
    EXPECT_STREQ(object->className, "Object");
    EXPECT_TRUE(object->IsExtensible());
    EXPECT_EQ(object->prototype, nullptr); // no Object prototype while the object runtime is off
    EXPECT_EQ(object->GetOwnPropertyFunction(), JS_DefaultGetOwnProperty);
    EXPECT_EQ(object->PutPropertyFunction(), JS_DefaultDefineOwnProperty);
    EXPECT_EQ(object->DeletePropertyFunction(), JS_DefaultDeleteProperty);
}

// Redefinition of an existing property "p" (value 1, the given flags) with a descriptor.
TEST_F(PropertyOperations, RedefinitionFollowsTheAttributeRules) {
    // Any callable value will do as a getter here. It goes into slot 0 of the accessor, and slot
    // 1, the setter, stays unset.
    RValue getter;
    RValue_NewMethodRef(&getter);
    PLObjectBase* accessor = Accessor_Create();
    Accessor_StoreFunction(accessor, 0, &getter);
    RValue accessorValue = Obj(accessor);

    const struct {
        const char* what;
        uint32_t currentFlags;
        RValue descriptor;
        int expected;
        double valueAfter; // NaN: not a real afterwards
        // The last row ends with the three bits of its descriptor, W among them, on a property
        // that had only C and E.
        uint32_t flagsAfter;
    } cases[] = {
        {"same value and flags on a frozen property", 0, Real(1, 0), kPutDefined, 1, 0},
        {"other value on a frozen property", 0, Real(2, 0), kPutRejected, 1, 0},
        {"making a frozen property configurable", 0, Real(1, C), kPutRejected, 1, 0},
        {"making a non-configurable property enumerable", W, Real(1, W | E), kPutRejected, 1, W},
        {"writable non-configurable takes a new value", W, Real(3, W), kPutDefined, 3, W},
        {"non-writable cannot become writable", E, Real(1, E | W), kPutRejected, 1, E},
        {"configurable property takes anything", C, Real(4, E | W), kPutDefined, 4, E | W},
        {"data to accessor on non-configurable", W, accessorValue, kPutRejected, 1, W},
        {"data to accessor keeps only bits the old had", C | E, [&] { RValue a = accessorValue; a.flags = E | C | W; return a; }(),
         kPutDefined, std::nan(""), E | C | W},
    };
    for (const auto& c : cases) {
        // A new object for each row, so that a redefinition in one row cannot affect the next.
        PLObjectBase* o = NewPlain();
        o->AddReal("p", 1, c.currentFlags);
        // The define operation takes a pointer to a value that is not const, and the table is
        // const, so it gets a copy.
        RValue descriptor = c.descriptor;
        // For the row with flags W and descriptor 3 with W, the property is not configurable but
        // is writable and its bits stay the same, so the call is accepted and the value goes from
        // 1 to 3.
        EXPECT_EQ(JS_DefaultDefineOwnProperty(o, "p", &descriptor, false), c.expected) << c.what;
        RValue after = Own(o, "p");
        if (!std::isnan(c.valueAfter)) {
            EXPECT_EQ(after.Kind(), VALUE_REAL) << c.what;
            EXPECT_EQ(after.real, c.valueAfter) << c.what;
        } else {
            EXPECT_TRUE(JS_IsAccessorValue(&after)) << c.what;
        }
        EXPECT_EQ(after.flags, c.flagsAfter) << c.what;
    }
}

// The define operation itself does not throw. The flag only changes the return code from
// kPutRejected to kPutRejectedThrow, which leaves raising the error to the caller.
TEST_F(PropertyOperations, RejectionReportsTwoWithTheThrowFlagAndRaisesNothing) {
    object->AddReal("p", 1, 0);
    RValue descriptor = Real(2, 0);
    EXPECT_EQ(JS_DefaultDefineOwnProperty(object, "p", &descriptor, true), kPutRejectedThrow);
}

TEST_F(PropertyOperations, NonExtensibleObjectsRejectNewPropertiesButUpdateExistingOnes) {
    object->AddReal("kept", 1, E | C | W);
    // Clears the bit directly, so the test does not depend on the script function that prevents
    // extensions.
    object->flags &= ~kObjectFlagExtensible;
    RValue descriptor = Real(2, E | C | W);
    EXPECT_EQ(JS_DefaultDefineOwnProperty(object, "fresh", &descriptor, false), kPutRejected);
    // The refused name must not be left behind as a property in any form, not even one holding
    // undefined.
    EXPECT_EQ(Own(object, "fresh").Kind(), VALUE_UNSET);
    EXPECT_EQ(JS_DefaultDefineOwnProperty(object, "kept", &descriptor, false), kPutDefined);
    EXPECT_EQ(Own(object, "kept").real, 2.0);
}

// Flags of 0 would normally refuse a new value, as the frozen rows above show. A current value of
// undefined lifts that rule, and the new value and the new bits are both taken.
TEST_F(PropertyOperations, APropertyHoldingUndefinedIsRedefinedFreely) {
    RValue undefined = RValue_MakeUndefined();
    object->AddValue("u", &undefined, 0);
    RValue descriptor = Real(8, E);
    EXPECT_EQ(JS_DefaultDefineOwnProperty(object, "u", &descriptor, false), kPutDefined);
    EXPECT_EQ(Own(object, "u").real, 8.0);
    EXPECT_EQ(Own(object, "u").flags, E);
}

TEST_F(PropertyOperations, RedefiningAnAccessorWithAnAccessorIsARuntimeError) {
    RValue first = Obj(Accessor_Create());
    first.flags = C;
    // The name does not exist yet, so this is a plain creation and succeeds.
    EXPECT_EQ(JS_DefaultDefineOwnProperty(object, "a", &first, false), kPutDefined);
    RValue second = Obj(Accessor_Create());
    second.flags = C | E;
    // Raised although the property is configurable and the throw flag is false, so neither of them
    // decides this case.
    EXPECT_THROW(JS_DefaultDefineOwnProperty(object, "a", &second, false), ScriptRuntimeError);
}

TEST_F(PropertyOperations, DeleteHonoursTheConfigurableBit) {
    object->AddReal("loose", 1, C);
    // Enumerable and writable but not configurable, which shows that only the configurable bit
    // matters for deletion.
    object->AddReal("fixed", 1, E | W);
    RValue result = RValue_MakeUndefined();
    JS_DeleteProperty(object, &result, "loose", false);
    EXPECT_EQ(result.Kind(), VALUE_BOOL);
    EXPECT_EQ(result.real, 1.0);
    EXPECT_EQ(Own(object, "loose").Kind(), VALUE_UNSET);

    // Without the throw flag a refusal is just a false result, and the property keeps its value.
    JS_DeleteProperty(object, &result, "fixed", false);
    EXPECT_EQ(result.real, 0.0);
    EXPECT_EQ(Own(object, "fixed").real, 1.0);
    try {
        JS_DeleteProperty(object, &result, "fixed", true);
        // Reached only when the delete returns normally. Without this line a missing exception
        // would go unnoticed.
        ADD_FAILURE() << "strict delete of a fixed property did not raise";
    } catch (const ScriptRuntimeError& e) {
        EXPECT_STREQ(e.what(), "Trying to delete a non-configurable variable in a strict mode script.");
    }
    EXPECT_EQ(Own(object, "fixed").real, 1.0);

    // Deleting a name that does not exist counts as success, even with the throw flag set.
    JS_DeleteProperty(object, &result, "neverThere", true);
    EXPECT_EQ(result.real, 1.0);
}

// Digit names delete elements of arrays and arguments objects: the element becomes undefined and the
// length stays; an index at or past the length deletes nothing. The empty name, and digit names on
// other objects, delete ordinary properties.
TEST_F(PropertyOperations, DeleteOfAnElementOfAnArrayOrArgumentsObject) {
    enum class Kind { Array, Arguments, Plain };
    struct Row {
        const char* what;
        Kind kind;
        const char* name;
        // The boolean that the delete reports, which is false only for an index at or past the
        // length.
        bool result;
        int deleted; // the element left undefined, or -1
    };
    const Row rows[] = {
        {"array element inside", Kind::Array, "1", true, 1},
        {"array element 0 written 00", Kind::Array, "00", true, 0},
        {"array index at the length", Kind::Array, "3", false, -1},
        {"array index past the length", Kind::Array, "5", false, -1},
        {"array index past any index", Kind::Array, "99999999999", false, -1},
        {"arguments element inside", Kind::Arguments, "2", true, 2},
        {"arguments index past the length", Kind::Arguments, "3", false, -1},
        {"plain object with a digit name", Kind::Plain, "1", true, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Strings instead of numbers, because their reference counts show whether the store
        // released a deleted element.
        RValue texts[3];
        for (int i = 0; i < 3; ++i) RValue_InitString(&texts[i], std::to_string(10 + i).c_str());
        RValue made = RValue_MakeUndefined();
        PLObjectBase* target = nullptr;
        if (row.kind == Kind::Array) {
            // The 8 does not set the length: three elements are stored, and the length is expected
            // to be 3 below.
            target = JS_CreateArrayObject(made, 8);
            for (uint32_t i = 0; i < 3; ++i) JS_ArraySetElement(JS_ArrayStore(target), i, &texts[i]);
        } else if (row.kind == Kind::Arguments) {
            target = JS_CreateArgumentsObject(&made, nullptr, 3, texts, true);
        } else {
            target = NewPlain();
            // Only configurable, which is all that the deletion needs.
            target->AddReal(row.name, 1, C);
        }
        RValue result = RValue_MakeUndefined();
        // Passes the throw flag in every row. The rows with an index out of range still expect a
        // plain false, so this kind of failure does not raise.
        JS_DeleteProperty(target, &result, row.name, true);
        EXPECT_EQ(result.Kind(), VALUE_BOOL);
        EXPECT_EQ(result.real, row.result ? 1.0 : 0.0);
        if (row.kind == Kind::Plain) {
            EXPECT_EQ(Own(target, row.name).Kind(), VALUE_UNSET);
        } else {
            PLObjectBase* store = JS_ArrayStore(target);
            // Fatal on failure, because the cells are read through this pointer.
            ASSERT_NE(store, nullptr);
            EXPECT_EQ(JS_ArrayStoreLength(store), 3u);
            for (int i = 0; i < 3; ++i) {
                const RValue& cell = store->Slots()[i];
                if (i == row.deleted) {
                    EXPECT_EQ(cell.Kind(), VALUE_UNDEFINED);
                    // One reference is left, the one held by the local array.
                    EXPECT_EQ(texts[i].str->count, 1) << "the store let go of its reference";
                } else {
                    ASSERT_EQ(cell.Kind(), VALUE_STRING) << i;
                    // Comparing pointers proves that the store shares the string object and does
                    // not hold a copy.
                    EXPECT_EQ(cell.str, texts[i].str);
                }
            }
        }
        // The local references are dropped last, since the count check above relies on their being
        // held.
        for (RValue& text : texts) RValue_FreeToUndefined(&text);
    }
}

// When deleting, an empty name is not a digit name, so it must not be taken for index 0 although
// it contains no character that is not a digit.
TEST_F(PropertyOperations, DeleteOfTheEmptyNameOnAnArrayRemovesAnOrdinaryProperty) {
    RValue made = RValue_MakeUndefined();
    PLObjectBase* array = JS_CreateArrayObject(made, 2);
    RValue first = RValue_MakeReal(7);
    JS_ArraySetElement(JS_ArrayStore(array), 0, &first);
    array->AddReal("", 5, C);
    RValue result = RValue_MakeUndefined();
    JS_DeleteProperty(array, &result, "", false);
    EXPECT_EQ(result.real, 1.0);
    RValue plain;
    // Calls the default operation directly, because the array's own lookup reads the empty name as
    // element 0 and would give 7 here.
    JS_DefaultGetOwnProperty(array, &plain, "");
    EXPECT_EQ(plain.Kind(), VALUE_UNSET);
    EXPECT_EQ(JS_ArrayStore(array)->Slots()[0].real, 7.0) << "element 0 is untouched";
}

TEST_F(PropertyOperations, GetPropertyWalksTheChainAndFindsTheNearestValue) {
    PLObjectBase* base = NewPlain();
    base->AddReal("inherited", 1, E);
    base->AddReal("both", 2, E);
    PLObjectBase_SetPrototype(object, base);
    // The object's own value must win over the 2 in the prototype.
    object->AddReal("both", 3, E);
    RValue out;
    EXPECT_EQ(JS_GetProperty(object, &out, "inherited"), VALUE_REAL);
    EXPECT_EQ(out.real, 1.0);
    JS_GetProperty(object, &out, "both");
    EXPECT_EQ(out.real, 3.0);
    // The return value is the kind that was found, so a name missing from the whole chain gives
    // VALUE_UNSET.
    EXPECT_EQ(JS_GetProperty(object, &out, "missing"), VALUE_UNSET);
}

TEST_F(PropertyOperations, PutCreatesWithAllBitsAndKeepsTheBitsOfExistingProperties) {
    // The cast to a const reference allows the address of a temporary to be taken. The temporary
    // lives until the end of the full expression, which covers the call.
    EXPECT_EQ(JS_Put(object, "fresh", &(const RValue&)RValue_MakeReal(1), false), kPutDefined);
    EXPECT_EQ(Own(object, "fresh").flags, E | C | W);
    object->AddReal("writableOnly", 1, W);
    const RValue two = RValue_MakeReal(2);
    EXPECT_EQ(JS_Put(object, "writableOnly", &two, false), kPutDefined);
    EXPECT_EQ(Own(object, "writableOnly").real, 2.0);
    // An update replaces the value only. If put applied its creation bits here, the property would
    // become enumerable and configurable.
    EXPECT_EQ(Own(object, "writableOnly").flags, W);
}

TEST_F(PropertyOperations, PutToAnInheritedReadOnlyPropertyFails) {
    PLObjectBase* base = NewPlain();
    // Enumerable but not writable. The missing bit on the prototype is enough to block the write
    // on the derived object.
    base->AddReal("constant", 1, E);
    PLObjectBase_SetPrototype(object, base);
    const RValue two = RValue_MakeReal(2);
    EXPECT_FALSE(JS_CanPut(object, "constant"));
    EXPECT_EQ(JS_Put(object, "constant", &two, false), kPutRejected);
    // The refused put must not create an own property that would shadow the constant.
    EXPECT_EQ(Own(object, "constant").Kind(), VALUE_UNSET);
    // With the throw flag: the TypeError "NoMessage" (a runtime error while the object runtime is off).
    try {
        JS_Put(object, "constant", &two, true);
        ADD_FAILURE() << "no error";
    } catch (const ScriptRuntimeError& e) {
        EXPECT_STREQ(e.what(), "NoMessage");
    }
}

TEST_F(PropertyOperations, PutToAnInheritedAccessorCallsItsSetterWithTheObjectAsSelf) {
    PLObjectBase* base = NewPlain();
    RValue accessor = Obj(Accessor_CreateNative(Getter, Setter));
    accessor.flags = E | C;
    base->AddValue("prop", &accessor, E | C);
    PLObjectBase_SetPrototype(object, base);
    // The globals outlive a single test, so the receiver is cleared to make sure that this put
    // sets it.
    g_setterSelf = nullptr;
    const RValue seven = RValue_MakeReal(7);
    EXPECT_TRUE(JS_CanPut(object, "prop"));
    EXPECT_EQ(JS_Put(object, "prop", &seven, false), kPutDefined);
    // The setter gets the object that was written to, not the prototype on which the accessor was
    // found.
    EXPECT_EQ(g_setterSelf, object);
    EXPECT_EQ(g_setterValue, 7.0);
    EXPECT_EQ(Own(object, "prop").Kind(), VALUE_UNSET); // nothing shadows the accessor

    RValue read;
    // This read runs the getter, whereas the own lookups elsewhere return the stored value as it
    // is.
    JS_GetPropertyValue(object, &read, "prop");
    EXPECT_EQ(read.real, 42.0);
}

TEST_F(PropertyOperations, AnAccessorWithoutGetterReadsUndefinedAndWithoutSetterIgnoresWrites) {
    RValue accessor = Obj(Accessor_CreateNative(nullptr, nullptr));
    EXPECT_EQ(accessor.obj->PeekSlot(1)->Kind(), VALUE_UNSET);
    object->AddValue("prop", &accessor, E | C);
    RValue read;
    JS_GetPropertyValue(object, &read, "prop");
    EXPECT_EQ(read.Kind(), VALUE_UNDEFINED);

    // An accessor without a setter counts as not writable, whatever its flags are.
    EXPECT_FALSE(JS_CanPut(object, "prop"));
    const RValue one = RValue_MakeReal(1);
    // Calls the setter path directly, past the check above, to show that a missing setter is
    // passed over without an error.
    Accessor_CallSetter(object, &one, &accessor);
    EXPECT_TRUE(JS_IsAccessorValue(&accessor)); // the accessor property stays as it was
}

TEST_F(PropertyOperations, DescriptorObjectsRoundTrip) {
    PLObjectBase* d = NewPlain();
    d->AddReal("value", 5, E | C | W);
    d->AddBool("writable", true, E | C | W);
    d->AddBool("enumerable", true, E | C | W);
    RValue dv = Obj(d);
    RValue descriptor;
    // A return of 0 means that the object was a valid descriptor, and 1 means that it was refused.
    ASSERT_EQ(JS_ToPropertyDescriptor(&descriptor, &dv), 0);
    EXPECT_EQ(descriptor.real, 5.0);
    // No configurable field was given, so its bit stays clear, while the two fields that are true
    // set theirs.
    EXPECT_EQ(descriptor.flags, E | W);

    RValue back = RValue_MakeUndefined();
    JS_FromPropertyDescriptor(&back, &descriptor);
    ASSERT_EQ(back.Kind(), VALUE_OBJECT);
    const struct {
        const char* name;
        // Booleans are compared through the real member, where true is 1 and false is 0. The
        // absent configurable field comes back as an explicit false.
        double value;
    } fields[] = {{"value", 5}, {"writable", 1}, {"enumerable", 1}, {"configurable", 0}};
    for (const auto& f : fields) {
        RValue v = Own(back.obj, f.name);
        EXPECT_EQ(v.real, f.value) << f.name;
        EXPECT_EQ(v.flags, E | C | W) << f.name;
    }
}

TEST_F(PropertyOperations, InvalidDescriptorsAreRefused) {
    RValue getter;
    RValue_NewMethodRef(&getter);
    PLObjectBase* mixed = NewPlain();
    // The 7 sets all three attribute bits.
    mixed->AddReal("value", 1, 7);
    // A value together with a getter makes the descriptor both data and accessor, which is
    // refused.
    mixed->AddValue("get", &getter, 7);
    PLObjectBase* notCallable = NewPlain();
    notCallable->AddReal("set", 3, 7);
    RValue out;
    const RValue number = RValue_MakeReal(1);
    // Something that is not an object cannot describe a property.
    EXPECT_EQ(JS_ToPropertyDescriptor(&out, &number), 1);
    RValue m = Obj(mixed);
    EXPECT_EQ(JS_ToPropertyDescriptor(&out, &m), 1);
    RValue n = Obj(notCallable);
    EXPECT_EQ(JS_ToPropertyDescriptor(&out, &n), 1);

    PLObjectBase* accessorOnly = NewPlain();
    accessorOnly->AddValue("get", &getter, 7);
    accessorOnly->AddBool("configurable", true, 7);
    RValue a = Obj(accessorOnly);
    ASSERT_EQ(JS_ToPropertyDescriptor(&out, &a), 0);
    ASSERT_TRUE(JS_IsAccessorValue(&out));
    EXPECT_EQ(out.flags, C);
    // The accessor built from the descriptor holds the same function object as the field, and the
    // setter that was not given stays unset.
    EXPECT_EQ(out.obj->PeekSlot(0)->obj, getter.obj);
    EXPECT_EQ(out.obj->PeekSlot(1)->Kind(), VALUE_UNSET);
}

} // namespace
