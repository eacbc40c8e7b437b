/*
 * Owns the single current GameCodeLink and turns the names in its references into run-time ids.
 * GameCodeLink_Load runs the installed fill routine, so GameCodeLink_SetFillFunction has to come
 * first. GameCodeLink_BeginLoad then seeds the variable registry from the link, and
 * GameCodeLink_Resolve later looks every reference up again and checks that the instance slots
 * still agree. All of them work on the same g_link pointer, which GameCodeLink_Free clears.
 */
#include "engine/core/code/game_code_link.h"

#include <algorithm>
#include <cstdio>

#include "engine/base/debug_console.h"
#include "engine/base/memory_manager.h"
#include "engine/core/code/builtin_table.h"
#include "engine/core/code/builtin_variables.h"
#include "engine/core/code/global_object.h"
#include "engine/core/code/variable_names.h"
#include "engine/core/script_call_stack.h"

namespace {

GameCodeLinkFillFn g_fill = nullptr;
GameCodeLink* g_link = nullptr;

// Formats with one %s simply ignore b. Text past 1023 characters is cut by snprintf, and a null
// errors drops the message.
void AppendLine(std::string* errors, const char* format, const char* a, const char* b = "") {
    if (!errors) return;
    char line[1024];
    std::snprintf(line, sizeof line, format, a, b);
    *errors += line;
    *errors += '\n';
}

// The variable id of a name as the compiled code expects it: a built-in variable's index, else
// 100000 + the name's slot (a new slot for a name not yet registered).
int32_t VariableIdForReference(const char* name) {
    // Built-ins are tried first, so a name that is also a built-in never gets a user slot here.
    int32_t builtin = Variable_BuiltIn_Find(name);
    if (builtin >= 0) return builtin;
    return Code_Variable_FindAllocSlot(name);
}

} // namespace

void GameCodeLink_SetFillFunction(GameCodeLinkFillFn fill) { g_fill = fill; }

GameCodeLink* GameCodeLink_Load() {
    GameCodeLink_Free();
    if (!g_fill) return nullptr;
    auto* link = static_cast<GameCodeLink*>(MemoryManager_Alloc(sizeof(GameCodeLink), __FILE__, __LINE__, true));
    if (!link) return nullptr;
    // The pointer the fill routine returns becomes the current link, so that is the one
    // GameCodeLink_Free releases.
    g_link = g_fill(link);
    if (g_link && g_link->callStackHead) ScriptStack_SetHeadVariable(g_link->callStackHead);
    return g_link;
}

GameCodeLink* GameCodeLink_Get() { return g_link; }

ScriptTableEntry* GameCodeLink_GetEntry(int32_t codeIndex) {
    if (!g_link || !g_link->scriptTable || codeIndex < 0 || codeIndex >= g_link->scriptCount) return nullptr;
    return &g_link->scriptTable[codeIndex];
}

int32_t GameCodeLink_GetScriptCount() { return g_link ? g_link->scriptCount : 0; }

void GameCodeLink_Free() {
    if (!g_link) return;
    // The head pointer is read from the link itself, so this has to happen before the memory is
    // released.
    if (g_link->callStackHead) ScriptStack_SetHeadVariable(nullptr);
    MemoryManager_Free(g_link);
    g_link = nullptr;
}

void GameCodeLink_BeginLoad() {
    GameCodeLink* link = g_link;
    if (!link) return;
    // A count below 1 means the link states none, and the number of registered names is used
    // instead.
    const int32_t globals =
        link->globalVariableCount >= 1 ? link->globalVariableCount : Code_Variable_GetGlobalNameCount();
    const int32_t instances =
        link->instanceVariableCount >= 1 ? link->instanceVariableCount : Code_Variable_GetSlotNameCount();
    Code_Variable_Init(globals, instances, 0);

    // The compiled code uses 100000 + k for the k-th instance slot as a constant; a reference array
    // shorter than the slot count registers what it has.
    int32_t refCount = 0;
    if (link->variableRefs)
        while (link->variableRefs[refCount]) ++refCount;
    // Slots are handed out in array order, so reference k lands on slot k. With 3 instance slots
    // and 2 references, only slots 0 and 1 are registered.
    for (int32_t k = 0; k < std::min(instances, refCount); ++k)
        Code_Variable_Add(link->variableRefs[k]->name, VARIABLE_SCOPE_SELF, k);
    for (int32_t k = 0; k < std::min(globals, refCount); ++k) Code_Variable_AddGlobalName(link->variableRefs[k]->name);
    for (int32_t k = 0; k < refCount; ++k)
        if (link->variableRefs[k]->id == -1) link->variableRefs[k]->id = Variable_BuiltIn_Find(link->variableRefs[k]->name);

    Variable_CreateGlobalObject(std::max(globals, instances));
}

bool GameCodeLink_Resolve(std::string* errors) {
    GameCodeLink* link = g_link;
    if (!link) return true;
    bool ok = true;

    if (link->variableRefs) {
        for (int32_t k = 0; link->variableRefs[k]; ++k) {
            NameIdRef* ref = link->variableRefs[k];
            ref->id = VariableIdForReference(ref->name);
            // Reference 2 must resolve to kFirstUserVariableId + 2. A name that is a built-in, or
            // is registered at another slot, fails here. The loop goes on after a mismatch, so one
            // call reports them all.
            if (k < link->instanceVariableCount && ref->id != kFirstUserVariableId + k) {
                char slot[16];
                std::snprintf(slot, sizeof slot, "%d", k);
                AppendLine(errors, "Variable %s should be at instance slot %s but the game data names it otherwise",
                           ref->name, slot);
                ok = false;
            }
        }
    }

    if (link->functionRefs) {
        for (int32_t k = 0; link->functionRefs[k]; ++k) {
            NameIdRef* ref = link->functionRefs[k];
            // The result of Code_Function_Find is not looked at, so the starting -1 is what marks
            // a name as not found.
            int32_t id = -1;
            Code_Function_Find(ref->name, &id);
            ref->id = id;
            // Left at -1: a call through it raises when it runs.
            if (id < 0) DebugConsole->Output("Unable to find function %s\n", ref->name ? ref->name : "");
        }
    }

    if (link->scriptTable) {
        for (int32_t i = 0; i < link->scriptCount; ++i) {
            ScriptTableEntry& entry = link->scriptTable[i];
            if (!entry.ref) continue;
            int32_t id = -1;
            Code_Function_Find(entry.name, &id);
            // Unlike the function references above, an entry whose name is not found keeps the id
            // it had.
            if (id > 0) entry.ref->id = id;
        }
    }
    return ok;
}
