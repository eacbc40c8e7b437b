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
// lies past the end of the body fails the read with a message, and so does a window size beyond
// kGameWindowMaxSide (engine/app/load_limits.h); the game speed is the exception: a body that ends
// before it leaves the game speed unset (the options then keep the clock's default).
//
// What is kept, and the accessors the runtime reads it by, are in engine/core/code/game_header.h.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "engine/app/load_limits.h"
#include "engine/core/code/game_header.h"

struct GameDataView;

// The room-order position R for a format version.
uint32_t GameHeader_RoomOrderOffset(int32_t version);

// First pass: takes every field. False with a message in `error` for a body too short for a field its
// version names, or a text offset outside the file.
bool GameHeader_ReadFirstPass(const uint8_t* body, uint32_t length, const GameDataView& file, std::string* error);
// Second pass: identity, last ids, window size and flags again, room order and game speed.
bool GEN8_Read(const uint8_t* body, uint32_t length, const GameDataView& file, std::string* error);
