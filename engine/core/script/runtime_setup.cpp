#include "engine/core/script/runtime_setup.h"

#include "engine/core/script/boolean_prototype.h"
#include "engine/core/script/error_prototypes.h"
#include "engine/core/script/function_prototype.h"
#include "engine/core/script/global_functions.h"
#include "engine/core/script/math_object.h"
#include "engine/core/script/number_prototype.h"
#include "engine/core/script/object_constructor.h"
#include "engine/core/script/standard_prototypes.h"

namespace {

void (*g_jsonObjectSetup)() = nullptr;

} // namespace

void JS_InitPrototypes(bool objectRuntime) {
    JS_ForgetStandardPrototypes();
    if (!objectRuntime) return;
    JS_InitFunctionPrototype();
    JS_InitGlobalObject();
    JS_InitObjectConstructor();
    JS_InitMathObject();
    JS_InitBooleanPrototype();
    JS_InitErrorTypes();
    JS_InitNumberPrototype();
    if (g_jsonObjectSetup) g_jsonObjectSetup();
}

void JS_SetJsonObjectSetup(void (*setup)()) { g_jsonObjectSetup = setup; }
