/*
 * Stores the header facts in one process-wide GameHeaderFacts, which the reader fills through
 * GameHeader_Facts and the accessors read directly. The in-a-window and Steam switches sit outside
 * that record, so GameHeader_Reset leaves them as they were set.
 */
#include "engine/core/code/game_header.h"

bool g_HeaderObjectRuntime = false;

namespace {

bool g_inAWindow = false;
bool g_steamSwitch = false;

GameHeaderFacts& H() {
    // Allocated once and never destroyed, so the accessors still work while other static objects
    // are torn down at exit.
    static auto* facts = new GameHeaderFacts();
    return *facts;
}

} // namespace

GameHeaderFacts& GameHeader_Facts() {
    return H();
}

// Assigns over the existing record, so references from GameHeader_Facts stay valid, but text
// pointers obtained earlier must not be used afterwards.
void GameHeader_Reset() { H() = GameHeaderFacts(); }
void GameHeader_SetInAWindow(bool on) { g_inAWindow = on; }
bool GameHeader_IsInAWindow() { return g_inAWindow; }
void GameHeader_SetSteamSwitch(bool on) { g_steamSwitch = on; }

const uint8_t* GameHeader_GetPointer() { return H().pointer; }
int32_t GameHeader_GetFormatVersion() { return H().version; }
int32_t GameHeader_GetDebugByte() { return H().debugByte; }
int32_t GameHeader_GetMajorVersion() { return H().major; }
bool GameHeader_IsVersionTwoMode() { return H().versionTwo; }
bool GameHeader_IsPrototypeObjectModel() { return H().prototypes; }
bool GameHeader_IsRelativeOffsetLayout() { return H().version >= 15; }
uint32_t GameHeader_GetInfoFlags() { return H().infoFlags; }
int32_t GameHeader_GetDefaultWindowWidth() { return H().windowWidth; }
int32_t GameHeader_GetDefaultWindowHeight() { return H().windowHeight; }
const char* GameHeader_GetConfigName() { return H().config.c_str(); }
// The flag separates a missing name (null) from one that is present but empty.
const char* GameHeader_GetGameName() { return H().hasGameName ? H().gameName.c_str() : nullptr; }
const char* GameHeader_GetOverlayName() { return H().hasOverlayName ? H().overlayName.c_str() : nullptr; }
const char* GameHeader_GetDisplayName() { return H().displayName.c_str(); }
uint32_t GameHeader_GetGameId() { return H().gameId; }
const uint32_t* GameHeader_GetGuid() { return H().guid; }
uint64_t GameHeader_GetFunctionClassifications() { return H().classifications; }
uint32_t GameHeader_GetSteamAppId() { return H().steamAppId; }
// Either source is enough, so turning the switch off does not disable Steam when the header's flag
// is set.
bool GameHeader_IsSteamEnabled() { return g_steamSwitch || H().steamFlag; }
uint32_t GameHeader_GetDebuggerPort() { return H().debuggerPort; }
uint32_t GameHeader_GetLastInstanceId() { return H().lastInstanceId; }
uint32_t GameHeader_GetLastTileId() { return H().lastTileId; }
const std::vector<int32_t>& GameHeader_GetRoomOrder() { return H().roomOrder; }
bool GameHeader_HasGameSpeed() { return H().hasGameSpeed; }
double GameHeader_GetGameSpeed() { return H().gameSpeed; }

void GameHeader_SetFormatVersion(int32_t version) { H().version = version; }
bool GameHeader_IsDebuggerDisabled() { return H().debuggerDisabled; }
void GameHeader_SetDebuggerDisabled(bool disabled) { H().debuggerDisabled = disabled; }
void GameHeader_SetVersionTwoMode(bool on) { H().versionTwo = on; }
// Replaces the flag word alone: prototypes and steamFlag are separate fields and keep their
// values.
void GameHeader_SetInfoFlags(uint32_t flags) { H().infoFlags = flags; }
