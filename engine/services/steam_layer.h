// The Steam layer: started by the registration of the Steam built-ins when the game header carries a
// non-zero app id, served once a frame, shut down at exit. Every Steam built-in asks
// Steam_IsInitialised first and answers its fallback while the layer is off.
//
// The Steam API library is loaded only from the path the -steamlib switch names
// (g_Settings.steamLibraryPath); no search path is ever used, so a library planted in a folder the
// user can write to is not picked up. Without the switch the layer has no library: a start fails with
// "Error loading steam_api.dll" and the game runs on without Steam.
//
// States: off (start), on (a start succeeded), failed (a start failed; for the rest of the process).
// Every line goes to the debug console. The library's flat exports are resolved by name (their
// absence fails the load, one line per missing name); the interfaces behind SteamClient() are not
// reached yet, so while on, the built-ins that need one answer their fallback.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

// Starts the layer once (nothing for app id 0). Lines and outcome as the states above.
void Steam_Init();
bool Steam_IsInitialised();
// Once a frame while on: the library's callbacks run.
void Steam_StoreStatsIfDirty();
// At exit: the numbered shutdown lines, the library's shutdown and unload, then a one-second wait.
void Steam_Shutdown();

// Where steam_appid.txt is written (default: the folder of the running executable, no trailing
// separator) and the wait of the shutdown (default: Timing_Sleep); for tests.
void Steam_SetAppIdFolder(const std::string& folder);
void Steam_SetSleepHook(void (*sleep)(int64_t microseconds));
// Back to the state off with the library unloaded, the failed flag cleared (tests and restarts of the
// process image only).
void Steam_ResetForTests();
