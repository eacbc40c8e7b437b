// Folders opened beneath a folder descriptor. A name checked once and then used by name again can be
// swapped for a symbolic link in between by anyone who may write the folder; a name followed here from
// an open folder, one component at a time, never through a link and never out of that folder, cannot.
// The callers then act on what they opened with the *at calls (openat, unlinkat, renameat2, mkdirat,
// fstatat) relative to the opened folder.
//
// Where the kernel has openat2, the whole walk is one call with RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS;
// where it has not (ENOSYS), each component is opened with openat and O_NOFOLLOW | O_DIRECTORY.
//
// Relative names are '/'-separated; empty components ("a//b") are skipped, and a "." or ".."
// component is refused (EXDEV): the callers pass names already folded. No locks: the calls are plain
// system calls; descriptors are opened with O_CLOEXEC.
#pragma once

#include <string>

// Opens the folder `relative` names beneath the folder open as `rootFd` ("" names that folder itself)
// as an O_PATH descriptor (good for the *at calls, not for reading entries). With `create`, every
// missing folder on the way is made (mode 0777 before the umask) and then opened the same way. -1 with
// errno when it fails: ELOOP for a link on the way, ENOTDIR for a component that is no folder, EXDEV
// for a "." or ".." component, ENOENT for a missing one.
int Folder_OpenBeneath(int rootFd, const std::string& relative, bool create);
// The same, always by the walk of openat calls (what runs where the kernel lacks openat2).
int Folder_OpenBeneathByWalk(int rootFd, const std::string& relative, bool create);

// Renames `from` in the folder `fromFd` to `to` in the folder `toFd` unless something is there
// already (renameat2 with RENAME_NOREPLACE; on a file system without it, a look for the new name
// first). Neither name is followed when it is a link. True when it was renamed.
bool File_RenameNoReplaceAt(int fromFd, const char* from, int toFd, const char* to);
