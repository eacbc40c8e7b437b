/*
 * Answers script questions about values, converts them, binds functions into method values and
 * manages weak references. The bodies are reached through the built-in table, which the four
 * registration functions at the end fill. A body reads its arguments and writes its answer into
 * the result value; where it has no answer it returns early and leaves that value as it found it.
 * Method binding and index lookup are mirror images: both rest on the script table and on whether
 * a script has a code record, so a change to one must be matched in the other.
 */
#include "engine/library/type_builtins.h"

#include <cmath>
#include <cstring>

#include "engine/core/argument_readers.h"
#include "engine/core/code/builtin_table.h"
#include "engine/core/code/global_object.h"
#include "engine/core/code/scripts.h"
#include "engine/core/gc.h"
#include "engine/core/instance_iterator.h"
#include "engine/core/instance_selection.h"
#include "engine/core/method_value.h"
#include "engine/core/object_base.h"
#include "engine/core/runtime_error.h"
#include "engine/core/rvalue.h"
#include "engine/core/script/callable.h"
#include "engine/core/script/native_function.h"
#include "engine/core/script_array.h"
#include "engine/core/value_conversion.h"
#include "engine/core/weak_ref.h"

namespace {

// The context parameters are left unnamed because these bodies do not use them. F_Method needs
// both to resolve an instance number, so it spells out its own signature.
#define TYPE_BUILTIN(name) \
    void name(RValue& result, PLObjectBase* /*self*/, PLObjectBase* /*other*/, int argc, RValue* args)

// The one instance number that may name nothing without raising an error in Method_Bind.
constexpr int32_t kNoInstanceId = -16;
// Keeps the low 24 bits of a function id, the part compared with the size of the built-in table.
constexpr int32_t kFunctionIdIndexMask = 0x00FFFFFF;
constexpr int32_t kFunctionIdReservedBit = 0x01000000;
constexpr const char kScriptPrefix[] = "twc_Script_";
constexpr const char kStructLiteralPrefix[] = "___struct___";

void SetTruth(RValue& result, bool value) { RValue_SetReal(&result, value ? 1.0 : 0.0); }

// Kind() ignores the flag bits of the kind word, and a value of object kind with a null pointer
// fails the test instead of being dereferenced.
bool IsObjectOfType(const RValue* value, int32_t objectType) {
    return value->Kind() == VALUE_OBJECT && value->obj && value->obj->objectType == objectType;
}

// The argument read as a real with every conversion error suppressed; the pending-error mark is left as
// it was.
double QuietReal(RValue* args) {
    // The conversion may set the global mark, so it is saved first and put back once the
    // suppression scope has closed. An error that was already pending therefore stays pending.
    const bool pending = g_ErrorPending;
    double value;
    {
        ErrorSuppressionScope quiet;
        value = Arg_GetReal(args, 0);
    }
    g_ErrorPending = pending;
    return value;
}

// The script a method value runs: the script it names, else the script bound to its compiled function.
CScript* ScriptOfMethod(const CScriptRef* method) {
    // The direct script wins over the compiled function. A method with neither gives null, and
    // Method_Bind then stops without making anything.
    if (method->vmScript) return method->vmScript;
    if (!method->compiledFn) return nullptr;
    return Script_FindByFunction(method->compiledFn);
}

// The index of a script in the script table, searched from the last slot; -1 when absent.
int32_t ScriptIndexOf(const CScript* script) {
    for (int32_t i = Script_GetCount() - 1; i >= 0; --i)
        if (Script_Data(i) == script) return i;
    return -1;
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// Type tests

TYPE_BUILTIN(F_IsBool) {
    (void)argc;
    // This compares the whole kind word, flag bits included, as do the other single-kind tests
    // below.
    SetTruth(result, args[0].kind == VALUE_BOOL);
}
TYPE_BUILTIN(F_IsReal) {
    (void)argc;
    SetTruth(result, args[0].kind == VALUE_REAL);
}
TYPE_BUILTIN(F_IsNumeric) {
    (void)argc;
    // The flag bits are masked off here, unlike in is_real: a kind word of 0x01000000 has kind 0,
    // so it is numeric but is not is_real.
    const uint32_t kind = args[0].Kind();
    SetTruth(result, kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 || kind == VALUE_BOOL);
}
TYPE_BUILTIN(F_IsString) {
    (void)argc;
    SetTruth(result, args[0].kind == VALUE_STRING);
}
TYPE_BUILTIN(F_IsArray) {
    (void)argc;
    SetTruth(result, args[0].kind == VALUE_ARRAY);
}
TYPE_BUILTIN(F_IsUndefined) {
    (void)argc;
    SetTruth(result, args[0].kind == VALUE_UNDEFINED);
}
TYPE_BUILTIN(F_IsInt32) {
    (void)argc;
    SetTruth(result, args[0].kind == VALUE_INT32);
}
TYPE_BUILTIN(F_IsInt64) {
    (void)argc;
    SetTruth(result, args[0].kind == VALUE_INT64);
}
TYPE_BUILTIN(F_IsPtr) {
    (void)argc;
    SetTruth(result, args[0].kind == VALUE_PTR);
}
TYPE_BUILTIN(F_IsVec3) {
    (void)argc;
    SetTruth(result, args[0].kind == VALUE_VEC3);
}
TYPE_BUILTIN(F_IsVec4) {
    (void)argc;
    SetTruth(result, args[0].kind == VALUE_VEC4);
}

TYPE_BUILTIN(F_IsMatrix) {
    (void)argc;
    const RValue& value = args[0];
    bool matrix = value.Kind() == VALUE_MATRIX;
    // Arrays qualify only at exactly 16 items, and the null check comes before the length is read.
    // Bools are not accepted as items, although is_numeric accepts them.
    if (value.Kind() == VALUE_ARRAY && value.arr && value.arr->length == 16) {
        matrix = true;
        // The loop condition also tests the running answer, so the first unsuitable item ends the
        // scan with false.
        for (int32_t i = 0; i < 16 && matrix; ++i) {
            const uint32_t kind = value.arr->items[i].Kind();
            matrix = kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64;
        }
    }
    SetTruth(result, matrix);
}

TYPE_BUILTIN(F_IsStruct) {
    (void)argc;
    // The first comparison demands an exact kind word; the helper alone would ignore flag bits.
    // The helper adds the null check and the object type.
    SetTruth(result, args[0].kind == VALUE_OBJECT && IsObjectOfType(&args[0], OBJECT_TYPE_PLAIN));
}

TYPE_BUILTIN(F_IsMethod) {
    (void)argc;
    SetTruth(result, args[0].kind == VALUE_OBJECT && JS_IsMethodValue(&args[0]));
}

TYPE_BUILTIN(F_IsNaN) {
    (void)argc;
    SetTruth(result, std::isnan(QuietReal(args)));
}

TYPE_BUILTIN(F_IsInfinity) {
    (void)argc;
    SetTruth(result, std::isinf(QuietReal(args)));
}

// plAsm takes a text and has no effect.
void F_PlAsm(RValue& /*result*/, PLObjectBase* /*self*/, PLObjectBase* /*other*/, int /*argc*/,
             RValue* /*args*/) {}

// ---------------------------------------------------------------------------------------------------
// Type and class names

TYPE_BUILTIN(F_Typeof) {
    (void)argc;
    RValue_SetString(&result, RValue_KindName(&args[0]));
}

TYPE_BUILTIN(F_Instanceof) {
    if (argc != 1) {
        Error_Runtime("too many arguments to instanceof");
        return;
    }
    // A value that is not an object, or an object value without an object, has no class name and
    // leaves the result untouched.
    if (args[0].Kind() != VALUE_OBJECT || !args[0].obj) return;
    const PLObjectBase* object = args[0].obj;
    const char* name = nullptr;
    switch (object->objectType) {
    case OBJECT_TYPE_PLAIN:
        if (const char* className = object->className) {
            // Constructor structs carry their script's name; the prefix is recognised by its first ten
            // characters and the first eleven are dropped (never past the end of a shorter name).
            name = className;
            constexpr size_t kMatch = sizeof(kScriptPrefix) - 2;
            constexpr size_t kDrop = sizeof(kScriptPrefix) - 1;
            // For example "twc_Script_Foo" becomes "Foo". The bare ten characters "twc_Script"
            // advance by ten, not eleven, and so end on the terminator as an empty name.
            if (std::strncmp(name, kScriptPrefix, kMatch) == 0)
                name += std::strlen(name) < kDrop ? kMatch : kDrop;
            // This must follow the prefix removal, since a struct literal may carry both prefixes:
            // "twc_Script____struct___7" first becomes "___struct___7" and then "struct".
            if (std::strncmp(name, kStructLiteralPrefix, sizeof(kStructLiteralPrefix) - 1) == 0)
                name = "struct";
        } else {
            // A plain object without a class name is recognised as the global object by identity
            // only.
            name = object == Variable_GetGlobalObject() ? "global" : "<unknown>";
        }
        break;
    case OBJECT_TYPE_INSTANCE: name = "instance"; break;
    case OBJECT_TYPE_ACCESSOR: name = "accessor"; break;
    case OBJECT_TYPE_METHOD: name = "function"; break;
    case OBJECT_TYPE_WEAKREF: name = "weakref"; break;
    // Returning here also ensures that name is never null when it reaches the call below the
    // switch.
    default: return;
    }
    RValue_SetString(&result, name);
}

// ---------------------------------------------------------------------------------------------------
// Conversions

TYPE_BUILTIN(F_Real) {
    (void)argc;
    const RValue& value = args[0];
    RValue_SetReal(&result, value.Kind() == VALUE_REAL ? value.real : RValue_ToReal(&value));
}

TYPE_BUILTIN(F_Bool) {
    (void)argc;
    RValue_SetBool(&result, RValue_ToBool(&args[0]));
}

TYPE_BUILTIN(F_Int64) {
    (void)argc;
    RValue_SetInt64(&result, RValue_ToInt64(&args[0]));
}

TYPE_BUILTIN(F_Ptr) {
    (void)argc;
    const intptr_t address = Arg_GetPtr(&args[0]);
    // The fields are written by hand, so whatever the result held has to be released first.
    result.Free();
    result.ptr = reinterpret_cast<void*>(address);
    result.flags = 0;
    result.kind = VALUE_PTR;
}

// ---------------------------------------------------------------------------------------------------
// Method values

void Method_Bind(RValue& result, PLObjectBase* self, PLObjectBase* other, const RValue* target,
                 const RValue* function) {
    // 1. The bound self.
    PLObjectBase* bound = nullptr;
    // The target is resolved before the function is examined, so an unknown instance number raises
    // its error even when the function would have given nothing.
    if (target->Kind() == VALUE_OBJECT) {
        bound = target->obj;
    } else if (target->Kind() != VALUE_UNDEFINED) {
        const int32_t id = RValue_ToInt32(target);
        // The first object the number names, as every by-number target finds it (-5 the global
        // object; instances waiting in the pending lists count too).
        InstanceIterator it;
        it.Begin(id, self, other);
        bound = it.Current();
        if (!bound && id != kNoInstanceId) {
            Error_Runtime("Unable to find instance for id %d", id);
            return;
        }
    }

    // 2. The callable's script (or a native function for a built-in id).
    CScript* script = nullptr;
    int32_t scriptId = -1;
    if (function->Kind() == VALUE_OBJECT) {
        // A struct or other object that is not a method cannot be bound; the result stays as it
        // was.
        if (!IsObjectOfType(function, OBJECT_TYPE_METHOD)) return;
        script = ScriptOfMethod(static_cast<const CScriptRef*>(function->obj));
        // The index is needed as well as the pointer, because the script's name is looked up by
        // index.
        scriptId = ScriptIndexOf(script);
    } else {
        const int32_t id = RValue_ToInt32(function);
        if (id == kFunctionIdNone) return;
        const int32_t builtinIndex = id & kFunctionIdIndexMask;
        // The built-in test comes before the reserved-bit test. With 3000 built-ins, id 0x01000005
        // masks to 5 and gives built-in 5, while 0x01001000 masks to 4096, passes this test and is
        // stopped by the reserved bit.
        if (builtinIndex < Code_Function_GetCount()) {
            const BuiltinFunction* entry = Code_Function_GetEntry(builtinIndex);
            CScriptRef* native = Function_CreateNative(entry->function, entry->argumentCount, true);
            if (native) RValue_SetObject(&result, native);
            return;
        }
        // Negative ids close to zero also end here: -2 masks to 0xFFFFFE, far above a table of
        // ordinary size, and has bit 24 set.
        if (id & kFunctionIdReservedBit) return;
        if (id < kFirstScriptFunctionId) {
            script = Script_FindByCode(id);
            scriptId = ScriptIndexOf(script);
        } else {
            // Id 100012 names slot 12 of the script table, the inverse of what Method_GetIndex
            // returns.
            scriptId = id - kFirstScriptFunctionId;
            script = Script_Data(scriptId);
        }
    }
    // Both tests matter. Table slots can be empty, so searching for a null script may still return
    // a valid index.
    if (!script || scriptId < 0) return;

    // 3. A new method value with the shared method prototype.
    RValue made;
    CScriptRef* method = RValue_NewMethodRef(&made);
    if (!method) return;
    // Until the result holds it, the new method is reachable only from this function. The root
    // keeps the collector from taking it during the steps below, some of which can create objects.
    GCRootScope root(method);
    method->className = "method";
    method->prototype = Method_GetPrototype();
    // The collector has to be told of each object stored in the method, hence a barrier here and
    // another after the bound self.
    GC_WriteBarrier(method, method->prototype);

    // 4. Name, static object, constructor flag, bound self and callable of the script.
    const char* name = Script_GetName(scriptId);
    method->functionName = name;
    Method_BindScript(method, script, name);
    if (bound) {
        method->boundSelf = RValue_MakeObject(bound);
        GC_WriteBarrier(method, bound);
    }
    // Exactly this choice is repeated in Method_GetIndex: scripts with a code record are known by
    // identity, the others by their compiled function.
    if (script->GetCode())
        method->vmScript = script;
    else
        method->compiledFn = script->entry ? script->entry->function : nullptr;

    // The old result is released only now that the method is complete, so the early returns above
    // leave it intact.
    RValue_FreeToUndefined(&result);
    result = made;
}

int32_t Method_GetIndex(const CScriptRef* method) {
    if (method->vmScript || method->compiledFn) {
        // Searching downwards means that when several scripts share one compiled function, the
        // highest index is returned.
        for (int32_t i = Script_GetCount() - 1; i >= 0; --i) {
            const CScript* script = Script_Data(i);
            // Empty slots are skipped; they would otherwise be dereferenced in the match.
            if (!script) continue;
            const bool match = script->GetCode() ? script == method->vmScript
                                                 : method->compiledFn && script->entry &&
                                                       script->entry->function == method->compiledFn;
            if (match) return kFirstScriptFunctionId + i;
        }
        // A method that names a script or compiled function never falls through to the built-in
        // search, even when no slot matches.
        return kFunctionIdNone;
    }
    if (method->builtinFn) {
        // The position itself is the id, with no offset, so Method_Bind can turn it back into the
        // same table entry.
        for (int32_t i = Code_Function_GetCount() - 1; i >= 0; --i)
            if (Code_Function_GetEntry(i)->function == method->builtinFn) return i;
    }
    return kFunctionIdNone;
}

void F_Method(RValue& result, PLObjectBase* self, PLObjectBase* other, int /*argc*/, RValue* args) {
    Method_Bind(result, self, other, &args[0], &args[1]);
}

TYPE_BUILTIN(F_MethodGetIndex) {
    (void)argc;
    if (!JS_IsMethodValue(&args[0])) return;
    RValue_SetReal(&result, Method_GetIndex(static_cast<const CScriptRef*>(args[0].obj)));
}

TYPE_BUILTIN(F_MethodGetSelf) {
    (void)argc;
    if (!JS_IsMethodValue(&args[0])) return;
    const RValue& bound = static_cast<const CScriptRef*>(args[0].obj)->boundSelf;
    // A method without a bound self gives no answer and leaves the result alone.
    if (bound.Kind() != VALUE_OBJECT || !bound.obj) return;
    // Instances are handed to scripts as their id number, other objects as the object itself.
    if (bound.obj->objectType == OBJECT_TYPE_INSTANCE)
        RValue_SetReal(&result, Instance_GetId(bound.obj));
    else
        RValue_SetObject(&result, bound.obj);
}

// ---------------------------------------------------------------------------------------------------
// Weak references

TYPE_BUILTIN(F_WeakRefCreate) {
    if (argc != 1) {
        Error_Runtime("incorrect number of arguments to weak_ref_create");
        return;
    }
    if (args[0].Kind() != VALUE_OBJECT || !args[0].obj) {
        Error_Runtime("invalid argument passed to weak_ref_create");
        return;
    }
    PLObjectBase* target = args[0].obj;
    auto* ref = new CWeakRef();
    // The new reference is rooted until the result holds it, because nothing else keeps it
    // reachable during the two calls below.
    GCRootScope root(ref);
    // The link is made in both directions: the reference points at its target, and the target is
    // given the reference to track.
    ref->SetReference(target);
    WeakRef_Append(target, ref);
    RValue_SetObject(&result, ref);
}

TYPE_BUILTIN(F_WeakRefAlive) {
    if (argc != 1) {
        Error_Runtime("incorrect number of arguments to weak_ref_alive");
        return;
    }
    // Anything other than a weak reference is not an error; the result simply stays unset by this
    // call.
    if (!IsObjectOfType(&args[0], OBJECT_TYPE_WEAKREF)) return;
    // The target pointer alone decides, so it has to be null once the object is gone.
    RValue_SetBool(&result, static_cast<const CWeakRef*>(args[0].obj)->target != nullptr);
}

TYPE_BUILTIN(F_WeakRefAnyAlive) {
    if (argc < 1 || argc > 3) {
        Error_Runtime("incorrect number of arguments to weak_ref_any_alive");
        return;
    }
    if (args[0].Kind() != VALUE_ARRAY) {
        Error_Runtime("first argument to weak_ref_any_alive is not an array");
        return;
    }
    const RefDynamicArrayOfRValue* array = args[0].arr;
    if (!array || array->length <= 0 || !array->items) {
        Error_Runtime("array passed to weak_ref_any_alive is invalid");
        return;
    }
    const int32_t length = array->length;
    int32_t index = argc > 1 ? Arg_GetInt32(args, 1) : 0;
    // Held in 64 bits so that adding a negative index to a very negative count cannot overflow.
    int64_t count = argc > 2 ? Arg_GetInt32(args, 2) : length;
    // A negative start is not counted from the end. The part of the range before item 0 is cut
    // off: index -2 with count 5 becomes index 0 with count 3.
    if (index < 0) {
        count += index;
        index = 0;
    }
    // This must precede the next line, which relies on length - index being positive. With length
    // 4, index 3 and count 5, the count is cut to 1.
    if (index >= length) return;
    if (count > length - index) count = length - index;
    if (count < 1) return;

    bool anyAlive = false;
    bool onlyWeakRefs = true;
    // There is no early exit on a live reference, because a later item of another type still
    // withdraws the answer.
    for (int32_t i = index; i < index + count; ++i) {
        const RValue* item = &array->items[i];
        if (!IsObjectOfType(item, OBJECT_TYPE_WEAKREF))
            onlyWeakRefs = false;
        else if (static_cast<const CWeakRef*>(item->obj)->target)
            anyAlive = true;
    }
    // One item in the range that is not a weak reference leaves the result untouched, even if a
    // live one was found.
    if (onlyWeakRefs) RValue_SetBool(&result, anyAlive);
}

// ---------------------------------------------------------------------------------------------------
// Registration

void Type_RegisterTestFunctions() {
    // Method_GetIndex returns table positions as function ids, so inserting or reordering entries
    // changes the ids that scripts see.
    Code_Function_Add("is_bool", F_IsBool, 1);
    Code_Function_Add("is_real", F_IsReal, 1);
    Code_Function_Add("is_numeric", F_IsNumeric, 1);
    Code_Function_Add("is_string", F_IsString, 1);
    Code_Function_Add("is_array", F_IsArray, 1);
    Code_Function_Add("is_undefined", F_IsUndefined, 1);
    Code_Function_Add("is_int32", F_IsInt32, 1);
    Code_Function_Add("is_int64", F_IsInt64, 1);
    Code_Function_Add("is_ptr", F_IsPtr, 1);
    Code_Function_Add("is_vec3", F_IsVec3, 1);
    Code_Function_Add("is_vec4", F_IsVec4, 1);
    Code_Function_Add("is_matrix", F_IsMatrix, 1);
    Code_Function_Add("is_struct", F_IsStruct, 1);
    Code_Function_Add("plAsm", F_PlAsm, 1);
    Code_Function_Add("method", F_Method, 2);
    Code_Function_Add("method_get_index", F_MethodGetIndex, 1);
    Code_Function_Add("method_get_self", F_MethodGetSelf, 1);
    Code_Function_Add("is_method", F_IsMethod, 1);
    Code_Function_Add("is_nan", F_IsNaN, 1);
    Code_Function_Add("is_infinity", F_IsInfinity, 1);
    Code_Function_Add("typeof", F_Typeof, 1);
    Code_Function_Add("instanceof", F_Instanceof, 1);
}

// Kept apart from int64 and ptr because the string conversion is registered between the two
// groups.
void Type_RegisterRealBool() {
    Code_Function_Add("real", F_Real, 1);
    Code_Function_Add("bool", F_Bool, 1);
}

void Type_RegisterInt64Ptr() {
    Code_Function_Add("int64", F_Int64, 1);
    Code_Function_Add("ptr", F_Ptr, 1);
}

void Type_RegisterWeakRefFunctions() {
    Code_Function_Add("weak_ref_create", F_WeakRefCreate, 1);
    Code_Function_Add("weak_ref_alive", F_WeakRefAlive, 1);
    // Registered with -1 because the argument count varies; the body itself accepts one to three.
    Code_Function_Add("weak_ref_any_alive", F_WeakRefAnyAlive, -1);
}
