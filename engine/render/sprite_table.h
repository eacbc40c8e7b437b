// The sprite table: every sprite by index, with its name (owned by the table) and a map from name to
// index. The game data reader fills it from the sprite chunk; the sprite built-ins add, copy, replace
// and delete sprites at run time.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>

class CSprite;

// Deletes every sprite and name and empties the table and its name map.
void Sprite_Init();
// Shutdown: deletes every sprite and name and empties the table.
void Sprite_FreeAll();

// Empties the table, then makes `count` empty slots (used by the chunk reader).
void Sprite_ResetSlots(uint32_t count);
// Puts a sprite and a copy of its name into a slot (replacing what it held), enters the name in the
// name map, and stores the slot's index and name into the sprite. False outside 0 .. count - 1.
bool Sprite_FillSlot(int32_t index, std::unique_ptr<CSprite> sprite, const char* name);

// The sprite in a slot; null outside 0 .. count - 1 or for an empty slot.
CSprite* Sprite_Data(int32_t index);
bool Sprite_Exists(int32_t index);
// Index of the slot with this name (the later one for equal names); -1 when absent.
int32_t Sprite_Find(const char* name);
// The slot's name, or "<undefined>" outside the table or for an empty slot.
const char* Sprite_GetName(int32_t index);
int32_t Sprite_Number();
int32_t Sprite_CountUsed();
