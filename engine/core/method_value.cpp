/*
 * Builds callable method values and runs them. A value is made either from a compiled function
 * pointer or from a numeric function id, and a script's method is tied to one static object held
 * by the script itself. Method_Call consumes these values: it first turns a number into a
 * temporary method value, then either enters a compiled function directly or copies the arguments
 * and hands over to Method_Invoke. Static objects and the common method prototype are created on
 * first use and put in the object container, so later requests get the same object back.
 */
#include "engine/core/method_value.h"

#include <new>
#include <string>

#include "engine/base/memory_manager.h"
#include "engine/core/code/builtin_table.h"
#include "engine/core/code/code_records.h"
#include "engine/core/code/scripts.h"
#include "engine/core/gc.h"
#include "engine/core/object_container.h"
#include "engine/core/runtime_error.h"
#include "engine/core/script/invocation.h"
#include "engine/core/script/native_function.h"
#include "engine/core/script/property_defaults.h"
#include "engine/core/struct_text.h"
#include "engine/core/value_conversion.h"

namespace {

constexpr const char* kMethodPrototypeClassName = "[[Method]]";
constexpr const char* kMethodClassName = "method";

// Null until the first Method_GetPrototype call.
PLObjectBase* g_methodPrototype = nullptr;

// The static object of a script, made on first use with the given class name.
PLObjectBase* ScriptStaticObject(CScript* script, const char* className) {
    // The class name counts only for the call that creates the object. Later callers get it under
    // the name it already has, whichever name they pass.
    if (!script->staticObject) {
        script->staticObject = Method_CreatePrototype();
        script->staticObject->className = className;
    }
    return script->staticObject;
}

// Bool counts as a number here, so Method_Call treats a bool as a function id instead of refusing
// it as a non-method.
bool IsNumberKind(uint32_t kind) {
    return kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 || kind == VALUE_BOOL;
}

// Counted copies of a call's arguments in one contiguous array: on the stack for a few arguments,
// else from the memory manager. Every copy is released when the call returns or raises.
class ArgumentCopies {
public:
    ArgumentCopies(int argc, RValue* const* args) {
        // Eight arguments still fit the local array; a ninth moves the whole set to the heap.
        if (argc > kLocal) {
            m_heap = static_cast<RValue*>(
                MemoryManager_Alloc(sizeof(RValue) * static_cast<size_t>(argc), __FILE__, __LINE__, false));
            if (!m_heap) return;
            m_values = m_heap;
        }
        // m_count advances only after a copy is made, so it always equals the number of values the
        // destructor has to release. After a failed allocation it is still 0 and m_ok stays false.
        for (; m_count < argc; ++m_count) RValue_Copy(&m_values[m_count], args[m_count]);
        m_ok = true;
    }
    ~ArgumentCopies() {
        for (int i = 0; i < m_count; ++i) RValue_FreeToUndefined(&m_values[i]);
        // m_heap stays null while the local array is in use, so the stack array is never handed to
        // the memory manager.
        MemoryManager_Free(m_heap);
    }
    // m_values may point into the object's own m_local, and the destructor releases the values, so
    // a memberwise copy would refer to the wrong array and release twice.
    ArgumentCopies(const ArgumentCopies&) = delete;
    ArgumentCopies& operator=(const ArgumentCopies&) = delete;

    bool ok() const { return m_ok; }
    int count() const { return m_count; }
    RValue* get() { return m_values; }

private:
    static constexpr int kLocal = 8;
    RValue m_local[kLocal];
    RValue* m_heap = nullptr;
    RValue* m_values = m_local;
    int m_count = 0;
    bool m_ok = false;
};

} // namespace

void Method_BindScript(CScriptRef* method, CScript* script, const char* name) {
    if (script->IsConstructor()) method->flags |= kObjectFlagConstructor;
    method->staticObject = ScriptStaticObject(script, name);
    // The barrier tells the collector about the reference just stored; each store of an object
    // into a method here is paired with one.
    GC_WriteBarrier(method, method->staticObject);
}

// ---------------------------------------------------------------------------------------------------
// CScriptRef

CScriptRef::CScriptRef() : PLObjectBase(Object_GetInstanceVariableCount(), VALUE_UNSET) {
    objectType = OBJECT_TYPE_METHOD;
    RValue_SetUnset(&scope);
    RValue_SetUnset(&boundSelf);
    // Registration comes last, after the values that Mark reads have been set.
    GC_RegisterNewObject(this);
}

bool CScriptRef::Mark(uint32_t* bitmap, int32_t bitCount) {
    // When the base class returns false, nothing further is queued. A new field that refers to a
    // collected object must be queued below, or the collector will not learn of it through this
    // method.
    if (!PLObjectBase::Mark(bitmap, bitCount)) return false;
    GC_QueueValue(&scope);
    GC_QueueValue(&boundSelf);
    if (staticObject) GC_QueueObject(staticObject, false);
    return true;
}

// ---------------------------------------------------------------------------------------------------
// Making method values

CScriptRef* RValue_NewMethodRef(RValue* destination) {
    auto* method = new (std::nothrow) CScriptRef();
    // The old contents are overwritten without being released, so a destination holding a live
    // value must be released by the caller first.
    destination->obj = method;
    destination->flags = 0;
    destination->kind = VALUE_OBJECT;
    return method;
}

void RValue_MakeMethod(RValue* destination, CompiledScriptFunction function, PLObjectBase* self) {
    CScriptRef* method = RValue_NewMethodRef(destination);
    if (!method) return;
    if (self) {
        method->boundSelf.obj = self;
        method->boundSelf.flags = 0;
        method->boundSelf.kind = VALUE_OBJECT;
        GC_WriteBarrier(method, self);
    }
    method->compiledFn = function;
    // A function that belongs to no script yields a negative index and the method keeps a null
    // static object.
    if (const int32_t index = Script_FindIndexByFunction(function); index >= 0)
        Method_BindScript(method, Script_Data(index), Script_GetName(index));
}

bool Method_MakeFromFunctionId(RValue* result, const RValue* target, int32_t id) {
    const BuiltinFunction* builtin = nullptr;
    CScript* script = nullptr;
    // The id ranges are split by subtraction: 100005 looks up script 5, while 42 looks up entry 42
    // of the built-in table. Both lookups precede the allocation, so an unknown id creates no
    // object.
    if (id >= kFirstScriptFunctionId) {
        script = Script_Data(id - kFirstScriptFunctionId);
        if (!script) return false;
    } else {
        builtin = Code_Function_GetEntry(id);
        if (!builtin) return false;
    }

    RValue made;
    CScriptRef* method = RValue_NewMethodRef(&made);
    if (!method) return false;
    // Until the result is written, only a local refers to the method, and the steps below can
    // create further objects. The root keeps it alive through a collection.
    GCRootScope root(method);
    method->className = kMethodClassName;
    method->prototype = Method_GetPrototype();
    GC_WriteBarrier(method, method->prototype);
    if (target->Kind() == VALUE_OBJECT && target->obj) {
        method->boundSelf.obj = target->obj;
        method->boundSelf.flags = 0;
        method->boundSelf.kind = VALUE_OBJECT;
        GC_WriteBarrier(method, target->obj);
    }
    if (script) {
        const char* name = Script_GetName(id);
        method->compiledFn = script->entry ? script->entry->function : nullptr;
        // A method may carry both a compiled function and a bytecode script; Method_Call tests
        // compiledFn first, so the compiled one wins.
        if (script->GetCode() && script->GetCode()->vmBuffer) method->vmScript = script;
        method->functionName = name;
        Method_BindScript(method, script, name);
    } else {
        method->builtinFn = builtin->function;
        method->builtinArgumentCount = builtin->argumentCount;
        method->functionName = builtin->name;
    }
    // The old result is released only once nothing can fail any more, which is what leaves it
    // unchanged on the false returns.
    RValue_FreeToUndefined(result);
    *result = made;
    return true;
}

// ---------------------------------------------------------------------------------------------------
// Shared objects

PLObjectBase* Method_CreatePrototype() {
    RValue holder;
    PLObjectBase* object = RValue_NewStruct(&holder);
    // The root covers the creation of the toString function; after it ends, the object container
    // keeps the object alive.
    GCRootScope root(object);
    object->flags |= kObjectFlagExtensible;
    object->prototype = nullptr;
    object->className = kMethodPrototypeClassName;
    object->AddObject("toString", Function_CreateNative(Struct_ToString, 0, false), 6);
    object->SetGetOwnPropertyFunction(JS_DefaultGetOwnProperty);
    ObjectContainer_Add(object);
    return object;
}

PLObjectBase* Method_GetPrototype() {
    if (!g_methodPrototype) {
        RValue holder;
        PLObjectBase* object = RValue_NewStruct(&holder);
        GCRootScope root(object);
        object->flags |= kObjectFlagExtensible;
        object->className = kMethodPrototypeClassName;
        object->AddObject("toString", Function_CreateNative(Method_ToString, 0, false), 6);
        object->SetGetOwnPropertyFunction(JS_DefaultGetOwnProperty);
        // The container receives the address of g_methodPrototype and fills it in; no other
        // statement here assigns it, yet it is what the function returns.
        ObjectContainer_AddShared(object, &g_methodPrototype);
    }
    return g_methodPrototype;
}

void Method_ToString(RValue& result, PLObjectBase* self, PLObjectBase* /*other*/, int /*argc*/, RValue* /*args*/) {
    const char* name = nullptr;
    // The type is checked before the cast because self can be null or an object of another type.
    if (self && self->objectType == OBJECT_TYPE_METHOD) name = static_cast<CScriptRef*>(self)->functionName;
    if (!name) {
        RValue_SetString(&result, "function");
        return;
    }
    std::string text = "function ";
    text += name;
    RValue_SetString(&result, text.c_str());
}

PLObjectBase* Method_FromScriptId(int32_t id) {
    if (id < kFirstScriptFunctionId) return nullptr;
    if (CScript* script = Script_Data(id - kFirstScriptFunctionId))
        return ScriptStaticObject(script, kMethodPrototypeClassName);
    // Code records of functions that are not scripts keep their own static object; the code list is
    // searched once it exists.
    return nullptr;
}

// ---------------------------------------------------------------------------------------------------
// Calls

RValue& Method_Call(PLObjectBase* self, PLObjectBase* other, RValue& result, int argc, const RValue* method,
                    RValue** args) {
    if (argc < 0 || !args) argc = 0;
    // A function id becomes an unbound method value of its built-in or script; the temporary method
    // object is left to the collector.
    RValue fromId;
    if (IsNumberKind(method->Kind())) {
        int32_t id = RValue_ToInt32(method);
        // Ids between the end of the built-in table and 100000 name nothing and are rejected, as
        // are negative ones.
        bool callable = id >= 0 && (id < Code_Function_GetCount() || (id >= kFirstScriptFunctionId && Script_Exists(id)));
        RValue unbound = RValue_MakeUndefined();
        // Method_MakeFromFunctionId releases its result before writing it, so fromId must hold a
        // valid value first. The undefined target likewise leaves the new method unbound.
        RValue_SetUndefinedRaw(&fromId);
        if (!callable || !Method_MakeFromFunctionId(&fromId, &unbound, id)) {
            Error_Runtime("attempting to call invalid function with script index %d", id);
            return result;
        }
        method = &fromId;
    }
    // Kind, null and object type are tested in this order so that each test is valid for the next
    // and for the cast below.
    if (method->Kind() != VALUE_OBJECT || !method->obj || method->obj->objectType != OBJECT_TYPE_METHOD) {
        Error_Runtime("argument is not a method, unable to call");
        return result;
    }
    auto* ref = static_cast<CScriptRef*>(method->obj);
    RValue_FreeToUndefined(&result);

    if (ref->compiledFn) {
        // The object pointer of boundSelf is read only when its kind is object; an unbound method
        // has it unset and runs with the caller's self.
        PLObjectBase* callSelf = ref->boundSelf.Kind() == VALUE_OBJECT ? ref->boundSelf.obj : self;
        return ref->compiledFn(callSelf, other, result, argc, args);
    }

    ArgumentCopies copies(argc, args);
    if (!copies.ok()) return result;
    // The caller's self is passed on even for a bound method, since the binding travels inside
    // ref. The copies live until this function returns, so the callee can use the array throughout
    // the call.
    Method_Invoke(self, other, &result, ref, copies.count(), copies.get());
    return result;
}
