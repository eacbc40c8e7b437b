/*
 * Builds one object that carries the built-in functions, constants and exposed variables, in two
 * stages. MakeEngineObject creates it empty and hangs it at the end of the global scope chain;
 * FillEngineObject adds the properties later, on the first call of JS_GetEngineObject that finds
 * g_EngineObjectPending set. Both the getter behind "tw" and JS_PrepareGlobalScope lead to that
 * call. Filling also replaces the "tw" accessor by the object itself, so later reads no longer go
 * through the getter.
 */
#include "engine/core/script/engine_object.h"

#include <cstring>

#include "engine/core/code/builtin_table.h"
#include "engine/core/code/builtin_variables.h"
#include "engine/core/code/constants.h"
#include "engine/core/code/global_object.h"
#include "engine/core/gc.h"
#include "engine/core/object_base.h"
#include "engine/core/rvalue.h"
#include "engine/core/script/native_function.h"
#include "engine/core/script/property_defaults.h"
#include "engine/core/script/standard_prototypes.h"

namespace {

// The names that go on the engine object. JS_AddBuiltinVariableAccessors splits the built-in
// variables into two groups by this list, so a variable whose name is missing here is left out of
// the engine object.
constexpr const char* kExposed[] = {
    "application_surface", "argument", "argument0", "argument1", "argument2", "argument3", "argument4",
    "argument5", "argument6", "argument7", "argument8", "argument9", "argument10", "argument11",
    "argument12", "argument13", "argument14", "argument15", "argument_count", "argument_relative",
    "async_load", "background_alpha", "background_blend", "background_color", "background_colour",
    "background_foreground", "background_height", "background_hspeed", "background_htiled",
    "background_index", "background_showcolor", "background_showcolour", "background_visible",
    "background_vspeed", "background_vtiled", "background_width", "background_x", "background_xscale",
    "background_y", "background_yscale", "browser_height", "browser_width", "caption_health",
    "caption_lives", "caption_score", "current_day", "current_hour", "current_minute", "current_month",
    "current_second", "current_time", "current_weekday", "current_year", "cursor_sprite", "debug_mode",
    "delta_time", "display_aa", "error_last", "error_occurred", "event_action", "event_number",
    "event_object", "event_type", "fps", "fps_real", "game_display_name", "game_id", "game_project_name",
    "game_save_id", "tollwick_version", "health", "iap_data", "instance_count", "instance_id",
    "keyboard_key", "keyboard_lastchar", "keyboard_lastkey", "keyboard_string", "lives", "mouse_button",
    "mouse_lastbutton", "mouse_x", "mouse_y", "os_browser", "os_device", "os_type", "os_version",
    "pointer_invalid", "pointer_null", "program_directory", "room", "room_caption", "room_first",
    "room_height", "room_last", "room_persistent", "room_speed", "room_width", "score", "secure_mode",
    "show_health", "show_lives", "show_score", "temp_directory", "transition_color", "transition_kind",
    "transition_steps", "undefined", "view_angle", "view_current", "view_enabled", "view_hborder",
    "view_hport", "view_hspeed", "view_hview", "view_object", "view_surface_id", "view_camera",
    "view_vborder", "view_visible", "view_vspeed", "view_wport", "view_wview", "view_xport",
    "view_xview", "view_yport", "view_yview",
};

constexpr uint32_t kEnumerable = kValueFlagEnumerable;

void EngineGetter(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue*) {
    PLObjectBase* engine = JS_GetEngineObject();
    result.Free();
    result = engine ? RValue_MakeObject(engine) : RValue_MakeUndefined();
}

// The empty engine object, held by the runtime and at the end of the global object's scope chain.
PLObjectBase* MakeEngineObject() {
    RValue holder;
    PLObjectBase* engine = JS_NewPlainObjectWithPrototype(&holder, JS_GetObjectPrototype(), nullptr);
    if (!engine) return nullptr;
    // Hands the object to the runtime, where JS_GetHeldEngineObject finds it once holder is gone.
    JS_SetHeldEngineObject(engine);
    engine->flags |= kObjectFlagExtensible;
    engine->SetScopeLink(nullptr);
    if (PLObjectBase* global = Variable_GetGlobalObject()) {
        global->SetScopeLink(engine);
        // The global object now refers to the engine object, and the collector has to be told of a
        // reference stored this way.
        GC_WriteBarrier(global, engine);
    }
    g_EngineObjectPending = true;
    return engine;
}

// Every built-in, the named constants and the exposed built-in variables; "tw" becomes the object.
void FillEngineObject(PLObjectBase* engine) {
    // Cleared before filling: if something called from here walks the global scope or asks for the
    // engine object, it gets the partly filled object instead of starting a second fill inside the
    // first.
    g_EngineObjectPending = false;
    for (int32_t i = 0; i < Code_Function_GetCount(); ++i) {
        const char* name = nullptr;
        BuiltinFunctionPtr routine = nullptr;
        int32_t count = 0;
        Code_Function_GetEx(i, &name, &routine, &count);
        // Table entries without a name or a routine are passed over.
        if (name && routine) Function_DefineMethod(engine, name, routine, count, kEnumerable);
    }
    for (int32_t i = 0; i < Code_Constant_GetCount(); ++i) {
        const char* name = Code_Constant_GetName(i);
        const RValue* value = name ? Code_Constant_Find(name) : nullptr;
        // A constant named "global" is left out, so that look-ups through the scope chain do not
        // find it as a property here.
        if (value && std::strcmp(name, "global") != 0) engine->AddValue(name, value, kEnumerable);
    }
    JS_AddBuiltinVariableAccessors(engine, true);
    if (PLObjectBase* global = Variable_GetGlobalObject()) {
        RValue* tw = global->GetSlotByName("tw");
        // Releases what the slot held, normally the accessor from JS_DefineEngineObjectAccessor,
        // before it is overwritten.
        RValue_FreeToUndefined(tw);
        *tw = RValue_MakeObject(engine);
        // Set after the assignment, which replaces the whole value.
        tw->flags = kEnumerable;
        GC_WriteBarrier(global, engine);
    }
}

} // namespace

bool String_IsGlobalBuiltinName(const char* name) {
    if (!name) return false;
    for (const char* exposed : kExposed)
        if (std::strcmp(name, exposed) == 0) return true;
    return false;
}

void JS_AddBuiltinVariableAccessors(PLObjectBase* target, bool globalNames) {
    for (int32_t i = 0; i < Variable_BuiltIn_GetCount(); ++i) {
        const BuiltinVariable* variable = Variable_BuiltIn_Data(i);
        const char* name = Variable_BuiltIn_GetName(i);
        // Keeps the variables whose membership in the list equals globalNames, so a call with true
        // and one with false never define the same variable.
        if (!variable || String_IsGlobalBuiltinName(name) != globalNames) continue;
        target->AddObject(name,
                          Accessor_CreateForBuiltinVariable(reinterpret_cast<void*>(variable->getter),
                                                            reinterpret_cast<void*>(variable->setter)),
                          kEnumerable);
    }
}

bool g_EngineObjectPending = false;

void JS_DefineEngineObjectAccessor() {
    PLObjectBase* global = Variable_GetGlobalObject();
    if (!global) return;
    MakeEngineObject();
    global->AddObject("tw", Accessor_CreateNative(EngineGetter, nullptr), kEnumerable);
}

PLObjectBase* JS_GetEngineObject() {
    PLObjectBase* engine = JS_GetHeldEngineObject();
    if (!engine) {
        // Without an object the flag must not stay set, or JS_PrepareGlobalScope would come back
        // here on each look-up while the object runtime is off.
        g_EngineObjectPending = false;
        if (!JS_GetObjectPrototype()) return nullptr; // no object runtime
        engine = MakeEngineObject();
        if (!engine) return nullptr;
    }
    // MakeEngineObject sets the flag, so an object made just above is filled at once.
    if (g_EngineObjectPending) FillEngineObject(engine);
    return engine;
}
