// The save area and file-name resolution, and the whole-file helpers the engine reads and writes by.
//
// Two roots: the program folder (the game data file's folder), from which files are read, and the
// save area, $XDG_DATA_HOME/dorevu/<game folder>/ (~/.local/share/dorevu/<game folder>/ when
// XDG_DATA_HOME is unset, empty or relative; SaveArea_DataHomeFrom for a user without a home folder),
// into which every write lands. The game folder is the game name made a plain folder name of its own
// (SaveArea_GameFolderName), so a game's header can never name another program's folder and two
// names never share one. When no private folder can be had, saves are not kept: every name that
// would lie in the save area is refused.
//
// A name as a script gives it (relative or absolute, '\' or '/' as separators) becomes a full name:
// '\' turns into '/', a relative name is joined to the current directory, and ".", ".." and repeated
// separators are folded lexically. The roots are then tested on whole path components ("/a/bc" is
// not under "/a/b"):
//
// LoadSave_SavePath, first rule that applies:
//   1. inside the save area: the full name unchanged;
//   2. inside the current directory: the save area + the part after the current directory;
//   3. inside the working directory: the save area + the part after the working directory;
//   4. otherwise refused (empty result) with "Error! not allowing file operation with filename
//      '%s'.\n" on the debug console, unless the unrestricted option is on or the full name matches
//      the write list: then the full name, with no message.
//   In rules 1 to 3 a name that passes through a symbolic link below the save area is refused the
//   same way; otherwise a full name matching the write list writes "Warning! Save location -
//   redirected to: '%s'\n" with the result. (The save area is tested first: on this platform the
//   current directory, usually the home folder, holds the save area, and a name already inside it
//   must not be moved a second time.)
// LoadSave_BundlePath, first rule that applies:
//   1. inside the current directory: the full name when it is inside the program folder too, else the
//      program folder + the part after the current directory;
//   2. inside the working directory: the program folder + the part after it;
//   3. otherwise refused without a message, unless the unrestricted option is on or the full name
//      matches the read list: then the full name.
//   In rules 1 and 2 a name that passes through a symbolic link below the program folder is refused.
//
// So nothing outside the save area, the program folder and the allow lists is ever opened, no link
// inside a root leads out of it, and a name refused for writing is refused for reading too. The allow
// lists hold the full names users picked in file dialogs (whole-name entries, compared byte for byte:
// on this platform "Save.txt" and "save.txt" are two files, and picking one grants only that one) and
// folders that engine parts register (prefix entries, compared byte for byte on whole path
// components). A game may register only folders inside its save area
// (SaveArea_AddWriteFolder).
//
// Every file or folder is then acted on beneath its root through descriptors (rooted_names.h), so a
// link swapped in after the check leads nowhere either.
//
// Blocks from the read helpers come from the memory manager; the caller frees them with
// MemoryManager_Free. The roots are fixed at start-up before scripts run; reads of them and of the
// allow lists take a lock, so the audio-group loading thread may resolve names too.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/platform/file_system.h"

// ---------------------------------------------------------------------------------------------------
// Roots and options

// The program folder with a trailing '/'. Until set: the folder of the running executable.
std::string SaveArea_GetProgramFolder();
// Sets the program folder (a relative one is made absolute against the current directory; folded and
// given a trailing '/'). Also the working directory's value until that is set on its own.
void SaveArea_SetProgramFolder(const std::string& folder);
// The working directory (what `working_directory` reports) with a trailing '/'; the program folder
// until set.
std::string SaveArea_GetWorkingDirectory();
void SaveArea_SetWorkingDirectory(const std::string& folder);

// The save area's full path with a trailing '/', computed from the environment at the first call after
// start or after SaveArea_SetGameName, and logged once as "SavePrePend = %s\n"; empty when saves are
// not kept (SaveArea_DataHomeFrom).
std::string SaveArea_GetSavePrePend();
// Sets the game name whose folder the save area is (SaveArea_GameFolderName). The save area is
// computed afresh at the next use.
void SaveArea_SetGameName(const std::string& name);
// The folder name a game name gives. The name is reduced: ASCII letters and digits, space, '-', '_',
// '.' (not as the first character) and printable characters beyond ASCII (whole UTF-8 sequences) are
// kept, every other byte becomes '_', and the result is cut to 96 bytes on a character boundary. A
// name the reduction leaves whole is its own folder name, unless it is nothing but spaces or one of
// the runtime's own folder names ("unnamed", "crash-reports"); any other name gives its reduction cut
// to 87 bytes ("unnamed" when only spaces are left), '~' and the first 8 hexadecimal digits of the
// SHA-1 digest of the whole name. The empty name gives "unnamed".
std::string SaveArea_GameFolderName(const std::string& gameName);

// The runtime's folder, the one holding every game's save area, with a trailing '/'
// ($XDG_DATA_HOME/dorevu/ and so on); empty when saves are not kept.
std::string SaveArea_GetRuntimeFolder();
// The folder crash reports go to: "crash-reports/" in the runtime's folder, which no game's save area
// is; empty when saves are not kept.
std::string SaveArea_GetCrashReportFolder();

// Where the data home (the folder that holds the runtime's folder) comes from, first that applies:
// an absolute XDG_DATA_HOME; the home folder (HOME when absolute, else the user database's entry)
// with "/.local/share"; an absolute XDG_RUNTIME_DIR that is a private folder; the folder
// "dorevu-data-<user id>" in the temporary folder, made when missing, when it is a private folder.
// Else empty: saves are not kept (said once on the error console when the save area is computed).
struct DataHomeSources {
    std::string xdgDataHome;
    std::string home;
    std::string xdgRuntimeDir;
    std::string tempFolder; // "/tmp" when empty or relative
    uid_t user = 0;
};
std::string SaveArea_DataHomeFrom(const DataHomeSources& sources);
// What stands for the user database's home folder of this user when HOME is not absolute (tests); null
// puts the user database back. Read when the save area is computed.
using SaveAreaHomeLookup = std::string (*)();
void SaveArea_SetHomeLookup(SaveAreaHomeLookup lookup);
// True when the path is a folder itself (not a link to one) owned by the user, with no write
// permission for its group or others.
bool SaveArea_IsPrivateFolder(const std::string& path, uid_t user);

// The unrestricted option: every absolute name is let through unchanged. Off at start.
bool SaveArea_IsUnrestricted();
void SaveArea_SetUnrestricted(bool on);

// ---------------------------------------------------------------------------------------------------
// Allow lists

struct StringList {
    struct Entry {
        std::string text;
        bool prefix;
    };
    std::vector<Entry> entries; // oldest first; "the front" is the end
};

enum class AllowList { Read, Write };

// Pushes a copy of the text ('\' turned into '/') onto the list; returns the stored text. A null text
// stores nothing and returns the empty text.
std::string StringList_Add(AllowList list, const char* text, bool prefix);
// True when a prefix entry of the list matches the text (whole-name entries are skipped).
bool StringList_ContainsPrefix(AllowList list, const char* text);
// True when an entry matches the full name: a prefix entry when the name begins with its bytes, a
// whole-name entry when the name equals it byte for byte.
bool StringList_Matches(AllowList list, const std::string& fullName);
// Empties both lists (start-up and tests).
void StringList_ClearAll();
// Registers a folder a game names as a prefix entry of the write list, once. Only a folder that
// resolves inside the save area (rules 1 to 3 of LoadSave_SavePath, no symbolic link on the way) is
// taken, by its resolved name; anything else is ignored. True when the folder is on the list.
bool SaveArea_AddWriteFolder(const char* name);

// ---------------------------------------------------------------------------------------------------
// Resolution

// The full name of a script name (see above); empty when the current directory cannot be had.
std::string LoadSave_FullName(const char* name);
// True when `path` is `root` or lies below it (whole components; both folded full names) and no name
// from below the root down to the path's last component is a symbolic link. Names that do not exist
// yet pass (nothing below a missing name can exist).
bool SaveArea_NoLinkBelow(const std::string& root, const std::string& path);
// The root a resolved name is acted on beneath (rooted_names.h): the save area when the name is the
// save area or lies below it, else the program folder likewise. `root` gets the root without its
// trailing '/', `rest` the part below it (empty for the root itself). False for a name in neither.
bool SaveArea_RootOf(const std::string& path, std::string* root, std::string* rest);
// True when the file the path names (every link resolved) lies inside the runtime's folder, the one
// holding every game's save area (its links resolved too), or when either cannot be resolved; false
// when saves are not kept.
bool SaveArea_LiesInRuntimeFolder(const std::string& path);
// True when the path, every link resolved, lies inside the runtime's folder or the program folder:
// files a game brought or wrote (or when it cannot be resolved). Helper programs are never started
// from there (installed as the spawn layer's refusal at start-up).
bool SaveArea_HoldsGameFiles(const std::string& path);
// -1 for a null name (out empty); 0 otherwise, out holding the resolved name or empty when refused.
int LoadSave_BundlePath(std::string& out, const char* name);
// -1 for a null or empty name (out empty); 0 otherwise, out holding the resolved name or empty when
// refused.
int LoadSave_SavePath(std::string& out, const char* name);

// ---------------------------------------------------------------------------------------------------
// Whole-file helpers (names in UTF-8). The read helpers return a new block of size + 1 bytes whose
// last byte is 0, or null; *size (when given) receives the byte count. Files of 2 GiB or more are not
// read (null).

uint8_t* LoadSave_ReadBundleFile(const char* name, int32_t* size = nullptr);
uint8_t* LoadSave_ReadSaveFile(const char* name, int32_t* size = nullptr);
bool LoadSave_BundleFileExists(const char* name);
bool LoadSave_SaveFileExists(const char* name);
// Deletes the save-area file of that name; true when deleted. Folders are not deleted.
bool LoadSave_DeleteSaveFile(const char* name);
// Writes the block as the whole save-area file (created or truncated; its folder created first).
// False when the name is refused or the file cannot be written.
bool LoadSave_WriteSaveFile(const char* name, const void* data, size_t size);

// The three below act on a path inside the save area or the program folder beneath that root, through
// no link (rooted_names.h); on any other path by the path itself.
// True when the path opens for binary reading as a plain file.
bool File_ExistsUTF8(const char* path);
// Reads a whole file into a new block (as the read helpers above); null when it cannot be read.
uint8_t* File_ReadAllUTF8(const char* path, int32_t* size = nullptr);
// Creates the folder that would hold the path, with every missing parent; a path with no separator
// creates nothing.
void File_CreateFolderOf(const char* path);
