// Folder operations of the platform layer (POSIX): create a folder with its parents, test for a
// folder, and remove a folder tree without following symbolic links; and the path-text helpers that
// take names apart, test for a file, make one folder and read the current folder; and opening a file.
//
// Paths are UTF-8 texts passed to the system unchanged ('/' separates folders). No locks: the calls
// are plain system calls.
#pragma once

#include <cstdio>
#include <string>

// Creates the folder and every missing parent. False for a null or empty path and when a step fails;
// one trailing separator is ignored; true when the folder exists already.
bool CreateDirectoryRecursive(const char* path);

// True when the path names an existing folder (a symbolic link to a folder counts).
bool DirectoryExists(const char* path);

// Removes a folder with everything in it, deepest entries first. Symbolic links are never followed:
// a link (to a file or to a folder) is removed as the link itself, and when `path` itself is a link
// only the link goes. Folders without write permission are made writable so that their entries can
// go. Stops at the first entry that cannot be removed; true when the folder is gone afterwards.
bool Directory_Destroy(const char* path);
// The same for the entry `name` of the folder open as `folderFd` (an O_PATH descriptor will do).
bool Directory_DestroyAt(int folderFd, const char* name);

// ---------------------------------------------------------------------------------------------------
// Path texts and single folder steps.
//
// On this platform '/' separates folders wherever the engine's Windows-born helpers used '\': folders
// are joined with '/', and the helpers that take names apart accept both '/' and '\' as separators
// (script code may still write either), while StripTrailingBackslash removes a trailing '/'.

// The path up to its last '/' or '\', the separator included when asked; "" when there is none or
// the result would be empty.
std::string ExtractFilePath(const std::string& path, bool withSeparator);
// The drive part: the first two characters when the second is ':' ("C:"), else "".
std::string Filename_Drive(const std::string& path);
// From the last '.' on (the dot included); "" when there is none.
std::string Filename_Ext(const std::string& path);
// The text after the last '/' or '\'; the whole path when there is none.
std::string Filename_Name(const std::string& path);
// True when the path exists and is neither a folder nor a device (sockets and pipes count as devices):
// a plain file, or a symbolic link to one.
bool FileExists(const char* path);
// One folder step (mkdir with mode 0777 before the umask): true when it was made; false when it
// exists already, its parent is missing or the path is null or empty.
bool Directory_Create(const char* path);
// Removes one trailing '/' in place when the path has at least 2 characters ("/" stays).
std::string& StripTrailingBackslash(std::string& path);
// The process's current folder; "" when it cannot be had (removed, or not reachable).
std::string GetCurrentDirectoryUTF8();

// Opens a path with a C mode text ("rb", "wb", "a+", ...); null when it cannot be opened, and when a
// path opened for reading only is not a plain file (a folder never opens).
FILE* File_OpenUTF8(const char* path, const char* mode);
