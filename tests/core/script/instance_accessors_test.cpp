// Instances under the object runtime carry the built-in variables that are no global ones as accessor
// properties of the variables' routines; without the object-runtime flag they carry none.
#include "engine/core/script/instance_accessors.h"

#include <gtest/gtest.h>

#include "engine/core/code/builtin_variables.h"
#include "engine/core/code/game_header.h"
#include "engine/core/instance.h"
#include "engine/core/script/accessors.h"
#include "engine/core/script/engine_object.h"
#include "engine/core/script/property_defaults.h"
#include "tests/core/collector_test_scope.h"

namespace {

PLObjectBase* g_readOn = nullptr;
double g_written = 0;

bool ReadSeven(PLObjectBase* self, int32_t, RValue* out) {
    g_readOn = self;
    RValue_SetReal(out, 7);
    return true;
}
bool Write(PLObjectBase*, int32_t, const RValue* value) {
    g_written = value->real;
    return true;
}

class InstanceAccessors : public testing::Test {
  protected:
    void SetUp() override {
        // A per-instance variable and a global one the engine object exposes (the table may be
        // filled already by the program's start-up).
        registered = Variable_BuiltIn_Find("image_index") >= 0;
        if (!registered) {
            Variable_BuiltIn_Add("image_index", ReadSeven, Write);
            Variable_BuiltIn_Add("room_speed", ReadSeven, nullptr);
        }
    }
    void TearDown() override {
        g_HeaderObjectRuntime = false;
        if (!registered) Variable_BuiltIn_FreeAll();
    }
    // The names of the instance's own accessor properties with their attribute bits.
    static std::string Accessors(PLObjectBase* instance) {
        std::string text;
        for (int32_t i = 0; i < Variable_BuiltIn_GetCount(); ++i) {
            RValue property;
            JS_GetOwnProperty(instance, &property, Variable_BuiltIn_GetName(i));
            if (JS_IsAccessorValue(&property))
                text += std::string(Variable_BuiltIn_GetName(i)) + "/" + std::to_string(property.flags) + " ";
        }
        return text;
    }

    CollectorTestScope gc;
    bool registered = false;
};

TEST_F(InstanceAccessors, OnlyUnderTheObjectRuntimeFlag) {
    g_HeaderObjectRuntime = false;
    auto* plain = new CInstance(0, 0, 100001, 0, false);
    EXPECT_EQ(Accessors(plain), "");

    g_HeaderObjectRuntime = true;
    auto* instance = new CInstance(0, 0, 100002, 0, false);
    gc.Root(instance);
    for (int32_t i = 0; i < Variable_BuiltIn_GetCount(); ++i) {
        const char* name = Variable_BuiltIn_GetName(i);
        RValue property;
        JS_GetOwnProperty(instance, &property, name);
        EXPECT_EQ(JS_IsAccessorValue(&property), !String_IsGlobalBuiltinName(name)) << name;
        if (JS_IsAccessorValue(&property)) EXPECT_EQ(property.flags, 1u) << name;
    }
    if (registered) return; // the program's own routines: only their presence is checked
    EXPECT_EQ(Accessors(instance), "image_index/1 ");

    // The accessors run the variable's routines on the instance, and survive a collection.
    GC_CollectAll();
    RValue value = RValue_MakeUndefined();
    JS_GetPropertyValue(instance, &value, "image_index");
    EXPECT_EQ(value.real, 7);
    EXPECT_EQ(g_readOn, instance);
    const RValue three = RValue_MakeReal(3);
    JS_Put(instance, "image_index", &three, false);
    EXPECT_EQ(g_written, 3);
}

} // namespace
