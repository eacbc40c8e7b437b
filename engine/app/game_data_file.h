// The game data file: one "FORM" container of chunks ({4-letter tag, u32 body length, body}, one after
// the other to the end of the file; all integers little-endian). Strings and records inside bodies are
// named by u32 offsets from the start of the file (0: none).
//
// The file comes from outside: every offset and length is checked before it is read, and a bad file
// makes the load fail with a clear message, never a crash.
//
// Loading runs in two passes over the chunks, around the compiled game's link (engine/code/
// game_code_link.h):
//   Code_LoadPreScan  (start-up, before the window) keeps an owned, writable copy of the file, checks
//                     the container, installs the link and reads "GEN8"/"GEN7"/"GENL" (then registers
//                     the built-ins through the hook start-up installs), "CODE", "STRG" and "VARI";
//   LoadGameData      (preparing the game) resets the tables, begins the link's resolution (variable
//                     slots, the global object), starts the collector thread when the collector is on
//                     (GCEnabled; off with -headless), hands every chunk to its reader (the dispatch table
//                     in game_data_file.cpp), then resolves the link's names and
//                     checks that the game data and the compiled game agree (variable slots, code
//                     names, script code indices);
//   PrepareGame_Finish  options, constants, scripts (global scripts run), the other preparation steps;
//   GameFile_Free     shutdown.
// The passes write their progress to the release console ("Process Chunk: %s   %d" for each chunk).
// A chunk of length 0 is passed over, even with an unknown tag. An unknown tag is logged ("unknown
// Chunk %s:%d") and fails the load after the pass finishes; a chunk its reader cannot read stops the
// pass. A failed pass frees what it read: the game must not be started. Strings are stored with a u32
// length before the text; the string table names the length words, every other text field the text.
// Layouts follow the header's format version V (V >= 15: the relative-offset layout).
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/app/game_data_image.h"
#include "engine/app/game_file_header.h"
#include "engine/app/load_limits.h"

class PLObjectBase;

// Tests: a lower limit in place of kGameDataMaxBytes (0: the constant again).
void GameData_SetMaxBytesForTest(uint64_t bytes);

// The container's first bytes checked against the size of the whole file, before the file is read:
// at least 8 bytes, no more than kGameDataMaxBytes (engine/app/load_limits.h), "FORM" (or "MROF"),
// and a form length of size - 8. `header` holds the first min(8, size) bytes. False with one line for the problem added to `error`.
bool GameData_CheckContainerHeader(const uint8_t* header, uint64_t size, std::string* error);

enum class GameFileRead {
    Read,
    Missing, // nothing to read under that name (or it cannot be opened)
    Refused, // not a regular file, too large, a container header that is wrong, or a failed read
};
// Reads a game data file whole into `bytes`: it must be a regular file (a FIFO, folder or device is
// refused without being opened for blocking reads), and its header is checked
// (GameData_CheckContainerHeader) before the rest is read. On Missing and Refused, `error` gets the
// reason (a line without its newline).
GameFileRead GameData_ReadFile(const char* path, std::vector<uint8_t>* bytes, std::string* error);

// Start-up installs the registration of the built-in functions; the first pass calls it right after
// the header was read (the built-ins may consult the header's mode and flags). Null: nothing is called.
void GameFile_SetBuiltinRegistration(void (*registerBuiltins)());

// First pass. False, with one line per problem in `error`, for a malformed file.
bool Code_LoadPreScan(const uint8_t* bytes, size_t size, std::string* error);
// The same, keeping the given bytes as the loader's copy of the file instead of copying them.
bool Code_LoadPreScan(std::vector<uint8_t> bytes, std::string* error);
// The same with an image (engine/app/game_data_image.h), which may leave the sounds' data on disk
// until a sound is prepared.
bool Code_LoadPreScan(GameDataImage image, std::string* error);
// Second pass ("LoadGameData()" on the release console, then ProcessChunks). False, with the reasons in
// `error`, for a bad file, an unknown chunk, or game data that disagrees with the compiled game.
bool LoadGameData(std::string* error);
bool ProcessChunks(std::string* error);
// After the second pass: each step logs its line; a failing step shows its message box and gives false.
// Ends with "Finished PrepareGame() ".
bool PrepareGame_Finish();
// Shutdown: the path table, then the file and everything read from it; frees the link.
void GameFile_Free();
// A global object of game data stops being a root (a later load, or the data freed); something else may
// still reach it.
void GameData_DropGlobalRoot(PLObjectBase* global);
// Tests: called with the name of each preparation and freeing step before it runs (null: none).
void GameFile_SetStepObserver(void (*observer)(const char* name));

// Both passes in one: the first pass and LoadGameData. A failed load frees what it read. Binding the
// scripts and running the global scripts follows with Script_Prepare (or PrepareGame_Finish).
bool GameData_Load(const uint8_t* bytes, size_t size, std::string* error);
// The same as GameFile_Free.
void GameData_Free();

// The first pass met a "CODE" chunk.
bool GameData_IsCodeChunkSeen();
// The string table's offsets array, and the variable chunk's body with its length in words.
const uint8_t* GameData_GetStringTable();
const uint8_t* GameData_GetVariableTable(uint32_t* words);
// 700 when the header chunk was "GEN7" or "GENL", else 0.
int32_t GameData_GetHeaderFamily();

// The loaded file and its size; null and 0 without one.
const uint8_t* GameData_GetData();
size_t GameData_GetSize();
// True when the address lies inside the loaded file.
bool GameData_Contains(const void* address);

// The header's info flags (0 before a header with V >= 8 was read).
uint32_t GameData_GetInfoFlags();
// The global-script list ("GLOB"): code indices in list order.
int32_t GameData_GetGlobalScriptCount();
int32_t GameData_GetGlobalScript(int32_t index);
// The code entries' names ("CODE"), by code index; null outside.
int32_t GameData_GetCodeCount();
const char* GameData_GetCodeName(int32_t index);
// The string table ("STRG"): count and the text at a position (null outside).
int32_t GameData_GetStringCount();
const char* GameData_GetString(int32_t index);
