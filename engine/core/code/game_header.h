// What the runtime keeps of the game data header for the whole launch, and the accessors the rest of
// the runtime reads it by. The header reader (engine/app/game_file_header.h) fills the facts; code
// that runs without a game data file (tests, tools) sets the few it needs.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Info flags: the bits the runtime reads.
enum GameInfoFlag : uint32_t {
    kGameInfoFullScreen = 0x1u,
    kGameInfoVSync = 0x2u,
    kGameInfoDeviceFlag = 0x8u,
    kGameInfoKeepAspect = 0x10u,
    kGameInfoShowCursor = 0x20u,
    kGameInfoResizable = 0x40u,
    kGameInfoSteam = 0x1000u,
    kGameInfoRoamingSaveArea = 0x2000u,
    kGameInfoBorderless = 0x4000u,
    kGameInfoPrototypeObjectModel = 0x8000u,
    kGameInfoBuiltinSplash = 0x10000u,
};

inline constexpr char kGameHeaderDefaultCaption[] = "Made with Tollwick: Anvils";
inline constexpr char kGameHeaderDefaultConfig[] = "Default";

// The kept facts, as the header reader fills them.
struct GameHeaderFacts {
    const uint8_t* pointer = nullptr;
    int32_t version = 0;
    int32_t debugByte = 0;
    int32_t major = 0;
    bool versionTwo = false;
    bool prototypes = false;
    bool debuggerDisabled = false;
    uint32_t infoFlags = 0;
    int32_t windowWidth = 800;
    int32_t windowHeight = 480;
    std::string config = kGameHeaderDefaultConfig;
    std::string gameName;
    bool hasGameName = false;
    std::string overlayName;
    bool hasOverlayName = false;
    std::string displayName = kGameHeaderDefaultCaption;
    uint32_t gameId = 0;
    uint32_t guid[4] = {};
    uint64_t classifications = ~uint64_t{0};
    uint32_t steamAppId = 0;
    uint32_t debuggerPort = 6502;
    uint32_t lastInstanceId = 0;
    uint32_t lastTileId = 0;
    std::vector<int32_t> roomOrder;
    bool hasGameSpeed = false;
    double gameSpeed = 0;
    bool steamFlag = false;
};
GameHeaderFacts& GameHeader_Facts();

// Forgets every header value (the defaults below) for a new load.
void GameHeader_Reset();
// The in-a-window switch: clears the full-screen info flag whenever the header is read.
void GameHeader_SetInAWindow(bool on);
bool GameHeader_IsInAWindow();
// The Steam switch: Steam counts as enabled whatever the header says.
void GameHeader_SetSteamSwitch(bool on);

// Accessors (defaults while no header was read in brackets).
const uint8_t* GameHeader_GetPointer();          // the body inside the file data [null]
int32_t GameHeader_GetFormatVersion();           // V [0]
int32_t GameHeader_GetDebugByte();               // [0]
int32_t GameHeader_GetMajorVersion();            // [0]
bool GameHeader_IsVersionTwoMode();              // major version >= 2 [false]
bool GameHeader_IsPrototypeObjectModel();        // info flag 0x8000 [false]
bool GameHeader_IsRelativeOffsetLayout();        // V >= 15 [false]
uint32_t GameHeader_GetInfoFlags();              // [0]
int32_t GameHeader_GetDefaultWindowWidth();      // [800]
int32_t GameHeader_GetDefaultWindowHeight();     // [480]
const char* GameHeader_GetConfigName();          // ["Default"]
const char* GameHeader_GetGameName();            // [null]
const char* GameHeader_GetOverlayName();         // [null]
const char* GameHeader_GetDisplayName();         // the caption ["Made with Tollwick: Anvils"]
uint32_t GameHeader_GetGameId();                 // [0]
const uint32_t* GameHeader_GetGuid();            // four words [zeros]
uint64_t GameHeader_GetFunctionClassifications(); // [all bits]
uint32_t GameHeader_GetSteamAppId();             // [0]
bool GameHeader_IsSteamEnabled();                // info flag 0x1000 or the Steam switch
uint32_t GameHeader_GetDebuggerPort();           // [6502]
uint32_t GameHeader_GetLastInstanceId();         // [0]
uint32_t GameHeader_GetLastTileId();             // [0]
const std::vector<int32_t>& GameHeader_GetRoomOrder();
bool GameHeader_HasGameSpeed();                  // the header supplied a game speed [false]
double GameHeader_GetGameSpeed();                // [0]

// Setters used by code that runs without a game data file (tests, tools).
void GameHeader_SetFormatVersion(int32_t version);
// Bit 0 of the header's first byte: set means the game data was built with the debugger disabled.
bool GameHeader_IsDebuggerDisabled();
void GameHeader_SetDebuggerDisabled(bool disabled);
void GameHeader_SetVersionTwoMode(bool on);
void GameHeader_SetInfoFlags(uint32_t flags);

// Bit 15 (0x8000) of the game data header's info flags: the object runtime is on (standard
// prototypes, instance accessors, "dispose" members of dying structs). Set when the header is read.
extern bool g_HeaderObjectRuntime;
