#include "engine/core/script/arguments_object.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/code/builtin_variables.h"
#include "engine/core/code/game_header.h"
#include "engine/core/code/vm_exec.h"
#include "engine/core/gc.h"
#include "engine/core/method_value.h"
#include "engine/core/object_base.h"
#include "engine/core/ref_string.h"
#include "engine/core/rvalue.h"
#include "engine/core/value_conversion.h"
#include "engine/core/script/accessors.h"
#include "engine/core/script/invocation.h"
#include "engine/core/script/native_function.h"
#include "engine/core/script/property_defaults.h"
#include "tests/support/bytecode_assembler.h"

namespace {

void Noop(RValue&, PLObjectBase*, PLObjectBase*, int, RValue*) {}

RValue OwnProperty(PLObjectBase* object, const char* name) {
    RValue value;
    JS_GetOwnProperty(object, &value, name);
    return value;
}

std::vector<RValue> Reals(int count) {
    std::vector<RValue> values;
    for (int i = 0; i < count; ++i) values.push_back(RValue_MakeReal(10 + i));
    return values;
}

// The arguments object's own properties as the get-own operation reads them: "length", each cell up
// to the store's capacity (and one past it), "callee" (`method`, or any method object when null).
void ExpectArguments(PLObjectBase* object, PLObjectBase* method, int argc, int capacity, bool withCallee) {
    ASSERT_NE(object, nullptr);
    EXPECT_STREQ(object->className, "Arguments");
    EXPECT_TRUE(object->IsExtensible());
    const RValue length = OwnProperty(object, "length");
    EXPECT_EQ(RValue_ToReal(&length), argc);
    EXPECT_EQ(length.flags, kValueFlagConfigurable | kValueFlagWritable);
    for (int i = 0; i <= capacity; ++i) {
        SCOPED_TRACE("element " + std::to_string(i));
        const RValue element = OwnProperty(object, std::to_string(i).c_str());
        if (i < argc) {
            EXPECT_EQ(RValue_ToReal(&element), 10 + i);
            EXPECT_EQ(element.flags, kValueFlagEnumerable | kValueFlagConfigurable | kValueFlagWritable);
        } else if (i < capacity) {
            EXPECT_EQ(element.Kind(), VALUE_UNDEFINED); // a declared parameter not passed
        } else {
            EXPECT_EQ(element.Kind(), VALUE_UNSET); // past the store: the property map has nothing
        }
    }
    const RValue callee = OwnProperty(object, "callee");
    if (withCallee) {
        ASSERT_EQ(callee.Kind(), VALUE_OBJECT);
        if (method) EXPECT_EQ(callee.obj, method);
        else EXPECT_EQ(callee.obj->objectType, OBJECT_TYPE_METHOD); // one the call made
        EXPECT_EQ(callee.flags, kValueFlagConfigurable | kValueFlagWritable);
    } else {
        EXPECT_EQ(callee.Kind(), VALUE_UNSET);
    }
}

TEST(ArgumentsObject, ElementsLengthAndCalleeAgainstTheDeclaredCount) {
    struct Row {
        const char* what;
        int argc;
        int declared;
        bool noCallee;
    };
    const Row rows[] = {
        {"fewer than declared", 1, 3, false},
        {"as many as declared", 2, 2, false},
        {"more than declared", 4, 1, false},
        {"none passed, none declared", 0, 0, false},
        {"no callee asked", 2, 3, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        CScriptRef* method = Function_CreateNative(Noop, row.declared, false);
        std::vector<RValue> args = Reals(row.argc);
        RValue result = RValue_MakeUndefined();
        PLObjectBase* object = JS_CreateArgumentsObject(&result, method, row.argc, args.data(), row.noCallee);
        ASSERT_EQ(result.Kind(), VALUE_OBJECT);
        EXPECT_EQ(result.obj, object);
        ExpectArguments(object, method, row.argc, std::max(row.argc, row.declared), !row.noCallee);
    }
}

TEST(ArgumentsObject, OtherNamesReadThePropertyMap) {
    std::vector<RValue> args = Reals(1);
    RValue result = RValue_MakeUndefined();
    PLObjectBase* object = JS_CreateArgumentsObject(&result, nullptr, 1, args.data(), true);
    RValue extra = RValue_MakeReal(5);
    extra.flags = kValueFlagWritable;
    ASSERT_EQ(JS_DefineOwnPropertyByName(object, "x", &extra, false), kPutDefined);
    EXPECT_EQ(OwnProperty(object, "x").real, 5);
    EXPECT_EQ(OwnProperty(object, "0x").Kind(), VALUE_UNSET); // not an index name
    EXPECT_EQ(OwnProperty(object, "").real, 10);               // the empty name addresses element 0
}

TEST(ArgumentsObject, ArgumentsAreCountedCopiesAndAssignmentWritesTheStore) {
    RValue text;
    RValue_InitString(&text, "kept");
    RefString* record = text.str;
    ASSERT_EQ(record->count, 1);
    RValue result = RValue_MakeUndefined();
    PLObjectBase* object = JS_CreateArgumentsObject(&result, nullptr, 1, &text, true);
    EXPECT_EQ(record->count, 2); // the store holds its own reference
    RValue_FreeToUndefined(&text);
    EXPECT_EQ(record->count, 1);
    EXPECT_EQ(OwnProperty(object, "0").str, record);

    // Assigning the element replaces the stored copy (its reference dropped), the length unchanged.
    RValue_InitString(&text, "new");
    ++record->count; // kept alive to watch the store let go of it
    ASSERT_EQ(JS_Put(object, "0", &text, false), kPutDefined);
    EXPECT_EQ(record->count, 1);
    record->Unref();
    EXPECT_EQ(text.str->count, 2);
    const RValue element = OwnProperty(object, "0");
    EXPECT_EQ(element.str, text.str);
    EXPECT_EQ(element.flags, kValueFlagEnumerable | kValueFlagConfigurable | kValueFlagWritable);
    EXPECT_EQ(OwnProperty(object, "length").real, 1);
    RValue_FreeToUndefined(&text);
    // An index past the store is an ordinary property.
    RValue past = RValue_MakeReal(7);
    ASSERT_EQ(JS_Put(object, "3", &past, false), kPutDefined);
    EXPECT_EQ(OwnProperty(object, "3").real, 7);
    EXPECT_EQ(OwnProperty(object, "length").real, 1);
}

// A script whose code asks for an arguments object returns what its locals keep in the slot of
// `arguments`, called from bytecode as a method value and from native code through Method_Invoke.
class ArgumentsObjectCalls : public ::testing::Test {
protected:
    void SetUp() override {
        m_saved = GameHeader_Facts().prototypes;
        GameHeader_Facts().prototypes = true; // the object runtime is on
    }
    void TearDown() override { GameHeader_Facts().prototypes = m_saved; }

    static int32_t AddArgumentsReader(uint32_t flags) {
        bc::Assembler body;
        body.PushLocal(0).Ret(vm::kTypeValue);
        return bc::AddScript("read_arguments", body, 2, 0, flags);
    }

private:
    bool m_saved = false;
};

TEST_F(ArgumentsObjectCalls, BytecodeCallsPassTheObjectWhenTheCodeAsksForIt) {
    constexpr int kArgc = 3;
    for (const uint32_t flags : {kCodeFlagArgumentsObject, 0u}) {
        const bool wanted = flags != 0;
        SCOPED_TRACE(wanted ? "code asks for it" : "code does not");
        const int32_t id = AddArgumentsReader(flags);
        RValue self = RValue_MakeUndefined();
        RValue_NewStruct(&self);
        RValue method = RValue_MakeUndefined();
        ASSERT_TRUE(Method_MakeFromFunctionId(&method, &self, id));

        struct Path {
            const char* what;
            int argc;
            PLObjectBase* callee; // null: the call makes its method object from the id
            std::function<RValue()> call;
        };
        const Path paths[] = {
            {"the call of a method value from bytecode", kArgc, nullptr,
             [&] {
                 // The script's id as the callee, self from argument 0.
                 bc::Assembler caller;
                 for (int i = kArgc - 1; i >= 0; --i)
                     caller.PushI(static_cast<int16_t>(10 + i)).Conv(vm::kTypeInt32, vm::kTypeValue);
                 caller.PushVar(vm::kScopeArgumentById, BuiltinVariable_FirstGlobal() + 2);
                 caller.PushInt(id).Conv(vm::kTypeInt32, vm::kTypeValue).CallValue(kArgc).Ret(vm::kTypeValue);
                 bc::Code code("caller", caller, 0, 1);
                 return bc::Run(code.get(), {self});
             }},
            {"Method_Invoke", kArgc, method.obj,
             [&] {
                 std::vector<RValue> args = Reals(kArgc);
                 RValue result = RValue_MakeUndefined();
                 EXPECT_EQ(Method_Invoke(self.obj, self.obj, &result, method.obj, kArgc, args.data()), 0);
                 return result;
             }},
            {"an accessor's getter", 0, method.obj,
             [&] {
                 RValue accessor = RValue_MakeObject(Accessor_Create());
                 Accessor_StoreFunction(accessor.obj, 0, &method);
                 RValue result = RValue_MakeUndefined();
                 Accessor_CallGetter(self.obj, &result, &accessor);
                 return result;
             }},
        };
        for (const Path& path : paths) {
            SCOPED_TRACE(path.what);
            const RValue result = path.call();
            if (!wanted) {
                EXPECT_FALSE(result.Kind() == VALUE_OBJECT && JS_IsClass(result.obj, "Arguments"));
                continue;
            }
            ASSERT_EQ(result.Kind(), VALUE_OBJECT);
            ExpectArguments(result.obj, path.callee, path.argc, path.argc, true);
        }
    }
}

// A run in locals it is given (a watch in a paused call's locals) without an arguments object of its
// own leaves the arguments object those locals keep.
TEST_F(ArgumentsObjectCalls, GivenLocalsKeepTheirArgumentsObject) {
    PLObjectBase* locals = Locals_Create(2);
    GCRootScope root(locals);
    RValue held = RValue_MakeUndefined();
    PLObjectBase* kept = JS_CreateArgumentsObject(&held, nullptr, 0, nullptr, true);
    locals->Slots()[0] = held;
    bc::Assembler body;
    body.PushLocal(0).Ret(vm::kTypeValue);
    bc::Code code("watch", body, 2);
    RValue result = RValue_MakeUndefined();
    VM_ExecCode(code.get(), nullptr, nullptr, &result, locals, 0, nullptr);
    ASSERT_EQ(result.Kind(), VALUE_OBJECT);
    EXPECT_EQ(result.obj, kept);
    EXPECT_EQ(locals->Slots()[0].obj, kept);
}

} // namespace
