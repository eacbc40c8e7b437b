/*
 * Runs the variable_* script built-ins by name and checks what they do to structs, instances and
 * the global object. Each test starts from tables that SetUp has emptied and filled again, because
 * the function table, the built-in variables and the world are shared by the whole process. The
 * helpers wrap a member name in an owned string and pass it through Call, which hands the values
 * to the built-in together with the fixture's current self and other. The test variables keep
 * their values in file-level stores, so a test can tell an accessor call from an ordinary member
 * of the same name.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "engine/core/code/builtin_table.h"
#include "engine/core/code/builtin_variables.h"
#include "engine/core/code/global_object.h"
#include "engine/core/code/variable_names.h"
#include "engine/core/object_base.h"
#include "engine/core/runtime_error.h"
#include "engine/core/rvalue.h"
#include "engine/core/script_array.h"
#include "engine/library/variable_builtins.h"
#include "engine/core/instance_selection.h"
#include "tests/library/builtin_call_support.h"

namespace {

using builtincall::CallValuesOn;
using valuetext::Owned;

// Backing stores of the test built-in variables: "x" per self, "room_speed" and "fps" shared.
std::map<PLObjectBase*, double> g_X;
// Read through "argument_relative", "room_speed" and "fps" alike, as all three are added with the
// same getter.
double g_RoomSpeed = 0;
// Counts setter calls, which shows whether a write went through the accessor or became a member
// named room_speed.
int g_RoomSpeedSets = 0;

// Indexing the map inserts a 0 for an object not seen before, so a read leaves a trace in g_X just
// as a write does.
bool GetX(PLObjectBase* self, int32_t, RValue* out) {
    RValue_SetReal(out, g_X[self]);
    return true;
}
// Takes the real field without looking at the kind, so tests store only real numbers in x.
bool SetX(PLObjectBase* self, int32_t, const RValue* value) {
    g_X[self] = value->real;
    return true;
}
bool GetRoomSpeed(PLObjectBase*, int32_t, RValue* out) {
    RValue_SetReal(out, g_RoomSpeed);
    return true;
}
bool SetRoomSpeed(PLObjectBase*, int32_t, const RValue* value) {
    g_RoomSpeed = value->real;
    ++g_RoomSpeedSets;
    return true;
}

// These indices also serve as targets: Num(kParent) names the instances of object 0 and of its
// child, Num(kChild) those of object 1 alone.
constexpr int32_t kParent = 0;
constexpr int32_t kChild = 1;

// Built-in variables "x" (per instance), then the global ones "argument_relative" (read-only),
// "room_speed" and "fps" (read-only); objects 0 and 1 (1 inherits from 0); a global object; the
// variable built-ins registered.
class VariableBuiltins : public ::testing::Test {
protected:
    // The function table is emptied before the family registers, so its entries start at index 0.
    // self and other are left null; a test that needs them assigns them.
    void SetUp() override {
        Code_Function_FreeAll();
        Variable_RegisterFunctions();
        Variable_BuiltIn_FreeAll();
        Variable_BuiltIn_Add("x", GetX, SetX);
        // The position of this call matters: "x", added before it, is per instance, and the names
        // added after it are global.
        Variable_BuiltIn_MarkFirstGlobal();
        // A null setter is what makes a variable read-only. Writing one raises a script error,
        // which GlobalFormsWithBuiltinNames checks with fps.
        Variable_BuiltIn_Add("argument_relative", GetRoomSpeed, nullptr);
        Variable_BuiltIn_Add("room_speed", GetRoomSpeed, SetRoomSpeed);
        Variable_BuiltIn_Add("fps", GetRoomSpeed, nullptr);
        Code_Variable_Init(0, 0, 0);
        World_Clear();
        World_AddObject(kParent, -1);
        World_AddObject(kChild, kParent);
        global = Variable_CreateGlobalObject(8);
        // The backing stores are file-level and outlive the fixture object, so values from the
        // test before would otherwise still be here.
        g_X.clear();
        g_RoomSpeed = 0;
        g_RoomSpeedSets = 0;
    }
    void TearDown() override {
        Variable_ClearGlobalObject();
        World_Clear();
        Code_Variable_Init(0, 0, 0);
        Variable_BuiltIn_Init();
        Code_Function_FreeAll();
    }

    static PLObjectBase* NewStruct() { return PLObjectBase_Create(0, VALUE_UNSET, OBJECT_TYPE_PLAIN, false); }
    // The order of calls matters where a target names several instances: SeveralInstancesOfATarget
    // makes 100001 first and expects reads and writes to land there.
    static PLObjectBase* NewInstance(int32_t id, int32_t objectIndex) {
        PLObjectBase* instance = PLObjectBase_Create(0, VALUE_UNSET, OBJECT_TYPE_INSTANCE, false);
        World_AddInstance(instance, id, objectIndex, InstanceListKind::RoomActive);
        return instance;
    }

    // A call with any mix of argument values, with self and other.
    Owned Call(const char* name, std::initializer_list<const Owned*> arguments) {
        // The vector borrows pointers from the Owned arguments, which must stay alive until the
        // call returns.
        std::vector<const RValue*> values;
        for (const Owned* a : arguments) values.push_back(a->get());
        // With self and other still null, the targets -1 and -2 name nothing; TargetNamingNothing
        // relies on that.
        return CallValuesOn(self, other, name, values);
    }
    // Serves instance and numeric targets too, since variable_instance_get and variable_struct_get
    // run the same function.
    Owned Get(const Owned& target, const char* name) {
        Owned n = valuetext::Str(name);
        return Call("variable_struct_get", {&target, &n});
    }
    // The last parameter lets a test go through the instance name of the operation instead. The
    // result of the call is dropped.
    void Set(const Owned& target, const char* name, const Owned& value, const char* builtin = "variable_struct_set") {
        Owned n = valuetext::Str(name);
        Call(builtin, {&target, &n, &value});
    }
    // The answer has to be of the bool kind, not a real 1 or 0. A wrong kind records a failure and
    // reads as false.
    bool Exists(const Owned& target, const char* name, const char* builtin = "variable_struct_exists") {
        Owned n = valuetext::Str(name);
        Owned r = Call(builtin, {&target, &n});
        EXPECT_EQ(r.v.Kind(), VALUE_BOOL);
        return r.v.Kind() == VALUE_BOOL && r.v.real != 0;
    }
    // A target that names nothing counts as -1, which keeps it apart from an empty struct with its
    // 0.
    double Count(const Owned& target) {
        Owned r = Call("variable_struct_names_count", {&target});
        EXPECT_EQ(r.v.Kind(), VALUE_REAL);
        return r.v.real;
    }
    // Copies each name into a std::string, so the list stays valid after the script array is
    // released. A null text records a failure and goes in as "", which keeps the length of the
    // list equal to that of the array.
    std::vector<std::string> Names(const Owned& target) {
        Owned r = Call("variable_struct_get_names", {&target});
        std::vector<std::string> names;
        EXPECT_EQ(r.v.Kind(), VALUE_ARRAY);
        // EXPECT_EQ lets the test run on, so this return keeps the loop from reading an array out
        // of a value that holds none.
        if (r.v.Kind() != VALUE_ARRAY) return names;
        for (int32_t i = 0; i < r.v.arr->length; ++i) {
            const char* text = RValue_GetCString(&r.v.arr->items[i]);
            EXPECT_NE(text, nullptr);
            names.push_back(text ? text : "");
        }
        return names;
    }
    // Removal has only a struct name in the family, so there is no built-in to choose here.
    void Remove(const Owned& target, const char* name) {
        Owned n = valuetext::Str(name);
        Call("variable_struct_remove", {&target, &n});
    }
    // EXPECT_EQ does not stop the test, so a value that is not real gives -12345, a number no test
    // expects, and the caller's comparison fails as well.
    static double RealOf(const Owned& v) {
        EXPECT_EQ(v.v.Kind(), VALUE_REAL);
        return v.v.Kind() == VALUE_REAL ? v.v.real : -12345.0;
    }
    static bool IsUndefined(const Owned& v) { return v.v.Kind() == VALUE_UNDEFINED; }
    static Owned Num(double d) { return valuetext::Real(d); }

    PLObjectBase* global = nullptr;
    PLObjectBase* self = nullptr;
    PLObjectBase* other = nullptr;
};

TEST_F(VariableBuiltins, RegistersTheFamilyInOrder) {
    const std::vector<std::pair<std::string, int32_t>> expected = {
        {"variable_global_exists", 1},      {"variable_global_get", 1},
        {"variable_global_set", 2},         {"variable_instance_exists", 2},
        {"variable_instance_get", 2},       {"variable_instance_set", 3},
        {"variable_instance_get_names", 1}, {"variable_instance_names_count", 1},
        {"variable_struct_exists", 2},      {"variable_struct_get", 2},
        {"variable_struct_set", 3},         {"variable_struct_set_pre", 3},
        {"variable_struct_set_post", 3},    {"variable_struct_get_names", 1},
        {"variable_struct_names_count", 1}, {"variable_struct_remove", 2},
    };
    // The number beside each name is its argument count, such as 3 for variable_struct_set:
    // target, name and value.
    EXPECT_EQ(builtincall::EntriesFrom(0), expected);
    // The instance and struct names of one operation share their body.
    const std::vector<std::pair<const char*, const char*>> pairs = {
        {"variable_instance_exists", "variable_struct_exists"},
        {"variable_instance_get", "variable_struct_get"},
        {"variable_instance_set", "variable_struct_set"},
        {"variable_instance_get_names", "variable_struct_get_names"},
        {"variable_instance_names_count", "variable_struct_names_count"},
    };
    // Compares the function pointers of the two entries. The set_pre, set_post and remove forms
    // are not in the list because they have no instance name.
    for (const auto& [instanceName, structName] : pairs)
        EXPECT_EQ(Code_Function_GetEntry(builtincall::IdOf(instanceName))->function,
                  Code_Function_GetEntry(builtincall::IdOf(structName))->function)
            << instanceName;
}

TEST_F(VariableBuiltins, StructMembersAreSetReadCountedListedAndRemoved) {
    Owned s = valuetext::Object(NewStruct());
    Owned one = Num(1), two = valuetext::Str("two"), three = Num(3);
    Set(s, "a", one);
    Set(s, "b", two);
    // Written through the instance name on purpose: a struct is a valid target for both names, and
    // the member must show up in the struct reads below.
    Set(s, "c", three, "variable_instance_set");

    EXPECT_EQ(RealOf(Get(s, "a")), 1);
    Owned b = Get(s, "b");
    ASSERT_EQ(b.v.Kind(), VALUE_STRING);
    EXPECT_STREQ(RValue_GetCString(b.get()), "two");
    EXPECT_TRUE(Exists(s, "c", "variable_instance_exists"));
    EXPECT_FALSE(Exists(s, "d"));
    EXPECT_TRUE(IsUndefined(Get(s, "d")));
    EXPECT_EQ(Count(s), 3);
    std::vector<std::string> names = Names(s);
    // The names come in the map's entry order, not the order of the writes, so they are sorted
    // before comparing.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c"}));

    // The removed member's cell goes back to the cell pool (observable where cells are pooled, not in
    // heap-only builds).
    RValue* probe = ValueCell_Alloc();
    // Read while the probe cell is still taken. If cells are pooled, freeing the probe must raise
    // the figure by exactly one cell, and that decides whether the check after the removal
    // applies.
    const size_t freeBefore = ValueCell_PoolFreeBytes();
    ValueCell_Free(probe);
    const bool pooled = ValueCell_PoolFreeBytes() == freeBefore + sizeof(RValue);
    Remove(s, "b");
    if (pooled) {
        // One cell came back from the probe and one from member b, hence two above freeBefore.
        EXPECT_EQ(ValueCell_PoolFreeBytes(), freeBefore + 2 * sizeof(RValue));
    }
    EXPECT_FALSE(Exists(s, "b"));
    EXPECT_TRUE(IsUndefined(Get(s, "b")));
    EXPECT_EQ(Count(s), 2);
    EXPECT_EQ(RealOf(Get(s, "a")), 1);
    EXPECT_EQ(RealOf(Get(s, "c")), 3);
    Remove(s, "b"); // nothing left to remove
    Remove(s, "never_named");
    EXPECT_EQ(Count(s), 2);

    Owned again = Num(22);
    // A removed name can be set again and counts once: a and c were left, so b makes 3.
    Set(s, "b", again);
    EXPECT_EQ(RealOf(Get(s, "b")), 22);
    EXPECT_EQ(Count(s), 3);
}

// Removing members from the middle of probe runs keeps every other member reachable and leaves no
// empty entry between a member and its home position.
TEST_F(VariableBuiltins, RemovalKeepsProbeRunsIntact) {
    PLObjectBase* object = NewStruct();
    Owned s = valuetext::Object(object);
    constexpr int kMembers = 48;
    auto name = [](int i) { return "m" + std::to_string(i); };
    for (int i = 0; i < kMembers; ++i) Set(s, name(i).c_str(), Num(i));
    // Takes out m0, m3, m6 and so on, 16 of the 48 members, which leaves 32.
    for (int i = 0; i < kMembers; i += 3) Remove(s, name(i).c_str());

    for (int i = 0; i < kMembers; ++i) {
        if (i % 3 == 0) {
            EXPECT_FALSE(Exists(s, name(i).c_str())) << name(i);
        } else {
            EXPECT_EQ(RealOf(Get(s, name(i).c_str())), i) << name(i);
        }
    }
    EXPECT_EQ(Count(s), kMembers - kMembers / 3);

    // Looks into the property map itself, because the built-ins can't show where an entry sits
    // relative to its home position.
    const IntHashMap* map = object->properties;
    ASSERT_NE(map, nullptr);
    int occupied = 0;
    for (int32_t i = 0; i < map->capacity; ++i) {
        const IntHashMap::Entry& e = map->entries[i];
        // A hash of 0 marks an empty entry.
        if (e.hash == 0) continue;
        ++occupied;
        // Walks from the entry's home position, hash & mask, up to the entry, wrapping at the end
        // of the table. With a mask of 63, a home of 62 and the entry at 1, it visits 62, 63 and
        // 0. Each of these must be occupied, as an empty one would end a probing lookup before it
        // reached the member.
        for (int32_t j = static_cast<int32_t>(e.hash) & map->mask; j != i; j = (j + 1) & map->mask)
            EXPECT_NE(map->entries[j].hash, 0u) << "gap before the entry at " << i;
    }
    // The stored count has to follow removals, not just insertions.
    EXPECT_EQ(occupied, map->count);

    // The members put back get values of their own, so one landing on another member's entry would
    // show: m3 must read 1003 while m4 still reads 4.
    for (int i = 0; i < kMembers; i += 3) Set(s, name(i).c_str(), Num(1000 + i));
    for (int i = 0; i < kMembers; ++i) EXPECT_EQ(RealOf(Get(s, name(i).c_str())), i % 3 == 0 ? 1000 + i : i);
}

TEST_F(VariableBuiltins, SetPostGivesThePreviousValueAndSetPreTheNewOne) {
    Owned s = valuetext::Object(NewStruct());
    Owned four = Num(4), five = Num(5), six = Num(6), name = valuetext::Str("m");
    Set(s, "m", four);

    // With 4 stored, storing 5 gives back 4. The set_pre call further down stores 6 and gives back
    // that same 6.
    EXPECT_EQ(RealOf(Call("variable_struct_set_post", {&s, &name, &five})), 4);
    EXPECT_EQ(RealOf(Get(s, "m")), 5);
    EXPECT_EQ(RealOf(Call("variable_struct_set_pre", {&s, &name, &six})), 6);
    EXPECT_EQ(RealOf(Get(s, "m")), 6);

    // A member that did not exist had no value: undefined, and the store still happens.
    Owned fresh = valuetext::Str("fresh");
    EXPECT_TRUE(IsUndefined(Call("variable_struct_set_post", {&s, &fresh, &five})));
    EXPECT_EQ(RealOf(Get(s, "fresh")), 5);

    // On the global object (the store's path) the same holds.
    Owned g = Num(-5), score = valuetext::Str("score");
    // Target -5 is the global object. The first store finds no score and gives undefined, the
    // second gives back the 4 it replaces, and variable_global_get then sees the 5.
    EXPECT_TRUE(IsUndefined(Call("variable_struct_set_post", {&g, &score, &four})));
    EXPECT_EQ(RealOf(Call("variable_struct_set_post", {&g, &score, &five})), 4);
    Owned read = Call("variable_global_get", {&score});
    EXPECT_EQ(RealOf(read), 5);
}

TEST_F(VariableBuiltins, StringValuesKeepTheirReferences) {
    Owned s = valuetext::Object(NewStruct());
    Owned text = valuetext::Str("held"), name = valuetext::Str("t");
    Set(s, "t", text);
    // The member already holds this very string, so the old and the new value are one string, the
    // case in which a miscounted reference would show.
    Owned post = Call("variable_struct_set_post", {&s, &name, &text});
    Owned pre = Call("variable_struct_set_pre", {&s, &name, &text});
    // Drops the member's own reference; post, pre and text must each still hold the string
    // afterwards.
    Remove(s, "t");
    EXPECT_STREQ(RValue_GetCString(post.get()), "held");
    EXPECT_STREQ(RValue_GetCString(pre.get()), "held");
    EXPECT_STREQ(RValue_GetCString(text.get()), "held");
}

// What a target that names nothing gives: no error, and nothing changes.
TEST_F(VariableBuiltins, TargetNamingNothing) {
    // One live instance of kParent, so that the world is not empty. The child's index must still
    // find nothing, because inheritance leads from an object to its children and not back.
    NewInstance(100001, kParent);
    struct Case {
        const char* what;
        double target;
    };
    const Case cases[] = {
        {"unknown instance id", 100999},
        {"object without instances", kChild},
        {"no object", 7},
        {"noone", -4},
        {"self when there is none", -1},
        {"other when there is none", -2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Owned target = Num(c.target), value = Num(1);
        // Neither the store nor the removal may raise an error, and the reads below must find no
        // trace of the value.
        Set(target, "v", value);
        Remove(target, "v");
        EXPECT_TRUE(IsUndefined(Get(target, "v")));
        EXPECT_FALSE(Exists(target, "v"));
        EXPECT_EQ(Count(target), -1);
        EXPECT_TRUE(Names(target).empty());
        Owned name = valuetext::Str("v");
        EXPECT_EQ(Call("variable_struct_set_post", {&target, &name, &value}).v.Kind(), VALUE_UNDEFINED);
    }
}

TEST_F(VariableBuiltins, EmptyStructHasNoNames) {
    Owned s = valuetext::Object(NewStruct());
    // The result is still an array, only without items; the helper records a failure for another
    // kind.
    EXPECT_TRUE(Names(s).empty());
    EXPECT_EQ(Count(s), 0);
}

// Names listed are the property map's only, in its entry order.
TEST_F(VariableBuiltins, NamesFollowTheMapsEntryOrder) {
    PLObjectBase* object = NewStruct();
    Owned s = valuetext::Object(object);
    for (const char* n : {"zeta", "alpha", "mid", "omega", "beta"}) Set(s, n, Num(1));
    std::vector<std::string> inMapOrder;
    // The map is keyed by variable id. Next advances the cursor and hands out one key at a time
    // until it returns false, and each id is turned back into its name.
    int32_t cursor = 0, key = 0;
    while (object->properties->Next(&cursor, &key)) inMapOrder.push_back(Code_Variable_GetName(key));
    EXPECT_EQ(Names(s), inMapOrder);
    EXPECT_EQ(inMapOrder.size(), 5u);
}

// A built-in variable's name on a struct is an ordinary member of that name.
TEST_F(VariableBuiltins, BuiltinNamesOnStructsAreMembers) {
    PLObjectBase* object = NewStruct();
    Owned s = valuetext::Object(object);
    Owned seven = Num(7);
    Set(s, "x", seven);
    EXPECT_EQ(RealOf(Get(s, "x")), 7);
    EXPECT_TRUE(Exists(s, "x"));
    // GetX would have inserted an entry too, so the empty map also shows that the read above did
    // not go through the getter.
    EXPECT_TRUE(g_X.empty()); // the instance setter was not used

    // A member named x held under the registry id (as compiled struct literals keep it).
    PLObjectBase* literal = NewStruct();
    // Writes straight into the cell for the id of "x", past the set built-in. Reading, testing and
    // removing by name must all find the member there.
    RValue_SetReal(literal->GetSlot(Code_Variable_FindAllocSlot("x")), 9);
    Owned l = valuetext::Object(literal);
    EXPECT_EQ(RealOf(Get(l, "x")), 9);
    EXPECT_TRUE(Exists(l, "x"));
    Remove(l, "x");
    EXPECT_FALSE(Exists(l, "x"));
    EXPECT_EQ(Count(l), 0);

    // Members of the prototype count for reading and the existence test.
    PLObjectBase* child = NewStruct();
    PLObjectBase_SetPrototype(child, object);
    Owned c = valuetext::Object(child);
    Owned inherited = Num(3);
    Set(s, "shared", inherited);
    EXPECT_TRUE(Exists(c, "shared"));
    EXPECT_EQ(RealOf(Get(c, "shared")), 3);
    // The count takes in the object's own members only, so it is 0 although "shared" can be read
    // through the prototype.
    EXPECT_EQ(Count(c), 0);
}

TEST_F(VariableBuiltins, InstanceTargetsReachBuiltinsThroughTheirAccessors) {
    self = NewInstance(100001, kParent);
    other = NewInstance(100002, kParent);
    Owned selfTarget = Num(-1), otherTarget = Num(-2), v = Num(12);
    // Target -1 stands for the calling self and -2 for other, so this write lands in the store
    // under self's key.
    Set(selfTarget, "x", v, "variable_instance_set");
    EXPECT_EQ(g_X[self], 12);
    g_X[other] = 30;
    EXPECT_EQ(RealOf(Get(otherTarget, "x")), 30);
    EXPECT_TRUE(Exists(otherTarget, "x", "variable_instance_exists"));

    // A global built-in's name read from an instance is looked for among its own members only.
    g_RoomSpeed = 60;
    // Undefined although g_RoomSpeed is 60. The write that follows makes an own member holding 12
    // and leaves the setter count at 0.
    EXPECT_TRUE(IsUndefined(Get(selfTarget, "room_speed")));
    Set(selfTarget, "room_speed", v);
    EXPECT_EQ(g_RoomSpeedSets, 0);
    EXPECT_EQ(RealOf(Get(selfTarget, "room_speed")), 12);
    // The first global built-in goes through its accessor.
    EXPECT_EQ(RealOf(Get(selfTarget, "argument_relative")), 60);
}

// -3 and object indices: reads and writes take the first instance, the existence test every live one.
TEST_F(VariableBuiltins, SeveralInstancesOfATarget) {
    NewInstance(100001, kParent);
    NewInstance(100002, kChild);
    PLObjectBase* third = NewInstance(100003, kParent);
    Owned all = Num(-3), v = Num(5);
    // Target -3 covers all three instances, yet only 100001 receives hp.
    Set(all, "hp", v, "variable_instance_set");
    for (auto [id, expected] : {std::pair{100001, true}, {100002, false}, {100003, false}}) {
        Owned target = Num(id);
        EXPECT_EQ(Exists(target, "hp", "variable_instance_exists"), expected) << id;
    }
    EXPECT_EQ(RealOf(Get(all, "hp")), 5);

    Owned eight = Num(8);
    Owned thirdTarget = Num(100003);
    // Goes to the last instance alone, so a test for armor that stopped at the first instance
    // would miss it.
    Set(thirdTarget, "armor", eight);
    Owned parent = Num(kParent), child = Num(kChild);
    EXPECT_TRUE(Exists(all, "armor", "variable_instance_exists"));
    EXPECT_TRUE(Exists(parent, "armor", "variable_instance_exists"));
    EXPECT_FALSE(Exists(child, "armor", "variable_instance_exists"));
    // The object index names its child's instances too; the first of them is read.
    Set(child, "tag", eight);
    EXPECT_TRUE(Exists(parent, "tag", "variable_instance_exists"));
    EXPECT_TRUE(IsUndefined(Get(parent, "tag")));

    // Instances marked for deletion or deactivated are passed over by the existence test.
    World_SetInstanceFlags(third, kInstanceFlagDeleted);
    EXPECT_FALSE(Exists(all, "armor", "variable_instance_exists"));
    World_SetInstanceFlags(third, kInstanceFlagDeactivated);
    EXPECT_FALSE(Exists(all, "armor", "variable_instance_exists"));
    World_SetInstanceFlags(third, 0);
    EXPECT_TRUE(Exists(all, "armor", "variable_instance_exists"));

    // Counting and listing look at the first instance.
    EXPECT_EQ(Count(all), 1);
    EXPECT_EQ(Names(all), std::vector<std::string>{"hp"});
}

TEST_F(VariableBuiltins, GlobalVariables) {
    Owned score = valuetext::Str("score"), ten = Num(10);
    Call("variable_global_set", {&score, &ten});
    EXPECT_EQ(RealOf(Call("variable_global_get", {&score})), 10);
    EXPECT_EQ(Call("variable_global_exists", {&score}).v.Kind(), VALUE_BOOL);
    // A bool value keeps its truth in the real field, where anything but 0 is true.
    EXPECT_NE(Call("variable_global_exists", {&score}).v.real, 0);
    // The global object is also target -5 of the other forms.
    Owned g = Num(-5);
    EXPECT_EQ(RealOf(Get(g, "score")), 10);
    EXPECT_TRUE(Exists(g, "score", "variable_instance_exists"));

    Owned unknown = valuetext::Str("never_named");
    EXPECT_TRUE(IsUndefined(Call("variable_global_get", {&unknown})));
    EXPECT_EQ(Call("variable_global_exists", {&unknown}).v.real, 0);
    // A lookup of -1 means the name has no id, so asking about unknown names does not grow the
    // name table.
    EXPECT_EQ(Code_Variable_Lookup("never_named"), -1); // reading registers no name
}

TEST_F(VariableBuiltins, GlobalFormsWithBuiltinNames) {
    self = NewInstance(100001, kParent);
    g_X[self] = 4;
    Owned x = valuetext::Str("x"), speed = valuetext::Str("room_speed"), fps = valuetext::Str("fps"),
          v = Num(30);
    // An instance built-in is no global: undefined, and setting it does nothing.
    EXPECT_TRUE(IsUndefined(Call("variable_global_get", {&x})));
    Call("variable_global_set", {&x, &v});
    // Still one entry: neither accessor ran for another object, as either would have inserted a
    // key of its own.
    EXPECT_EQ(g_X.size(), 1u);
    EXPECT_EQ(g_X[self], 4);
    EXPECT_EQ(Call("variable_global_exists", {&x}).v.real, 0);

    // Global built-ins go through their getters and setters.
    Call("variable_global_set", {&speed, &v});
    EXPECT_EQ(g_RoomSpeedSets, 1);
    EXPECT_EQ(RealOf(Call("variable_global_get", {&speed})), 30);
    EXPECT_NE(Call("variable_global_exists", {&speed}).v.real, 0);
    // Stays empty if nothing is thrown, and the comparison below then fails. The expected message
    // ends in a line break.
    std::string error;
    try {
        Call("variable_global_set", {&fps, &v});
    } catch (const ScriptRuntimeError& e) {
        error = e.what();
    }
    EXPECT_EQ(error, "unable to set built in variable fps\n");
}

} // namespace
