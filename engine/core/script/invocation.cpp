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
#include "engine/core/rvalue.h"
#include "engine/core/script/arguments_object.h"
#include "engine/core/script/script_exception.h"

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

// Calls a built-in with at least its declared count of arguments (at least one): bodies read those
// without looking at argc, so the ones not passed read as undefined from a padded copy of the block.
// What the body does to the values passed goes back to the caller's block.
void CallBuiltin(CScriptRef* ref, PLObjectBase* self, PLObjectBase* other, RValue* result, int argc,
                 RValue* args) {
    const int slots = std::max({argc, static_cast<int>(ref->builtinArgumentCount), 1});
    if (slots == argc) {
        ref->builtinFn(*result, self, other, argc, args);
        return;
    }
    // A few slots on the stack (the common case: a toString or comparator call), else on the heap.
    constexpr int kLocalSlots = 8;
    RValue local[kLocalSlots];
    std::vector<RValue> heap;
    RValue* padded = local;
    if (slots > kLocalSlots) {
        heap.resize(static_cast<size_t>(slots));
        padded = heap.data();
    }
    if (argc > 0) std::memcpy(static_cast<void*>(padded), args, sizeof(RValue) * static_cast<size_t>(argc));
    for (int i = argc; i < slots; ++i) RValue_SetUndefinedRaw(&padded[i]);
    struct WriteBack {
        RValue* to;
        const RValue* from;
        int count;
        ~WriteBack() {
            if (count > 0) std::memcpy(static_cast<void*>(to), from, sizeof(RValue) * static_cast<size_t>(count));
        }
    } writeBack{args, padded, argc};
    ref->builtinFn(*result, self, other, argc, padded);
}

} // namespace

void Method_RunBytecode(CScriptRef* method, PLObjectBase* self, PLObjectBase* other, RValue* result, int argc,
                        RValue* args) {
    CCode* code = method->vmScript ? method->vmScript->GetCode() : nullptr;
    if (!code || !code->vmBuffer) return;
    RValue holder = RValue_MakeUndefined();
    PLObjectBase* argumentsObject = (code->flags & kCodeFlagArgumentsObject)
                                        ? JS_CreateArgumentsObject(&holder, method, argc, args, false)
                                        : nullptr;
    GCRootScope root(argumentsObject);
    VM_ExecCode(code, self, other, result, nullptr, argc, args, argumentsObject);
}

int Method_Invoke(PLObjectBase* self, PLObjectBase* other, RValue* result, PLObjectBase* method, int argc,
                  RValue* args) {
    if (!method || method->objectType != OBJECT_TYPE_METHOD) return 0;
    auto* ref = static_cast<CScriptRef*>(method);
    if (argc < 0 || !args) argc = 0;
    if (ref->boundSelf.Kind() == VALUE_OBJECT && ref->boundSelf.obj) self = ref->boundSelf.obj;

    if (ref->vmScript) {
        GCRootScope root(self);
        Method_RunBytecode(ref, self, other, result, argc, args);
    } else if (ref->builtinFn) {
        GCRootScope root(self);
        CallBuiltin(ref, self, other, result, argc, args);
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
