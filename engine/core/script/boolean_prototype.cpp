/*
 * Implements script Boolean wrapper objects: the constructor converts its argument to a bool and
 * stores it as an own property of a new object of class "Boolean", and the two prototype methods
 * read that property back from self. The init function registers the prototype that later
 * constructions look up, so it must run before them.
 */
#include "engine/core/script/boolean_prototype.h"

#include <cstring>

#include "engine/core/code/global_object.h"
#include "engine/core/gc.h"
#include "engine/core/method_value.h"
#include "engine/core/object_base.h"
#include "engine/core/rvalue.h"
#include "engine/core/script/error_objects.h"
#include "engine/core/script/native_function.h"
#include "engine/core/script/property_defaults.h"
#include "engine/core/script/standard_prototypes.h"
#include "engine/core/script/type_conversion.h"

namespace {

constexpr const char kPrimitive[] = "[[PrimitiveValue]]";

void BooleanToString(RValue& result, PLObjectBase* self, PLObjectBase*, int, RValue*) {
    if (!JS_IsClass(self, "Boolean")) {
        JS_ThrowTypeError("Boolean.toString : object is not a Boolean");
        return;
    }
    // Starts as undefined, so the unset test below reacts to what the lookup wrote. A bool payload
    // owns nothing and needs no release.
    RValue own = RValue_MakeUndefined();
    JS_GetOwnProperty(self, &own, kPrimitive);
    if (own.Kind() == VALUE_UNSET) RValue_SetString(&result, "unknown-bool");
    else RValue_SetString(&result, own.real != 0.0 ? "true" : "false");
}

void BooleanValueOf(RValue& result, PLObjectBase* self, PLObjectBase*, int, RValue*) {
    if (!JS_IsClass(self, "Boolean")) {
        JS_ThrowTypeError("Boolean.valueOf : object is not a Boolean");
        return;
    }
    RValue own = RValue_MakeUndefined();
    JS_GetOwnProperty(self, &own, kPrimitive);
    // With no stored primitive, the result keeps what the caller put there.
    if (own.Kind() != VALUE_UNSET) RValue_SetBool(&result, own.i64 != 0);
}

} // namespace

void JS_BooleanConstruct(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    // Converted before the result is freed, so an argument sharing the result's storage would
    // still be read intact. No arguments gives false.
    const bool b = argc > 0 && JS_ToBoolean(&args[0]);
    result.Free();
    PLObjectBase* object =
        JS_NewPlainObjectWithPrototype(&result, JS_GetStandardPrototype(StandardPrototype::Boolean), "Boolean");
    if (!object) return;
    // Keeps the new object rooted while the additions below may allocate.
    GCRootScope root(object);
    object->flags |= kObjectFlagExtensible;
    object->AddBool(kPrimitive, b, 0);
    JS_AttachConstructorLink(object);
}

void JS_InitBooleanPrototype() {
    RValue holder;
    PLObjectBase* prototype = JS_NewPlainObjectWithPrototype(&holder, JS_GetObjectPrototype(), "Boolean");
    if (!prototype) return;
    JS_SetStandardPrototype(StandardPrototype::Boolean, prototype);
    // The prototype is itself of class "Boolean" and holds false, so toString called directly on
    // it yields "false".
    prototype->AddBool(kPrimitive, false, 0);
    Function_DefineMethod(prototype, "toString", BooleanToString, 0, 0);
    Function_DefineMethod(prototype, "valueOf", BooleanValueOf, 0, 0);
    CScriptRef* constructor = Function_CreateConstructor(JS_BooleanFunction, JS_BooleanConstruct, 1, prototype, 0);
    if (PLObjectBase* global = Variable_GetGlobalObject()) global->AddObject("Boolean", constructor, 0);
}
