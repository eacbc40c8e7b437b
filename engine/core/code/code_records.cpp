/*
 * Makes code records, keeps the live ones on one linked list and runs them. Constructing a CCode
 * ties a code index to its compiled entry or, failing that, to the bytecode installed by
 * Code_SetBytecode, so bytecode has to be installed before the records that need it are made.
 * Code_Execute then decides how to run a record from its kind and from which of the two it holds.
 * The room code table owns the records it makes, and deleting them also takes them off the list.
 */
#include "engine/core/code/code_records.h"
#include "engine/core/profiler.h"

#include "engine/base/memory_manager.h"
#include "engine/core/code/argument_variables.h"
#include "engine/core/code/game_code_link.h"
#include "engine/core/code/vm_buffer.h"
#include "engine/core/code/vm_exec.h"
#include "engine/core/method_value.h"
#include "engine/core/runtime_error.h"

namespace {

CCode* g_codeList = nullptr;
int32_t g_codeCount = 0;
bool g_executorEnabled = true;

std::vector<CodeBytecode> g_bytecode;

CCode** g_roomCodes = nullptr;
int32_t g_roomCodeCount = 0;
int32_t g_roomCodeCapacity = 0;

} // namespace

CCode::CCode(int32_t codeIndex, int flag) {
    // Bit 31 travels inside the index: 0x80000005 gives index 5 with the constructor flag set,
    // while 5 gives index 5 and no flags.
    index = static_cast<int32_t>(static_cast<uint32_t>(codeIndex) & ~kCodeIndexConstructorBit);
    flags = static_cast<uint32_t>(codeIndex) & kCodeIndexConstructorBit;
    kind = flag == 1 ? kCodeKindFlagged : kCodeKindCode;
    entry = GameCodeLink_GetEntry(index);
    // A compiled entry wins; bytecode is looked up only for an index without one. With neither,
    // the record keeps a null name and Code_Execute runs nothing for it.
    if (entry) {
        name = entry->name;
    } else if (const CodeBytecode* bytecode = Code_GetBytecode(index)) {
        vmBuffer = VMBuffer::Borrow(bytecode->block, bytecode->blockLength);
        name = bytecode->name;
        startOffset = bytecode->start;
        localCount = bytecode->localCount;
        argumentCount = bytecode->argumentCount;
    }
    next = g_codeList;
    g_codeList = this;
    ++g_codeCount;
}

CCode::~CCode() {
    // Walks by the address of each link, so removing the head and removing a record in the middle
    // are the same assignment.
    for (CCode** link = &g_codeList; *link; link = &(*link)->next) {
        if (*link == this) {
            *link = next;
            --g_codeCount;
            break;
        }
    }
    RValue_FreeToUndefined(&constant);
    delete vmBuffer;
    delete debugTable;
}

PLObjectBase* CCode::GetStaticObject() {
    if (!staticObject) staticObject = Method_CreatePrototype();
    return staticObject;
}

void Code_SetBytecode(std::vector<CodeBytecode> entries) { g_bytecode = std::move(entries); }

// The result points into the installed vector, so it must not be kept across another
// Code_SetBytecode.
const CodeBytecode* Code_GetBytecode(int32_t index) {
    if (index < 0 || index >= static_cast<int32_t>(g_bytecode.size())) return nullptr;
    const CodeBytecode& entry = g_bytecode[static_cast<size_t>(index)];
    return entry.block ? &entry : nullptr;
}

CCode* Code_GetListHead() { return g_codeList; }
int32_t Code_GetListCount() { return g_codeCount; }

void Code_SetExecutorEnabled(bool enabled) { g_executorEnabled = enabled; }
bool Code_IsExecutorEnabled() { return g_executorEnabled; }

bool Code_Execute(PLObjectBase* self, PLObjectBase* other, CCode* code, RValue* result, int /*reserved*/) {
    if (!g_executorEnabled) return true;
    // Cleared ahead of the null check, so even an event without code leaves no old error pending.
    // With the executor off, neither this flag nor result is touched.
    g_ErrorPending = false;
    if (!code || code->kind <= kCodeKindNone) return true;
    if (code->kind == kCodeKindCode || code->kind == kCodeKindFlagged) {
        ProfileScope profile(kProfileCode, code->index);
        // Bytecode runs with the current call's arguments (an event performed from a script sees them).
        if (code->vmBuffer)
            VM_ExecCode(code, self, other, result, nullptr, Argument_GetCurrentCount(),
                        Argument_GetCurrentArea());
        else if (code->entry && code->entry->function) code->entry->function(self, other, *result, 0, nullptr);
        return true;
    }
    // The constructor yields only kinds 1 and 2, so a constant record gets its kind and value
    // after it is made.
    if (code->kind == kCodeKindConstant) {
        RValue_FreeToUndefined(result);
        RValue_Copy(result, &code->constant);
    }
    return true;
}

bool Code_RunChecked(PLObjectBase* self, PLObjectBase* other, CCode* code, RValue* result, int reserved) {
    return Code_Execute(self, other, code, result, reserved);
}

bool Code_ExecuteOrError(PLObjectBase* self, PLObjectBase* other, CCode* code, RValue* result, int reserved) {
    bool ok = Code_Execute(self, other, code, result, reserved);
    if (!ok) {
        RValue_FreeToUndefined(result);
        RValue_SetString(result, "ERROR");
    }
    return ok;
}

int32_t CodeTable_Add(int32_t codeIndex, int flag) {
    if (g_roomCodeCount + 1 > g_roomCodeCapacity) {
        // Grows by half, rounded up: 3 gives 5, 10 gives 15. Zero stays 0, which is how the first
        // registration reaches the script count below.
        int32_t capacity = (g_roomCodeCapacity * 3 + 1) / 2;
        if (capacity == 0) capacity = GameCodeLink_GetScriptCount();
        // A game without code entries still needs room for what it registers.
        if (capacity < g_roomCodeCount + 1) capacity = g_roomCodeCount + 1;
        auto* grown = static_cast<CCode**>(MemoryManager_Alloc(sizeof(CCode*) * static_cast<size_t>(capacity),
                                                                  __FILE__, __LINE__, true));
        if (!grown) return 0;
        for (int32_t i = 0; i < g_roomCodeCount; ++i) grown[i] = g_roomCodes[i];
        MemoryManager_Free(g_roomCodes);
        g_roomCodes = grown;
        g_roomCodeCapacity = capacity;
    }
    // Passed to the constructor, -1 would read as index 0x7FFFFFFF with the constructor bit set.
    // The null still takes up a slot, so slot numbers follow registration order.
    CCode* code = codeIndex != -1 ? new CCode(codeIndex, flag) : nullptr;
    g_roomCodes[g_roomCodeCount] = code;
    return g_roomCodeCount++;
}

CCode* Code_GetByIndex(int32_t slot) {
    if (slot < 0 || slot >= g_roomCodeCount) return nullptr;
    return g_roomCodes[slot];
}

void CodeTable_Free() {
    // Deleting a null slot does nothing; a real record unlinks itself from the code list.
    for (int32_t i = 0; i < g_roomCodeCount; ++i) delete g_roomCodes[i];
    MemoryManager_Free(g_roomCodes);
    g_roomCodes = nullptr;
    g_roomCodeCount = 0;
    g_roomCodeCapacity = 0;
}
