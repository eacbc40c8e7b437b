// The game data's paths chunk ("PATH"): a u32 count, one u32 file offset per slot (0: an empty slot),
// and per path a record {u32 name text offset, u32 kind, u32 closed, u32 precision, u32 point count,
// then per point f32 x, y, speed}. Kind and precision are kept as stored.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

struct GameDataView;

// Fills the path table from the chunk. A count, record or point list that runs past the end of the
// chunk, or a name outside the file, fails the load with a message in `error` and leaves the table
// empty.
bool Path_Load(const uint8_t* body, uint32_t length, const GameDataView& file, std::string* error);
