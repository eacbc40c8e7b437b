// The loaded game data file's header, as far as the runtime reads it after load.
//
// First form: the game data loader completes it (it reads the header chunk and sets these fields).
#pragma once

#include <cstdint>

// The header's format version; 0 while no game data header has been read.
int32_t GameHeader_GetFormatVersion();
void GameHeader_SetFormatVersion(int32_t version);

// Bit 0 of the header's first word: the game data was built with the debugger disabled. Clear while no
// game data header has been read.
bool GameHeader_IsDebuggerDisabled();
void GameHeader_SetDebuggerDisabled(bool disabled);

// Version-2 mode: the header's major version is 2 or more. Off while no game data header has been read.
bool GameHeader_IsVersionTwoMode();
void GameHeader_SetVersionTwoMode(bool on);
