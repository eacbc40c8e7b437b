// The path table: every path of the game by index, the ones read from the game data and the ones
// scripts make, each with a name. Slots are never reused; a deleted path leaves an empty slot and the
// count only shrinks when the whole table is freed.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/world/path.h"

// Empties the table for a new game data file (Path_FreeAll).
void Path_Init();
// At program start: an empty table, nothing freed.
void Path_ResetTable();
// Deletes every path and empties the table.
void Path_FreeAll();
// The loader's steps: the table gets `count` empty slots, then each path read fills its slot.
void Path_ResetSlots(int32_t count);
void Path_FillSlot(int32_t index, std::unique_ptr<CPath> path, const char* name);

// The path in a slot; null outside the table or for an empty slot.
CPath* Path_Data(int32_t index);
bool Path_Exists(int32_t index);
// The first slot in index order holding a path of that name (case-sensitive); -1 when none.
int32_t Path_Find(const char* name);
// The slot's name; "<undefined>" for an index naming no path.
const char* Path_GetName(int32_t index);
// The number of slots (not of paths); the number of slots holding a path.
int32_t Path_Number();
int32_t Path_CountLive();

// A new empty path named "__newpath<index>"; its index.
int32_t Path_Add();
// A copy of a path in a new slot named "__newpath<index>"; -1 when the source names no path.
int32_t Path_Duplicate(int32_t source);
// Copies the source into the target slot (an empty target slot gets a new path, named
// "__newpath<index>"). False for a source naming no path or a target outside the table; assigning a
// path to itself raises "ERROR: Can not assign a path to itself!" and gives false.
bool Path_Assign(int32_t target, int32_t source);
// Deletes the path; false when the index names none.
bool Path_Delete(int32_t index);

// For path followers: the path's length (0 for no path) and its point at position p (0 .. 1;
// (0, 0) for no path).
float Path_GetLength(int32_t index);
void Path_GetPoint(int32_t index, float p, float* x, float* y);
