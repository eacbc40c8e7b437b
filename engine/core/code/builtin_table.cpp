#include "engine/core/code/builtin_table.h"
#include "engine/core/profiler.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/base/memory_manager.h"
#include "engine/core/code/extension_functions.h"
#include "engine/core/code/scripts.h"
#include "engine/core/runtime_error.h"
#include "engine/core/rvalue.h"

namespace {

constexpr const char* kSourceTag = "Files/Code/Code_Function";
constexpr int32_t kGrowBy = 500;
// Calls with up to this many arguments build their argument array on the stack.
constexpr int kStackArguments = 16;

BuiltinFunction* g_Table = nullptr;
int32_t g_Count = 0;
int32_t g_Capacity = 0;

const BuiltinFunction* g_Current = nullptr;
bool g_ExactArgumentBlocks = false;

// Code_Function_TableVersion: 1 for the empty table, one more for every change.
uint32_t g_Version = 1;

void TableChanged() {
    if (++g_Version == 0) g_Version = 1;
}

// Each name's earliest entry, kept while entries are appended (a later entry of a name already there
// does not replace it) and dropped with the table; look-ups by name only read it.
struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view name) const { return std::hash<std::string_view>()(name); }
};
using NameIndex = std::unordered_map<std::string, int32_t, NameHash, std::equal_to<>>;
NameIndex* g_ByName = nullptr;

void IndexEntry(int32_t index) {
    if (!g_ByName) g_ByName = new NameIndex();
    g_ByName->emplace(g_Table[index].name, index);
}

BuiltinFunction* FindEarliest(const char* name) {
    if (!g_ByName) return nullptr;
    const auto found = g_ByName->find(std::string_view(name));
    if (found == g_ByName->end()) return nullptr;
    BuiltinFunction* entry = &g_Table[found->second];
    if (std::strcmp(entry->name, name) == 0) return entry;
    // The entry was renamed in place since it was indexed (its name is its own array): the name's
    // earliest entry now is the first one in the table that still carries it, if any.
    for (int32_t i = found->second + 1; i < g_Count; ++i)
        if (std::strcmp(g_Table[i].name, name) == 0) return &g_Table[i];
    return nullptr;
}

} // namespace

void Code_Function_Add(const char* name, BuiltinFunctionPtr function, int32_t argumentCount) {
    if (g_Count >= g_Capacity) {
        const int32_t capacity = g_Capacity + kGrowBy;
        // Uncleared: no entry past the count is read, and each is written whole when added.
        void* grown = MemoryManager_ReallocUncleared(g_Table, sizeof(BuiltinFunction) * static_cast<size_t>(capacity),
                                                     kSourceTag, __LINE__);
        if (!grown) return; // the allocator has reported the failure; the table stays as it was
        g_Table = static_cast<BuiltinFunction*>(grown);
        g_Capacity = capacity;
    }
    BuiltinFunction& entry = g_Table[g_Count++];
    TableChanged();
    std::memset(entry.name, 0, sizeof(entry.name));
    if (name) std::strncpy(entry.name, name, sizeof(entry.name) - 1);
    entry.function = function;
    entry.argumentCount = argumentCount;
    entry.reserved = -1;
    entry.actsInPlace = false;
    IndexEntry(g_Count - 1);
}

bool Code_Function_Find(const char* name, int32_t* id) {
    int32_t found = kFunctionIdNone;
    bool result = false;
    if (name && *name) {
        if (int32_t script = Script_Find(name); script >= 0) {
            found = kFirstScriptFunctionId + script;
            result = true;
        } else if (int32_t extension = Extension_FindFunction(name); extension >= 0) {
            found = kFirstExtensionFunctionId + extension;
            result = true;
        } else if (const BuiltinFunction* entry = FindEarliest(name)) {
            found = static_cast<int32_t>(entry - g_Table);
            result = true;
        }
    }
    if (id) *id = found;
    return result;
}

void Code_Function_GetEx(int32_t index, const char** name, BuiltinFunctionPtr* function, int32_t* argumentCount) {
    if (index < 0 || index >= g_Count) return;
    const BuiltinFunction& entry = g_Table[index];
    if (name) *name = entry.name;
    if (function) *function = entry.function;
    if (argumentCount) *argumentCount = entry.argumentCount;
}

void Code_Function_Replace(const char* name, BuiltinFunctionPtr function) {
    if (!name) return;
    if (BuiltinFunction* entry = FindEarliest(name)) entry->function = function;
}

void Code_Function_MarkActsInPlace(int32_t index) {
    if (index >= 0 && index < g_Count) g_Table[index].actsInPlace = true;
}

void Code_Function_FreeAll() {
    TableChanged();
    delete g_ByName;
    g_ByName = nullptr;
    MemoryManager_Free(g_Table);
    g_Table = nullptr;
    g_Count = 0;
    g_Capacity = 0;
}

uint32_t Code_Function_TableVersion() { return g_Version; }

int32_t Code_Function_GetCount() {
    return g_Count;
}

int32_t Code_Function_GetCapacity() {
    return g_Capacity;
}

const BuiltinFunction* Code_Function_GetEntry(int32_t index) {
    return index >= 0 && index < g_Count ? &g_Table[index] : nullptr;
}

RValue& Builtin_CallByIndex(PLObjectBase* self, PLObjectBase* other, RValue& result, int argc, int32_t index,
                            RValue** args) {
    if (index < 0 || index >= g_Count) {
        Error_Runtime("attempting to call invalid built-in function with index %d", index);
        RValue_FreeToUndefined(&result);
        return result;
    }
    const BuiltinFunction& entry = g_Table[index];
    if (argc < 0) argc = 0;

    // Plain copies: the built-in reads the caller's values and must not free them. Bodies read the
    // arguments their declared count names (and a variadic one its first) without looking at argc, so
    // the block holds at least that many: those not passed are undefined.
    const int slots = std::max({argc, entry.argumentCount, 1});
    std::array<RValue, kStackArguments> local;
    std::unique_ptr<RValue[]> heap;
    RValue* values = local.data();
    if (slots > kStackArguments || g_ExactArgumentBlocks) {
        heap = std::make_unique<RValue[]>(static_cast<size_t>(slots));
        values = heap.get();
    }
    for (int i = 0; i < argc; ++i) std::memcpy(&values[i], args[i], sizeof(RValue));
    for (int i = argc; i < slots; ++i) RValue_SetUndefinedRaw(&values[i]);

    RValue_FreeToUndefined(&result);
    if (!entry.function) return result;
    ProfileScope profile(kProfileBuiltin, index);
    CurrentBuiltinScope current(&entry);
    if (!entry.actsInPlace) {
        entry.function(result, self, other, argc, values);
        return result;
    }
    // The body works on bit copies: whatever it changed goes back to the caller's value. A value
    // passed twice and changed through one copy keeps that change (the untouched copy is skipped).
    struct WriteBack {
        RValue* values;
        RValue** args;
        int argc;
        std::vector<RValue> before;
        ~WriteBack() {
            for (int i = 0; i < argc; ++i)
                if (std::memcmp(&values[i], &before[static_cast<size_t>(i)], sizeof(RValue)) != 0)
                    std::memcpy(static_cast<void*>(args[i]), &values[i], sizeof(RValue));
        }
    } writeBack{values, args, argc, std::vector<RValue>(values, values + argc)};
    entry.function(result, self, other, argc, values);
    return result;
}

void Builtin_SetExactArgumentBlocks(bool exact) { g_ExactArgumentBlocks = exact; }

const BuiltinFunction* Builtin_GetCurrent() {
    return g_Current;
}

void Builtin_SetCurrent(const BuiltinFunction* entry) {
    g_Current = entry;
}

const char* Builtin_GetCurrentName() {
    return g_Current ? g_Current->name : "";
}
