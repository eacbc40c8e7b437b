// Acting on resolved names beneath their root. LoadSave_SavePath and LoadSave_BundlePath check a name
// when they resolve it; whoever may write the save area could swap a folder of it for a symbolic link
// before the name is used. So every use opens the name afresh from a descriptor of its root: the
// folder holding the name's last component is opened beneath the root (file_beneath.h: no link
// followed, nothing outside reached), and the last component is acted on relative to that folder
// without following a link either. Each call resolves again; nothing keeps a name between calls.
//
// The root of a name is the save area when the name lies in it, else the program folder when it lies
// there (SaveArea_RootOf). A root itself may be reached through links, and a name that is a root is
// acted on by its own path. A name in neither root (a name the user picked in a file dialog, a folder
// an engine part registered, any name under the unrestricted option) is acted on by its own path too,
// as the user asked.
//
// Thread-safe: the calls read the roots under their lock and keep no state.
#pragma once

#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdio>
#include <string>

// A resolved name opened for use: the folder that holds its last component, open as a descriptor,
// and that component.
class RootedName {
  public:
    // Opens the folder of `path`'s last component (a trailing '/' is ignored). With `createFolders`
    // the missing folders on the way are made first, the root among them.
    explicit RootedName(const std::string& path, bool createFolders = false);
    ~RootedName();
    RootedName(const RootedName&) = delete;
    RootedName& operator=(const RootedName&) = delete;

    bool IsOpen() const { return m_folder >= 0; }
    // The folder's descriptor (O_PATH: for the *at calls) and the last component.
    int Folder() const { return m_folder; }
    const char* Leaf() const { return m_leaf.c_str(); }
    // 0, or AT_SYMLINK_NOFOLLOW when the name lies beneath a root (for fstatat and the like).
    int AtFlags() const;
    // openat of the last component with the open flags; beneath a root a link there is refused
    // (O_NOFOLLOW). -1 when the folder is not open.
    int Open(int flags, mode_t mode = 0666) const;
    // The lstat record of the last component beneath a root, its stat record otherwise.
    bool Stat(struct stat* st) const;

  private:
    int m_folder = -1;
    std::string m_leaf;
    bool m_beneath = false;
};

// Opens a resolved name with a C mode text ("rb", "wb", "a+", "r+b", ...) as File_OpenUTF8 does: null
// when it cannot be opened or is a folder. No folder is made.
FILE* SaveArea_OpenFile(const std::string& path, const char* mode);
// Opens a resolved folder for reading its entries; null when it cannot be opened or is no folder.
DIR* SaveArea_OpenFolder(const std::string& path);
// Makes the folder a resolved name names, with its missing parents; true when it is a folder
// afterwards.
bool SaveArea_MakeFolder(const std::string& path);
// True when a resolved name names a folder.
bool SaveArea_FolderExists(const std::string& path);
// Deletes the file a resolved name names (never a folder); true when deleted.
bool SaveArea_DeleteFile(const std::string& path);
// Renames one resolved name to another unless something has the new name already
// (File_RenameNoReplaceAt); true when renamed.
bool SaveArea_RenameNoReplace(const std::string& from, const std::string& to);
// Removes the folder a resolved name names with everything in it (Directory_DestroyAt).
bool SaveArea_DestroyFolder(const std::string& path);
// Writes the block as the whole file a resolved name names by way of a new file beside it: the bytes
// go to a fresh name made with O_EXCL in the same folder, which then takes the name's place (a file
// there is replaced, a folder is not). The folder is not made. True when the file was written.
bool SaveArea_ReplaceFile(const std::string& path, const void* data, size_t size);
