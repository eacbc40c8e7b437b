#include "engine/services/steam_layer.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unordered_set>

#include "engine/base/debug_console.h"
#include "engine/base/settings.h"
#include "engine/core/code/game_header.h"
#include "engine/library/async_request.h"
#include "engine/library/ds_engine.h"
#include "engine/platform/timing.h"
#include "engine/services/steam_callbacks.h"
#include "engine/services/steam_remote_storage.h"
#include "engine/services/steam_ugc.h"
#include "engine/services/steam_user_stats.h"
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
enum Export {
    kInit, kInitSafe, kClient, kRunCallbacks, kShutdown, kUser, kPipe,
    kRegisterCallback, kUnregisterCallback, kRegisterCallResult, kUnregisterCallResult,
};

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
    SteamContext context;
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

ISteamClient* Client() { return Entry<ISteamClient* (*)()>(kClient)(); }

// Fills the context from the client object, in fetch order (matchmaking servers right behind
// matchmaking); the first interface the client does not give ends the fetch. True when all came.
bool GetInterfaces(SteamContext& c) {
    ISteamClient* client = Client();
    if (!client) return false;
    const HSteamUser u = Entry<HSteamUser (*)()>(kUser)();
    const HSteamPipe p = Entry<HSteamPipe (*)()>(kPipe)();
    auto fetched = [](auto*& field, auto* pointer) {
        field = pointer;
        return pointer != nullptr;
    };
    return fetched(c.user, client->GetISteamUser(u, p, "SteamUser018")) &&
           fetched(c.friends, client->GetISteamFriends(u, p, "SteamFriends015")) &&
           fetched(c.utils, client->GetISteamUtils(p, "SteamUtils007")) &&
           fetched(c.matchmaking, client->GetISteamMatchmaking(u, p, "SteamMatchMaking009")) &&
           fetched(c.matchmakingServers, client->GetISteamMatchmakingServers(u, p, "SteamMatchMakingServers002")) &&
           fetched(c.userStats, client->GetISteamUserStats(u, p, "STEAMUSERSTATS_INTERFACE_VERSION011")) &&
           fetched(c.apps, client->GetISteamApps(u, p, "STEAMAPPS_INTERFACE_VERSION007")) &&
           fetched(c.networking, client->GetISteamNetworking(u, p, "SteamNetworking005")) &&
           fetched(c.remoteStorage, client->GetISteamRemoteStorage(u, p, "STEAMREMOTESTORAGE_INTERFACE_VERSION013")) &&
           fetched(c.screenshots, client->GetISteamScreenshots(u, p, "STEAMSCREENSHOTS_INTERFACE_VERSION002")) &&
           fetched(c.http, client->GetISteamHTTP(u, p, "STEAMHTTP_INTERFACE_VERSION002")) &&
           fetched(c.unifiedMessages, client->GetISteamUnifiedMessages(u, p, "STEAMUNIFIEDMESSAGES_INTERFACE_VERSION001")) &&
           fetched(c.controller, client->GetISteamController(u, p, "SteamController003")) &&
           fetched(c.ugc, client->GetISteamUGC(u, p, "STEAMUGC_INTERFACE_VERSION007")) &&
           fetched(c.appList, client->GetISteamAppList(u, p, "STEAMAPPLIST_INTERFACE_VERSION001")) &&
           fetched(c.music, client->GetISteamMusic(u, p, "STEAMMUSIC_INTERFACE_VERSION001")) &&
           fetched(c.musicRemote, client->GetISteamMusicRemote(u, p, "STEAMMUSICREMOTE_INTERFACE_VERSION001")) &&
           fetched(c.htmlSurface, client->GetISteamHTMLSurface(u, p, "STEAMHTMLSURFACE_INTERFACE_VERSION_003")) &&
           fetched(c.inventory, client->GetISteamInventory(u, p, "STEAMINVENTORY_INTERFACE_V001")) &&
           fetched(c.video, client->GetISteamVideo(u, p, "STEAMVIDEO_INTERFACE_V001"));
}

bool StartLayer() {
    DebugConsole->Output("Steam - SteamAPI_InitSafe\n");
    if (!Entry<bool (*)()>(kInitSafe)()) {
        DebugConsole->Output("SteamAPI_InitSafe() failed\n");
        L().errorText = "Steam must be running to play this game (SteamAPI_InitSafe() failed)";
        return false;
    }
    L().context = SteamContext{};
    GetInterfaces(L().context);
    DebugConsole->Output("Steam - SteamClient()->SetWarningMessageHook()\n");
    if (ISteamClient* client = Client()) client->SetWarningMessageHook(Steam_WarningHook);
    DebugConsole->Output("Steam - Steam_UserStats_Init()\n");
    Steam_UserStats_Init();
    DebugConsole->Output("Steam - Steam_RemoteStorage_Init()\n");
    Steam_RemoteStorage_Init();
    DebugConsole->Output("Steam - Steam_Screenshots_Init()\n");
    Steam_Screenshots_Init();
    DebugConsole->Output("Steam - Steam_Friends_Init()\n");
    Steam_Friends_Init();
    DebugConsole->Output("Steam - Steam_UGC_Init()\n");
    Steam_UGC_Init();
    L().initialised = true;
    DebugConsole->Output("g_bSteamInitialised being set to true");
    return true;
}

std::unordered_set<SteamPendingHandler*>& Pending() {
    static auto* pending = new std::unordered_set<SteamPendingHandler*>();
    return *pending;
}

// The parts' shutdowns, in order.
void (*const kPartShutdowns[])() = {Steam_UserStats_Shutdown, Steam_RemoteStorage_Shutdown,
                                     Steam_Screenshots_Shutdown, Steam_Friends_Shutdown, Steam_UGC_Shutdown};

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
    Steam_UserStats_StoreIfDirty();
}

void Steam_Shutdown() {
    Layer& l = L();
    if (!l.initialised) {
        DebugConsole->Output("Not shutting down steam as it is not initialised\n");
        return;
    }
    for (int step = 1; step <= 5; ++step) {
        DebugConsole->Output("Steam_Shutdown%d\n", step);
        kPartShutdowns[step - 1]();
    }
    SteamPendingHandlers_DeleteAll();
    DebugConsole->Output("Steam_Shutdown6\n");
    Entry<void (*)()>(kShutdown)();
    DebugConsole->Output("Steam_Shutdown7\n");
    l.initialised = false;
    l.context = SteamContext{};
    DebugConsole->Output("Steam_Shutdown8\n");
    UnloadSteamLib();
    DebugConsole->Output("Steam_Shutdown9\n");
    if (l.sleep) l.sleep(1000000);
    else Timing_Sleep(1000000, false);
}

const SteamContext& Steam_Context() { return L().context; }

SteamPendingHandler::SteamPendingHandler() { Pending().insert(this); }
SteamPendingHandler::~SteamPendingHandler() { Pending().erase(this); }

void SteamPendingHandlers_DeleteAll() {
    while (!Pending().empty()) delete *Pending().begin();
}

void SteamLib_RegisterCallback(CCallbackBase* callback, int32_t id) {
    if (auto f = Entry<void (*)(CCallbackBase*, int32_t)>(kRegisterCallback)) f(callback, id);
}
void SteamLib_UnregisterCallback(CCallbackBase* callback) {
    if (auto f = Entry<void (*)(CCallbackBase*)>(kUnregisterCallback)) f(callback);
}
void SteamLib_RegisterCallResult(CCallbackBase* callback, SteamAPICall_t call) {
    if (auto f = Entry<void (*)(CCallbackBase*, SteamAPICall_t)>(kRegisterCallResult)) f(callback, call);
}
void SteamLib_UnregisterCallResult(CCallbackBase* callback, SteamAPICall_t call) {
    if (auto f = Entry<void (*)(CCallbackBase*, SteamAPICall_t)>(kUnregisterCallResult)) f(callback, call);
}

void Steam_WarningHook(int, const char* text) {
    if (text) DebugConsole->Output("%s", text);
}

uint32_t Steam_AppId() { return L().context.utils ? L().context.utils->GetAppID() : 0; }
bool Steam_LoggedOn() { return L().context.user && L().context.user->BLoggedOn(); }
uint64_t Steam_UserId() { return L().context.user ? L().context.user->GetSteamID() : 0; }

int32_t Steam_EventMap(std::initializer_list<DsMapPair> pairs, std::initializer_list<SteamWideValue> wide) {
    const int32_t map = DsMap_CreateFromPairs(static_cast<int32_t>(pairs.size()), pairs.begin());
    for (const SteamWideValue& w : wide) DsMapAdd_Int64(map, w.key, w.value);
    return map;
}

void Steam_PostEvent(std::initializer_list<DsMapPair> pairs, std::initializer_list<SteamWideValue> wide) {
    AsyncRequest_CreateEvent(Steam_EventMap(pairs, wide), kAsyncSteam);
}

void Steam_SetAppIdFolder(const std::string& folder) {
    L().appIdFolder = folder;
    L().appIdFolderSet = true;
}

void Steam_SetSleepHook(void (*sleep)(int64_t microseconds)) { L().sleep = sleep; }

void Steam_ResetForTests() {
    if (L().initialised)
        for (auto shutdown : kPartShutdowns) shutdown();
    SteamPendingHandlers_DeleteAll();
    Steam_UserStats_ResetForTests();
    UnloadSteamLib();
    Layer& l = L();
    l.context = SteamContext{};
    l.initialised = false;
    l.startFailed = false;
    l.errorText = nullptr;
}
