/*
 * Loads the Steam library, resolves its exports into one table of function pointers, and holds the
 * state behind the Steam_ and SteamLib_ functions in a single process-wide Layer. Steam_Init runs
 * LoadSteamLib and then StartLayer, and a failure in either one unloads the library again. While
 * the layer is on, a per-frame step runs the library's callbacks and then offers changed
 * statistics for storing. Steam_Shutdown goes backwards: parts, pending handlers, the library's
 * own shutdown, and the unload last, because unloading empties the table the earlier steps call
 * through.
 */
#include "engine/services/steam_layer.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <type_traits>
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

// The dlopen handle and the entry points resolved from it. UnloadSteamLib clears both together,
// since a pointer kept after dlclose would lead into code that may no longer be mapped.
struct Binding {
    void* module = nullptr;
    SteamFlatApi api;
    bool missing = false;
};

// The interface objects the accessors gave, and where the context points while the layer is on.
struct Interfaces {
    ISteamUser user{nullptr};
    ISteamFriends friends{nullptr};
    ISteamUtils utils{nullptr};
    ISteamUserStats userStats{nullptr};
    ISteamApps apps{nullptr};
    ISteamRemoteStorage remoteStorage{nullptr};
    ISteamScreenshots screenshots{nullptr};
    ISteamUGC ugc{nullptr};
};

struct Layer {
    bool initialised = false;
    // Set by a failed Steam_Init and cleared only by Steam_ResetForTests, so a failed start is not
    // tried again.
    bool startFailed = false;
    // Points at string literals only, so nobody frees it.
    const char* errorText = nullptr;
    Binding library;
    SteamContext context;
    Interfaces interfaces;
    std::string appIdFolder;
    bool appIdFolderSet = false;
    // Null means the shutdown waits with Timing_Sleep.
    void (*sleep)(int64_t) = nullptr;
};

// Allocated on first use and never deleted, so it can be reached from static initialisers and from
// code that runs during static destruction, whatever the order of the source files.
Layer& L() {
    static auto* layer = new Layer();
    return *layer;
}

const SteamFlatApi& Api() { return L().library.api; }

std::string AppIdFolder() {
    if (L().appIdFolderSet) return L().appIdFolder;
    std::error_code ec;
    return std::filesystem::read_symlink("/proc/self/exe", ec).parent_path().string();
}

// Writes the app id as decimal digits, nothing else, into the file of that path: created, or emptied
// when it is a plain file already there. A link of that name (which could point anywhere) or anything
// but a plain file is left alone and the write fails.
bool WriteAppIdFile(const std::string& path, int32_t appId) {
    // O_NOFOLLOW makes the open fail on a symbolic link, and O_NONBLOCK keeps it from hanging on a
    // pipe without a reader. O_TRUNC is left out on purpose: the file is emptied only after fstat
    // has shown it to be a plain one.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    char text[32];
    const int n = std::snprintf(text, sizeof text, "%d", appId);
    struct stat s {};
    // The && chain fixes the order: check the type, empty the file, write. A short write counts as
    // a failure too.
    const bool ok = ::fstat(fd, &s) == 0 && S_ISREG(s.st_mode) && ::ftruncate(fd, 0) == 0 &&
                    ::write(fd, text, static_cast<size_t>(n)) == n;
    ::close(fd);
    return ok;
}

bool LoadSteamLib() {
    Binding& b = L().library;
    const std::string& path = g_Settings.steamLibraryPath;
    struct stat s {};
    // dlopen searches the system's library folders for a name without a slash, so such a name is
    // turned down here. "libsteam_api.so" is refused, while "./libsteam_api.so" goes on to the
    // stat.
    const bool exists = !path.empty() && path.find('/') != std::string::npos && ::stat(path.c_str(), &s) == 0;
    // RTLD_NOW makes unresolved symbols fail the load here and not at some later call; RTLD_LOCAL
    // keeps the library's symbols from serving libraries loaded afterwards.
    b.module = exists ? ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL) : nullptr;
    if (!b.module) {
        // The number tells the two cases apart: ENOENT when the path was refused or not found,
        // ENOEXEC when something is there but dlopen would not take it.
        DebugConsole->Output("ERROR: Failed to load steam_api.dll error %d\n", exists ? ENOEXEC : ENOENT);
        L().errorText = "Error loading steam_api.dll";
        return false;
    }
    b.missing = false;
    b.api = SteamFlatApi{};
    // Every name is tried; each one missing is a line of its own.
    auto resolve = [&b](const char* name) {
        void* entry = ::dlsym(b.module, name);
        if (!entry) {
            DebugConsole->Output("ERROR: Failed to find function %s error %d\n", name, ENOENT);
            b.missing = true;
        }
        return entry;
    };
// Expanded once for each entry of STEAM_FLAT_FUNCTIONS. The same name serves as table member and,
// through #name, as the export to look up, so the two cannot drift apart; the cast gives the
// pointer the listed signature.
#define STEAM_FLAT_RESOLVE(name, result, params) b.api.name = reinterpret_cast<result(*) params>(resolve(#name));
    STEAM_FLAT_FUNCTIONS(STEAM_FLAT_RESOLVE)
#undef STEAM_FLAT_RESOLVE
    if (b.missing) {
        // The module stays loaded on this path; Steam_Init unloads it when it sees the false.
        L().errorText = "Failed to find steam api functions";
        return false;
    }
    return true;
}

void UnloadSteamLib() {
    Binding& b = L().library;
    if (b.module) ::dlclose(b.module);
    b.module = nullptr;
    b.api = SteamFlatApi{};
}

// Fills the context from the accessors, in field order; the first interface the library does not give
// ends the fetch. True when all came.
bool GetInterfaces(SteamContext& c, Interfaces& objects) {
    const SteamFlatApi& api = Api();
    // Stores the wrapper built on self in the Layer's own Interfaces and points the context field
    // at it, so the context owns nothing. A null self leaves the field as it was, which is null
    // after the reset in StartLayer.
    auto fetched = [](auto*& field, auto& object, void* self) {
        if (!self) return false;
        object = std::remove_reference_t<decltype(object)>(self);
        field = &object;
        return true;
    };
    // The && stops at the first null accessor. If SteamAPI_SteamApps_v008 gives null, user,
    // friends, utils and userStats are set, while apps, remoteStorage, screenshots and ugc stay
    // null.
    return fetched(c.user, objects.user, api.SteamAPI_SteamUser_v023()) &&
           fetched(c.friends, objects.friends, api.SteamAPI_SteamFriends_v017()) &&
           fetched(c.utils, objects.utils, api.SteamAPI_SteamUtils_v010()) &&
           fetched(c.userStats, objects.userStats, api.SteamAPI_SteamUserStats_v012()) &&
           fetched(c.apps, objects.apps, api.SteamAPI_SteamApps_v008()) &&
           fetched(c.remoteStorage, objects.remoteStorage, api.SteamAPI_SteamRemoteStorage_v016()) &&
           fetched(c.screenshots, objects.screenshots, api.SteamAPI_SteamScreenshots_v003()) &&
           fetched(c.ugc, objects.ugc, api.SteamAPI_SteamUGC_v017());
}

bool StartLayer() {
    DebugConsole->Output("Steam - SteamAPI_InitSafe\n");
    if (!Api().SteamAPI_InitSafe()) {
        DebugConsole->Output("SteamAPI_InitSafe() failed\n");
        L().errorText = "Steam must be running to play this game (SteamAPI_InitSafe() failed)";
        return false;
    }
    L().context = SteamContext{};
    // The result is ignored on purpose: a missing interface does not fail the start, and its users
    // test for null. The fetch has to come before the part starts below, which may read the
    // context.
    GetInterfaces(L().context, L().interfaces);
    DebugConsole->Output("Steam - SteamClient()->SetWarningMessageHook()\n");
    if (const ISteamUtils* utils = L().context.utils) utils->SetWarningMessageHook(Steam_WarningHook);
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
    // Set after the parts have started, so Steam_IsInitialised still answers false while they do.
    L().initialised = true;
    DebugConsole->Output("g_bSteamInitialised being set to true");
    return true;
}

// The handlers still waiting for an answer. The set is never deleted, so a handler destroyed late
// can still take itself out.
std::unordered_set<SteamPendingHandler*>& Pending() {
    static auto* pending = new std::unordered_set<SteamPendingHandler*>();
    return *pending;
}

// The parts' shutdowns, in order.
void (*const kPartShutdowns[])() = {Steam_UserStats_Shutdown, Steam_RemoteStorage_Shutdown,
                                     Steam_Screenshots_Shutdown, Steam_Friends_Shutdown, Steam_UGC_Shutdown};

// Runs during static initialisation and hands the frame loop its Steam step. The step may be
// called long before Steam_Init, as it returns at once while the layer is off.
[[maybe_unused]] const bool s_stepInstalled = (Run_SetSteamStep(Steam_StoreStatsIfDirty), true);

} // namespace

void Steam_Init() {
    Layer& l = L();
    if (l.initialised || l.startFailed) {
        DebugConsole->Output("Steam already initialised\n");
        return;
    }
    const int32_t appId = static_cast<int32_t>(GameHeader_GetSteamAppId());
    // Returns without setting startFailed, so a later call with a non-zero id can still start the
    // layer.
    if (appId == 0) return;
    const std::string path = AppIdFolder() + "/steam_appid.txt";
    DebugConsole->Output("steamfile:%s\n", path.c_str());
    // A negative id is logged by its size, and no id file is written for it. -480 is logged as
    // 480; INT32_MIN has no positive counterpart in 32 bits, so it is printed unchanged.
    if (appId < 0)
        DebugConsole->Output("Steam being initialised with appId %d\n", appId == INT32_MIN ? appId : -appId);
    DebugConsole->Output("Steam_Init\n");
    bool ok = LoadSteamLib();
    if (!ok) {
        DebugConsole->Output("Failed LoadSteamLib() call: %s\n", l.errorText ? l.errorText : "");
    } else {
        // The file is for the library's start, which reads it: it is written only once a library
        // has really been loaded.
        if (appId > 0 && !WriteAppIdFile(path, appId))
            DebugConsole->Output("Failed to open %s\n", path.c_str());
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
    // Callbacks come first, so statistics they change can be stored in the same frame.
    Api().SteamAPI_RunCallbacks();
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
    // Must come before UnloadSteamLib, which sets this entry to null.
    Api().SteamAPI_Shutdown();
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

// Each destructor erases its handler from the set, which would invalidate a running iterator, so
// the loop asks for begin() afresh every time.
void SteamPendingHandlers_DeleteAll() {
    while (!Pending().empty()) delete *Pending().begin();
}

void SteamLib_RegisterCallback(CCallbackBase* callback, int32_t id) {
    // The entry is null before a load and after an unload, so a callback object that outlives the
    // library can still unregister without harm. The three functions below follow the same rule.
    if (auto f = Api().SteamAPI_RegisterCallback) f(callback, id);
}
void SteamLib_UnregisterCallback(CCallbackBase* callback) {
    if (auto f = Api().SteamAPI_UnregisterCallback) f(callback);
}
void SteamLib_RegisterCallResult(CCallbackBase* callback, SteamAPICall_t call) {
    if (auto f = Api().SteamAPI_RegisterCallResult) f(callback, call);
}
void SteamLib_UnregisterCallResult(CCallbackBase* callback, SteamAPICall_t call) {
    if (auto f = Api().SteamAPI_UnregisterCallResult) f(callback, call);
}

// Refers to the live table, so its entries turn null once the library is unloaded.
const SteamFlatApi& SteamLib_Flat() { return Api(); }

void Steam_WarningHook(int, const char* text) {
    // Passed as an argument and not as the format, so a percent sign in Steam's text is printed as
    // it is.
    if (text) DebugConsole->Output("%s", text);
}

uint32_t Steam_AppId() { return L().context.utils ? L().context.utils->GetAppID() : 0; }
bool Steam_LoggedOn() { return L().context.user && L().context.user->BLoggedOn(); }
uint64_t Steam_UserId() { return L().context.user ? L().context.user->GetSteamID() : 0; }

// 64-bit values are added apart from the pairs, whose numbers are doubles. A double holds every
// integer only up to 2^53: 9007199254740993 would come out as 9007199254740992, and Steam ids are
// larger than that.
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
    // A flag of its own, so even an empty folder counts as set.
    L().appIdFolderSet = true;
}

void Steam_SetSleepHook(void (*sleep)(int64_t microseconds)) { L().sleep = sleep; }

void Steam_ResetForTests() {
    if (L().initialised)
        for (auto shutdown : kPartShutdowns) shutdown();
    // Done before the unload, while the handlers can still reach the library's functions. The app
    // id folder and the sleep hook are not reset here.
    SteamPendingHandlers_DeleteAll();
    Steam_UserStats_ResetForTests();
    UnloadSteamLib();
    Layer& l = L();
    l.context = SteamContext{};
    l.initialised = false;
    l.startFailed = false;
    l.errorText = nullptr;
}
