/* A stand-in for the Steam API library with the flat exports the Steam layer resolves. Built three
   ways: as is (the client runs), with FAKE_STEAM_INIT_FAILS (SteamAPI_InitSafe answers false, as when
   no Steam client runs) and with FAKE_STEAM_MISSING (two exports left out). fake_steam_counts tells
   how often the callbacks ran and the library was shut down. */
#include <stdbool.h>
#include <stdint.h>

static int g_runs;
static int g_shutdowns;

bool SteamAPI_Init(void) { return true; }
#ifdef FAKE_STEAM_INIT_FAILS
bool SteamAPI_InitSafe(void) { return false; }
#else
bool SteamAPI_InitSafe(void) { return true; }
#endif
void* SteamClient(void) { return 0; }
#ifndef FAKE_STEAM_MISSING
void SteamAPI_RunCallbacks(void) { ++g_runs; }
#endif
void SteamAPI_Shutdown(void) { ++g_shutdowns; }
int32_t SteamAPI_GetHSteamUser(void) { return 1; }
int32_t SteamAPI_GetHSteamPipe(void) { return 2; }
void SteamAPI_RegisterCallback(void* callback, int id) { (void)callback, (void)id; }
void SteamAPI_UnregisterCallback(void* callback) { (void)callback; }
void SteamAPI_RegisterCallResult(void* callback, uint64_t call) { (void)callback, (void)call; }
#ifndef FAKE_STEAM_MISSING
void SteamAPI_UnregisterCallResult(void* callback, uint64_t call) { (void)callback, (void)call; }
#endif

void fake_steam_counts(int* runs, int* shutdowns) {
    *runs = g_runs;
    *shutdowns = g_shutdowns;
}
