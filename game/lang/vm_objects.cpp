/*
 * Builds the language's runtime objects as script structs, told apart by an integer kind in their
 * type field. Each kind's constructor fills the struct passed as self, starting with StartObject
 * and then adding its own fields. The initialiser at the end puts the constructors and the
 * kind-naming function on the global object, where scripts find them. The machine reads these
 * structs by field position first, so the order of the writes matters as well as their names.
 */
#include "game/lang/vm_objects.h"

#include "engine/core/code/script_helpers.h"
#include "engine/core/method_value.h"
#include "game/lang/lang_names.h"
#include "game/lang/script_support.h"

namespace lang {

namespace {

// What every kind's constructor does first: the base's field, then the kind number.
void StartObject(const ScriptEntry& s, ObjKind kind) {
    s.SetSelf(v_type, ScriptValue());
    // The kind must be an integer value: ObjKindOf answers -1 for a type of any other sort.
    s.SetSelf(v_type, Int64(kind));
}

ScriptValue NewStruct() {
    ScriptValue out;
    RValue_NewStruct(&out.Raw());
    return out;
}

} // namespace

LANG_SCRIPT(twc_Script_objectName) {
    ScriptEntry s("twc_Script_objectName", self, other, result, argc, args);
    // Indexed by kind number, so the order must follow ObjKind: kind 1 gives CLASS, and a value
    // equal to none of 0 to 6 falls through to the unknown text.
    static const char* const kNames[] = {"BOUND_METHOD", "CLASS",  "CLOSURE", "FUNCTION",
                                         "INSTANCE",     "NATIVE", "UPVALUE"};
    const ScriptValue kind = s.Arg(0);
    for (int64_t k = 0; k < 7; ++k)
        if (Equal(kind, Int64(k))) return s.Return(ScriptValue(kNames[k]));
    return s.Return(ScriptValue("Unknown obj-type"));
}

LANG_SCRIPT(twc_Script_Obj) {
    ScriptEntry s("twc_Script_Obj", self, other, result, argc, args);
    s.SetSelf(v_type, ScriptValue());
    return s.Return();
}

LANG_SCRIPT(twc_Script_ObjFunction) {
    ScriptEntry s("twc_Script_ObjFunction", self, other, result, argc, args);
    StartObject(s, OBJ_FUNCTION);
    s.SetSelf(v_chunk, s.Call(f_new, {ScriptValue(f_Chunk.id)}));
    s.SetSelf(v_arity, ScriptValue(0));
    s.SetSelf(v_upvalueCount, ScriptValue(0));
    s.SetSelf(v_name, ScriptValue());
    return s.Return();
}

LANG_SCRIPT(twc_Script_ObjNative) {
    ScriptEntry s("twc_Script_ObjNative", self, other, result, argc, args);
    StartObject(s, OBJ_NATIVE);
    ScriptValue function;
    const ScriptValue target = ScriptValue::Object(self);
    const ScriptValue id = s.Arg(0);
    // The id is resolved here, bound to the new object, so a bad id fails at construction and not
    // at the first call.
    if (!Method_MakeFromFunctionId(&function.Raw(), &target.Raw(), id.Int()))
        ScriptEntry::Fail("ObjNative: the function id names no built-in and no script");
    s.SetSelf(v_funktion, function);
    return s.Return();
}

LANG_SCRIPT(twc_Script_ObjClosure) {
    ScriptEntry s("twc_Script_ObjClosure", self, other, result, argc, args);
    StartObject(s, OBJ_CLOSURE);
    const ScriptValue function = s.Arg(0);
    s.SetSelf(v_funktion, function);
    // The count is copied once, so a later change to the function's count does not reach this
    // closure. Reading it from an undefined function raises the runtime error.
    s.SetSelf(v_upvalueCount, ScriptEntry::Field(function, v_upvalueCount));
    // The array is not sized from upvalueCount; whoever makes the closure has to fill it.
    s.SetSelf(v_upvalues, s.Call(f_newArray, {}));
    return s.Return();
}

LANG_SCRIPT(twc_Script_ObjUpvalue) {
    ScriptEntry s("twc_Script_ObjUpvalue", self, other, result, argc, args);
    StartObject(s, OBJ_UPVALUE);
    s.SetSelf(v_value, s.Arg(0));
    s.SetSelf(v_next, ScriptValue());
    return s.Return();
}

LANG_SCRIPT(twc_Script_ObjClass) {
    ScriptEntry s("twc_Script_ObjClass", self, other, result, argc, args);
    StartObject(s, OBJ_CLASS);
    s.SetSelf(v_name, s.Arg(0));
    // Each class needs a methods struct of its own, since invoke sites tell receivers' classes
    // apart by its address.
    s.SetSelf(v_methods, NewStruct());
    return s.Return();
}

// The order type, klass, fields is the one InstanceKeys packs into a word and MakeInstanceFields
// rebuilds; change them together.
LANG_SCRIPT(twc_Script_ObjInstance) {
    ScriptEntry s("twc_Script_ObjInstance", self, other, result, argc, args);
    StartObject(s, OBJ_INSTANCE);
    s.SetSelf(v_klass, s.Arg(0));
    s.SetSelf(v_fields, NewStruct());
    return s.Return();
}

LANG_SCRIPT(twc_Script_ObjBoundMethod) {
    ScriptEntry s("twc_Script_ObjBoundMethod", self, other, result, argc, args);
    StartObject(s, OBJ_BOUND_METHOD);
    s.SetSelf(v_receiver, s.Arg(0));
    s.SetSelf(v_methodi, s.Arg(1));
    return s.Return();
}

LANG_SCRIPT(twc_GlobalScript_script_vm_object) {
    ScriptEntry s("twc_GlobalScript_script_vm_object", self, other, result, argc, args);
    DefineGlobalFunction(self, v_objectName, twc_Script_objectName);
    // MakeObject calls a constructor's body directly only while the method value set here still
    // leads to that body.
    SetMethod(self, v_Obj, twc_Script_Obj);
    SetMethod(self, v_ObjFunction, twc_Script_ObjFunction);
    SetMethod(self, v_ObjNative, twc_Script_ObjNative);
    SetMethod(self, v_ObjClosure, twc_Script_ObjClosure);
    SetMethod(self, v_ObjUpvalue, twc_Script_ObjUpvalue);
    SetMethod(self, v_ObjClass, twc_Script_ObjClass);
    SetMethod(self, v_ObjInstance, twc_Script_ObjInstance);
    SetMethod(self, v_ObjBoundMethod, twc_Script_ObjBoundMethod);
    return s.Return();
}

} // namespace lang
