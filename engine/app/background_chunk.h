// The reader of the background chunk ("BGND") of the game data file: fills the background (tile-set)
// table.
//
//   BGND body: u32 count N, then N u32 file offsets of background records (0: an empty slot).
//   Record: +0 name (text offset), +4 transparent, +8 smooth, +12 preload, +16 texture-page item offset
//     (0: none). In version-2 mode with a tile-set data version of 2 or more at +20: +24 tile width,
//     +28 tile height, +32 border x, +36 border y, +40 columns, +44 frames per tile, +48 tile count,
//     +52 unused, +56 s64 frame length in microseconds, +64 tile count x frames per tile u32 image tiles.
//
// Every offset and count is checked against the chunk and the file before it is used: a record that
// does not fit fails the load with a message naming the background slot, and the table is left empty.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

struct GameDataView;

bool Background_Load(const uint8_t* body, uint32_t length, const GameDataView& file, std::string* error);
