// The bytecode of the game data's code chunk ("CODE"), read in the second pass: each code entry's
// bytecode becomes the bytecode of its code index (engine/core/code/code_records.h), which the code
// records of that index run on the bytecode interpreter when the compiled game has no function there.
//
// Relative-offset layout (format version 15 and above): u32 count n, then n u32 file offsets of code
// entries; an entry is {u32 name, u32 bytecode length, u16 local count, u16 argument count, i32 offset
// of the bytecode relative to this field (entry + 12), u32 parent (non-zero: the bytecode lies inside
// the bytecode of an earlier entry, whose block the entry shares, starting where its offset points)}.
// Older layout (format versions below 15): the same count and offsets; an entry is {u32 name, u32
// bytecode length, the bytecode itself}. Its instruction words use the older opcode numbering, and it
// names no local or argument counts: a code's local count is one past the highest local slot its
// bytecode names. The words are renumbered in a copy the runtime owns (CodeChunk_FinishOlderLayout),
// so the file image, whose texts other readers keep pointers to, is never rewritten by it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/app/game_data_bytes.h"

// Reads the chunk body and sets the code indices' bytecode. False, with a line in `error`, when an
// entry or its bytecode lies outside the file (nothing is set then).
bool CodeChunk_ReadBytecode(const uint8_t* body, size_t length, const GameDataView& file, int32_t version,
                            std::string* error);
// Older layout: renumbers the opcodes of a copy of every entry's bytecode, which the entries then run.
// Called once the function references inside the file's bytecode are patched.
void CodeChunk_FinishOlderLayout();
// The older numbering's instruction word as this interpreter numbers it (the opcode in bits 24-28;
// the six older comparison opcodes become set with their kind in bits 8-15).
uint32_t CodeChunk_RenumberOlderWord(uint32_t word);
// Forgets the bytecode (the game data is freed).
void CodeChunk_Free();
