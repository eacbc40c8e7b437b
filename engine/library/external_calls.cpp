#include "engine/library/external_calls.h"

#include <dlfcn.h>
#include <ffi.h>
#include <link.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/debug_console.h"
#include "engine/base/settings.h"
#include "engine/core/argument_readers.h"
#include "engine/core/rvalue.h"
#include "engine/library/async_request.h"
#include "engine/library/ds_engine.h"
#include "engine/library/ds_map.h"
#include "engine/storage/save_area.h"

namespace {

struct DllFunction {
    std::string libraryPath;
    void* module = nullptr;
    std::string functionName;
    void* entry = nullptr;
    bool standardConvention = false;
    int32_t argCount = 0;
    int32_t argTypes[kDllMaxArgs + 1] = {};
    int32_t resultType = kDllArgReal;
    bool disabled = false; // defined under -ext: nothing was loaded and calls never reach a library
    ffi_cif cif{};
    ffi_type* ffiArgs[kDllMaxArgs + 1] = {};
};

std::vector<std::unique_ptr<DllFunction>>& Table() {
    static auto* table = new std::vector<std::unique_ptr<DllFunction>>();
    return *table;
}

bool IsRegularFile(const std::string& path) {
    struct stat s {};
    return ::stat(path.c_str(), &s) == 0 && S_ISREG(s.st_mode);
}

// The name with '/' separators; empty when it is absolute or steps up a folder.
std::string RelativeName(const char* library) {
    std::string name = library ? library : "";
    for (char& c : name)
        if (c == '\\') c = '/';
    if (name.empty() || name[0] == '/') return {};
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        if (name.compare(start, end - start, "..") == 0 && end - start == 2) return {};
        start = end + 1;
    }
    return name;
}

// Loads the library (the name as given, then its ".so" forms) from the program folder; null when none
// loads, with the reason in `error`.
void* LoadFromProgramFolder(const std::string& relative, int* error) {
    *error = ENOENT;
    if (relative.empty()) return nullptr;
    const std::string folder = SaveArea_GetProgramFolder();
    std::vector<std::string> candidates = {folder + relative};
    const size_t slash = relative.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string() : relative.substr(0, slash + 1);
    const std::string file = slash == std::string::npos ? relative : relative.substr(slash + 1);
    if (const size_t dot = file.find('.'); dot != std::string::npos) {
        const std::string base = file.substr(0, dot);
        candidates.push_back(folder + dir + base + ".so");
        candidates.push_back(folder + dir + "lib" + base + ".so");
    }
    for (const std::string& path : candidates) {
        if (!IsRegularFile(path)) continue;
        // A link inside the program folder could lead anywhere, and a file inside the runtime's folder
        // (which may lie below the program folder) could have been written by this game or another
        // one: neither is loaded.
        if (!SaveArea_NoLinkBelow(folder, path) || SaveArea_LiesInRuntimeFolder(path)) {
            *error = EACCES;
            continue;
        }
        if (void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) return module;
        *error = ENOEXEC;
    }
    return nullptr;
}

// True when the address lies in the library of that handle itself, not in one it depends on: a
// symbol lookup searches the dependencies too, and "system" found through a harmless library is not
// a function of that library.
bool DefinedInLibrary(void* module, void* address) {
    link_map* own = nullptr;
    if (::dlinfo(module, RTLD_DI_LINKMAP, &own) != 0 || own == nullptr) return false;
    Dl_info info{};
    link_map* holder = nullptr;
    if (::dladdr1(address, &info, reinterpret_cast<void**>(&holder), RTLD_DL_LINKMAP) == 0) return false;
    return holder == own;
}

// The handlers handed to a "RegisterCallbacks" entry, so the library can post asynchronous events.
using CreateEvent = void (*)(int32_t, int32_t);
using CreateMap = int32_t (*)(int32_t, const DsMapPair*);
using AddReal = bool (*)(int32_t, const char*, double);
using AddString = bool (*)(int32_t, const char*, const char*);
using RegisterCallbacks = void (*)(CreateEvent, CreateMap, AddReal, AddString);

// The export under its plain name (C convention), else under "_<name>@<argument bytes>" (standard).
void* FindEntry(void* module, const char* name, int32_t argCount, const int32_t* argTypes, bool* standard) {
    *standard = false;
    if (void* entry = ::dlsym(module, name); entry && DefinedInLibrary(module, entry)) return entry;
    int32_t bytes = 0;
    for (int32_t i = 0; i < argCount; ++i) bytes += argTypes[i] == kDllArgString ? 4 : 8;
    const std::string decorated = "_" + std::string(name) + "@" + std::to_string(bytes);
    *standard = true;
    void* entry = ::dlsym(module, decorated.c_str());
    return entry && DefinedInLibrary(module, entry) ? entry : nullptr;
}

// Sets a definition's argument and result types and prepares its call.
void SetSignature(DllFunction& f, int32_t argCount, const int32_t* argTypes, int32_t resultType) {
    f.argCount = argCount;
    for (int32_t i = 0; i <= kDllMaxArgs; ++i) f.argTypes[i] = i < argCount ? argTypes[i] : kDllArgReal;
    f.resultType = resultType == kDllArgString ? kDllArgString : kDllArgReal;
    for (int32_t i = 0; i < argCount; ++i)
        f.ffiArgs[i] = f.argTypes[i] == kDllArgString ? &ffi_type_pointer : &ffi_type_double;
    ffi_prep_cif(&f.cif, FFI_DEFAULT_ABI, static_cast<unsigned>(argCount),
                 f.resultType == kDllArgString ? &ffi_type_pointer : &ffi_type_double, f.ffiArgs);
}

// The id of the definition of that library path and function name, or -1.
int32_t FindDefinition(const std::string& path, const char* name) {
    const auto& table = Table();
    int32_t id = -1;
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i]->libraryPath == path && table[i]->functionName == name) id = static_cast<int32_t>(i);
    return id;
}

// Under -ext a definition loads nothing (so no library code, not even its initialisers, runs): it is
// recorded with its types, and its calls answer 0.
int32_t DefineDisabled(const std::string& path, const char* name, int32_t argCount, const int32_t* argTypes,
                       int32_t resultType) {
    auto& table = Table();
    int32_t id = FindDefinition(path, name);
    if (id < 0) {
        table.push_back(std::make_unique<DllFunction>());
        id = static_cast<int32_t>(table.size()) - 1;
        table.back()->libraryPath = path;
        table.back()->functionName = name;
    }
    DllFunction& f = *table[static_cast<size_t>(id)];
    f.disabled = true;
    SetSignature(f, argCount, argTypes, resultType);
    return id;
}

} // namespace

int32_t DLL_Define(const char* library, const char* function, int32_t, int32_t argCount, const int32_t* argTypes,
                   int32_t resultType) {
    const char* name = function ? function : "";
    if (argCount > kDllMaxArgs) {
        DebugConsole->Output("ERROR :: DLL_Define :: function %s has too many parameters (limit 16) - has %d\n", name,
                             argCount);
        return -1;
    }
    if (argCount < 0) argCount = 0;
    if (argCount > 4)
        for (int32_t i = 0; i < argCount; ++i)
            if (argTypes[i] != kDllArgReal) {
                DebugConsole->Output(
                    "ERROR :: DLL_Define :: function %s has more than 4 parameters and they are not all numbers\n", name);
                return -1;
            }

    const std::string relative = RelativeName(library);
    std::string path = library ? library : "";
    if (!relative.empty() && IsRegularFile(SaveArea_GetProgramFolder() + relative))
        path = SaveArea_GetProgramFolder() + relative;

    if (g_Settings.noExternalCalls) return DefineDisabled(path, name, argCount, argTypes, resultType);

    auto& table = Table();
    void* module = nullptr;
    for (const auto& f : table)
        if (f->libraryPath == path && f->module) module = f->module;
    bool loadedHere = false;
    if (!module) {
        int error = 0;
        module = LoadFromProgramFolder(relative, &error);
        if (!module) {
            ReleaseConsole->Output("LoadLibraryW %s failed with error code %d\n", path.c_str(), error);
            return -1;
        }
        loadedHere = true;
    }

    int32_t id = FindDefinition(path, name);
    if (id < 0 || !table[static_cast<size_t>(id)]->module) {
        // A new definition, or one whose library was freed: the entry is looked up in this module.
        bool standard = false;
        void* entry = FindEntry(module, name, argCount, argTypes, &standard);
        if (!entry) {
            if (loadedHere) ::dlclose(module);
            return -1;
        }
        if (id < 0) {
            table.push_back(std::make_unique<DllFunction>());
            id = static_cast<int32_t>(table.size()) - 1;
        }
        DllFunction& f = *table[static_cast<size_t>(id)];
        f.libraryPath = path;
        f.module = module;
        f.functionName = name;
        f.entry = entry;
        f.standardConvention = standard;
        f.disabled = false;
    }

    DllFunction& f = *table[static_cast<size_t>(id)];
    SetSignature(f, argCount, argTypes, resultType);

    if (std::strstr(name, "RegisterCallbacks")) {
        auto entry = reinterpret_cast<RegisterCallbacks>(f.entry);
        entry(AsyncRequest_CreateEvent, DsMap_CreateFromPairs, DsMap_AddReal, DsMap_AddString);
    }
    return id;
}

DllCallOutcome DLL_Call(int32_t id, int32_t argCount, const RValue* args, RValue* result, int32_t* badArgument) {
    RValue_SetReal(result, 0);
    auto& table = Table();
    if (id < 0 || id >= static_cast<int32_t>(table.size())) return DllCallOutcome::UnknownId;
    DllFunction& f = *table[static_cast<size_t>(id)];
    if (!f.module && !f.disabled) return DllCallOutcome::Freed;
    if (argCount != f.argCount) return DllCallOutcome::WrongCount;

    double reals[kDllMaxArgs + 1] = {};
    const char* texts[kDllMaxArgs + 1] = {};
    void* values[kDllMaxArgs + 1] = {};
    for (int32_t i = 0; i < argCount; ++i) {
        const uint32_t kind = args[i].Kind();
        bool fits = false;
        if (f.argTypes[i] == kDllArgString) {
            fits = kind == VALUE_STRING;
            if (fits) {
                const char* text = RValue_GetCString(&args[i]);
                texts[i] = text ? text : "";
            }
            values[i] = &texts[i];
        } else {
            fits = kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 || kind == VALUE_BOOL;
            if (fits) reals[i] = Arg_GetReal(args, i);
            values[i] = &reals[i];
        }
        if (!fits) {
            if (badArgument) *badArgument = i;
            return DllCallOutcome::WrongType;
        }
    }
    if (g_Settings.noExternalCalls || f.disabled) return DllCallOutcome::Disabled;

    if (f.resultType == kDllArgString) {
        ffi_arg returned = 0;
        ffi_call(&f.cif, FFI_FN(f.entry), &returned, values);
        RValue_SetString(result, reinterpret_cast<const char*>(static_cast<uintptr_t>(returned)));
    } else {
        double returned = 0;
        ffi_call(&f.cif, FFI_FN(f.entry), &returned, values);
        RValue_SetReal(result, returned);
    }
    return DllCallOutcome::Called;
}

void DLL_Free(const char* library) {
    if (!library) return;
    void* released = nullptr;
    for (auto& f : Table()) {
        if (!f->module || f->libraryPath != library) continue;
        if (!released) {
            released = f->module;
            ::dlclose(released);
        }
        f->module = nullptr;
    }
}

int32_t DLL_Count() { return static_cast<int32_t>(Table().size()); }

namespace {
const DllFunction* Record(int32_t id) {
    auto& table = Table();
    return id < 0 || id >= static_cast<int32_t>(table.size()) ? nullptr : table[static_cast<size_t>(id)].get();
}
} // namespace

const char* DLL_LibraryPath(int32_t id) { return Record(id) ? Record(id)->libraryPath.c_str() : nullptr; }
int32_t DLL_ArgCount(int32_t id) { return Record(id) ? Record(id)->argCount : -1; }
bool DLL_IsStandardConvention(int32_t id) { return Record(id) && Record(id)->standardConvention; }

void DLL_FreeAll() { Table().clear(); }
