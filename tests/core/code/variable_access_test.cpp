/*
 * Tests how script variables are read, written and deleted through objects, instance numbers and
 * the global object, and the exact text of the errors raised on the way. Before each test a
 * fixture rebuilds the built-in table, the registered names, a two-object world and the global
 * object. Tests address a variable by id: a small fixed one for a built-in, or one handed out for
 * a name. The test built-ins keep their values in maps keyed by the self object, so a setter call
 * can be told apart from a property stored on the object itself.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "engine/core/code/builtin_table.h"
#include "engine/core/code/builtin_variables.h"
#include "engine/core/code/global_object.h"
#include "engine/core/code/variable_access.h"
#include "engine/core/code/variable_names.h"
#include "engine/core/method_value.h"
#include "engine/core/object_base.h"
#include "engine/core/runtime_error.h"
#include "engine/core/rvalue.h"
#include "engine/core/script_array.h"
#include "engine/core/instance_selection.h"
#include "tests/core/value_text_support.h"

namespace {

// Backing store of the test built-ins, per self.
std::map<PLObjectBase*, double> g_InstanceX;
// Keyed by self although the built-in is global, so a test can see which object was passed to the
// accessor.
std::map<PLObjectBase*, double> g_GlobalW;

// The map's operator[] adds a zero entry for an unknown self, so a read leaves a trace as well. A
// count of 0 for an object therefore shows that neither GetX nor SetX ran for it.
bool GetX(PLObjectBase* self, int32_t, RValue* out) {
    RValue_SetReal(out, g_InstanceX[self]);
    return true;
}
// Takes the number without looking at the value's kind, so tests must pass reals to the writable
// built-ins.
bool SetX(PLObjectBase* self, int32_t, const RValue* value) {
    g_InstanceX[self] = value->real;
    return true;
}
bool GetW(PLObjectBase* self, int32_t, RValue* out) {
    RValue_SetReal(out, g_GlobalW[self]);
    return true;
}
bool SetW(PLObjectBase* self, int32_t, const RValue* value) {
    g_GlobalW[self] = value->real;
    return true;
}
// Does nothing; the tests compare its address to see which function a method value refers to.
void TestFunction(RValue&, PLObjectBase*, PLObjectBase*, int, RValue*) {}

// These ids are the positions at which SetUp adds the built-ins, counted from 0. Adding or
// reordering a built-in there means renumbering them here, and 4 must stay the first id past the
// table for the error tests.
constexpr int32_t kX = 0;        // per-instance, writable
constexpr int32_t kXReadOnly = 1; // per-instance, read-only
constexpr int32_t kW = 2;        // global, writable
constexpr int32_t kWReadOnly = 3; // global, read-only

constexpr int32_t kParentObject = 0;
constexpr int32_t kChildObject = 1;

// Built-ins "tx", "tro" (per instance) and "gw", "gro" (global); two objects (1 inherits from 0); a
// global object; no instances.
class VariableAccessTest : public ::testing::Test {
protected:
    void SetUp() override {
        Variable_BuiltIn_FreeAll();
        Variable_BuiltIn_Add("tx", GetX, SetX);
        Variable_BuiltIn_Add("tro", GetX, nullptr);
        // Splits the table: the entries added before this call are per instance (ids 0 and 1),
        // those added after it are global (ids 2 and 3). Moving the call changes how structs treat
        // the ids.
        Variable_BuiltIn_MarkFirstGlobal();
        Variable_BuiltIn_Add("gw", GetW, SetW);
        Variable_BuiltIn_Add("gro", GetW, nullptr);
        Code_Variable_Init(0, 0, 0);
        World_Clear();
        // A parent of -1 means none. The child below names this object as its parent, which the
        // tests on descendants rely on.
        World_AddObject(kParentObject, -1);
        World_AddObject(kChildObject, kParentObject);
        // The 8 gives the global object room for slots; with 0 it takes no globals, as a later
        // test shows.
        global = Variable_CreateGlobalObject(8);
        g_InstanceX.clear();
        g_GlobalW.clear();
        // The index error and the no-instance mark are shared state that outlives a test, so both
        // are reset to keep an earlier failure from changing a message or a result here.
        g_ArrayIndexError.failed = 0;
        Variable_SetNoInstance(false);
        // The ids are looked up after Code_Variable_Init, because that call registers the names
        // anew and an id taken earlier could belong to another name.
        a = Code_Variable_FindAllocSlot("a");
        b = Code_Variable_FindAllocSlot("b");
        RValue_SetUnset(&out);
    }
    void TearDown() override {
        RValue_FreeToUndefined(&out);
        Variable_ClearGlobalObject();
        World_Clear();
        // The world is cleared first, so that it holds no pointers to the instances when they are
        // deleted. Emptying the list afterwards keeps the next test from deleting them a second
        // time.
        for (PLObjectBase* instance : Made()) delete instance;
        Made().clear();
        Code_Variable_Init(0, 0, 0);
        Variable_BuiltIn_Init();
    }

    // Unlike Instance below, this does not add the object to Made(), so TearDown does not delete
    // it.
    static PLObjectBase* Struct() { return PLObjectBase_Create(0, VALUE_UNSET, OBJECT_TYPE_PLAIN, false); }
    // A stand-in instance in the world; the fixture deletes it at the end (the collector frees only
    // real instances of this type).
    static PLObjectBase* Instance(int32_t id, int32_t objectIndex,
                                  InstanceListKind list = InstanceListKind::RoomActive) {
        // The object is made without slots or a world entry; World_AddInstance then gives it its
        // id, object index and list, which decide the numbers that select it.
        PLObjectBase* instance = PLObjectBase_Create(0, VALUE_UNSET, OBJECT_TYPE_INSTANCE, false);
        World_AddInstance(instance, id, objectIndex, list);
        Made().push_back(instance);
        return instance;
    }
    static std::vector<PLObjectBase*>& Made() {
        static std::vector<PLObjectBase*> made;
        return made;
    }
    // Writes the slot directly, bypassing the built-in setters and the flags that a global write
    // would set.
    static void Put(PLObjectBase* object, int32_t id, double value) { RValue_SetReal(object->GetSlot(id), value); }
    // Uses EXPECT rather than ASSERT because a fatal assertion needs a function returning void. On
    // a wrong kind the test fails but the number is still returned.
    static double Real(const RValue& v) {
        EXPECT_EQ(v.Kind(), VALUE_REAL);
        return v.real;
    }
    static RValue Number(double n) { return RValue_MakeReal(n); }
    static RValue ObjectValue(PLObjectBase* object) {
        RValue v;
        RValue_SetUnset(&v);
        RValue_SetObject(&v, object);
        return v;
    }
    // Turns a raised script error into text that can be compared. The marker returned when nothing
    // was raised lets the same comparison also check that a call does not raise; other exception
    // types pass through to the test framework.
    template <typename F>
    static std::string ErrorOf(F&& action) {
        try {
            action();
        } catch (const ScriptRuntimeError& e) {
            return e.what();
        }
        return "<no error>";
    }

    PLObjectBase* global = nullptr;
    int32_t a = -1;
    int32_t b = -1;
    RValue out;
};

TEST_F(VariableAccessTest, UserVariableIsReadFromObjectThenPrototype) {
    PLObjectBase* proto = Struct();
    PLObjectBase* object = Struct();
    PLObjectBase_SetPrototype(object, proto);
    Put(proto, a, 1);
    Put(proto, b, 2);
    // The object's own value hides the prototype's 2, while the other variable exists on the
    // prototype alone.
    Put(object, b, 3);

    EXPECT_TRUE(Variable_GetInstanceValue(object, a, kNoIndex, &out, false, false));
    EXPECT_EQ(Real(out), 1);
    EXPECT_TRUE(Variable_GetInstanceValue(object, b, kNoIndex, &out, false, false));
    EXPECT_EQ(Real(out), 3);

    int32_t missing = Code_Variable_FindAllocSlot("missing");
    EXPECT_FALSE(Variable_GetInstanceValue(object, missing, kNoIndex, &out, false, false));
    // The previous read left 3 in out, so this shows that a failed read resets it. The next line
    // shows that the read did not add a slot either.
    EXPECT_EQ(out.Kind(), VALUE_UNSET);
    EXPECT_EQ(object->PeekSlot(missing), nullptr);

    // With create the object gains an empty array.
    EXPECT_TRUE(Variable_GetInstanceValue(object, missing, kNoIndex, &out, true, false));
    RValue* cell = object->PeekSlot(missing);
    ASSERT_NE(cell, nullptr);
    ASSERT_EQ(cell->Kind(), VALUE_ARRAY);
    EXPECT_EQ(Array_GetLength(cell->arr), 0);
    EXPECT_EQ(out.Kind(), VALUE_ARRAY);
}

TEST_F(VariableAccessTest, PerInstanceBuiltinIsAPropertyOnStructs) {
    PLObjectBase* instance = Instance(100001, kParentObject);
    PLObjectBase* s = Struct();
    RValue five = Number(5);

    // On an instance the setter and getter run.
    EXPECT_TRUE(Variable_SetOnObject(instance, kX, kNoIndex, &five));
    EXPECT_EQ(g_InstanceX[instance], 5);
    EXPECT_TRUE(Variable_GetInstanceValue(instance, kX, kNoIndex, &out, false, false));
    EXPECT_EQ(Real(out), 5);

    // On a struct: nothing yet, then a property under the built-in's id.
    EXPECT_FALSE(Variable_GetInstanceValue(s, kX, kNoIndex, &out, false, false));
    EXPECT_TRUE(Variable_SetOnObject(s, kX, kNoIndex, &five));
    // The write succeeded without running the setter, which would have added an entry for this
    // struct.
    EXPECT_EQ(g_InstanceX.count(s), 0u);
    ASSERT_NE(s->PeekSlot(kX), nullptr);
    EXPECT_EQ(Real(*s->PeekSlot(kX)), 5);

    // A struct with a member named like the built-in has that member read and updated.
    PLObjectBase* named = Struct();
    // The name "tx" gets an id of its own here, separate from the built-in's id 0. Access through
    // id 0 is then expected to reach the member stored under the name's id.
    int32_t txMember = Code_Variable_FindAllocSlot("tx");
    Put(named, txMember, 1);
    RValue seven = Number(7);
    EXPECT_TRUE(Variable_SetOnObject(named, kX, kNoIndex, &seven));
    EXPECT_EQ(Real(*named->PeekSlot(txMember)), 7);
    // The write updated the existing member and did not store a second copy under the built-in's
    // id.
    EXPECT_EQ(named->PeekSlot(kX), nullptr);
    EXPECT_TRUE(Variable_GetInstanceValue(named, kX, kNoIndex, &out, false, false));
    EXPECT_EQ(Real(out), 7);

    // A struct reads the member through its prototype too.
    PLObjectBase* child = Struct();
    PLObjectBase_SetPrototype(child, named);
    EXPECT_TRUE(Variable_GetInstanceValue(child, kX, kNoIndex, &out, false, false));
    EXPECT_EQ(Real(out), 7);
}

TEST_F(VariableAccessTest, GlobalBuiltinRunsWithAnyObjectAsSelf) {
    PLObjectBase* s = Struct();
    RValue nine = Number(9);
    EXPECT_TRUE(Variable_SetOnObject(s, kW, kNoIndex, &nine));
    // The struct itself arrives as self, and the next line shows that no property was stored. This
    // is the contrast with a per-instance built-in, which becomes a property on a struct.
    EXPECT_EQ(g_GlobalW[s], 9);
    EXPECT_EQ(s->PeekSlot(kW), nullptr);
    EXPECT_TRUE(Variable_GetInstanceValue(s, kW, kNoIndex, &out, false, false));
    EXPECT_EQ(Real(out), 9);
}

TEST_F(VariableAccessTest, WritingAReadOnlyBuiltinRaises) {
    PLObjectBase* instance = Instance(100001, kParentObject);
    PLObjectBase* s = Struct();
    struct Case {
        PLObjectBase* object;
        int32_t id;
        const char* message;
    };
    // The messages are compared whole, including the trailing newline that the "unable to set"
    // form has and the "unknown" form lacks. With four built-ins registered, 4 is the first id
    // past the end.
    const Case cases[] = {
        {instance, kXReadOnly, "unable to set built in variable tro\n"},
        {instance, kWReadOnly, "unable to set built in variable gro\n"},
        {s, kWReadOnly, "unable to set built in variable gro\n"},
        // Ids that name no built-in variable are errors, not writes outside the table.
        {instance, 4, "unknown built in variable index 4"},
        {s, 9999, "unknown built in variable index 9999"},
        {s, -5, "unable to set built in variable <unknown built-in variable>\n"},
    };
    RValue one = Number(1);
    for (const Case& c : cases) {
        EXPECT_EQ(ErrorOf([&] { Variable_SetOnObject(c.object, c.id, kNoIndex, &one); }), c.message);
    }
    EXPECT_EQ(ErrorOf([&] { Variable_GetInstanceValue(s, 4, kNoIndex, &out, false, false); }),
              "unknown built in variable index 4");
    // Reading and writing differ for a negative id: the write above raises, while the read just
    // returns false. Reading id 4 raises like the write.
    EXPECT_FALSE(Variable_GetInstanceValue(s, -5, kNoIndex, &out, false, false));
}

TEST_F(VariableAccessTest, IndexedWritesAndTheIndexError) {
    PLObjectBase* s = Struct();
    RValue v = Number(4);
    // Writing index 1 of a variable that does not exist yet creates an array of length 2, which is
    // the "[2]" in the message below.
    EXPECT_TRUE(Variable_SetOnObject(s, a, 1, &v));
    RValue target = ObjectValue(s);
    EXPECT_TRUE(Variable_GetFrom(&target, a, 1, &out, false, false));
    EXPECT_EQ(Real(out), 4);
    char expected[128];
    // The target is printed as -1 because a struct has no object index. The variable's id follows
    // twice, the second time together with the failing index.
    std::snprintf(expected, sizeof expected, "Variable Index [5] out of range [2] - -1.%d(%d,5)", a, a);
    EXPECT_EQ(ErrorOf([&] { Variable_GetFrom(&target, a, 5, &out, false, false); }), expected);

    // An instance target names its object index.
    PLObjectBase* instance = Instance(100001, kChildObject);
    // Writing index 0 gives a length of 1, so reading index 3 reports "out of range [1]". The 1
    // before the dot is the child's object index.
    EXPECT_TRUE(Variable_SetOnObject(instance, a, 0, &v));
    RValue instanceTarget = ObjectValue(instance);
    std::snprintf(expected, sizeof expected, "Variable Index [3] out of range [1] - 1.%d(%d,3)", a, a);
    EXPECT_EQ(ErrorOf([&] { Variable_GetFrom(&instanceTarget, a, 3, &out, false, false); }), expected);
    // The same failure by instance id names the number.
    std::snprintf(expected, sizeof expected, "Variable Index [3] out of range [1] - 100001.%d(%d,3)", a, a);
    EXPECT_EQ(ErrorOf([&] { Variable_GetByInstanceId(100001, a, 3, &out, false, false); }), expected);

    // A stale index failure is not reported for a later, unrelated failure.
    std::snprintf(expected, sizeof expected, "Variable Get -3 (%d, -2147483648)", b);
    // With its one instance deactivated, the room has nothing for -3 to match. The read must give
    // the plain message although an index error was recorded just before.
    World_SetInstanceFlags(instance, kInstanceFlagDeactivated);
    EXPECT_EQ(ErrorOf([&] { Variable_GetByInstanceId(-3, b, kNoIndex, &out, false, false); }), expected);
}

TEST_F(VariableAccessTest, ObjectTargetWithoutTheVariableRaises) {
    PLObjectBase* s = Struct();
    RValue target = ObjectValue(s);
    char expected[128];
    // The address is formatted with the same %p as in the expected message, because its text
    // differs between platforms. This message gives the variable's name, where the index errors
    // give its id.
    std::snprintf(expected, sizeof expected, "Unable to get variable b from object %p\n", static_cast<void*>(s));
    EXPECT_EQ(ErrorOf([&] { Variable_GetFrom(&target, b, kNoIndex, &out, false, false); }), expected);
}

TEST_F(VariableAccessTest, GetByInstanceIdSelectsByNumber) {
    PLObjectBase* first = Instance(100001, kParentObject);
    PLObjectBase* second = Instance(100002, kChildObject);
    PLObjectBase* gone = Instance(100003, kChildObject);
    PLObjectBase* pending = Instance(100004, 5, InstanceListKind::PendingChange);
    // The deleted instance holds 3 and was added after the one holding 2. Reading -3 must still
    // give 2, so it has to be skipped.
    World_SetInstanceFlags(gone, kInstanceFlagDeleted);
    Put(first, a, 1);
    Put(second, a, 2);
    Put(gone, a, 3);
    Put(pending, a, 4);

    struct Case {
        int32_t number;
        double value;
    };
    const Case cases[] = {
        {-3, 2},      // every active instance; the last read wins
        {100001, 1},  // instance id
        {kChildObject, 2},
        {kParentObject, 1}, // the object's list holds its descendants' instances too
        {5, 4},       // an object index found in the pending-change list
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        EXPECT_TRUE(Variable_GetByInstanceId(c.number, a, kNoIndex, &out, false, false));
        EXPECT_EQ(Real(out), c.value);
    }

    // This number succeeds with an undefined value, whereas a number that matches nothing raises,
    // as the two cases below show.
    EXPECT_TRUE(Variable_GetByInstanceId(kInstanceNumberNoone, a, kNoIndex, &out, false, false));
    EXPECT_EQ(out.Kind(), VALUE_UNDEFINED);

    char expected[128];
    // The deleted instance's id is treated like one that matches nothing, although the object was
    // added to the world.
    std::snprintf(expected, sizeof expected, "Variable Get 100003 (%d, -2147483648)", a);
    EXPECT_EQ(ErrorOf([&] { Variable_GetByInstanceId(100003, a, kNoIndex, &out, false, false); }), expected);
    std::snprintf(expected, sizeof expected, "Variable Get -7 (%d, -2147483648)", a);
    EXPECT_EQ(ErrorOf([&] { Variable_GetByInstanceId(-7, a, kNoIndex, &out, false, false); }), expected);

    // Built-in ids are properties here; create gives a missing variable as an empty array.
    EXPECT_TRUE(Variable_GetByInstanceId(100002, b, kNoIndex, &out, true, false));
    ASSERT_NE(second->PeekSlot(b), nullptr);
    EXPECT_EQ(second->PeekSlot(b)->Kind(), VALUE_ARRAY);
}

TEST_F(VariableAccessTest, GetByInstanceIdInAnEmptyRoom) {
    char expected[128];
    std::snprintf(expected, sizeof expected, "Variable Get -3 (%d, 2)", a);
    EXPECT_EQ(ErrorOf([&] { Variable_GetByInstanceId(-3, a, 2, &out, false, false); }), expected);
    // The same number wrapped in a value takes the same path and gives the same message, with the
    // requested index 2 in place of the no-index number.
    RValue three = Number(-3);
    EXPECT_EQ(ErrorOf([&] { Variable_GetFrom(&three, a, 2, &out, false, false); }), expected);
}

TEST_F(VariableAccessTest, FirstByInstanceIdServesBuiltinsAndSetsNoInstance) {
    PLObjectBase* pending = Instance(100007, kChildObject, InstanceListKind::PendingActivation);
    // Fills the getter's map directly, so a result of 11 shows that the getter ran with the
    // pending instance as self.
    g_InstanceX[pending] = 11;
    // An object index matches pending instances of descendant objects here.
    EXPECT_TRUE(Variable_GetFirstByInstanceId(kParentObject, kX, kNoIndex, &out, false, false));
    EXPECT_EQ(Real(out), 11);
    EXPECT_FALSE(Variable_GetNoInstance());

    for (int32_t number : {9, -4, -1, 100099}) {
        // The mark is cleared on each round; otherwise the one set by the previous number would
        // satisfy the check below.
        Variable_SetNoInstance(false);
        EXPECT_FALSE(Variable_GetFirstByInstanceId(number, kX, kNoIndex, &out, false, false)) << number;
        EXPECT_TRUE(Variable_GetNoInstance()) << number;
        EXPECT_EQ(out.Kind(), VALUE_UNSET);
    }
    // The checked form raises where Variable_GetFirstByInstanceId returns false. No object 9 was
    // added to the world, yet the message still has a name part.
    EXPECT_EQ(ErrorOf([&] { Variable_GetFromIdChecked(9, kX, kNoIndex, &out); }),
              "Unable to find any instance for object index '9' name '<undefined>'");
    RValue nine = Number(9);
    EXPECT_EQ(ErrorOf([&] { Variable_GetFromTarget(&nine, kX, kNoIndex, &out); }),
              "Unable to find any instance for object index '9' name '<undefined>'");
    // Targets that are neither numbers nor objects read nothing.
    RValue text;
    // The text holds digits on purpose: it is not converted to the number 9, which would have
    // raised as above.
    RValue_InitString(&text, "9");
    EXPECT_EQ(ErrorOf([&] { Variable_GetFromTarget(&text, kX, kNoIndex, &out); }), "<no error>");
    RValue_FreeToUndefined(&text);
}

TEST_F(VariableAccessTest, SetByInstanceIdWritesPropertiesWithoutErrors) {
    PLObjectBase* first = Instance(100001, kParentObject);
    PLObjectBase* second = Instance(100002, kChildObject);
    PLObjectBase* off = Instance(100003, kChildObject);
    World_SetInstanceFlags(off, kInstanceFlagDeactivated);
    RValue v = Number(6);

    EXPECT_TRUE(Variable_SetByInstanceId(kChildObject, a, kNoIndex, &v));
    // Writing to the child object leaves the parent's instance alone, so selection runs from an
    // object to its descendants and not upwards. The deactivated child instance is skipped as
    // well.
    EXPECT_EQ(first->PeekSlot(a), nullptr);
    EXPECT_EQ(Real(*second->PeekSlot(a)), 6);
    EXPECT_EQ(off->PeekSlot(a), nullptr);

    // Built-in ids are stored as properties, not through the setter.
    EXPECT_TRUE(Variable_SetByInstanceId(-3, kX, kNoIndex, &v));
    EXPECT_EQ(g_InstanceX.count(first), 0u);
    EXPECT_EQ(Real(*first->PeekSlot(kX)), 6);

    // An instance id that matches nothing still returns true, although nothing is written, while
    // -7 returns false. Neither raises, so callers cannot take true as proof of a write.
    EXPECT_TRUE(Variable_SetByInstanceId(100099, a, kNoIndex, &v));
    EXPECT_FALSE(Variable_SetByInstanceId(-7, a, kNoIndex, &v));
    RValue target = Number(100001);
    EXPECT_TRUE(Variable_SetOn(&target, b, kNoIndex, &v));
    EXPECT_EQ(Real(*first->PeekSlot(b)), 6);
}

TEST_F(VariableAccessTest, SetByIdCheckedRaisesWhenNothingMatches) {
    RValue v = Number(2);
    struct Case {
        int32_t number;
        const char* message;
    };
    // These run while the world has no instances, so none of the numbers can match. The text
    // depends on the number: -3 and an instance id get no name part, the known object 1 gives
    // '<undefined>', and 40, which was not added, gives '(null)'.
    const Case cases[] = {
        {-3, "Unable to find any instance for object index '-3'"},
        {100050, "Unable to find any instance for object index '100050'"},
        {kChildObject, "Unable to find any instance for object index '1' name '<undefined>'"},
        {40, "Unable to find any instance for object index '40' name '(null)'"},
    };
    for (const Case& c : cases) EXPECT_EQ(ErrorOf([&] { Variable_SetByIdChecked(c.number, a, kNoIndex, &v); }), c.message);

    // A matching pending instance that is deactivated counts as a match but is not written.
    PLObjectBase* pending = Instance(100009, kChildObject, InstanceListKind::PendingChange);
    World_SetInstanceFlags(pending, kInstanceFlagDeactivated);
    // The parent's index matches the pending instance of the child object, and that match alone is
    // enough to suppress the error.
    EXPECT_EQ(ErrorOf([&] { Variable_SetByIdChecked(kParentObject, a, kNoIndex, &v); }), "<no error>");
    EXPECT_EQ(pending->PeekSlot(a), nullptr);

    // Writes go through the setters, so built-ins work and read-only ones raise.
    PLObjectBase* instance = Instance(100010, kChildObject);
    EXPECT_TRUE(Variable_SetByIdChecked(100010, kX, kNoIndex, &v));
    EXPECT_EQ(g_InstanceX[instance], 2);
    RValue target = Number(kParentObject);
    // Target 0 is the parent object, which selects the child's active instance. The raised message
    // therefore comes from the read-only built-in and not from a failed search.
    EXPECT_EQ(ErrorOf([&] { Variable_SetOnTargetChecked(&target, kXReadOnly, kNoIndex, &v); }),
              "unable to set built in variable tro\n");
    RValue undefinedTarget = RValue_MakeUndefined();
    // An undefined target selects nothing and returns false without raising, unlike a number
    // without a match.
    EXPECT_FALSE(Variable_SetOnTargetChecked(&undefinedTarget, a, kNoIndex, &v));
}

TEST_F(VariableAccessTest, GlobalsKeepTheirAttributeFlags) {
    RValue v = Number(1);
    Variable_SetGlobal(a, kNoIndex, &v);
    RValue* cell = global->PeekSlot(a);
    ASSERT_NE(cell, nullptr);
    // A global made by a write starts with flags 7, which the deletion below accepts.
    EXPECT_EQ(cell->flags, 7u);
    // Drops the configurable bit while keeping another, so the next write can show that existing
    // flags are kept and the deletion can show that it is refused.
    cell->flags = kValueFlagEnumerable;
    RValue w = Number(2);
    Variable_SetGlobal(a, kNoIndex, &w);
    EXPECT_EQ(cell->flags, kValueFlagEnumerable);
    EXPECT_TRUE(Variable_GetGlobal(a, kNoIndex, &out, false, false));
    EXPECT_EQ(Real(out), 2);

    // Deleting needs the configurable bit.
    EXPECT_FALSE(Variable_DeleteGlobal(a, kNoIndex));
    EXPECT_EQ(Real(*cell), 2);
    cell->flags = 7;
    EXPECT_TRUE(Variable_DeleteGlobal(a, kNoIndex));
    // Deleting empties the slot but does not remove it, so the cell pointer stays usable. Deleting
    // a global that was never set, as on the next line, counts as success too.
    EXPECT_EQ(cell->Kind(), VALUE_UNSET);
    EXPECT_TRUE(Variable_DeleteGlobal(b, kNoIndex));
}

// Counts its own destruction through a pointer to the test's counter, which can still be read once
// the object is gone.
struct CountedOwned : OwnedObject {
    explicit CountedOwned(int* deleted) : deleted(deleted) {}
    ~CountedOwned() override { ++*deleted; }
    int* deleted;
};

TEST_F(VariableAccessTest, OverwritingAnOwnedPointerGlobalKeepsOnlyTheAttributeFlags) {
    int deleted = 0;
    RValue owned;
    owned.ptr = new CountedOwned(&deleted);
    owned.flags = kValueFlagOwned;
    owned.kind = VALUE_PTR;
    // Copying drops the owned flag, so the test sets it on the cell by hand. The local value is
    // not freed here, because the object is to be deleted once, by the overwrite.
    Variable_SetGlobal(a, kNoIndex, &owned); // the global gets a non-owning copy
    RValue* cell = global->PeekSlot(a);
    cell->flags |= kValueFlagOwned;          // make the global the owner
    EXPECT_EQ(cell->flags, 7u | kValueFlagOwned);

    int other = 0;
    RValue plain;
    // Points at a local variable, which must never be deleted. If the cell kept the owned flag
    // from the old value, a later release would treat this address as a heap object.
    plain.ptr = &other;
    plain.flags = 0;
    plain.kind = VALUE_PTR;
    Variable_SetGlobal(a, kNoIndex, &plain);
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(cell->ptr, &other);
    EXPECT_EQ(cell->flags, 7u) << "the new value must not inherit the old value's ownership";
}

TEST_F(VariableAccessTest, GlobalReadWithCreateMakesAnArray) {
    RValue text;
    RValue_InitString(&text, "words");
    Variable_SetGlobal(a, kNoIndex, &text);
    RValue_FreeToUndefined(&text);
    // The create request with index 0 replaces the stored string by an array just long enough for
    // that index, hence the length of 1. The old text is lost.
    EXPECT_TRUE(Variable_GetGlobal(a, 0, &out, true, true));
    RValue* cell = global->PeekSlot(a);
    ASSERT_EQ(cell->Kind(), VALUE_ARRAY);
    EXPECT_EQ(Array_GetLength(cell->arr), 1);
}

TEST_F(VariableAccessTest, GlobalsNeedAGlobalObjectWithSlots) {
    RValue v = Number(1);
    // With no slots, writes are dropped and reads return false instead of raising. After the clear
    // below there is no global object at all, and the results are the same.
    Variable_CreateGlobalObject(0);
    Variable_SetGlobal(a, kNoIndex, &v);
    EXPECT_FALSE(Variable_GetGlobal(a, kNoIndex, &out, false, false));
    Variable_ClearGlobalObject();
    Variable_SetGlobal(a, kNoIndex, &v);
    EXPECT_FALSE(Variable_GetGlobal(a, kNoIndex, &out, false, false));
}

TEST_F(VariableAccessTest, UnsetGlobalNamedLikeABuiltinFunctionReadsAsAMethod) {
    Code_Function_Add("variable_access_test_fn", TestFunction, 0);
    int32_t id = Code_Variable_FindAllocSlot("variable_access_test_fn");
    EXPECT_TRUE(Variable_GetGlobal(id, kNoIndex, &out, false, false));
    // Both kinds are asserted before the cast, because static_cast does no checking and is valid
    // for a method object alone.
    ASSERT_EQ(out.Kind(), VALUE_OBJECT);
    ASSERT_EQ(out.obj->objectType, OBJECT_TYPE_METHOD);
    EXPECT_EQ(static_cast<CScriptRef*>(out.obj)->builtinFn, &TestFunction);
    EXPECT_TRUE(Variable_GetGlobalScoped(id, kNoIndex, &out));
    EXPECT_EQ(static_cast<CScriptRef*>(out.obj)->builtinFn, &TestFunction);
}

TEST_F(VariableAccessTest, ScopedGlobalsWalkTheScopeChain) {
    PLObjectBase* outer = PLObjectBase_Create(4, VALUE_UNSET, OBJECT_TYPE_PLAIN, false);
    // Links the outer object behind the global one, so a scoped lookup tries the global object
    // first and then this one.
    global->SetScopeLink(outer);
    Put(outer, a, 5);

    EXPECT_TRUE(Variable_GetGlobalScoped(a, kNoIndex, &out));
    EXPECT_EQ(Real(out), 5);
    EXPECT_FALSE(Variable_GetGlobalScoped(b, kNoIndex, &out));
    EXPECT_EQ(out.Kind(), VALUE_UNSET);

    // A write goes to the object that has the variable, else to the global object.
    RValue v = Number(8);
    Variable_SetGlobalScoped(a, kNoIndex, &v);
    EXPECT_EQ(Real(*outer->PeekSlot(a)), 8);
    // The write changed the variable where it was found and left no copy on the global object,
    // which would have hidden the outer one from later lookups.
    EXPECT_EQ(global->PeekSlot(a), nullptr);
    Variable_SetGlobalScoped(b, kNoIndex, &v);
    EXPECT_EQ(Real(*global->PeekSlot(b)), 8);
    EXPECT_EQ(global->PeekSlot(b)->flags, 7u);

    // Deleting takes the first object that has it.
    outer->PeekSlot(a)->flags = kValueFlagConfigurable;
    EXPECT_TRUE(Variable_DeleteGlobal(a, kNoIndex));
    EXPECT_EQ(outer->PeekSlot(a)->Kind(), VALUE_UNSET);
    // Unlinks the outer object so that the global object no longer refers to it when TearDown
    // clears it.
    global->SetScopeLink(nullptr);
}

TEST_F(VariableAccessTest, GlobalMarks) {
    VarStorage_FreeAll();
    // With the storage freed, a read gives 0 and does not touch the missing marks.
    EXPECT_EQ(Variable_GetFlag(100000), 0);
    Variable_BuiltIn_Init();
    VarStorage_InitFlags();
    // The last id that has a mark: 10000 ids from 100000 up to 109999. The list below probes both
    // neighbours of the range and the int32 extremes, where subtracting 100000 from INT32_MIN
    // would not fit in 32 bits.
    Variable_SetFlag(100000 + 9999, 1);
    Variable_SetFlag(100000 + 10000, 1); // outside: ignored
    EXPECT_EQ(Variable_GetFlag(100000 + 9999), 1);
    for (int32_t id : {100000, 100000 + 10000, 99999, -1, INT32_MAX, INT32_MIN}) EXPECT_EQ(Variable_GetFlag(id), 0) << id;
}

TEST_F(VariableAccessTest, KindNamesOfSelectedObjects) {
    struct Case {
        const char* className;
        const char* kindName;
    };
    // The prefix is dropped when an underscore and a name follow it. An anonymous struct loses its
    // underscores and number as well, while the bare prefix and unrelated names stay whole.
    const Case cases[] = {
        {"twc_Script_Point", "Point"},
        {"twc_Script____struct___12", "struct"},
        {"twc_Script", "twc_Script"},
        {"Array", "Array"},
    };
    for (const Case& c : cases) {
        PLObjectBase* s = Struct();
        s->className = c.className;
        Variable_SetNoInstance(false);
        EXPECT_STREQ(Object_GetKindName(s, nullptr, -1), c.kindName);
        EXPECT_FALSE(Variable_GetNoInstance());
    }
    PLObjectBase* method = PLObjectBase_Create(0, VALUE_UNSET, OBJECT_TYPE_METHOD, false);
    EXPECT_STREQ(Object_GetKindName(nullptr, method, -2), "function");
    PLObjectBase* instance = Instance(100001, kParentObject);
    // The instance is found, so this is its object's name, which is '<undefined>' because the
    // world's objects were added without one. An id that finds nothing gives '<unknown_object>'
    // further down.
    EXPECT_STREQ(Object_GetKindName(nullptr, nullptr, 100001), "<undefined>");
    (void)instance;

    PLObjectBase* nameless = Struct();
    EXPECT_STREQ(Object_GetKindName(nameless, nullptr, -1), "<unknown_object>");
    // A struct without a class name counts as not found and sets the mark. It is cleared again so
    // that the last check shows the unmatched id setting it by itself.
    EXPECT_TRUE(Variable_GetNoInstance());
    Variable_SetNoInstance(false);
    EXPECT_STREQ(Object_GetKindName(nullptr, nullptr, 100077), "<unknown_object>");
    EXPECT_TRUE(Variable_GetNoInstance());
}

// The names are registered anew with each load of game data (Code_Variable_Init), so a name's id can
// change: a struct's text finds "toString" under the id the name has now.
TEST_F(VariableAccessTest, StructTextFindsToStringUnderTheNamesPresentId) {
    auto greeting = [](PLObjectBase*, PLObjectBase*, RValue& result, int, RValue**) -> RValue& {
        RValue_SetString(&result, "hello");
        return result;
    };
    std::vector<std::string> texts;
    // The first round gives "toString" the first id after the reset; the second gives that id to
    // another name, so "toString" lands on a later one. An id remembered from the first round
    // would miss the method in the second.
    for (const char* first : {"toString", "registered first"}) {
        Code_Variable_Init(0, 0, 0);
        Code_Variable_FindAllocSlot(first);
        PLObjectBase* s = valuetext::NewStruct(false);
        s->AddObject("toString", valuetext::NewMethod(greeting), 6);
        // The text is made within the round, because the next reset changes the ids under which
        // the struct's members are found.
        texts.push_back(valuetext::Text(valuetext::Object(s)));
    }
    // Confirms that the second round really moved the name off the first id; without that, two
    // equal texts would prove nothing.
    EXPECT_NE(Code_Variable_Find("toString"), 100000);
    EXPECT_EQ(texts, (std::vector<std::string>{"hello", "hello"}));
}

} // namespace
