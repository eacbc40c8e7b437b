/*
 * Keeps the built-in variables in one fixed array and dispatches script reads and writes to their
 * getters and setters by position. Start-up installs the family registrars with
 * Variable_BuiltIn_SetFamilies, then Variable_BuiltIn_Init empties the table and registers the
 * instance families before the global ones. A name is resolved once to an index through the hash
 * map, and that index is what the get and set calls take. The small readers at the end turn a
 * script value into the number or flag a setter needs.
 */
#include "engine/core/code/builtin_variables.h"

#include <cmath>
#include <cstring>
#include <memory>

#include "engine/base/memory_manager.h"
#include "engine/base/name_hash_map.h"
#include "engine/core/code/argument_variables.h"
#include "engine/core/number_conversion.h"
#include "engine/core/runtime_error.h"
#include "engine/core/rvalue.h"
#include "engine/core/value_conversion.h"
#include "engine/platform/game_message_box.h"

namespace {

constexpr int32_t kBuiltinIdLimit = 10000;
constexpr const char* kUnknownName = "<unknown built-in variable>";

BuiltinVariable g_Table[kBuiltinVariableCapacity];
int32_t g_Count = 0;
int32_t g_FirstGlobal = -1;
BuiltinFamilyRegistrar g_InstanceFamilies = nullptr;
BuiltinFamilyRegistrar g_GlobalFamilies = nullptr;
// Keys are the entries' own name copies, which live as long as the map does.
std::unique_ptr<NameHashMap> g_Names;
// Variable_BuiltIn_TableVersion: 1 for the empty table, one more for every change.
uint32_t g_Version = 1;

void TableChanged() {
    // On wrap-around 0 is skipped, so a caller can use 0 to mean that it has seen no version yet.
    if (++g_Version == 0) g_Version = 1;
}

// Leaves the keys in g_Names pointing at freed text, so a caller must replace or drop the map
// before the next look-up, as Init and FreeAll do.
void FreeNames() {
    TableChanged();
    for (BuiltinVariable& entry : g_Table) {
        MemoryManager_Free(entry.name);
        entry = BuiltinVariable{};
    }
    g_Count = 0;
    g_FirstGlobal = -1;
}

char* CopyName(const char* name) {
    const size_t length = std::strlen(name);
    auto* copy = static_cast<char*>(MemoryManager_Alloc(length + 1, "Files/Variable/Variable_BuiltIn", __LINE__, false));
    if (copy) std::memcpy(copy, name, length + 1);
    return copy;
}

} // namespace

void Variable_BuiltIn_Init() {
    FreeNames();
    g_Names = std::make_unique<NameHashMap>(NameHashMap::kInitialCapacity);
    Variable_BuiltIn_RegisterInstance();
    Variable_BuiltIn_RegisterGlobal();
}

void Variable_BuiltIn_SetFamilies(BuiltinFamilyRegistrar instanceFamilies, BuiltinFamilyRegistrar globalFamilies) {
    g_InstanceFamilies = instanceFamilies;
    g_GlobalFamilies = globalFamilies;
}

void Variable_BuiltIn_RegisterInstance() {
    if (g_InstanceFamilies) g_InstanceFamilies();
}

void Variable_BuiltIn_RegisterGlobal() {
    // Must come after the instance families and before the argument family, so that
    // argument_relative is the first global entry.
    Variable_BuiltIn_MarkFirstGlobal();
    Variable_Argument_Register();
    if (g_GlobalFamilies) g_GlobalFamilies();
}

void Variable_BuiltIn_Add(const char* name, BuiltinVariableGetter getter, BuiltinVariableSetter setter) {
    // A full table drops the variable and leaves the count and version alone, so later look-ups do
    // not find it.
    if (g_Count >= kBuiltinVariableCapacity) {
        ShowMessageBox("INTERNAL ERROR: Adding too many variables");
        return;
    }
    if (!g_Names) g_Names = std::make_unique<NameHashMap>(NameHashMap::kInitialCapacity);
    BuiltinVariable& entry = g_Table[g_Count];
    MemoryManager_Free(entry.name);
    entry.name = CopyName(name ? name : "");
    entry.getter = getter;
    entry.setter = setter;
    entry.writable = setter ? 1 : 0;
    g_Names->Insert(entry.name, g_Count);
    ++g_Count;
    TableChanged();
}

uint32_t Variable_BuiltIn_TableVersion() { return g_Version; }

int32_t Variable_BuiltIn_Find(const char* name) {
    if (!name || !g_Names) return -1;
    return g_Names->FindValue(name);
}

const char* Variable_BuiltIn_GetName(int32_t index) {
    if (index < 0 || index >= g_Count || !g_Table[index].name) return kUnknownName;
    return g_Table[index].name;
}

bool Variable_BuiltIn_Get(PLObjectBase* self, int32_t index, int32_t arrayIndex, RValue* out) {
    out->Free();
    RValue_SetUnset(out);
    // Ids outside 0..9999 fail quietly, while an unused id within that range raises. With 300
    // entries, -1 and 10000 just return false and 300 raises. Either way out has already been
    // released and left unset.
    if (index < 0 || index >= kBuiltinIdLimit) return false;
    if (index >= g_Count || !g_Table[index].getter) {
        Error_Runtime("unknown built in variable index %d", index);
        return false;
    }
    return g_Table[index].getter(self, arrayIndex, out);
}

bool Variable_BuiltIn_Set(PLObjectBase* self, int32_t index, int32_t arrayIndex, const RValue* value) {
    // Stricter than the read: every index outside the table raises, negative ones and those from
    // 10000 up included.
    if (index < 0 || index >= g_Count) {
        Error_Runtime("unknown built in variable index %d", index);
        return false;
    }
    const BuiltinVariable& entry = g_Table[index];
    if (!entry.writable || !entry.setter) {
        Error_Runtime("unable to set built in variable %s\n", Variable_BuiltIn_GetName(index));
        return false;
    }
    return entry.setter(self, arrayIndex, value);
}

int32_t Variable_BuiltIn_GetCount() {
    return g_Count;
}

const BuiltinVariable* Variable_BuiltIn_Data(int32_t index) {
    return index >= 0 && index < g_Count ? &g_Table[index] : nullptr;
}

int32_t BuiltinVariable_FirstGlobal() {
    // Until the boundary is marked this equals the count, so every entry so far falls on the
    // instance side.
    return g_FirstGlobal >= 0 ? g_FirstGlobal : g_Count;
}

void Variable_BuiltIn_MarkFirstGlobal() {
    g_FirstGlobal = g_Count;
}

void Variable_BuiltIn_FreeAll() {
    FreeNames();
    g_Names.reset();
}

double BuiltinVariable_ReadReal(const RValue* value) {
    return value->Kind() == VALUE_REAL ? value->real : RValue_ToReal(value);
}

int32_t BuiltinVariable_RoundReal(double real) {
    // nearbyint follows the default rounding mode: to nearest, halves to even.
    return Real_TruncateToInt32(std::nearbyint(real));
}

int32_t BuiltinVariable_ReadRounded(const RValue* value) {
    return BuiltinVariable_RoundReal(BuiltinVariable_ReadReal(value));
}

int32_t BuiltinVariable_ReadTruncated(const RValue* value) {
    // Drops the fraction instead: 2.9 gives 2 here and 3 from BuiltinVariable_ReadRounded.
    return Real_TruncateToInt32(BuiltinVariable_ReadReal(value));
}

bool BuiltinVariable_ReadAboveHalf(const RValue* value) {
    return BuiltinVariable_ReadReal(value) > 0.5;
}

bool BuiltinVariable_ReadRoundsToOneOrMore(const RValue* value) {
    // Exactly 0.5 is false, since it rounds to the even 0, while 0.6 rounds to 1 and is true.
    return BuiltinVariable_ReadRounded(value) >= 1;
}

int32_t BuiltinVariable_ClampIndex(int32_t arrayIndex, int32_t count) {
    // An index out of range becomes 0, not the nearest end: with a count of 8, both 9 and -1 give
    // 0. A count of 0 also gives 0, so the caller needs an element there.
    return arrayIndex >= 0 && arrayIndex < count ? arrayIndex : 0;
}
