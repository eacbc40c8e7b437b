// The program's own paths and the small platform helpers around them: the executable, the program
// folder, the save-area prefix, the temporary folder, the open-file dialog that asks for a game file,
// and the text helpers of the message and question dialogs.
//
// Folders are joined with '/' on this platform wherever the engine's Windows-born helpers used '\'
// (the path-text helpers themselves are in engine/platform/file_system.h). The program folder and the
// save-area prefix are those of the save area (engine/storage/save_area.h), which resolves every file
// name; this module only names them.
//
// Main thread only, except GetExecutablePath (any thread, computed once).
#pragma once

#include <cstdint>
#include <string>

#include "engine/base/hash_newlines.h" // ConvertHashNewlines, the dialogs' newline rule


// The running program file's full path (from /proc/self/exe); "" when it cannot be read. Computed once.
const std::string& GetExecutablePath();

// The program folder (the folder of the game data file) with a trailing '/'.
std::string GetProgramFolder();
// The program folder that belongs to a game data file path: the path up to its last '/' (or, when it
// has none, its last '\', written as '/'), that separator included; a path without separator lies in
// the current folder: "./".
std::string Paths_ProgramFolderOf(const std::string& gameFilePath);

// The save-area prefix: the folder every write lands in, with a trailing '/' (logged once as
// "SavePrePend = %s\n" on the release console). Folders are created by the writers, not here.
std::string GetSavePrePend();

// Start-up step: finds the temporary folder and keeps it (replacing an earlier one), and returns it:
// TMPDIR, else TMP, else TEMP (the first that is set and not empty), else "/tmp". No separator is
// appended.
std::string Paths_InitTempDirectory();
// A copy of the temporary folder kept by Paths_InitTempDirectory ("" before it ran); the built-in
// variable temp_directory.
std::string Paths_GetTempDirectory();

// Asks the user for a game file when none was found, through the open-file dialog of the file
// built-ins (engine/library/file_dialogs.h), starting in the current folder; the choice is returned
// when it names an existing file. "" when the user cancelled, when no dialog can be shown (a line on
// the debug console says so) and always without a display.
std::string File_OpenDialog();

// The smallest power of two not below n; 0 gives 0, and values above 2^31 give 0 (no 32-bit answer).
uint32_t NextPowerOfTwo(uint32_t n);

// The platform's answer for the vertex-buffer and buffer-conversion built-ins' platform query: always
// false here.
bool Platform_VertexBufferStub();
