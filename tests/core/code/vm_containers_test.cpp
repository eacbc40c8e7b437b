// Container access of the bytecode interpreter (push and pop with the container and its key on the
// stack) on objects of the object runtime, by table: an "Array" object indexed by a key that is no
// string, keys read and written by their text through the property operations (getters, setters,
// non-writable properties, an array's "length"), and the errors for keys and containers that cannot
// be used.

#include <optional>
#include <string>
#include <vector>

#include "engine/core/code/variable_names.h"
#include "engine/core/object_base.h"
#include "engine/core/script/array_objects.h"
#include "engine/core/script/native_function.h"
#include "engine/core/script/property_defaults.h"
#include "engine/core/script/script_exception.h"
#include "tests/core/code/vm_test_support.h"
#include "tests/support/object_runtime_calls.h"

namespace {

using namespace vmtest;

// A global because the native accessor functions are plain functions with no state of their own.
// It is emptied in SetUp and again before each store row, so a row sees only the setter calls its
// own store made.
std::vector<std::string> g_setterCalls;

// The constant lets a read tell the getter from a stored value: stores write 9, so reading 70 back
// means the accessor still answers.
void GetX(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue*) { RValue_SetReal(&result, 70); }
// Records the text of the first argument, or "none" for a call without arguments, and stores
// nothing in the object. A later read of "x" therefore does not change with what was written.
void SetX(RValue&, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    g_setterCalls.push_back(argc > 0 ? Describe(args[0]) : "none");
}

constexpr uint32_t kAll = kValueFlagEnumerable | kValueFlagConfigurable | kValueFlagWritable;

// The Array object [5, 6] (kept by the fixture's values).
PLObjectBase* MakeArray() {
    RValue made = RValue_MakeUndefined();
    RValue elements[] = {RValue_MakeReal(5), RValue_MakeReal(6)};
    // Two arguments make these the elements; a JavaScript Array constructor given one number takes
    // it as the length instead.
    JS_ArrayConstruct(made, nullptr, nullptr, 2, elements);
    Values().push_back(made);
    // The raw pointer stays usable only while the fixture's values hold the object, so callers
    // need not free it.
    return made.obj;
}

// A plain object with "1" = 7, "y" = 8, the accessor "x" (its getter gives 70, its setter records
// what it is given) and the non-writable "ro" = 1.
PLObjectBase* MakePlain() {
    RValue made = RValue_MakeUndefined();
    PLObjectBase* o = JS_NewPlainObject(&made);
    // The object is handed to the fixture's values before its members are added, so it is already
    // held while the accessor object is created.
    Values().push_back(made);
    o->AddReal("1", 7, kAll);
    o->AddReal("y", 8, kAll);
    // An accessor has no writable flag; whether a store has an effect depends on its setter.
    o->AddObject("x", Accessor_CreateNative(GetX, SetX), kValueFlagEnumerable | kValueFlagConfigurable);
    // With no flags the property is also neither enumerable nor configurable, unlike the others
    // here.
    o->AddReal("ro", 1, 0);
    return o;
}

// An object with no prototype and no members: nothing gives it a text.
PLObjectBase* MakeBare() {
    RValue made = RValue_MakeUndefined();
    PLObjectBase* o = JS_NewPlainObject(&made);
    // A plain object inherits toString, as the "inherited method" row shows. Without the prototype
    // a conversion to text finds no such method, which is what the "key without a text" rows need.
    PLObjectBase_SetPrototype(o, nullptr);
    Values().push_back(made);
    return o;
}

Item Of(PLObjectBase* o) { return V(RValue_MakeObject(o)); }
// Unset is a kind distinct from undefined: as a container, undefined raises a TypeError and unset
// a ReferenceError with the same message.
Item VUnset() {
    RValue v = RValue_MakeUndefined();
    RValue_SetUnset(&v);
    return V(v);
}

// The objects of a row, made when the row runs.
struct Objects {
    // The default initializers run for each Objects that is created, and the loops create one per
    // row, so a store in one row cannot change what a later row finds.
    PLObjectBase* array = MakeArray();
    PLObjectBase* plain = MakePlain();
    PLObjectBase* bare = MakeBare();
};
using Pick = Item (*)(const Objects&);

// Gives each test an object runtime that lives inside the base fixture's set-up and tear-down.
class VMContainers : public VMTest {
  protected:
    void SetUp() override {
        VMTest::SetUp();
        // The base fixture is set up first, and TearDown goes in the reverse order, ending the
        // runtime while the base fixture is still in place.
        runtime.emplace();
        g_setterCalls.clear();
    }
    void TearDown() override {
        runtime.reset();
        VMTest::TearDown();
    }

    // Runs the code without locals and returns one text for either result: the value left, such as
    // "real 6", or the error, such as "TypeError: ...". Rows can thus compare both with a single
    // string.
    static std::string Run(const bc::Assembler& a) {
        bc::Code code("container_code", a, 0);
        return OutcomeOrThrown(code.get());
    }

    // Optional so that SetUp and TearDown decide when the runtime starts and ends, rather than the
    // fixture's constructor and destructor.
    std::optional<jsrt::RuntimeOn> runtime;
};

// What a container read names in its errors: the kind name of the scope and the name of variable -1.
std::string Unresolved() {
    // The variable's name is looked up instead of written out, so the expected text follows the
    // name table.
    return std::string("Variable <unknown_object>.") + Code_Variable_GetName(-1) + "(-1, -2147483648) cannot be resolved.";
}

TEST_F(VMContainers, ReadsTakeArrayElementsByNumberAndPropertiesByText) {
    const struct {
        const char* name;
        // Functions rather than values, since the objects they pick from do not exist until the
        // row runs.
        Pick container;
        Pick key;
        std::string expected;
    } rows[] = {
        {"array, number key", [](const Objects& o) { return Of(o.array); }, [](const Objects&) { return VReal(1); }, "real 6"},
        {"array, int32 key", [](const Objects& o) { return Of(o.array); }, [](const Objects&) { return VInt(0); }, "real 5"},
        {"array, int64 key", [](const Objects& o) { return Of(o.array); }, [](const Objects&) { return VInt64(1); }, "real 6"},
        {"array, bool key", [](const Objects& o) { return Of(o.array); }, [](const Objects&) { return VBool(true); }, "real 6"},
        {"array, real key truncated", [](const Objects& o) { return Of(o.array); }, [](const Objects&) { return VReal(1.9); },
         "real 6"},
        {"array, key at the length", [](const Objects& o) { return Of(o.array); }, [](const Objects&) { return VReal(2); },
         "undefined"},
        {"array, negative key", [](const Objects& o) { return Of(o.array); }, [](const Objects&) { return VReal(-1); },
         "undefined"},
        {"array, undefined key", [](const Objects& o) { return Of(o.array); }, [](const Objects&) { return VUndefined(); },
         "undefined"},
        {"array, index name", [](const Objects& o) { return Of(o.array); }, [](const Objects&) { return VString("1"); },
         "real 6"},
        {"array, its length by name", [](const Objects& o) { return Of(o.array); },
         [](const Objects&) { return VString("length"); }, "real 2"},
        {"object, number key names the property of its text", [](const Objects& o) { return Of(o.plain); },
         [](const Objects&) { return VReal(1); }, "real 7"},
        {"object, string key", [](const Objects& o) { return Of(o.plain); }, [](const Objects&) { return VString("y"); },
         "real 8"},
        {"object, getter", [](const Objects& o) { return Of(o.plain); }, [](const Objects&) { return VString("x"); },
         "real 70"},
        {"object, absent property", [](const Objects& o) { return Of(o.plain); }, [](const Objects&) { return VString("z"); },
         "undefined"},
        {"object, inherited method", [](const Objects& o) { return Of(o.plain); },
         [](const Objects&) { return VString("toString"); }, "object"},
        {"key without a text", [](const Objects& o) { return Of(o.plain); }, [](const Objects& o) { return Of(o.bare); },
         "TypeError: could not convert array-style access key to a string"},
        {"undefined container", [](const Objects&) { return VUndefined(); }, [](const Objects&) { return VString("y"); },
         "TypeError: " + Unresolved()},
        {"unset container", [](const Objects&) { return VUnset(); }, [](const Objects&) { return VString("y"); },
         "ReferenceError: " + Unresolved()},
        {"number container naming no instance", [](const Objects&) { return VReal(3); },
         [](const Objects&) { return VString("y"); }, "error: Unable to get object for index 3\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const Objects objects;
        bc::Assembler a;
        // The key goes below the container, which must be on top of the stack. For the key 1.9 on
        // [5, 6], the read truncates to index 1 and gives "real 6"; keys 2 and -1 lie outside the
        // elements and give undefined.
        Push(a, row.key(objects));
        Push(a, row.container(objects));
        a.PushContainer();
        EXPECT_EQ(Run(a), row.expected);
    }
}

TEST_F(VMContainers, StoresGoThroughThePropertyOperations) {
    const struct {
        const char* name;
        Pick container;
        Pick key;
        // Called only when the store raised no error; rows that expect an error return an empty
        // text here, which would not match if the store went through.
        std::string (*after)(const Objects&); // what the store left
        std::string expected;
    } rows[] = {
        {"array, number key writes the element", [](const Objects& o) { return Of(o.array); },
         [](const Objects&) { return VReal(1); }, [](const Objects& o) { return jsrt::Elements(o.array); },
         "real 5,real 9"},
        {"array, key past the end grows it", [](const Objects& o) { return Of(o.array); },
         [](const Objects&) { return VInt(2); }, [](const Objects& o) { return jsrt::Elements(o.array); },
         "real 5,real 6,real 9"},
        {"array, its length through the accessor", [](const Objects& o) { return Of(o.array); },
         [](const Objects&) { return VString("length"); },
         [](const Objects& o) {
             // Storing 9 as the length of a two-element array must show in the element store and
             // through the property alike, while index 8, inside the new length but never written,
             // reads as undefined.
             return std::to_string(JS_ArrayStoreLength(JS_ArrayStore(o.array))) + " " + jsrt::Read(o.array, "length") + " " +
                    jsrt::Read(o.array, "8");
         },
         "9 real 9 undefined"},
        {"object, number key names the property of its text", [](const Objects& o) { return Of(o.plain); },
         [](const Objects&) { return VReal(1); }, [](const Objects& o) { return jsrt::Read(o.plain, "1"); }, "real 9"},
        {"object, new property", [](const Objects& o) { return Of(o.plain); }, [](const Objects&) { return VString("z"); },
         [](const Objects& o) { return jsrt::Read(o.plain, "z"); }, "real 9"},
        {"object, setter called, the accessor kept", [](const Objects& o) { return Of(o.plain); },
         [](const Objects&) { return VString("x"); },
         [](const Objects& o) {
             // One setter call with 9 gives "real 9;", and the read then adds the getter's 70. A
             // second call, or a store that replaced the accessor, would change the text.
             std::string calls;
             for (const std::string& c : g_setterCalls) calls += c + ";";
             return calls + " " + jsrt::Read(o.plain, "x");
         },
         "real 9; real 70"},
        {"object, non-writable property kept", [](const Objects& o) { return Of(o.plain); },
         [](const Objects&) { return VString("ro"); }, [](const Objects& o) { return jsrt::Read(o.plain, "ro"); }, "real 1"},
        {"key without a text", [](const Objects& o) { return Of(o.plain); }, [](const Objects& o) { return Of(o.bare); },
         [](const Objects&) { return std::string(); }, "TypeError: could not convert array-style access key to a string"},
        {"number container", [](const Objects&) { return VReal(3); }, [](const Objects&) { return VString("y"); },
         [](const Objects&) { return std::string(); }, "TypeError: Variable number[string](0, -2147483648) cannot be resolved."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // SetUp runs once for the whole test, not per row, so the record must be emptied here as
        // well.
        g_setterCalls.clear();
        const Objects objects;
        bc::Assembler a;
        Push(a, VReal(9)); // the value, below the key and the container
        Push(a, row.key(objects));
        Push(a, row.container(objects));
        a.PopVar(kScopeContainer, 0);
        // The store leaves no result to look at, so a known value is pushed after it: "int32 0"
        // means the code ran to its end.
        a.PushI(0);
        const std::string outcome = Run(a);
        // After a completed store the objects are inspected; otherwise the error text itself is
        // compared, so an unexpected error appears in the failure. The "ro" row thus checks two
        // things: the store raises nothing, and the property still holds 1.
        EXPECT_EQ(outcome == "int32 0" ? row.after(objects) : outcome, row.expected);
    }
}

} // namespace
