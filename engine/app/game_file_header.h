// The game data file's header chunk ("GEN8"; older files name it "GEN7" or "GENL" and are read the
// same way) and what the runtime keeps of it for the whole launch.
//
// Body (offsets from the start of the body, integers little-endian, text fields are file offsets of
// zero-terminated texts, 0 = none; V = the format version byte at +1):
//   +0 debug byte (bit 0 clear: debug mode)   +1 V   +4 overlay name   +8 configuration name
//   +12 last object id   +16 last tile id   +20 game id   +24 GUID (16 bytes)   +40 game name
//   +44 major version (2 or more: version-2 mode)   +48 minor, release, build (not read)
//   V >= 8:  +60 default window width, +64 height, +68 info flags
//   V >= 10: +100 display name (the window caption)
//   V >= 12: +112 function classifications (u64; all bits set below 12)
//   V >= 13: +120 Steam app id          V >= 14: +124 debugger port
//   R: room order count n, then n room indices; R is 36 below V 8, 100 for 8 and 9, 104 for 10,
//      112 for 11, 120 for 12, 124 for 13, 128 from 14
//   V >= 14: R + 4 + 4n: 40 bytes not interpreted, then R + 44 + 4n: game speed (f32, steps per second)
//
// The header is read twice: by the first pass of the loader (GameHeader_ReadFirstPass) before the
// built-ins are registered, and by the second pass (GEN8_Read). A field that V says is present but that
// lies past the end of the body fails the read with a message; the game speed is the exception: a
// body that ends before it leaves the game speed unset (the options then keep the clock's default).
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct GameDataView;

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

// The room-order position R for a format version.
uint32_t GameHeader_RoomOrderOffset(int32_t version);

// Forgets every header value (the defaults below) for a new load.
void GameHeader_Reset();
// The in-a-window switch: clears the full-screen info flag whenever the header is read.
void GameHeader_SetInAWindow(bool on);
// The Steam switch: Steam counts as enabled whatever the header says.
void GameHeader_SetSteamSwitch(bool on);

// First pass: takes every field. False with a message in `error` for a body too short for a field its
// version names, or a text offset outside the file.
bool GameHeader_ReadFirstPass(const uint8_t* body, uint32_t length, const GameDataView& file, std::string* error);
// Second pass: identity, last ids, window size and flags again, room order and game speed.
bool GEN8_Read(const uint8_t* body, uint32_t length, const GameDataView& file, std::string* error);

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
