#include "engine/script/invocation.h"

#include "engine/core/memory_manager.h"
#include "engine/core/method_value.h"
#include "engine/core/object_base.h"
#include "engine/core/rvalue.h"

int Method_TryCall(PLObjectBase* self, RValue* result, const RValue* value, int argc, RValue* args) {
    if (value->Kind() != VALUE_OBJECT || !value->obj || value->obj->objectType != OBJECT_TYPE_METHOD) return 1;
    if (argc < 0 || !args) argc = 0;

    // Method_Call takes the arguments as an array of pointers.
    constexpr int kLocal = 16;
    RValue* local[kLocal];
    struct Pointers {
        RValue** block = nullptr;
        ~Pointers() { MemoryManager_Free(block); }
    } heap;
    RValue** pointers = local;
    if (argc > kLocal) {
        heap.block = static_cast<RValue**>(
            MemoryManager_Alloc(sizeof(RValue*) * static_cast<size_t>(argc), __FILE__, __LINE__, false));
        if (!heap.block) return 1;
        pointers = heap.block;
    }
    for (int i = 0; i < argc; ++i) pointers[i] = &args[i];
    Method_Call(self, self, *result, argc, value, pointers);
    return 0;
}
