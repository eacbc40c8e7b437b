// Folder operations of the platform layer (POSIX): create a folder with its parents, test for a
// folder, and remove a folder tree without following symbolic links.
//
// Paths are UTF-8 texts passed to the system unchanged ('/' separates folders). No locks: the calls
// are plain system calls.
#pragma once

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
