/*
 * Rebuilds the script runtime's standard objects for a game by calling their set-up functions in a
 * fixed order, ending with an optional hook for JSON that is registered from outside.
 */
#include "engine/core/script/runtime_setup.h"

#include "engine/core/script/array_prototype.h"
#include "engine/core/script/boolean_prototype.h"
#include "engine/core/script/date_prototype.h"
#include "engine/core/script/error_prototypes.h"
#include "engine/core/script/function_prototype.h"
#include "engine/core/script/global_functions.h"
#include "engine/core/script/math_object.h"
#include "engine/core/script/number_prototype.h"
#include "engine/core/script/object_constructor.h"
#include "engine/core/script/regexp_prototype.h"
#include "engine/core/script/standard_prototypes.h"
#include "engine/core/script/string_prototype.h"

namespace {

void (*g_jsonObjectSetup)() = nullptr;

} // namespace

void JS_InitPrototypes(bool objectRuntime) {
    // Comes before the flag check, so a game without the object runtime does not keep the previous
    // game's prototypes.
    JS_ForgetStandardPrototypes();
    if (!objectRuntime) return;
    JS_InitFunctionPrototype();
    JS_InitGlobalObject();
    JS_InitObjectConstructor();
    JS_InitArrayPrototype();
    JS_InitStringPrototype();
    JS_InitMathObject();
    JS_InitBooleanPrototype();
    JS_InitErrorTypes();
    JS_InitNumberPrototype();
    JS_InitDatePrototype();
    JS_InitRegExpPrototype();
    // The hook has to be registered before this call to take effect; null skips the step.
    if (g_jsonObjectSetup) g_jsonObjectSetup();
}

void JS_SetJsonObjectSetup(void (*setup)()) { g_jsonObjectSetup = setup; }
