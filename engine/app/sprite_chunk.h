// The reader of the sprite chunk ("SPRT") of the game data file: fills the sprite table.
//
//   SPRT body: u32 count N, then N u32 file offsets of sprite records (0: an empty slot).
//   Record: name (text offset), width, height, box left, right, bottom, top, remove background, smooth,
//     preload, box mode, collision kind (1 precise, 2 rotated rectangle), x origin, y origin, frame
//     count or -1 for the extended layout {record version R, kind, [version-2 mode: playback speed
//     (f32), speed type, R >= 2: sequence offset, R >= 3: nine-slice offset]}, then the kind's data.
//   Bitmap data: [version-2 mode and no frame count yet: u32 F], F file offsets of texture-page items
//     (0: none), u32 mask count M, M packed masks of height rows of (width + 7) / 8 bytes.
//
// Every offset, count and packed-mask size is checked against the file before it is used: a record
// that does not fit fails the load with a message naming the sprite slot.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "engine/render/sprite_table.h"

struct GameDataView;

// Reads the chunk into the table. False with a message in `error` for a record that does not fit; the
// table is then empty.
bool Sprite_Load(const uint8_t* body, uint32_t length, const GameDataView& file, std::string* error);

