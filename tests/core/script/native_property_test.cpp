// A native property object: class "Property", object type 4, extensible, with the object runtime's
// default property operations and the Object prototype, and its target, getter and setter in the
// slots 0, 1 and 2.
#include "engine/core/script/native_property.h"

#include <gtest/gtest.h>

#include "engine/core/gc.h"
#include "engine/core/object_base.h"
#include "engine/core/rvalue.h"
#include "engine/core/script/standard_prototypes.h"
#include "tests/support/object_runtime_calls.h"

namespace {

RValue& Getter(PLObjectBase*, PLObjectBase*, RValue& result, int, RValue**) {
    RValue_SetReal(&result, 7);
    return result;
}

TEST(NativeProperty, AnObjectOfClassPropertyOverTheObjectPrototype) {
    jsrt::RuntimeOn runtime;
    RValue holder = RValue_MakeUndefined();
    PLObjectBase* target = RValue_NewStruct(&holder);
    GCRootScope keep(target);
    PLObjectBase* property = NativeProperty_Define(target, Getter, nullptr);
    ASSERT_NE(property, nullptr);
    EXPECT_STREQ(property->className, "Property");
    EXPECT_EQ(property->objectType, OBJECT_TYPE_PROPERTY);
    EXPECT_NE(property->flags & kObjectFlagExtensible, 0u);
    EXPECT_EQ(property->prototype, JS_GetStandardPrototype(StandardPrototype::Object));
    EXPECT_NE(property->prototype, nullptr);
    const RValue* slot = property->FindSlot(0);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->Kind(), VALUE_PTR);
    EXPECT_EQ(slot->ptr, target);
}

} // namespace
