// The built-ins that work on whole files and folders by name (exists, delete, rename, copy, attributes,
// wildcard search, folders, environment variables) and the built-ins that take file names apart.
//
// Names resolve through the save area (engine/storage/save_area.h): reading looks in the save area
// first, then in the program folder; deleting, renaming, copying to and creating or destroying folders
// happen only in the save area. Folders never count as files. None of these raises an error for a
// missing or unreadable file; filename_dir and filename_path raise "null string passed to
// filename_dir" / "null string passed to filename_path" for a string without text.
//
// Attribute bits: 1 read-only (no owner write permission), 2 hidden (the name begins with '.'),
// 16 folder, 32 archive (every plain file); 4 (system) never appears on this platform.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

struct RValue;
class PLObjectBase;

// The attribute bits of a resolved name (masked with 0x37), 0 when it does not exist. Beneath a root
// the name is looked at through descriptors (rooted_names.h): a link there gives its own bits.
uint32_t File_GetAttributes(const char* path);

// Ends the open file_find_first search (tests and shutdown).
void FileFind_Reset();

#define DOREVU_FILE_BUILTIN(name) \
    void name(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args)

DOREVU_FILE_BUILTIN(F_FileExists);              // (name) -> 1 when a file in either root, else 0
DOREVU_FILE_BUILTIN(F_FileDelete);              // (name) -> 1 when the save-area file was deleted
DOREVU_FILE_BUILTIN(F_FileRename);              // (old, new) -> 1 on success; never replaces a file
DOREVU_FILE_BUILTIN(F_FileCopy);                // (source, destination) -> 0 on success, -1 on failure
DOREVU_FILE_BUILTIN(F_FileAttributes);          // (name, unused) -> attribute bits or 0
DOREVU_FILE_BUILTIN(F_FileFindFirst);           // (mask, attribute mask) -> first name or ""
DOREVU_FILE_BUILTIN(F_FileFindNext);            // () -> next name or ""
DOREVU_FILE_BUILTIN(F_FileFindClose);           // ()
DOREVU_FILE_BUILTIN(F_DirectoryCreate);         // (name) -> 1 when the folder exists afterwards
DOREVU_FILE_BUILTIN(F_DirectoryExists);         // (name) -> 1 or 0
DOREVU_FILE_BUILTIN(F_DirectoryDestroy);        // (name); never through a link out of the save area
DOREVU_FILE_BUILTIN(F_EnvironmentGetVariable);  // (name) -> value or ""
DOREVU_FILE_BUILTIN(F_FilenameName);            // (name) -> text after the last separator
DOREVU_FILE_BUILTIN(F_FilenamePath);            // (name) -> folder with its separator
DOREVU_FILE_BUILTIN(F_FilenameDir);             // (name) -> folder without its separator
DOREVU_FILE_BUILTIN(F_FilenameDrive);           // (name) -> "X:" or ""
DOREVU_FILE_BUILTIN(F_FilenameExt);             // (name) -> from the last '.' on, or ""
DOREVU_FILE_BUILTIN(F_FilenameChangeExt);       // (name, extension) -> the name with the new extension

#undef DOREVU_FILE_BUILTIN
