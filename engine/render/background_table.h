// The background (tile-set) table: every background by index with its name (owned by the table). The
// game data reader fills it from the background chunk ("BGND").
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>

class CBackground;

// Deletes every background and name; the table is empty.
void Background_Init();
// Empties the table, then makes `count` empty slots (used by the chunk reader).
void Background_ResetSlots(uint32_t count);
// Puts a background and a copy of its name into a slot (replacing what it held). False outside
// 0 .. count - 1.
bool Background_FillSlot(int32_t index, std::unique_ptr<CBackground> background, const char* name);

// The background in a slot; null outside 0 .. count - 1 or for an empty slot.
CBackground* Background_Data(int32_t index);
bool Background_Exists(int32_t index);
// The lowest filled slot whose name equals the text byte for byte; -1 when none.
int32_t Background_Find(const char* name);
// The slot's name; "<undefined>" outside the table or for an empty slot.
const char* Background_GetName(int32_t index);
// The number of slots.
int32_t Background_Number();

// Graphics start-up: every background makes its texture and its entry.
void Background_PrepareTextures();
// Deletes every background; the table is empty.
void Background_DeleteAll();
// Shutdown: frees every name, every background's texture, then every background.
void Background_FreeAll();
