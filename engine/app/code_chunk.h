// The bytecode of the game data's code chunk ("CODE"), read in the second pass: each code entry's
// bytecode becomes the bytecode of its code index (engine/core/code/code_records.h), which the code
// records of that index run on the bytecode interpreter when the compiled game has no function there.
//
// Relative-offset layout (format version 15 and above): u32 count n, then n u32 file offsets of code
// entries; an entry is {u32 name, u32 bytecode length, u16 local count, u16 argument count, i32 offset
// of the bytecode relative to this field (entry + 12), u32 parent (non-zero: the bytecode lies inside
// the bytecode of an earlier entry, whose block the entry shares, starting where its offset points)}.
// Older layouts carry no bytecode that this runtime reads: their entries get none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/app/game_data_bytes.h"

// Reads the chunk body and sets the code indices' bytecode. False, with a line in `error`, when an
// entry or its bytecode lies outside the file (nothing is set then).
bool CodeChunk_ReadBytecode(const uint8_t* body, size_t length, const GameDataView& file, int32_t version,
                            std::string* error);
// Forgets the bytecode (the game data is freed).
void CodeChunk_Free();
