/*
 * Keeps the game's extension packages and turns a function id into a call on the external-call
 * layer. Loading resets the slots, fills them and then prepares, which builds tables indexed by
 * function id; calls are refused until that has happened. The initialisation walk follows
 * preparation, and the finalisation walk must run before everything is freed, since both go
 * through the packages. All of it shares one set of tables.
 */
#include "engine/library/extensions.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/code/builtin_table.h"
#include "engine/core/code/extension_functions.h"
#include "engine/core/code/scripts.h"
#include "engine/core/gc.h"
#include "engine/core/instance.h"
#include "engine/core/runtime_error.h"
#include "engine/core/rvalue.h"
#include "engine/library/external_calls.h"
#include "engine/world/object_table.h"

namespace {

// The three vectors are indexed by function id and always have the same length. `functions` points
// at objects reached through `packages`, so the two must be cleared together.
struct Tables {
    std::vector<std::unique_ptr<CExtensionPackage>> packages;
    int32_t highestId = 0;
    std::vector<int32_t> externalIds;
    std::vector<int32_t> callKinds;
    std::vector<CExtensionFunction*> functions;
};

// Created on first use and never deleted, so it is ready during static initialisation and no
// destructor runs on it at exit.
Tables& T() {
    static auto* tables = new Tables();
    return *tables;
}

// Testing one vector is enough as all three share a size; before preparation they are empty and
// every id fails.
bool InTables(int32_t id) { return id >= 0 && id < static_cast<int32_t>(T().callKinds.size()); }

// The first package in slot order that knows the name wins.
int32_t FindById(const char* name) {
    for (const auto& p : T().packages)
        if (p)
            if (CExtensionFunction* f = p->FindFunction(name)) return f->GetId();
    return -1;
}

// Only a name that cannot be found stops the walk; whether a call succeeded is not looked at.
bool RunWalk(bool init) {
    for (const auto& p : T().packages) {
        if (!p) continue;
        for (int32_t j = 0; j < p->GetFileCount(); ++j) {
            const CExtensionFile* file = p->GetFile(j);
            const char* name = init ? file->GetInitFunction() : file->GetFinalFunction();
            if (!name || !*name) continue;
            const int32_t script = Script_Find(("twc_Script_" + std::string(name)).c_str());
            RValue result = RValue_MakeUndefined();
            if (script >= 0) {
                // The script gets a throwaway instance as both self and other, and the root scope
                // lasts until the script has returned.
                auto* temporary = new CInstance(0, 0, 0, g_InternalObjectIndex, false);
                GCRootScope root(temporary);
                Script_RunByIndex(script, temporary, temporary, 0, &result, nullptr);
            } else if (const CExtensionFunction* f = p->FindFunction(name)) {
                Extension_Call(f->GetId(), 0, nullptr, &result);
            } else {
                Error_Runtime(init ? "Could not locate initialization function %s" : "Could not locate finalization function %s",
                              name);
                return false;
            }
            // A script or function may have returned a string, so the value is released before the
            // next file.
            RValue_FreeToUndefined(&result);
        }
    }
    return true;
}

// The variable exists for its initialiser, which installs the hooks before any explicit setup
// call; the comma expression supplies the bool.
[[maybe_unused]] const bool s_hooksInstalled = (Extension_SetHooks({FindById, Extension_RunInit, Extension_RunFinal, Extension_Call}), true);

} // namespace

// A negative count gives no slots.
void Extension_ResetPackages(int32_t count) {
    Extension_FreeAll();
    T().packages.resize(count < 0 ? 0 : static_cast<size_t>(count));
}

void Extension_SetPackage(int32_t slot, std::unique_ptr<CExtensionPackage> package) {
    // Replacing a package destroys the old one while the id tables still describe it, so
    // preparation has to follow.
    if (slot >= 0 && slot < Extension_PackageCount()) T().packages[static_cast<size_t>(slot)] = std::move(package);
}

int32_t Extension_PackageCount() { return static_cast<int32_t>(T().packages.size()); }

CExtensionPackage* Extension_GetPackage(int32_t slot) {
    return slot >= 0 && slot < Extension_PackageCount() ? T().packages[static_cast<size_t>(slot)].get() : nullptr;
}

// Works in two passes: the first finds the highest id to size the tables, the second fills them. A
// dropped package leaves its slot empty, so the others keep their numbers.
bool Extension_Prepare() {
    Tables& t = T();
    for (auto& p : t.packages)
        if (p && p->GetFolder() && std::strcmp(p->GetFolder(), "PellarinGames") == 0) p.reset();
    // Game data never gives files constants, so there are none to define.
    t.highestId = 0;
    for (const auto& p : t.packages) {
        if (!p) continue;
        for (int32_t j = 0; j < p->GetFileCount(); ++j)
            for (int32_t k = 0; k < p->GetFile(j)->GetFunctionCount(); ++k)
                t.highestId = std::max(t.highestId, p->GetFile(j)->GetFunction(k)->GetId());
    }
    // With ids 3 and 7 the size is 8, and the unused ids keep -1. With no functions there is still
    // one slot, marked as having no call.
    const size_t size = static_cast<size_t>(t.highestId) + 1;
    t.externalIds.assign(size, -1);
    t.callKinds.assign(size, -1);
    t.functions.assign(size, nullptr);
    for (const auto& p : t.packages) {
        if (!p) continue;
        for (int32_t j = 0; j < p->GetFileCount(); ++j) {
            const CExtensionFile* file = p->GetFile(j);
            for (int32_t k = 0; k < file->GetFunctionCount(); ++k) {
                CExtensionFunction* f = file->GetFunction(k);
                f->SetPackage(p.get());
                const int32_t id = f->GetId();
                if (id < 0) continue; // no slot in the tables
                // When two functions share an id, the later one in slot and file order takes the
                // entry.
                t.functions[static_cast<size_t>(id)] = f;
                int32_t types[kDllMaxArgs + 1];
                for (int32_t i = 0; i <= kDllMaxArgs; ++i)
                    types[i] = f->GetArgType(i) == kExtensionTypeString ? kDllArgString : kDllArgReal;
                const int32_t count = f->GetArgCount();
                const int32_t result = f->GetReturnType() == kExtensionTypeString ? kDllArgString : kDllArgReal;
                t.externalIds[static_cast<size_t>(id)] =
                    DLL_Define(file->GetFileName(), f->GetExternalName(), f->GetKind() == 12 ? 0 : 1, count, types, result);
                // Set even if the definition failed and left -1 as external id; calling such a
                // function then succeeds with the real 0.
                t.callKinds[static_cast<size_t>(id)] = 0;
            }
        }
    }
    return true;
}

int32_t Extension_HighestId() { return T().highestId; }

int32_t Extension_ExternalId(int32_t id) { return InTables(id) ? T().externalIds[static_cast<size_t>(id)] : -1; }

// On false the result is left untouched. Otherwise DLL_Call sets it to 0 before its own checks, so
// its outcome need not be examined.
bool Extension_Call(int32_t id, int32_t argCount, const RValue* args, RValue* result) {
    if (!InTables(id) || T().callKinds[static_cast<size_t>(id)] != 0) return false;
    DLL_Call(T().externalIds[static_cast<size_t>(id)], argCount, args, result);
    return true;
}

bool Extension_CallById(int32_t id, int32_t argCount, const RValue* args, RValue* result) {
    // Id 500003 becomes 3, while ids below the base turn negative and are refused.
    return Extension_Call(id - kFirstExtensionFunctionId, argCount, args, result);
}

bool Extension_RunInit() { return RunWalk(true); }
bool Extension_RunFinal() { return RunWalk(false); }

void Extension_FreeAll() {
    Tables& t = T();
    t.packages.clear();
    t.highestId = 0;
    t.externalIds.clear();
    t.callKinds.clear();
    t.functions.clear();
}
