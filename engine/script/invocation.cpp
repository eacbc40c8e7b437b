/*
 * Runs method objects for native code. Method_TryCall turns away values that hold no method and
 * clears the result, then hands over to Method_Invoke, which settles self and calls the built-in
 * or compiled function. Arguments come in as one contiguous array; for compiled functions
 * ArgumentPointers builds the matching pointer array for the length of the call. A script
 * exception is not returned directly but read from CurrentException after the call.
 */
#include "engine/script/invocation.h"

#include "engine/core/gc.h"
#include "engine/core/memory_manager.h"
#include "engine/core/method_value.h"
#include "engine/core/object_base.h"
#include "engine/core/rvalue.h"
#include "engine/script/script_exception.h"

namespace {

// An array of pointers to argc contiguous values, on the stack for a few arguments, else from the
// memory manager (freed on every exit).
class ArgumentPointers {
public:
    ArgumentPointers(int argc, RValue* args) {
        if (argc > kLocal) {
            m_heap = static_cast<RValue**>(
                MemoryManager_Alloc(sizeof(RValue*) * static_cast<size_t>(argc), __FILE__, __LINE__, false));
            if (!m_heap) return;
            m_pointers = m_heap;
        }
        // The pointers lead to the caller's own values, nothing is copied, so args must outlive
        // this object.
        for (int i = 0; i < argc; ++i) m_pointers[i] = &args[i];
        m_ok = true;
    }
    ~ArgumentPointers() { MemoryManager_Free(m_heap); }
    // m_pointers may point into this object's own m_local, and m_heap is freed by the destructor,
    // so a copy would share both.
    ArgumentPointers(const ArgumentPointers&) = delete;
    ArgumentPointers& operator=(const ArgumentPointers&) = delete;

    bool ok() const { return m_ok; }
    RValue** get() { return m_pointers; }

private:
    static constexpr int kLocal = 16;
    RValue* m_local[kLocal];
    RValue** m_heap = nullptr;
    RValue** m_pointers = m_local;
    bool m_ok = false;
};

} // namespace

int Method_Invoke(PLObjectBase* self, PLObjectBase* other, RValue* result, PLObjectBase* method, int argc,
                  RValue* args) {
    if (!method || method->objectType != OBJECT_TYPE_METHOD) return 0;
    auto* ref = static_cast<CScriptRef*>(method);
    if (argc < 0 || !args) argc = 0;
    // Only self is replaced by the bound object; other stays as the caller passed it.
    if (ref->boundSelf.Kind() == VALUE_OBJECT && ref->boundSelf.obj) self = ref->boundSelf.obj;

    if (ref->vmScript) {
        // Methods that run as bytecode need the interpreter.
    } else if (ref->builtinFn) {
        GCRootScope root(self);
        ref->builtinFn(*result, self, other, argc, args);
    } else if (ref->compiledFn) {
        GCRootScope root(self);
        ArgumentPointers pointers(argc, args);
        if (pointers.ok()) ref->compiledFn(self, other, *result, argc, pointers.get());
    }
    return CurrentException.resumePending ? 2 : 0;
}

int Method_TryCall(PLObjectBase* self, RValue* result, const RValue* value, int argc, RValue* args) {
    if (value->Kind() != VALUE_OBJECT || !value->obj || value->obj->objectType != OBJECT_TYPE_METHOD) return 1;
    if (argc < 0 || !args) argc = 0;
    // Cleared only once value is known to hold a method, so a return of 1 leaves result as it was.
    RValue_FreeToUndefined(result);
    return Method_Invoke(self, self, result, value->obj, argc, args);
}
