#include "engine/core/script/invocation.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/base/memory_manager.h"
#include "engine/core/code/code_records.h"
#include "engine/core/code/scripts.h"
#include "engine/core/code/vm_exec.h"
#include "engine/core/gc.h"
#include "engine/core/method_value.h"
#include "engine/core/object_base.h"
#include "engine/core/profiler.h"
#include "engine/core/rvalue.h"
#include "engine/core/script/arguments_object.h"
#include "engine/core/script/property_defaults.h"
#include "engine/core/script/script_exception.h"
#include "engine/core/value_conversion.h"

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
        for (int i = 0; i < argc; ++i) m_pointers[i] = &args[i];
        m_ok = true;
    }
    ~ArgumentPointers() { MemoryManager_Free(m_heap); }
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

// The arguments of a call padded with undefined values up to `slots` (at least argc): the caller's
// block itself when there is nothing to pad, else a copy (on the stack for a few values). At the end of
// the call the first argc values go back to the caller's block (what the callee left there) and what
// the padding cells hold is released.
class PaddedArguments {
public:
    PaddedArguments(int argc, RValue* args, int slots)
        : m_args(args), m_argc(argc), m_slots(std::max(argc, slots)) {
        if (m_slots == argc) {
            m_cells = args;
            return;
        }
        if (m_slots > kLocal) {
            m_heap.resize(static_cast<size_t>(m_slots));
            m_cells = m_heap.data();
        }
        if (argc > 0)
            std::memcpy(static_cast<void*>(m_cells), args, sizeof(RValue) * static_cast<size_t>(argc));
        for (int i = argc; i < m_slots; ++i) RValue_SetUndefinedRaw(&m_cells[i]);
    }
    ~PaddedArguments() {
        if (m_cells == m_args) return;
        for (int i = m_argc; i < m_slots; ++i) RValue_FreeToUndefined(&m_cells[i]);
        if (m_argc > 0)
            std::memcpy(static_cast<void*>(m_args), m_cells, sizeof(RValue) * static_cast<size_t>(m_argc));
    }
    PaddedArguments(const PaddedArguments&) = delete;
    PaddedArguments& operator=(const PaddedArguments&) = delete;

    int count() const { return m_slots; }
    RValue* get() { return m_cells; }

private:
    static constexpr int kLocal = 8; // the common case: a toString, comparator or callback call
    RValue m_local[kLocal];
    std::vector<RValue> m_heap;
    RValue* m_args;
    RValue* m_cells = m_local;
    int m_argc;
    int m_slots;
};

// Past this "length" a method's declared count is not believed (a store never grows this large).
constexpr double kMostDeclared = 1 << 16;

} // namespace

int32_t Method_DeclaredCount(PLObjectBase* method) {
    if (!method) return 0;
    RValue length = RValue_MakeUndefined();
    JS_GetProperty(method, &length, "length");
    if (length.Kind() == VALUE_UNSET || length.Kind() == VALUE_UNDEFINED) return 0;
    const double count = RValue_ToReal(&length);
    return count > 0 && count <= kMostDeclared ? static_cast<int32_t>(count) : 0;
}

void Method_RunBytecode(CScriptRef* method, PLObjectBase* self, PLObjectBase* other, RValue* result, int argc,
                        RValue* args, uint32_t keepLocalsFlags) {
    CCode* code = method->vmScript ? method->vmScript->GetCode() : nullptr;
    if (!code || !code->vmBuffer) return;
    PLObjectBase* locals = nullptr;
    if (!(code->flags & kCodeFlagNoLocals)) {
        locals = Locals_Create(code->localCount);
        // A closure's call reaches the variables of the call that made it through the scope link.
        if (method->scope.Kind() == VALUE_OBJECT && method->scope.obj) {
            locals->SetScopeLink(method->scope.obj);
            GC_WriteBarrier(locals, method->scope.obj);
        }
    }
    struct Release {
        PLObjectBase* locals;
        ~Release() { Locals_Dispose(locals); }
    } release{(code->flags & keepLocalsFlags) ? nullptr : locals};
    GCRootScope localsRoot(locals);
    RValue holder = RValue_MakeUndefined();
    PLObjectBase* argumentsObject = (code->flags & kCodeFlagArgumentsObject)
                                        ? JS_CreateArgumentsObject(&holder, method, argc, args, false)
                                        : nullptr;
    GCRootScope argumentsRoot(argumentsObject);
    Locals_KeepArgumentsObject(locals, argumentsObject);
    ProfileScope profile(kProfileCode, code->index);
    VM_ExecCode(code, self, other, result, locals, argc, args, argumentsObject);
}

int Method_Invoke(PLObjectBase* self, PLObjectBase* other, RValue* result, PLObjectBase* method, int argc,
                  RValue* args) {
    if (!method || method->objectType != OBJECT_TYPE_METHOD) return 0;
    auto* ref = static_cast<CScriptRef*>(method);
    if (argc < 0 || !args) argc = 0;
    if (ref->boundSelf.Kind() == VALUE_OBJECT && ref->boundSelf.obj) self = ref->boundSelf.obj;

    if (ref->vmScript) {
        GCRootScope root(self);
        PaddedArguments padded(argc, args, Method_DeclaredCount(ref));
        Method_RunBytecode(ref, self, other, result, padded.count(), padded.get(),
                           kCodeFlagArgumentsObject | kCodeFlagKeepLocals);
    } else if (ref->builtinFn) {
        GCRootScope root(self);
        // Bodies read their declared count of arguments (at least one) whatever argc says.
        PaddedArguments padded(argc, args, std::max(static_cast<int>(ref->builtinArgumentCount), 1));
        ref->builtinFn(*result, self, other, argc, padded.get());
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
    RValue_FreeToUndefined(result);
    return Method_Invoke(self, self, result, value->obj, argc, args);
}
