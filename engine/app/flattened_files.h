// Flattened files: a packaging step may store a file of a sub-folder under one name with '@' in place
// of each folder separator ("levels@one.txt" for levels/one.txt). Start-up puts such files back.
//
// Only the program folder is searched, and only its plain, visible, writable files. A name is restored
// when it has at least one '@', is shorter than kFlattenedNameLimit bytes, and none of its parts is
// empty, "." or ".."; otherwise it is left alone. The folders are created (failures ignored) and the
// file moved, unless something already has the new name (then it stays where it is). The folders are
// made and entered from a descriptor of the folder, one at a time, never through a symbolic link: a
// link named like a prefix (shipped with the game or put there since) leaves the file where it is, so
// the move never carries it out of the folder.
#pragma once

#include <string>

inline constexpr size_t kFlattenedNameLimit = 2048;

// Restores every flattened file directly inside `folder` (once per process, before anything else).
void RestoreFlattenedFiles(const std::string& folder);
// Restores one file of `folder` by its name; true when it was moved.
bool RestoreFlattenedFile(const std::string& folder, const std::string& name);
