/*
 * Checks the type tests, conversions, method values and weak references that scripts reach as
 * built-in functions, by calling them by name and comparing what comes back or is thrown. The
 * fixture registers the family in an emptied table and sets up three scripts and one instance, so
 * ids and indexes are known in each test. Calls go through Call or ErrorOf, and Describe turns a
 * result into text that includes its kind, so a real 1 and a bool 1 never compare equal. Most
 * tests walk a table of cases and print the case label on failure.
 */
#include "engine/library/type_builtins.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/code/builtin_table.h"
#include "engine/core/code/code_records.h"
#include "engine/core/code/global_object.h"
#include "engine/core/code/scripts.h"
#include "engine/core/instance.h"
#include "engine/core/method_value.h"
#include "engine/core/object_base.h"
#include "engine/core/runtime_error.h"
#include "engine/core/weak_ref.h"
#include "engine/core/script/callable.h"
#include "engine/core/instance_selection.h"
#include "tests/core/collector_test_scope.h"
#include "tests/library/builtin_call_support.h"

namespace {

using builtincall::CallValues;
using builtincall::Owned;
namespace vt = valuetext;

// These three bodies do the same nothing but must stay separate functions: the tests tell scripts
// apart by comparing function addresses. UnlistedBody is put in no script entry, so a search for
// it has to come up empty.
RValue& PlainScriptBody(PLObjectBase*, PLObjectBase*, RValue& result, int, RValue**) { return result; }
RValue& ConstructorBody(PLObjectBase*, PLObjectBase*, RValue& result, int, RValue**) { return result; }
RValue& UnlistedBody(PLObjectBase*, PLObjectBase*, RValue& result, int, RValue**) { return result; }

// The script table stores the address of these entries, not a copy, so they need static lifetime.
// The names carry the twc_Script_ prefix, while a method's functionName is expected without it, as
// "scr_plain".
ScriptTableEntry g_plainEntry{"twc_Script_scr_plain", PlainScriptBody, nullptr};
ScriptTableEntry g_constructorEntry{"twc_Script_Vec2", ConstructorBody, nullptr};

// The instance can be named by its id 100123 or through its object index 3, and the binding tests
// use both numbers to reach the same instance.
constexpr int32_t kInstanceId = 100123;
constexpr int32_t kInstanceObject = 3;
// Given to the CCode of the bytecode script. Passing 4000 to method has to find that script, and
// 4001 has to find none.
constexpr int32_t kBytecodeCodeIndex = 4000;

// The whole type family registered in a fresh built-in table; a script table of a plain script, a
// constructor and a script with a code record (bytecode); one instance in the world. Everything is put
// back (empty tables, empty world) afterwards.
class TypeBuiltins : public ::testing::Test {
protected:
    // The table is emptied before the four registration calls, so the family starts at position 0.
    // The order of these calls is what the registration test compares, so swapping two of them
    // changes its result.
    void SetUp() override {
        Code_Function_FreeAll();
        Type_RegisterTestFunctions();
        Type_RegisterRealBool();
        Type_RegisterInt64Ptr();
        Type_RegisterWeakRefFunctions();

        // Exactly three scripts are added here. The function id test takes kFirstScriptFunctionId
        // + 3 as the first id past the table, so a fourth script would turn that case into a valid
        // one.
        Script_Init();
        plainIndex = Script_AddName(g_plainEntry.name);
        Script_Data(plainIndex)->entry = &g_plainEntry;
        constructorIndex = Script_AddName(g_constructorEntry.name);
        Script_Data(constructorIndex)->entry = &g_constructorEntry;
        // The constructor bit in the code index is what marks this script as a constructor;
        // methods made from it are expected to carry kObjectFlagConstructor.
        Script_Data(constructorIndex)->codeIndex = static_cast<int32_t>(kScriptConstructorBit | 1u);
        bytecodeIndex = Script_AddName("twc_Script_scr_vm");
        // This script gets a code record and no entry. Its methods must therefore point at the
        // script through vmScript and leave compiledFn null.
        Script_Data(bytecodeIndex)->code = new CCode(kBytecodeCodeIndex, 0);

        World_Clear();
        World_AddObject(kInstanceObject, -1);
        instance = new CInstance(0, 0, kInstanceId, kInstanceObject, false);
        World_AddInstance(instance, kInstanceId, kInstanceObject, InstanceListKind::RoomActive);
    }
    void TearDown() override {
        World_Clear();
        Script_Init();
        Code_Function_FreeAll();
        CallStack_Reset();
    }

    // Passes plain pointers to the arguments, which is sound for temporaries too: they live until
    // the full expression containing the call ends. With no arguments the list is empty, which the
    // argument count checks rely on.
    template <class... Args>
    static Owned Call(const char* name, const Args&... arguments) {
        return CallValues(name, std::vector<const RValue*>{arguments.get()...});
    }
    // Gives the message of the script error a call throws, or "<no error>" when it returns, so a
    // missing error shows up as a text mismatch. Exceptions of other types pass through to the
    // test framework.
    template <class... Args>
    static std::string ErrorOf(const char* name, const Args&... arguments) {
        try {
            Call(name, arguments...);
        } catch (const ScriptRuntimeError& e) {
            return e.what();
        }
        return "<no error>";
    }
    // A method value of a function id bound to the target (the test fails when none is made).
    static CScriptRef* MethodOf(const Owned& target, int32_t id, Owned* holder) {
        // The method belongs to the holder and the returned pointer is borrowed from it, so the
        // holder has to outlive its use. The check is an EXPECT because ASSERT cannot be used in a
        // function that returns a value; callers test for nullptr themselves.
        Owned function = vt::Real(id);
        *holder = Call("method", target, function);
        EXPECT_TRUE(holder->v.Kind() == VALUE_OBJECT && holder->v.obj &&
                    holder->v.obj->objectType == OBJECT_TYPE_METHOD)
            << id;
        return holder->v.Kind() == VALUE_OBJECT ? static_cast<CScriptRef*>(holder->v.obj) : nullptr;
    }
    // The class name is kept as a bare pointer and must outlive the object; the callers pass
    // string literals. Left at null it gives the struct without a class name, which instanceof
    // reports as "<unknown>".
    static PLObjectBase* NewStruct(const char* className = nullptr) {
        RValue holder;
        PLObjectBase* object = RValue_NewStruct(&holder);
        object->className = className;
        return object;
    }
    // Goes through the built-in so that the target is really attached and counts the reference. A
    // bare new CWeakRef() has no target and serves the tests as a dead reference instead.
    static CWeakRef* NewWeakRef(PLObjectBase* target) {
        Owned made = Call("weak_ref_create", vt::Object(target));
        EXPECT_TRUE(made.v.Kind() == VALUE_OBJECT && made.v.obj &&
                    made.v.obj->objectType == OBJECT_TYPE_WEAKREF);
        return static_cast<CWeakRef*>(made.v.obj);
    }

    // As a member it is built before SetUp and destroyed after TearDown, so it covers the whole
    // life of the world and of the objects a test makes.
    CollectorTestScope gc;
    int32_t plainIndex = -1;
    int32_t constructorIndex = -1;
    int32_t bytecodeIndex = -1;
    PLObjectBase* instance = nullptr;
};

// How a result reads: "undefined", "real 3", "bool 1", "int64 -7", "string abc", "object", ...
std::string Describe(const Owned& v) {
    // Objects have no case of their own and fall to the default, so a struct reads as its kind
    // number, "kind 6". Tests that need to know which object came back compare the pointer as
    // well.
    switch (v.v.Kind()) {
    case VALUE_UNDEFINED: return "undefined";
    case VALUE_REAL: {
        // Ten significant digits keep ids such as 100123 free of an exponent, and the longest such
        // text fits well within the 64 characters.
        char text[64];
        std::snprintf(text, sizeof text, "real %.10g", v.v.real);
        return text;
    }
    // A bool keeps its value in the real field, so it is compared with zero there.
    case VALUE_BOOL: return std::string("bool ") + (v.v.real != 0 ? "1" : "0");
    case VALUE_INT64: return "int64 " + std::to_string(v.v.i64);
    case VALUE_STRING: return "string " + vt::Text(v);
    default: return "kind " + std::to_string(v.v.Kind());
    }
}

// Compares the whole table from position 0, names, order and counts together. A count of -1 stands
// for weak_ref_any_alive, which takes one to three arguments and reports a wrong number itself.
TEST_F(TypeBuiltins, RegistrationRunsInTheirOrderWithTheirArgumentCounts) {
    const std::vector<std::pair<std::string, int32_t>> expected = {
        {"is_bool", 1}, {"is_real", 1}, {"is_numeric", 1}, {"is_string", 1}, {"is_array", 1},
        {"is_undefined", 1}, {"is_int32", 1}, {"is_int64", 1}, {"is_ptr", 1}, {"is_vec3", 1}, {"is_vec4", 1},
        {"is_matrix", 1}, {"is_struct", 1}, {"plAsm", 1}, {"method", 2}, {"method_get_index", 1},
        {"method_get_self", 1}, {"is_method", 1}, {"is_nan", 1}, {"is_infinity", 1}, {"typeof", 1},
        {"instanceof", 1}, {"real", 1}, {"bool", 1}, {"int64", 1}, {"ptr", 1}, {"weak_ref_create", 1},
        {"weak_ref_alive", 1}, {"weak_ref_any_alive", -1}};
    EXPECT_EQ(builtincall::EntriesFrom(0), expected);
}

// Every kind (and a kind word with a high mark bit) against every type test and typeof.
TEST_F(TypeBuiltins, TypeTestsAndTypeofAcrossEveryKind) {
    int pointee = 0;
    Owned item = vt::Real(1);
    Owned methodHolder;
    MethodOf(vt::Undefined(), kFirstScriptFunctionId + plainIndex, &methodHolder);
    // A real whose kind word has an extra high bit. is_numeric and typeof look past the bit and
    // accept it, while is_real answers 0, so the tests do not all read the kind word the same way.
    Owned markedReal = vt::Raw(0x40000000u | VALUE_REAL);
    markedReal.v.real = 2.0;

    struct Case {
        const char* label;
        Owned value;
        const char* type;
    };
    // typeof is broader than is_struct: an instance, a weak reference and even a null object
    // pointer are "struct" to typeof, but is_struct accepts the plain struct alone. The labels
    // double as keys for the table below, so a renamed label has to be changed in both.
    Case cases[] = {
        {"real", vt::Real(2.5), "number"},
        {"string", vt::Str("abc"), "string"},
        {"array", vt::Array({&item}), "array"},
        {"ptr", vt::Ptr(&pointee), "ptr"},
        {"vec3", vt::Raw(VALUE_VEC3), "vec3"},
        {"undefined", vt::Undefined(), "undefined"},
        {"struct", vt::Object(NewStruct()), "struct"},
        {"instance", vt::Object(instance), "struct"},
        {"method", std::move(methodHolder), "method"},
        {"weakref", vt::Object(new CWeakRef()), "struct"},
        {"null object", vt::Object(nullptr), "struct"},
        {"int32", vt::Int32(4), "int32"},
        {"vec4", vt::Raw(VALUE_VEC4), "vec4"},
        {"matrix", vt::Raw(VALUE_MATRIX), "vec44"},
        {"int64", vt::Int64(5), "int64"},
        {"accessor", vt::Raw(VALUE_ACCESSOR), "accessor"},
        {"null", vt::Raw(VALUE_NULL), "null"},
        {"bool", vt::Bool(1), "bool"},
        {"iterator", vt::Raw(VALUE_ITERATOR), "iterator"},
        {"unset", vt::Unset(), "unknown"},
        {"marked real", std::move(markedReal), "number"},
    };
    // Lists for each test the labels that must give 1; a label left out must give 0. is_numeric
    // takes reals, both integer kinds and bool, but no string.
    const std::vector<std::pair<const char*, std::set<std::string>>> tests = {
        {"is_real", {"real"}},
        {"is_string", {"string"}},
        {"is_array", {"array"}},
        {"is_ptr", {"ptr"}},
        {"is_vec3", {"vec3"}},
        {"is_undefined", {"undefined"}},
        {"is_int32", {"int32"}},
        {"is_vec4", {"vec4"}},
        {"is_int64", {"int64"}},
        {"is_bool", {"bool"}},
        {"is_numeric", {"real", "int32", "int64", "bool", "marked real"}},
        {"is_struct", {"struct"}},
        {"is_method", {"method"}},
        {"is_matrix", {"matrix"}},
    };
    // Runs all 14 tests on all 21 values, so a test that accepts one kind too many is caught as
    // surely as one that misses its own. The answers are reals, not bools.
    for (const Case& c : cases) {
        for (const auto& [name, trueFor] : tests) {
            Owned r = Call(name, c.value);
            EXPECT_EQ(Describe(r), trueFor.count(c.label) ? "real 1" : "real 0") << name << " of " << c.label;
        }
        EXPECT_EQ(Describe(Call("typeof", c.value)), std::string("string ") + c.type) << c.label;
    }
}

TEST_F(TypeBuiltins, IsMatrixNeedsSixteenNumbersOfRealOrIntegerKinds) {
    struct Case {
        const char* label;
        int32_t length;
        // Places one differing item in an array of reals, which shows that each position counts
        // and not just the first.
        int32_t oddPosition; // -1: every item real
        Owned odd;
        bool matrix;
    };
    // The odd items sit at the start (0), in the middle (3 and 7) and at the end (15). A bool is
    // refused here although is_numeric accepts it, and the string "1" is refused although it could
    // be read as a number.
    Case cases[] = {
        {"16 reals", 16, -1, vt::Real(0), true},
        {"an int32 item", 16, 3, vt::Int32(1), true},
        {"an int64 item", 16, 15, vt::Int64(1), true},
        {"a string item", 16, 7, vt::Str("1"), false},
        {"a bool item", 16, 0, vt::Bool(1), false},
        {"15 items", 15, -1, vt::Real(0), false},
        {"17 items", 17, -1, vt::Real(0), false},
    };
    for (const Case& c : cases) {
        Owned array = vt::Array();
        // Fills the array item by item. For "a string item" this gives the reals 0 to 6, the
        // string at 7, then the reals 8 to 15: sixteen items, yet no matrix.
        for (int32_t i = 0; i < c.length; ++i) {
            if (i == c.oddPosition)
                vt::SetItem(array, i, c.odd);
            else
                vt::SetItem(array, i, vt::Real(i));
        }
        EXPECT_EQ(Describe(Call("is_matrix", array)), c.matrix ? "real 1" : "real 0") << c.label;
    }
    // The matrix kind counts by its low 24 bits.
    EXPECT_EQ(Describe(Call("is_matrix", vt::Raw(0x80000000u | VALUE_MATRIX))), "real 1");
}

TEST_F(TypeBuiltins, IsNanAndIsInfinityReadQuietlyAndKeepThePendingMark) {
    // Text, undefined and arrays have no number to test, yet both functions must answer 0 for them
    // without throwing.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* label;
        Owned value;
        const char* nanResult;
        const char* infResult;
    };
    Case cases[] = {
        {"NaN", vt::Real(nan), "real 1", "real 0"},
        {"infinity", vt::Real(inf), "real 0", "real 1"},
        {"minus infinity", vt::Real(-inf), "real 0", "real 1"},
        {"a number", vt::Real(3), "real 0", "real 0"},
        {"int64", vt::Int64(9), "real 0", "real 0"},
        {"text", vt::Str("abc"), "real 0", "real 0"},
        {"undefined", vt::Undefined(), "real 0", "real 0"},
        {"array", vt::Array(), "real 0", "real 0"},
    };
    // Both starting states are needed: with false a call that sets the pending mark is caught,
    // with true one that clears it. Suppression of errors has to be off again after each call.
    for (bool pending : {false, true}) {
        for (const Case& c : cases) {
            g_ErrorPending = pending;
            EXPECT_EQ(Describe(Call("is_nan", c.value)), c.nanResult) << c.label;
            EXPECT_EQ(Describe(Call("is_infinity", c.value)), c.infResult) << c.label;
            EXPECT_EQ(g_ErrorPending, pending) << c.label;
            EXPECT_FALSE(g_ErrorsSuppressed) << c.label;
        }
    }
    // The last round leaves the flag true, and since it is a global that TearDown does not touch,
    // it would otherwise carry over into the next test.
    g_ErrorPending = false;
}

TEST_F(TypeBuiltins, InstanceofNamesTheClassOfObjects) {
    // Creates the global object when there is none and remembers that, so that one made elsewhere
    // is not cleared at the end.
    PLObjectBase* global = Variable_GetGlobalObject();
    const bool madeGlobal = global == nullptr;
    if (madeGlobal) global = Variable_CreateGlobalObject(4);
    Owned methodHolder;
    MethodOf(vt::Undefined(), kFirstScriptFunctionId + plainIndex, &methodHolder);

    struct Case {
        const char* label;
        Owned value;
        const char* expected;
    };
    // A recognised prefix takes eleven characters off, though ten are compared: "twc_Script_Foo"
    // gives "Foo", "twc_ScriptXBaz" loses the X as well, and the bare "twc_Script" leaves an empty
    // name. A remainder that starts with "___struct___" is reported as "struct", so the number of
    // a struct literal does not show.
    Case cases[] = {
        {"constructor struct", vt::Object(NewStruct("twc_Script_Foo")), "string Foo"},
        {"struct literal", vt::Object(NewStruct("twc_Script____struct___12")), "string struct"},
        {"struct literal without prefix", vt::Object(NewStruct("___struct___3")), "string struct"},
        {"plain class name", vt::Object(NewStruct("Bar")), "string Bar"},
        // The prefix is recognised by its first ten characters.
        {"prefix by ten characters", vt::Object(NewStruct("twc_ScriptXBaz")), "string Baz"},
        {"name as long as the prefix part", vt::Object(NewStruct("twc_Script")), "string "},
        {"no class name", vt::Object(NewStruct(nullptr)), "string <unknown>"},
        {"global object", vt::Object(global), "string global"},
        {"instance", vt::Object(instance), "string instance"},
        {"accessor", vt::Object(PLObjectBase_Create(2, VALUE_UNSET, OBJECT_TYPE_ACCESSOR, true)),
         "string accessor"},
        {"method", std::move(methodHolder), "string function"},
        {"weak reference", vt::Object(new CWeakRef()), "string weakref"},
        {"other object type", vt::Object(PLObjectBase_Create(0, VALUE_UNSET, OBJECT_TYPE_PROPERTY, false)),
         "undefined"},
        {"null object", vt::Object(nullptr), "undefined"},
        {"number", vt::Real(5), "undefined"},
        {"text", vt::Str("Foo"), "undefined"},
    };
    for (const Case& c : cases) EXPECT_EQ(Describe(Call("instanceof", c.value)), c.expected) << c.label;
    if (madeGlobal) Variable_ClearGlobalObject();

    // The function checks its argument count itself and uses one message for every wrong count, so
    // a call with none also reads "too many arguments".
    Owned five = vt::Real(5);
    EXPECT_EQ(ErrorOf("instanceof", five, five), "too many arguments to instanceof");
    EXPECT_EQ(ErrorOf("instanceof"), "too many arguments to instanceof");
}

TEST_F(TypeBuiltins, ConversionsGiveTheirKindOrTheConvertersErrors) {
    int pointee = 0;
    struct Case {
        const char* name;
        Owned value;
        const char* expected; // a Describe text, or an error message
    };
    // A bool is true above 0.5, not for any nonzero number: 0.6 gives 1, while 0.5 and -3 give 0.
    // int64 cuts towards zero, so -2.9 becomes -2. undefined counts as false for bool but is an
    // error for real, int64 and ptr.
    Case cases[] = {
        {"real", vt::Real(-2.5), "real -2.5"},
        {"real", vt::Real(std::numeric_limits<double>::quiet_NaN()), "real nan"},
        {"real", vt::Int32(7), "real 7"},
        {"real", vt::Int64(-9), "real -9"},
        {"real", vt::Bool(1), "real 1"},
        {"real", vt::Str("12.5"), "real 12.5"},
        {"real", vt::Str("abc"), "unable to convert string \"abc\" to number"},
        {"real", vt::Array(), "REAL argument is array"},
        {"real", vt::Undefined(), "REAL argument is undefined"},
        {"bool", vt::Real(0.6), "bool 1"},
        {"bool", vt::Real(0.5), "bool 0"},
        {"bool", vt::Int32(-3), "bool 0"},
        {"bool", vt::Undefined(), "bool 0"},
        {"bool", vt::Array(), "bool argument is array"},
        {"int64", vt::Real(2.9), "int64 2"},
        {"int64", vt::Real(-2.9), "int64 -2"},
        {"int64", vt::Int32(-5), "int64 -5"},
        {"int64", vt::Str("abc"), "unable to convert string \"abc\" to int64"},
        {"int64", vt::Undefined(), "I64 argument is undefined"},
        {"ptr", vt::Array(), "PTR argument is array"},
        {"ptr", vt::Undefined(), "PTR argument is undefined"},
    };
    for (const Case& c : cases) {
        std::string got;
        // A result and an error message end up in the same string, so one table covers both
        // outcomes, and an unexpected throw is shown with its text.
        try {
            got = Describe(Call(c.name, c.value));
        } catch (const ScriptRuntimeError& e) {
            got = e.what();
        }
        EXPECT_EQ(got, c.expected) << c.name << " of " << vt::Text(c.value);
    }

    // The int32 -1 is widened with its sign, so all bits of the address are set. A real loses its
    // fraction, and text is read as hexadecimal: "ff" is 255.
    const std::pair<Owned, uintptr_t> pointers[] = {
        {vt::Int32(-1), UINTPTR_MAX},
        {vt::Real(4096.7), 4096},
        {vt::Str("ff"), 0xff},
        {vt::Ptr(&pointee), reinterpret_cast<uintptr_t>(&pointee)},
    };
    for (const auto& [value, address] : pointers) {
        Owned r = Call("ptr", value);
        // Has to stop the test on a wrong kind, because the next check reads the pointer field,
        // which means something just for this kind.
        ASSERT_EQ(r.v.Kind(), VALUE_PTR) << vt::Text(value);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(r.v.ptr), address) << vt::Text(value);
    }
}

TEST_F(TypeBuiltins, MethodOfAScriptIdMakesAMethodOfThatScript) {
    Owned holder;
    CScriptRef* method = MethodOf(vt::Undefined(), kFirstScriptFunctionId + plainIndex, &holder);
    ASSERT_NE(method, nullptr);
    EXPECT_STREQ(method->className, "method");
    EXPECT_EQ(method->prototype, Method_GetPrototype());
    EXPECT_STREQ(method->functionName, "scr_plain");
    // One of compiledFn, vmScript and builtinFn says how the method runs. For a script with a
    // compiled entry it is compiledFn, and the other two stay null.
    EXPECT_EQ(method->compiledFn, PlainScriptBody);
    EXPECT_EQ(method->vmScript, nullptr);
    EXPECT_EQ(method->builtinFn, nullptr);
    // An undefined target leaves boundSelf unset instead of storing undefined in it;
    // method_get_self turns that state into undefined.
    EXPECT_EQ(method->boundSelf.Kind(), VALUE_UNSET);
    EXPECT_EQ(method->flags & kObjectFlagConstructor, 0u);
    // The static object hangs on the script, not on the method. That is why the script's own
    // pointer is compared, and why a second method must show the same one.
    ASSERT_NE(method->staticObject, nullptr);
    EXPECT_EQ(method->staticObject, Script_Data(plainIndex)->staticObject);
    EXPECT_STREQ(method->staticObject->className, "scr_plain");
    EXPECT_EQ(Describe(Call("method_get_self", holder)), "undefined");
    EXPECT_EQ(Describe(Call("method_get_index", holder)),
              "real " + std::to_string(kFirstScriptFunctionId + plainIndex));

    // A second method of the same script shares its static object; a constructor carries its flag.
    Owned again;
    EXPECT_EQ(MethodOf(vt::Undefined(), kFirstScriptFunctionId + plainIndex, &again)->staticObject,
              method->staticObject);
    Owned constructor;
    CScriptRef* made = MethodOf(vt::Undefined(), kFirstScriptFunctionId + constructorIndex, &constructor);
    EXPECT_NE(made->flags & kObjectFlagConstructor, 0u);
    EXPECT_EQ(made->compiledFn, ConstructorBody);
}

TEST_F(TypeBuiltins, MethodBindsStructsInstancesByIdOrNothing) {
    PLObjectBase* target = NewStruct();
    struct Case {
        const char* label;
        Owned self;
        PLObjectBase* bound;
        const char* selfResult;
    };
    // Each way of naming the instance binds the instance object itself, but method_get_self hands
    // it back as its id, 100123. A struct has no id and comes back as the object. The id -16 binds
    // nothing and, unlike an unknown id, raises no error.
    Case cases[] = {
        {"undefined", vt::Undefined(), nullptr, "undefined"},
        {"struct", vt::Object(target), target, "kind 6"},
        {"instance object", vt::Object(instance), instance, "real 100123"},
        {"instance id", vt::Real(kInstanceId), instance, "real 100123"},
        {"instance id as int32", vt::Int32(kInstanceId), instance, "real 100123"},
        {"object index", vt::Real(kInstanceObject), instance, "real 100123"},
        {"id -16", vt::Real(-16), nullptr, "undefined"},
    };
    for (const Case& c : cases) {
        Owned holder;
        CScriptRef* method = MethodOf(c.self, kFirstScriptFunctionId + plainIndex, &holder);
        ASSERT_NE(method, nullptr) << c.label;
        PLObjectBase* bound = method->boundSelf.Kind() == VALUE_OBJECT ? method->boundSelf.obj : nullptr;
        EXPECT_EQ(bound, c.bound) << c.label;
        Owned self = Call("method_get_self", holder);
        EXPECT_EQ(Describe(self), c.selfResult) << c.label;
        // Reached by the struct case alone, since instances are reported as numbers; it makes sure
        // that the very same object comes back and not a copy.
        if (self.v.Kind() == VALUE_OBJECT) {
            EXPECT_EQ(self.v.obj, c.bound) << c.label;
        }
    }

    // An instance number that finds nothing is an error, even for a function that makes nothing.
    Owned script = vt::Real(kFirstScriptFunctionId + plainIndex);
    // With an undefined target this id would give undefined. The error for -7 therefore shows that
    // the target is looked up before the function is.
    Owned unknownScript = vt::Real(kFirstScriptFunctionId + 99);
    EXPECT_EQ(ErrorOf("method", vt::Real(424242), script), "Unable to find instance for id 424242");
    EXPECT_EQ(ErrorOf("method", vt::Real(-7), unknownScript), "Unable to find instance for id -7");
}

// A target number names what the instance walk yields first: -5 the global object, and an object
// index whose only instance still waits in the pending-activation list that instance.
TEST_F(TypeBuiltins, MethodBindsWhatTheInstanceWalkYieldsFirst) {
    PLObjectBase* global = Variable_CreateGlobalObject(4);
    // Object 7 has no active instance, so a lookup limited to active instances would miss it and
    // method would find nothing to bind.
    constexpr int32_t kPendingObject = 7;
    constexpr int32_t kPendingId = 100200;
    World_AddObject(kPendingObject, -1);
    auto* pending = new CInstance(0, 0, kPendingId, kPendingObject, false);
    World_AddInstance(pending, kPendingId, kPendingObject, InstanceListKind::PendingActivation);

    struct Case {
        int32_t number;
        PLObjectBase* bound;
    };
    for (const Case& c : {Case{-5, global}, Case{kPendingObject, pending}}) {
        Owned holder;
        CScriptRef* method = MethodOf(vt::Real(c.number), kFirstScriptFunctionId + plainIndex, &holder);
        ASSERT_NE(method, nullptr) << c.number;
        ASSERT_EQ(method->boundSelf.Kind(), VALUE_OBJECT) << c.number;
        EXPECT_EQ(method->boundSelf.obj, c.bound) << c.number;
    }
    // TearDown does not clear the global object, and another test behaves differently when one
    // already exists.
    Variable_ClearGlobalObject();
}

TEST_F(TypeBuiltins, MethodResolvesFunctionIds) {
    const int32_t isRealIndex = builtincall::IdOf("is_real");
    struct Case {
        const char* label;
        Owned function;
        int32_t scriptIndex; // -1: no method made
    };
    // A script id is the script's index plus kFirstScriptFunctionId. A smaller number can be a
    // code index: 4000 leads to the bytecode script and 4001 to none. The bit 0x01000000 makes a
    // script id invalid, whereas on a built-in id, further down, it is ignored.
    Case cases[] = {
        {"script id", vt::Real(kFirstScriptFunctionId + plainIndex), plainIndex},
        {"script id as int64", vt::Int64(kFirstScriptFunctionId + constructorIndex), constructorIndex},
        {"bytecode script id", vt::Real(kFirstScriptFunctionId + bytecodeIndex), bytecodeIndex},
        {"code index below 100000", vt::Real(kBytecodeCodeIndex), bytecodeIndex},
        {"code index of no script", vt::Real(kBytecodeCodeIndex + 1), -1},
        {"script id past the table", vt::Real(kFirstScriptFunctionId + 3), -1},
        {"no function", vt::Real(-1), -1},
        {"reserved bit", vt::Real(0x01000000 | (kFirstScriptFunctionId + plainIndex)), -1},
        {"a struct", vt::Object(NewStruct()), -1},
    };
    for (const Case& c : cases) {
        Owned r = Call("method", vt::Undefined(), c.function);
        if (c.scriptIndex < 0) {
            EXPECT_EQ(Describe(r), "undefined") << c.label;
            continue;
        }
        ASSERT_TRUE(r.v.Kind() == VALUE_OBJECT && JS_IsCallable(r.get())) << c.label;
        auto* method = static_cast<CScriptRef*>(r.v.obj);
        CScript* script = Script_Data(c.scriptIndex);
        // A script with a code record runs through vmScript, any other through the function of its
        // entry. The two must never be set together.
        if (script->GetCode()) {
            EXPECT_EQ(method->vmScript, script) << c.label;
            EXPECT_EQ(method->compiledFn, nullptr) << c.label;
        } else {
            EXPECT_EQ(method->vmScript, nullptr) << c.label;
            EXPECT_EQ(method->compiledFn, script->entry->function) << c.label;
        }
        EXPECT_STREQ(method->functionName, Script_GetName(c.scriptIndex)) << c.label;
        // The index is given as a script id whichever number made the method. For the case made
        // from code index 4000 it is kFirstScriptFunctionId + bytecodeIndex, not 4000.
        EXPECT_EQ(Describe(Call("method_get_index", r)),
                  "real " + std::to_string(kFirstScriptFunctionId + c.scriptIndex))
            << c.label;
    }

    // A built-in id (by its low 24 bits) gives a constructible native function object, never bound.
    for (int32_t id : {isRealIndex, 0x01000000 | isRealIndex}) {
        // A struct is passed as target on purpose: the result must ignore it. method_get_index
        // gives the bare table position, also when the id came in with the extra bit.
        Owned r = Call("method", vt::Object(NewStruct()), vt::Real(id));
        ASSERT_TRUE(r.v.Kind() == VALUE_OBJECT && JS_IsCallable(r.get())) << id;
        auto* native = static_cast<CScriptRef*>(r.v.obj);
        EXPECT_STREQ(native->className, "Function");
        EXPECT_EQ(native->builtinFn, F_IsReal);
        EXPECT_NE(native->constructFn, nullptr);
        EXPECT_NE(native->boundSelf.Kind(), VALUE_OBJECT);
        EXPECT_EQ(Describe(Call("method_get_self", r)), "undefined");
        EXPECT_EQ(Describe(Call("method_get_index", r)), "real " + std::to_string(isRealIndex));
    }
}

TEST_F(TypeBuiltins, MethodOfAMethodRebindsItsScript) {
    PLObjectBase* target = NewStruct();
    Owned original;
    CScriptRef* first = MethodOf(vt::Undefined(), kFirstScriptFunctionId + constructorIndex, &original);
    // Rebinding makes a new method with the same function and leaves the first one unbound, so
    // values that already hold the original are not affected.
    Owned rebound = Call("method", vt::Object(target), original);
    ASSERT_TRUE(rebound.v.Kind() == VALUE_OBJECT && JS_IsCallable(rebound.get()));
    auto* second = static_cast<CScriptRef*>(rebound.v.obj);
    EXPECT_NE(second, first);
    EXPECT_EQ(second->compiledFn, ConstructorBody);
    EXPECT_EQ(second->boundSelf.obj, target);
    EXPECT_EQ(first->boundSelf.Kind(), VALUE_UNSET);

    // A method whose function belongs to no script, and a native function, give nothing.
    RValue unlisted;
    // Built by hand, so nothing but the function pointer says where the method came from. Since no
    // script entry holds UnlistedBody, there is no script to make a new method from.
    RValue_NewMethodRef(&unlisted)->compiledFn = UnlistedBody;
    Owned unlistedHolder = vt::Object(unlisted.obj);
    EXPECT_EQ(Describe(Call("method", vt::Undefined(), unlistedHolder)), "undefined");
    Owned native = Call("method", vt::Undefined(), vt::Real(builtincall::IdOf("typeof")));
    EXPECT_EQ(Describe(Call("method", vt::Object(target), native)), "undefined");
}

TEST_F(TypeBuiltins, MethodGetIndexSearchesFromTheLastEntry) {
    // Two scripts on one compiled function: the later script's id.
    const int32_t twin = Script_AddName("twc_Script_scr_twin");
    // Shares the entry of scr_plain, so both scripts have the same function pointer. A search from
    // the front would give plainIndex, one from the back gives twin.
    Script_Data(twin)->entry = &g_plainEntry;
    RValue made;
    RValue_NewMethodRef(&made)->compiledFn = PlainScriptBody;
    Owned direct = vt::Object(made.obj);
    EXPECT_EQ(Describe(Call("method_get_index", direct)),
              "real " + std::to_string(kFirstScriptFunctionId + twin));

    // Two entries of one built-in body: the later position. A routine the table lacks: -1.
    Code_Function_Add("is_real_again", F_IsReal, 1);
    RValue native;
    RValue_NewMethodRef(&native)->builtinFn = F_IsReal;
    Owned nativeHolder = vt::Object(native.obj);
    EXPECT_EQ(Describe(Call("method_get_index", nativeHolder)),
              "real " + std::to_string(Code_Function_GetCount() - 1));
    // A method whose function is found nowhere gives -1, while a value that is no method gives
    // undefined, so scripts can tell the two apart.
    RValue stray;
    RValue_NewMethodRef(&stray)->compiledFn = UnlistedBody;
    Owned strayHolder = vt::Object(stray.obj);
    EXPECT_EQ(Describe(Call("method_get_index", strayHolder)), "real -1");

    // Values that are no method give undefined.
    const Owned others[] = {vt::Real(100000), vt::Object(NewStruct()), vt::Undefined()};
    // The number 100000 is included because a plain number is not taken for a function id here,
    // however large it is.
    for (const Owned& v : others) {
        EXPECT_EQ(Describe(Call("method_get_index", v)), "undefined") << vt::Text(v);
        EXPECT_EQ(Describe(Call("method_get_self", v)), "undefined") << vt::Text(v);
    }
}

TEST_F(TypeBuiltins, WeakReferenceDiesWithItsStruct) {
    PLObjectBase* target = NewStruct();
    gc.Root(target);
    CWeakRef* ref = NewWeakRef(target);
    ASSERT_NE(ref, nullptr);
    // The reference gets a root of its own because the second collection must take the target and
    // leave the reference, which is still read afterwards.
    gc.Root(ref);
    EXPECT_EQ(ref->target, target);
    EXPECT_EQ(target->WeakRefCount(), 1u);
    Owned refValue = vt::Object(ref);
    EXPECT_EQ(Describe(Call("weak_ref_alive", refValue)), "bool 1");
    EXPECT_EQ(Describe(Call("instanceof", refValue)), "string weakref");

    // The target is still rooted, so this collection must change nothing. Without this step, a
    // reference that died at any collection would pass the test too.
    GC_CollectAll();
    ASSERT_TRUE(CollectorTestScope::Alive(target));
    EXPECT_EQ(Describe(Call("weak_ref_alive", refValue)), "bool 1");

    // The weak reference is now the last thing that names the target and must not keep it alive.
    // From here on the target pointer is used as an address to ask about and is not followed.
    gc.Unroot(target);
    GC_CollectAll();
    EXPECT_FALSE(CollectorTestScope::Alive(target));
    ASSERT_TRUE(CollectorTestScope::Alive(ref));
    EXPECT_EQ(Describe(Call("weak_ref_alive", refValue)), "bool 0");
}

TEST_F(TypeBuiltins, WeakReferenceArgumentErrors) {
    Owned s = vt::Object(NewStruct());
    Owned five = vt::Real(5);
    Owned weak = vt::Object(NewWeakRef(s.v.obj));
    Owned empty = vt::Array();
    Owned nullObject = vt::Object(nullptr);
    struct Case {
        const char* name;
        // Pointers let several cases share one value and let a case pass from zero to four
        // arguments. ErrorOf takes its arguments at compile time, so the loop below builds the
        // list and catches the error itself.
        std::vector<const Owned*> args;
        const char* error;
    };
    // A null object has the object kind but is refused just like the number 5. For
    // weak_ref_any_alive the count is checked first, then that the argument is an array, and then
    // that it has items, so an index of 5 into an empty array reports the array.
    const Case cases[] = {
        {"weak_ref_create", {}, "incorrect number of arguments to weak_ref_create"},
        {"weak_ref_create", {&s, &s}, "incorrect number of arguments to weak_ref_create"},
        {"weak_ref_create", {&five}, "invalid argument passed to weak_ref_create"},
        {"weak_ref_create", {&nullObject}, "invalid argument passed to weak_ref_create"},
        {"weak_ref_alive", {}, "incorrect number of arguments to weak_ref_alive"},
        {"weak_ref_alive", {&weak, &weak}, "incorrect number of arguments to weak_ref_alive"},
        {"weak_ref_any_alive", {}, "incorrect number of arguments to weak_ref_any_alive"},
        {"weak_ref_any_alive", {&empty, &five, &five, &five},
         "incorrect number of arguments to weak_ref_any_alive"},
        {"weak_ref_any_alive", {&weak}, "first argument to weak_ref_any_alive is not an array"},
        // An array without items is refused before its range is looked at.
        {"weak_ref_any_alive", {&empty}, "array passed to weak_ref_any_alive is invalid"},
        {"weak_ref_any_alive", {&empty, &five}, "array passed to weak_ref_any_alive is invalid"},
    };
    for (const Case& c : cases) {
        std::vector<const RValue*> values;
        for (const Owned* a : c.args) values.push_back(a->get());
        std::string got = "<no error>";
        try {
            CallValues(c.name, values);
        } catch (const ScriptRuntimeError& e) {
            got = e.what();
        }
        EXPECT_EQ(got, c.error) << c.name << " with " << c.args.size() << " arguments";
    }
    // Anything but a weak reference is no error for weak_ref_alive.
    EXPECT_EQ(Describe(Call("weak_ref_alive", s)), "undefined");
    EXPECT_EQ(Describe(Call("weak_ref_alive", five)), "undefined");
}

TEST_F(TypeBuiltins, WeakRefAnyAliveOverRanges) {
    PLObjectBase* target = NewStruct();
    // refs: [dead, live, dead, dead]; mixed: [live, 5]
    Owned dead0 = vt::Object(new CWeakRef());
    Owned live1 = vt::Object(NewWeakRef(target));
    Owned dead2 = vt::Object(new CWeakRef());
    Owned dead3 = vt::Object(new CWeakRef());
    Owned refs = vt::Array({&dead0, &live1, &dead2, &dead3});
    Owned five = vt::Real(5);
    Owned mixed = vt::Array({&live1, &five});

    struct Case {
        const Owned* array;
        std::vector<double> range; // index [, count]
        const char* expected;
    };
    // A range is an index and an optional count, and a missing count runs to the end. A negative
    // index is added to the count: -1 with 3 leaves items 0 and 1, -5 with 3 leaves -2 and so
    // undefined. In mixed the live reference at 0 does not settle the answer while the 5 is in
    // range; {0, 1} leaves the 5 out.
    const Case cases[] = {
        {&refs, {}, "bool 1"},
        {&refs, {0, 1}, "bool 0"},
        {&refs, {1, 1}, "bool 1"},
        {&refs, {2}, "bool 0"},
        {&refs, {2, 100}, "bool 0"},  // count cut to what is left
        {&refs, {-1, 2}, "bool 0"},   // a negative index shortens the count: [0, 1)
        {&refs, {-1, 3}, "bool 1"},   // [0, 2)
        {&refs, {-5, 3}, "undefined"}, // count below 1
        {&refs, {4}, "undefined"},    // index at the length
        {&refs, {0, 0}, "undefined"},
        {&mixed, {}, "undefined"},    // holds something that is no weak reference
        {&mixed, {0, 1}, "bool 1"},
        {&mixed, {1}, "undefined"},
    };
    for (const Case& c : cases) {
        // All numbers are added before their addresses are taken, because a growing vector moves
        // its elements and would leave earlier pointers dangling.
        std::vector<Owned> numbers;
        for (double n : c.range) numbers.push_back(vt::Real(n));
        std::vector<const RValue*> values{c.array->get()};
        for (const Owned& n : numbers) values.push_back(n.get());
        std::string label = c.array == &refs ? "refs" : "mixed";
        for (double n : c.range) label += " " + std::to_string(static_cast<int>(n));
        EXPECT_EQ(Describe(CallValues("weak_ref_any_alive", values)), c.expected) << label;
    }
}

TEST_F(TypeBuiltins, PlAsmDoesNothing) {
    // The text looks like an instruction, but the call must return undefined and leave its
    // argument as it was.
    Owned text = vt::Str("mov eax, 1");
    EXPECT_EQ(Describe(Call("plAsm", text)), "undefined");
    EXPECT_EQ(vt::Text(text), "mov eax, 1");
}

} // namespace
