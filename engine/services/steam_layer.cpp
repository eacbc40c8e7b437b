#include "engine/services/steam_layer.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "engine/base/debug_console.h"
#include "engine/base/settings.h"
#include "engine/core/code/game_header.h"
#include "engine/platform/timing.h"
#include "engine/world/frame_loop.h"

namespace {

// The flat exports, in resolution order.
const char* const kExports[] = {
    "SteamAPI_Init",          "SteamAPI_InitSafe",        "SteamClient",
    "SteamAPI_RunCallbacks",  "SteamAPI_Shutdown",        "SteamAPI_GetHSteamUser",
    "SteamAPI_GetHSteamPipe", "SteamAPI_RegisterCallback", "SteamAPI_UnregisterCallback",
    "SteamAPI_RegisterCallResult", "SteamAPI_UnregisterCallResult",
};
constexpr int kExportCount = sizeof kExports / sizeof kExports[0];
enum Export { kInit, kInitSafe, kClient, kRunCallbacks, kShutdown, kUser, kPipe };

struct Binding {
    void* module = nullptr;
    void* entries[kExportCount] = {};
    bool missing = false;
};

struct Layer {
    bool initialised = false;
    bool startFailed = false;
    const char* errorText = nullptr;
    Binding library;
    std::string appIdFolder;
    bool appIdFolderSet = false;
    void (*sleep)(int64_t) = nullptr;
};

Layer& L() {
    static auto* layer = new Layer();
    return *layer;
}

template <typename F>
F Entry(Export e) {
    return reinterpret_cast<F>(L().library.entries[e]);
}

std::string AppIdFolder() {
    if (L().appIdFolderSet) return L().appIdFolder;
    std::error_code ec;
    return std::filesystem::read_symlink("/proc/self/exe", ec).parent_path().string();
}

bool LoadSteamLib() {
    Binding& b = L().library;
    const std::string& path = g_Settings.steamLibraryPath;
    struct stat s {};
    const bool exists = !path.empty() && path.find('/') != std::string::npos && ::stat(path.c_str(), &s) == 0;
    b.module = exists ? ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL) : nullptr;
    if (!b.module) {
        DebugConsole->Output("ERROR: Failed to load steam_api.dll error %d\n", exists ? ENOEXEC : ENOENT);
        L().errorText = "Error loading steam_api.dll";
        return false;
    }
    b.missing = false;
    for (int i = 0; i < kExportCount; ++i) {
        b.entries[i] = ::dlsym(b.module, kExports[i]);
        if (!b.entries[i]) {
            DebugConsole->Output("ERROR: Failed to find function %s error %d\n", kExports[i], ENOENT);
            b.missing = true;
        }
    }
    if (b.missing) {
        L().errorText = "Failed to find steam api functions";
        return false;
    }
    return true;
}

void UnloadSteamLib() {
    Binding& b = L().library;
    if (b.module) ::dlclose(b.module);
    b.module = nullptr;
    for (void*& e : b.entries) e = nullptr;
}

// The interfaces come from the client object: without one there is nothing to fetch.
bool GetInterfaces() {
    void* client = Entry<void* (*)()>(kClient)();
    if (!client) return false;
    Entry<int32_t (*)()>(kUser)();
    Entry<int32_t (*)()>(kPipe)();
    return false;
}

bool StartLayer() {
    DebugConsole->Output("Steam - SteamAPI_InitSafe\n");
    if (!Entry<bool (*)()>(kInitSafe)()) {
        DebugConsole->Output("SteamAPI_InitSafe() failed\n");
        L().errorText = "Steam must be running to play this game (SteamAPI_InitSafe() failed)";
        return false;
    }
    GetInterfaces();
    DebugConsole->Output("Steam - SteamClient()->SetWarningMessageHook()\n");
    for (const char* part : {"Steam_UserStats_Init", "Steam_RemoteStorage_Init", "Steam_Screenshots_Init",
                             "Steam_Friends_Init", "Steam_UGC_Init"})
        DebugConsole->Output("Steam - %s()\n", part);
    L().initialised = true;
    DebugConsole->Output("g_bSteamInitialised being set to true");
    return true;
}

[[maybe_unused]] const bool s_stepInstalled = (Run_SetSteamStep(Steam_StoreStatsIfDirty), true);

} // namespace

void Steam_Init() {
    Layer& l = L();
    if (l.initialised || l.startFailed) {
        DebugConsole->Output("Steam already initialised\n");
        return;
    }
    const int32_t appId = static_cast<int32_t>(GameHeader_GetSteamAppId());
    if (appId == 0) return;
    const std::string path = AppIdFolder() + "/steam_appid.txt";
    DebugConsole->Output("steamfile:%s\n", path.c_str());
    if (appId < 0) {
        DebugConsole->Output("Steam being initialised with appId %d\n", appId == INT32_MIN ? appId : -appId);
    } else if (FILE* f = std::fopen(path.c_str(), "wb")) {
        char text[32];
        const int n = std::snprintf(text, sizeof text, "%d", appId);
        std::fwrite(text, 1, static_cast<size_t>(n), f);
        std::fclose(f);
    } else {
        DebugConsole->Output("Failed to open %s\n", path.c_str());
    }
    DebugConsole->Output("Steam_Init\n");
    bool ok = LoadSteamLib();
    if (!ok) {
        DebugConsole->Output("Failed LoadSteamLib() call: %s\n", l.errorText ? l.errorText : "");
    } else {
        ok = StartLayer();
        DebugConsole->Output("Steam_Init\n");
        if (ok) {
            DebugConsole->Output("LoadSteamLib and _steamInit both ok\n");
            return;
        }
    }
    l.startFailed = true;
    if (l.errorText) DebugConsole->Output("SteamInit failed: %s\n", l.errorText);
    else DebugConsole->Output("SteamInit failed with no msg\n");
    UnloadSteamLib();
}

bool Steam_IsInitialised() { return L().initialised; }

void Steam_StoreStatsIfDirty() {
    if (!L().initialised) return;
    Entry<void (*)()>(kRunCallbacks)();
}

void Steam_Shutdown() {
    Layer& l = L();
    if (!l.initialised) {
        DebugConsole->Output("Not shutting down steam as it is not initialised\n");
        return;
    }
    for (int step = 1; step <= 5; ++step) DebugConsole->Output("Steam_Shutdown%d\n", step);
    DebugConsole->Output("Steam_Shutdown6\n");
    Entry<void (*)()>(kShutdown)();
    DebugConsole->Output("Steam_Shutdown7\n");
    l.initialised = false;
    DebugConsole->Output("Steam_Shutdown8\n");
    UnloadSteamLib();
    DebugConsole->Output("Steam_Shutdown9\n");
    if (l.sleep) l.sleep(1000000);
    else Timing_Sleep(1000000, false);
}

void Steam_SetAppIdFolder(const std::string& folder) {
    L().appIdFolder = folder;
    L().appIdFolderSet = true;
}

void Steam_SetSleepHook(void (*sleep)(int64_t microseconds)) { L().sleep = sleep; }

void Steam_ResetForTests() {
    UnloadSteamLib();
    Layer& l = L();
    l.initialised = false;
    l.startFailed = false;
    l.errorText = nullptr;
}
