// The game data file: one "FORM" container of chunks ({4-letter tag, u32 body length, body}, one after
// the other to the end of the file; all integers little-endian). Strings and records inside bodies are
// named by u32 offsets from the start of the file (0: none).
//
// The file comes from outside: every offset and length is checked before it is read, and a bad file
// makes the load fail with a clear message, never a crash.
//
// GameData_Load reads the chunks the compiled game's link needs, in two passes around the link's first
// resolution phase (engine/code/game_code_link.h):
//   first pass   "GEN8"/"GEN7"/"GENL" header, "STRG" strings, "VARI" variables, "CODE" code names;
//   link set-up  variable registry, instance slots, the global object;
//   second pass  "FUNC" functions, "SCPT" scripts, "GLOB" global scripts;
//   resolution   function names, the link's references, and the checks that the game data and the
//                compiled game agree (variable slots, code names, script code indices).
// A chunk that appears again replaces what the earlier one gave. Other known chunk tags are passed over (their readers belong to other subsystems); an unknown tag
// fails the load after the pass finishes. Layouts follow the header's format version V (V >= 15: the
// relative-offset layout).
//
// The whole file stays in memory (an owned copy) until GameData_Free.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Info flag: the prototype object model (the standard prototypes are set up by the object runtime).
inline constexpr uint32_t kGameInfoPrototypeObjectModel = 0x8000u;

// Loads a game data file from memory. Installs the compiled game's link first (GameCodeLink_Load),
// resets the script table, reads and resolves as above. False, with one line per problem in `error`,
// when the file is malformed or the game data and the compiled game disagree; a failed load must not
// be started. Binding the scripts and running the global scripts follows with Script_Prepare.
bool GameData_Load(const uint8_t* bytes, size_t size, std::string* error);
// Shutdown: forgets the loaded data and frees the link.
void GameData_Free();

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
