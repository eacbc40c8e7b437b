// The Steam layer: started by the registration of the Steam built-ins when the game header carries a
// non-zero app id, served once a frame, shut down at exit. Every Steam built-in asks
// Steam_IsInitialised first and answers its fallback while the layer is off.
//
// The Steam API library is loaded only from the path the -steamlib switch names
// (g_Settings.steamLibraryPath); no search path is ever used, so a library planted in a folder the
// user can write to is not picked up. Without the switch the layer has no library: a start fails with
// "Error loading steam_api.dll" and the game runs on without Steam. The app id file beside the
// executable (steam_appid.txt, which the library reads when it starts) is written only for a positive
// app id once a library with every export has been loaded, and never through a link of that name.
//
// States: off (start), on (a start succeeded), failed (a start failed; for the rest of the process).
// Every line goes to the debug console. The library is called only through its published flat C
// exports (steam_interfaces.h lists them), each resolved by name: a library that lacks any of them is
// refused (one line per missing name, every name tried), whatever else it holds. The interfaces come
// from the flat accessors into the context, in field order (the first the library does not give ends
// the fetch), and the five parts that keep state (user statistics, remote storage, screenshots,
// friends and the overlay, workshop items) start and stop with the layer. An interface the library did
// not give stays null; the operations that need it answer as Steam's refusal (0, an empty text).
//
// Answers reach scripts as asynchronous Steam events ("other" subtype 69) whose map holds
// "event_type" and the answer's keys.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "engine/library/ds_map.h"
#include "engine/services/steam_api.h"
#include "engine/services/steam_interfaces.h"

// Starts the layer once (nothing for app id 0). Lines and outcome as the states above.
void Steam_Init();
bool Steam_IsInitialised();
// Once a frame while on: the library's callbacks run.
void Steam_StoreStatsIfDirty();
// At exit: the numbered shutdown lines, the library's shutdown and unload, then a one-second wait.
void Steam_Shutdown();

// The interfaces fetched at start, in field order (all null while off).
struct SteamContext {
    ISteamUser* user = nullptr;
    ISteamFriends* friends = nullptr;
    ISteamUtils* utils = nullptr;
    ISteamUserStats* userStats = nullptr;
    ISteamApps* apps = nullptr;
    ISteamRemoteStorage* remoteStorage = nullptr;
    ISteamScreenshots* screenshots = nullptr;
    ISteamUGC* ugc = nullptr;
};
const SteamContext& Steam_Context();

// The library's callback registration (nothing while no library is loaded).
void SteamLib_RegisterCallback(CCallbackBase* callback, int32_t id);
void SteamLib_UnregisterCallback(CCallbackBase* callback);
void SteamLib_RegisterCallResult(CCallbackBase* callback, SteamAPICall_t call);
void SteamLib_UnregisterCallResult(CCallbackBase* callback, SteamAPICall_t call);

// The library's warning hook: the text on the debug console as it stands.
void Steam_WarningHook(int severity, const char* text);

// Shared by the parts: the utilities interface's app id (0 without it); the user interface's
// logged-on test (false without it) and Steam id (0 without it).
uint32_t Steam_AppId();
bool Steam_LoggedOn();
uint64_t Steam_UserId();

// A Steam event's map: the (key, number, text) pairs, then the 64-bit values. Posting one hands the map
// to the asynchronous request queue as an event of subtype 69.
struct SteamWideValue {
    const char* key;
    int64_t value;
};
int32_t Steam_EventMap(std::initializer_list<DsMapPair> pairs, std::initializer_list<SteamWideValue> wide = {});
void Steam_PostEvent(std::initializer_list<DsMapPair> pairs, std::initializer_list<SteamWideValue> wide = {});

// Where steam_appid.txt is written (default: the folder of the running executable, no trailing
// separator) and the wait of the shutdown (default: Timing_Sleep); for tests.
void Steam_SetAppIdFolder(const std::string& folder);
void Steam_SetSleepHook(void (*sleep)(int64_t microseconds));
// Back to the state off: the parts stopped (without the shutdown's lines), the library unloaded, the
// failed flag cleared and the post-id counter back at 1 (tests and restarts of the process image only).
void Steam_ResetForTests();
