/*
 * Calls method values of different kinds through Method_Call and checks who ran, with which self
 * and other, how the arguments arrived and what became of the result. The callees write what they
 * saw into one global record, which the tests read after the call. The fixture fills the script
 * table anew for each test and roots its structs and methods, because several tests run a full
 * collection. The later tests cover how method objects are made from ids and functions, and what
 * they keep alive.
 */
#include "engine/core/method_value.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/core/code/builtin_table.h"
#include "engine/core/code/scripts.h"
#include "engine/core/runtime_error.h"
#include "engine/core/script/invocation.h"
#include "tests/core/collector_test_scope.h"

namespace {

// What the last callee saw.
struct Seen {
    // Counts calls, so a callee that ran twice or not at all is noticed.
    int calls = 0;
    PLObjectBase* self = nullptr;
    PLObjectBase* other = nullptr;
    // Starts at -1 because 0 is a valid argument count.
    int argc = -1;
    const RValue* firstArg = nullptr;   // where the callee found argument 0
    int32_t firstArgTextCount = 0;      // references of argument 0's string during the call
    RValue** pointerArray = nullptr;    // the pointer array a compiled function got
};
// Global because the callees are plain function pointers and have nowhere else to leave their
// findings. A test that makes several calls resets it before each one it checks.
Seen g_seen;

void Record(PLObjectBase* self, PLObjectBase* other, int argc, const RValue* first) {
    ++g_seen.calls;
    g_seen.self = self;
    g_seen.other = other;
    g_seen.argc = argc;
    g_seen.firstArg = first;
    // The count has to be read during the call, since copies made for the callee are released
    // again before the test regains control. It stays 0 when there is no argument or the argument
    // is not a string.
    g_seen.firstArgTextCount = first && first->Kind() == VALUE_STRING && first->str ? first->str->count : 0;
}

// Compiled callees (a script function and a plain compiled function) and a built-in callee; each sets
// the result to 10 times the argument count plus a mark of its kind.
RValue& CompiledCallee(PLObjectBase* self, PLObjectBase* other, RValue& result, int argc, RValue** args) {
    // args is read only when there are arguments, because calls without any may pass a null array.
    Record(self, other, argc, argc > 0 ? args[0] : nullptr);
    g_seen.pointerArray = args;
    // Two arguments give 2 * 10 + 1 = 21, so the result shows both which callee ran and how many
    // arguments it was told of.
    RValue_SetReal(&result, argc * 10 + 1);
    return result;
}
RValue& ScriptCallee(PLObjectBase* self, PLObjectBase* other, RValue& result, int argc, RValue** args) {
    Record(self, other, argc, argc > 0 ? args[0] : nullptr);
    g_seen.pointerArray = args;
    RValue_SetReal(&result, argc * 10 + 2);
    return result;
}
// Takes the arguments as one contiguous array of values, where the compiled callees take an array
// of pointers. The caller's scattered values must be copied to build it.
void BuiltinCallee(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args) {
    Record(self, other, argc, argc > 0 ? &args[0] : nullptr);
    RValue_SetReal(&result, argc * 10 + 3);
}
// Leaves the result untouched, so the caller sees whatever Method_Call had put there beforehand.
void SilentBuiltin(RValue&, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args) {
    Record(self, other, argc, argc > 0 ? &args[0] : nullptr);
}
// Records before it raises, so the test can still compare the reference counts during the call
// with those afterwards.
void ThrowingBuiltin(RValue&, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args) {
    Record(self, other, argc, argc > 0 ? &args[0] : nullptr);
    Error_Runtime("callee failed");
}

// Registers the callee on first use and keeps the id, so repeated calls do not add further table
// entries. The new function is taken to be the last one, hence count minus one.
int32_t BuiltinId() {
    static const int32_t id = [] {
        Code_Function_Add("method_test_builtin", BuiltinCallee, -1);
        return Code_Function_GetCount() - 1;
    }();
    return id;
}

// These live at namespace scope because the script data stores their addresses, and they must
// outlast the fixture objects that put them there.
ScriptTableEntry g_scriptEntry{"twc_Script_scr_double", ScriptCallee, nullptr};
ScriptTableEntry g_constructorEntry{"twc_Script_Vec2", CompiledCallee, nullptr};

class MethodCallTest : public testing::Test {
protected:
    void SetUp() override {
        g_seen = Seen{};
        Script_Init();
        Script_AddName("twc_Script_unbound_slot"); // index 0: a script without compiled function
        // The unbound name takes index 0, so this script gets index 1 and the function id
        // kFirstScriptFunctionId + 1. A mix-up of index and offset would not go unnoticed as it
        // could with 0.
        scriptIndex = Script_AddName(g_scriptEntry.name);
        Script_Data(scriptIndex)->entry = &g_scriptEntry;
        constructorIndex = Script_AddName(g_constructorEntry.name);
        Script_Data(constructorIndex)->entry = &g_constructorEntry;
        // A code index with its top bit set, negative as an int32_t. Methods made from this script
        // are expected to carry the constructor flag, and those of the other script, whose code
        // index is left alone, are not.
        Script_Data(constructorIndex)->codeIndex = static_cast<int32_t>(0x80000007u);

        // holder is used for both structs, so it cannot be relied on to keep the first. Each is
        // rooted before the next one is made.
        caller = RValue_NewStruct(&holder);
        gc.Root(caller);
        bound = RValue_NewStruct(&holder);
        gc.Root(bound);
        RValue_InitString(&text, "argument text");
        text.flags = 0;
        RValue_SetUndefinedRaw(&result);
    }
    // Runs before the members are destroyed, so the values are released while gc still exists.
    // Script_Init then drops the names added here, which point to entries of this test.
    void TearDown() override {
        result.Free();
        text.Free();
        Script_Init();
    }

    // A method object made directly, rooted for the test.
    CScriptRef* NewMethod(CompiledScriptFunction compiled, BuiltinFunctionPtr builtin, PLObjectBase* bindTo) {
        RValue v;
        CScriptRef* method = RValue_NewMethodRef(&v);
        method->compiledFn = compiled;
        method->builtinFn = builtin;
        // With a null bindTo the field stays as RValue_NewMethodRef left it, which is how the
        // tests get an unbound method.
        if (bindTo) method->boundSelf = RValue_MakeObject(bindTo);
        gc.Root(method);
        return method;
    }

    // Makes a call with one argument and returns the message of the error it raises. A call that
    // raises nothing gives a text that matches no expected message, so the caller needs a single
    // comparison.
    std::string CallError(const RValue& method) {
        RValue* args[] = {&text};
        try {
            Method_Call(caller, caller, result, 1, &method, args);
        } catch (const ScriptRuntimeError& e) {
            return e.what();
        }
        return "<no error>";
    }

    // Declared before the values and pointers below, so it is constructed first and destroyed
    // last.
    CollectorTestScope gc;
    RValue holder;
    PLObjectBase* caller = nullptr;
    PLObjectBase* bound = nullptr;
    RValue text;
    RValue result;
    int32_t scriptIndex = -1;
    int32_t constructorIndex = -1;
};

// Every kind of callee and binding: who runs, with which self, and how the arguments arrive.
TEST_F(MethodCallTest, CalleesAndBindings) {
    enum class Callee { Compiled, Builtin, BuiltinIdReal, BuiltinIdInt32, BuiltinIdInt64, ScriptIdReal, ScriptIdInt32 };
    struct Case {
        const char* name;
        Callee callee;
        bool boundToStruct;
        // Ten times the two arguments plus the callee's mark: 21 for compiled, 22 for the script
        // and 23 for the built-in.
        double expectedResult;
        bool argumentsCopied; // built-ins get counted copies; compiled functions the caller's pointers
    };
    const Case cases[] = {
        {"compiled, unbound", Callee::Compiled, false, 21, false},
        {"compiled, bound", Callee::Compiled, true, 21, false},
        {"built-in, unbound", Callee::Builtin, false, 23, true},
        {"built-in, bound", Callee::Builtin, true, 23, true},
        {"built-in by real id", Callee::BuiltinIdReal, false, 23, true},
        {"built-in by int32 id", Callee::BuiltinIdInt32, false, 23, true},
        {"built-in by int64 id", Callee::BuiltinIdInt64, false, 23, true},
        {"script by real id", Callee::ScriptIdReal, false, 22, false},
        {"script by int32 id", Callee::ScriptIdInt32, false, 22, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_seen = Seen{};
        PLObjectBase* bindTo = c.boundToStruct ? bound : nullptr;
        RValue method;
        // The method objects carry either a compiled or a built-in function, never both. The id
        // rows pass bare numbers: below kFirstScriptFunctionId they index the built-in table, and
        // from there on the script table.
        switch (c.callee) {
        case Callee::Compiled: method = RValue_MakeObject(NewMethod(CompiledCallee, nullptr, bindTo)); break;
        case Callee::Builtin: method = RValue_MakeObject(NewMethod(nullptr, BuiltinCallee, bindTo)); break;
        case Callee::BuiltinIdReal: method = RValue_MakeReal(BuiltinId()); break;
        case Callee::BuiltinIdInt32: method = RValue_MakeInt32(BuiltinId()); break;
        case Callee::BuiltinIdInt64: method = RValue_MakeInt64(BuiltinId()); break;
        case Callee::ScriptIdReal: method = RValue_MakeReal(kFirstScriptFunctionId + scriptIndex); break;
        case Callee::ScriptIdInt32: method = RValue_MakeInt32(kFirstScriptFunctionId + scriptIndex); break;
        }
        RValue second = RValue_MakeReal(5);
        RValue* args[] = {&text, &second};
        int32_t countBefore = text.str->count;
        // Gives the result a string to replace, so a call that failed to write its result would
        // not pass by chance with the value of the previous row.
        RValue_SetString(&result, "old result");

        Method_Call(caller, bound, result, 2, &method, args);

        EXPECT_EQ(g_seen.calls, 1);
        // A bound struct takes the place of the caller as self. The other is the one passed in,
        // whether or not the method is bound.
        EXPECT_EQ(g_seen.self, c.boundToStruct ? bound : caller);
        EXPECT_EQ(g_seen.other, bound);
        EXPECT_EQ(g_seen.argc, 2);
        if (c.argumentsCopied) {
            // The callee must see a different address and one more reference on the same string,
            // which together show a counted copy rather than the caller's own value.
            EXPECT_NE(g_seen.firstArg, &text);
            EXPECT_EQ(g_seen.firstArgTextCount, countBefore + 1);
        } else {
            // The very same pointer array arrives, so nothing was copied and the count during the
            // call is unchanged.
            EXPECT_EQ(g_seen.pointerArray, args);
            EXPECT_EQ(g_seen.firstArgTextCount, countBefore);
        }
        // Holds for both ways of passing: whatever references the call took, it has given back.
        EXPECT_EQ(text.str->count, countBefore);
        ASSERT_EQ(result.Kind(), VALUE_REAL);
        EXPECT_EQ(result.real, c.expectedResult);
    }
}

TEST_F(MethodCallTest, ResultIsUndefinedWhenTheCalleeSetsNothing) {
    RValue method = RValue_MakeObject(NewMethod(nullptr, SilentBuiltin, nullptr));
    RValue_SetString(&result, "old result");
    RefString* old = result.str;
    // The result's reference and this one make two. The call drops the first, which leaves the
    // count of 1 checked below, and the Unref at the end gives up the last.
    old->count++; // keep it readable after the call released the result's reference
    Method_Call(caller, caller, result, 0, &method, nullptr);
    EXPECT_EQ(result.Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(old->count, 1);
    old->Unref();
}

TEST_F(MethodCallTest, ArgumentCopiesAreReleasedWhenTheCalleeRaises) {
    // More arguments than fit on the stack, so that the heap block is released too.
    constexpr int kCount = 12;
    RValue* args[kCount];
    // All twelve pointers name the same value, so its one string gains a reference per copy and a
    // single count shows whether all of them were made and released.
    for (RValue*& arg : args) arg = &text;
    int32_t countBefore = text.str->count;
    RValue method = RValue_MakeObject(NewMethod(nullptr, ThrowingBuiltin, nullptr));
    EXPECT_THROW(Method_Call(caller, caller, result, kCount, &method, args), ScriptRuntimeError);
    // Taken inside the callee before it raised: twelve copies existed at that moment. The next
    // check shows that unwinding released them all.
    EXPECT_EQ(g_seen.firstArgTextCount, countBefore + kCount);
    EXPECT_EQ(text.str->count, countBefore);
}

TEST_F(MethodCallTest, ValuesThatNameNoFunctionRaise) {
    struct Case {
        RValue value;
        std::string message;
    };
    RValue aStruct = RValue_MakeObject(caller);
    // Numbers that name no function are reported with their id, for example 100000 + 99 as 100099.
    // The built-in count is the first id past the end of that table. Values that are not numbers
    // get the other message, including a plain struct and a null object.
    const Case cases[] = {
        {RValue_MakeReal(-1), "attempting to call invalid function with script index -1"},
        {RValue_MakeInt32(kFirstScriptFunctionId + 99), "attempting to call invalid function with script index 100099"},
        {RValue_MakeReal(Code_Function_GetCount()), "attempting to call invalid function with script index " +
                                                        std::to_string(Code_Function_GetCount())},
        {text, "argument is not a method, unable to call"},
        {aStruct, "argument is not a method, unable to call"},
        {RValue_MakeObject(nullptr), "argument is not a method, unable to call"},
        {RValue_MakeUndefined(), "argument is not a method, unable to call"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(CallError(c.value), c.message);
    }
    // No callee ran for any of these values, so the error comes before the call and not out of it.
    EXPECT_EQ(g_seen.calls, 0);
}

TEST_F(MethodCallTest, ErrorsSuppressedLeaveTheResultAlone) {
    // With errors suppressed the call returns instead of throwing, and the old 7 must survive. The
    // result may therefore be cleared only once the value has proved callable, unlike the case
    // where a callee runs and sets nothing.
    RValue_SetReal(&result, 7);
    RValue notAMethod = RValue_MakeUndefined();
    {
        ErrorSuppressionScope quiet;
        Method_Call(caller, caller, result, 0, &notAMethod, nullptr);
    }
    EXPECT_EQ(result.real, 7);
    EXPECT_EQ(g_seen.calls, 0);
}

TEST_F(MethodCallTest, ScriptStaticObjectIsSharedAndKeptAlive) {
    // One id just below the script range and one past the scripts added here: both give null and
    // raise nothing.
    EXPECT_EQ(Method_FromScriptId(kFirstScriptFunctionId - 1), nullptr);
    EXPECT_EQ(Method_FromScriptId(kFirstScriptFunctionId + 99), nullptr);

    PLObjectBase* shared = Method_FromScriptId(kFirstScriptFunctionId + scriptIndex);
    ASSERT_NE(shared, nullptr);
    EXPECT_STREQ(shared->className, "[[Method]]");
    // A second request gives the same object, so properties added through one pointer are seen by
    // all users of the script.
    EXPECT_EQ(Method_FromScriptId(kFirstScriptFunctionId + scriptIndex), shared);
    EXPECT_TRUE(gc.container->Contains(shared));

    // Its "toString" gives the struct text of its own properties, not the method text.
    shared->AddReal("count", 3, 7);
    RValue* toString = shared->FindSlotByName("toString");
    ASSERT_NE(toString, nullptr);
    // The static object is passed as self, and its properties are what gets printed.
    Method_Call(shared, shared, result, 0, toString, nullptr);
    ASSERT_NE(RValue_GetCString(&result), nullptr);
    std::string printed = RValue_GetCString(&result);
    // rfind with position 0 matches at the start alone, so this asks whether the text begins with
    // the opening brace of a struct.
    EXPECT_EQ(printed.rfind("{ ", 0), 0u) << printed;
    EXPECT_NE(printed.find("count : 3"), std::string::npos) << printed;

    // The test never roots this object itself, so its survival has to come from the script that
    // owns it.
    GC_CollectAll();
    EXPECT_TRUE(CollectorTestScope::Alive(shared));
    EXPECT_EQ(Method_FromScriptId(kFirstScriptFunctionId + scriptIndex), shared);
}

TEST_F(MethodCallTest, MethodsMadeFromIdsAndFunctions) {
    // Through the built-in `method` path: bound to a struct, class "method", the shared prototype, the
    // script's static object (named after the script) and the constructor flag from the code index.
    RValue target = RValue_MakeObject(bound);
    RValue made;
    RValue_SetUndefinedRaw(&made);
    ASSERT_TRUE(Method_MakeFromFunctionId(&made, &target, kFirstScriptFunctionId + constructorIndex));
    auto* method = static_cast<CScriptRef*>(made.obj);
    // Rooted on its own because made is overwritten further down while the pointer stays in use.
    gc.Root(method);
    EXPECT_STREQ(method->className, "method");
    EXPECT_EQ(method->prototype, Method_GetPrototype());
    EXPECT_EQ(method->boundSelf.obj, bound);
    EXPECT_EQ(method->compiledFn, CompiledCallee);
    EXPECT_NE(method->flags & kObjectFlagConstructor, 0u);
    ASSERT_NE(method->staticObject, nullptr);
    // The class name is the script name without its prefix: "twc_Script_Vec2" becomes "Vec2".
    EXPECT_STREQ(method->staticObject->className, "Vec2");
    EXPECT_EQ(Method_FromScriptId(kFirstScriptFunctionId + constructorIndex), method->staticObject);

    // "toString" of the shared prototype gives "function" and the name.
    RValue* toString = method->prototype->FindSlotByName("toString");
    ASSERT_NE(toString, nullptr);
    // The same function gives different texts depending on self: the method supplies a name, while
    // the prototype, used as self in the next call, has none and yields the bare word.
    Method_Call(method, method, result, 0, toString, nullptr);
    EXPECT_STREQ(RValue_GetCString(&result), "function Vec2");
    Method_Call(method->prototype, method->prototype, result, 0, toString, nullptr);
    EXPECT_STREQ(RValue_GetCString(&result), "function");

    // A built-in and ids that name nothing.
    ASSERT_TRUE(Method_MakeFromFunctionId(&made, &target, BuiltinId()));
    EXPECT_EQ(static_cast<CScriptRef*>(made.obj)->builtinFn, BuiltinCallee);
    EXPECT_STREQ(static_cast<CScriptRef*>(made.obj)->functionName, "method_test_builtin");
    // An id without a function makes the call return false, unlike Method_Call, which raises an
    // error for such an id.
    EXPECT_FALSE(Method_MakeFromFunctionId(&made, &target, kFirstScriptFunctionId + 99));
    EXPECT_FALSE(Method_MakeFromFunctionId(&made, &target, -1));

    // RValue_MakeMethod finds the script bound to the compiled function; other functions get no
    // static object.
    RValue fromFunction;
    // No id is given here. The script is found by comparing function pointers, which works because
    // ScriptCallee sits in the entry bound in set-up.
    RValue_MakeMethod(&fromFunction, ScriptCallee, caller);
    auto* scriptMethod = static_cast<CScriptRef*>(fromFunction.obj);
    EXPECT_EQ(scriptMethod->boundSelf.obj, caller);
    EXPECT_EQ(scriptMethod->staticObject, Method_FromScriptId(kFirstScriptFunctionId + scriptIndex));
    EXPECT_EQ(scriptMethod->flags & kObjectFlagConstructor, 0u);
    RValue plain;
    // A lambda without captures converts to a plain function pointer, and no script entry holds
    // it. The null self leaves the bound value unset rather than storing a null object.
    RValue_MakeMethod(&plain, [](PLObjectBase*, PLObjectBase*, RValue& r, int, RValue**) -> RValue& { return r; },
                      nullptr);
    EXPECT_EQ(static_cast<CScriptRef*>(plain.obj)->staticObject, nullptr);
    EXPECT_EQ(static_cast<CScriptRef*>(plain.obj)->boundSelf.Kind(), VALUE_UNSET);
}

TEST_F(MethodCallTest, MarkingAMethodKeepsWhatItBinds) {
    RValue made;
    RValue_SetUndefinedRaw(&made);
    // Not rooted on purpose: the method's bound self is the one path through which the collector
    // can reach it.
    PLObjectBase* target = RValue_NewStruct(&holder);
    RValue targetValue = RValue_MakeObject(target);
    ASSERT_TRUE(Method_MakeFromFunctionId(&made, &targetValue, BuiltinId()));
    gc.Root(made.obj);
    // holder still refers to this struct, but a value held by the test is no root. It must be
    // collected, which proves that the collection really frees things and that the target's
    // survival means something.
    PLObjectBase* unreachable = RValue_NewStruct(&holder);

    GC_CollectAll();
    EXPECT_TRUE(CollectorTestScope::Alive(target));
    EXPECT_FALSE(CollectorTestScope::Alive(unreachable));
    EXPECT_EQ(static_cast<CScriptRef*>(made.obj)->boundSelf.obj, target);
}

} // namespace
