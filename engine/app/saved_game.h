// Saved games: the whole game state written into a byte buffer (game_save, game_save_buffer) and read
// back at the start of a later frame (game_load, game_load_buffer).
//
// Format: typed buffer values (s32, u32, f32, f64, zero-terminated strings; booleans s32 0 or 1) at the
// buffer's alignment, in five sections:
//   1. game state: s32 version 852, game id, room index, room-change code, transition kind, score,
//      show score, show-score-set mark; string score caption; s32 lives, show lives; string lives
//      caption; f64 health; s32 show health; string health caption; s32 cursor sprite, room-step
//      counter, draw-enabled flag;
//   2. globals: s32 global count, each global's value (saved_values.h) in slot order, s32 mark count
//      and each global mark as s32;
//   3. cameras (CCameraManager::WriteSave);
//   4. rooms: s32 length of the room-state array, last instance id, last tile id; per slot s32 present
//      and, when present, the room record (saved_game.cpp);
//   5. the virtual-key table (InputTable_WriteSave).
//
// Loading never half-replaces a game: the queued buffer's bytes are copied, the copy is checked from
// end to end (every count against the bytes left and the program's limits, every string terminated,
// the version, the global count, the rooms named) and only a copy that passes replaces the game state,
// all of it at once, without room-end, room-start or create events. A refused buffer changes nothing;
// a debug-console line tells why.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

class IBuffer;

inline constexpr int32_t kSavedGameVersion = 852;

// Writes the saved game at the buffer's position. A room state with a physics world raises "ERROR:
// game_save unavailable for rooms using physics" and nothing is written (false).
bool Game_SaveBuffer(IBuffer* buffer);
// The saved game written as a file of the save area; false when refused or not written.
bool Game_Save(const char* name);

// Whether the buffer's bytes from its start hold a saved game that this game can load, read as the
// loader reads them; *why (when given) receives the reason of a refusal.
bool Game_CheckSave(IBuffer* buffer, std::string* why);

// Queues the save-area file (else the file of the program folder) of that name; the file's buffer is
// freed after the load. False (with a console warning) for a null name, a missing file, a load
// already queued or a file that is no loadable saved game.
bool Game_Load(const char* name);
// Queues the buffer of that index (it stays the script's). False (with a console warning) for a load
// already queued, an unknown buffer or one that holds no loadable saved game.
bool Game_LoadBuffer(int32_t index);
// Start of a frame: loads the queued buffer, if any, from its start.
void Game_ProcessLoadQueue();
// Whether a load is queued; dropping the queue frees a file's buffer (game end, tests).
bool Game_IsLoadQueued();
void Game_ClearLoadQueue();
