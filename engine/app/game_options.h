// The game's options: the options chunk ("OPTN") of the game data file, its defaults and the few that
// are applied when the game is prepared.
//
// Two layouts, told apart by the first s32 of the body:
//   new (negative): +4 layout version (must be 2), +8 u64 option flags, +16 s32 stored, +20 window
//     colour, +24 colour depth code, +28 resolution code, +32 frequency code, +36 and +40 s32 stored,
//     +44 8 bytes not read, +52 file offset stored, +56 s32 stored as a flag, +60 n, +64 n text pairs
//     {name offset, value offset (0: none)};
//   old (0 or positive): one 32-bit word per option (a flag is set when its word is non-zero), n at
//     +140 and the pairs from +144.
// The text pairs are the game's named constants, except "@@SleepMargin" (the sleep margin of frame
// waiting) and "@@DrawColour" (the drawing colour); "VersionMajor" and "VersionMinor" also set the
// game's version numbers.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/code/constants.h"

struct GameDataView;

// Flag bits of the new layout.
enum GameOptionFlag : uint64_t {
    kOptionFullScreen = 1ull << 0,
    kOptionAudioGroups = 1ull << 2,
    kOptionShowCursor = 1ull << 4,
    kOptionChangeDisplayMode = 1ull << 7,
    kOptionAltEnterFullScreen = 1ull << 9,
    kOptionFreezeWhenInactive = 1ull << 15,
    kOptionErrorsFatal = 1ull << 21,
    kOptionFormatFiveFlag = 1ull << 23,
    kOptionFilesOutsideSandbox = 1ull << 28,
};

struct GameOptions {
    bool fullScreen = false;
    bool audioGroups = false;       // kept across Options_Init
    bool showCursor = true;
    uint32_t windowColour = 0xFFFFFF;
    bool changeDisplayMode = false;
    int32_t colourDepthCode = 0;
    int32_t resolutionCode = 0;
    int32_t frequencyCode = 0;
    bool altEnterFullScreen = true;
    bool freezeWhenInactive = false;
    bool filesOutsideSandbox = false; // kept across Options_Init
    int32_t versionMajor = 0;         // kept across Options_Init
    int32_t versionMinor = 0;         // kept across Options_Init
    // Option values that nothing reads, kept so that the layout is read whole.
    uint64_t storedFlags = 0;    // the new layout's flag bits other than the ones above
    int32_t storedNumbers[3] = {100, 0, 0};
    const uint8_t* storedAddress = nullptr;
    bool storedSwitch = true;
    // The drawing colour named by "@@DrawColour", when one was.
    bool hasDrawColour = false;
    uint32_t drawColour = 0;
};

// The current options.
const GameOptions& Options_Get();

// The in-a-window switch: full screen stays false whatever the chunk says.
void Options_SetInAWindow(bool on);

// Sets every option to its default and empties the constant lists.
void Options_Init();
// Reads the chunk body. False, with every option unchanged: without a message for a new-layout chunk
// whose version is not 2 (refused, the load goes on), with a message in `error` for a body too short
// for its layout or a text outside the file (a bad file).
bool Options_Load(const uint8_t* body, uint32_t length, const GameDataView& file, std::string* error);
// The first step of preparing the game: applies the options the runtime acts on (the cursor shown or
// none, the device's texture interpolation again). The window colour is applied when the chunk is read;
// the window reads the show-cursor and Alt+Enter options as they are (window_sources.h).
void Options_Apply();

// The game asks for every runtime error to end the game (no Ignore in the error dialog).
extern bool g_OptionAbortOnAllErrors;

// The game's named constants in option order: their names (g_OptionConstantNames, kept with the
// constants in engine/core/code/constants.h, which Code_Constant_Prepare reads) and, at the same
// positions, their value texts (the options "@@SleepMargin" and "@@DrawColour" are not among them). A
// pair without a value text has an empty one.
extern std::vector<std::string> g_OptionConstantValues;
