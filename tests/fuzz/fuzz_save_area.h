// Private temporary folders for the fuzz programs that register the file and buffer built-ins: the XDG
// data home (so the save area) and the program folder (also the working directory), made once per
// process under /tmp and removed at exit. The save area refuses absolute names outside them while its
// unrestricted option is off, so no input reaches the user's files. The current directory is left
// alone (libFuzzer reads inputs and writes reproducers there): a relative name is read from the program
// folder and written into the save area, never opened there.
#pragma once

#include <dirent.h>
#include <stdlib.h>
#include <string.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "engine/storage/save_area.h"

struct FuzzSaveArea {
    std::string root;     // no trailing '/'
    std::string dataHome; // XDG_DATA_HOME
    std::string program;  // program folder and working directory, trailing '/'
    std::filesystem::path startCwd;
};

inline FuzzSaveArea& FuzzSaveArea_Get() {
    static FuzzSaveArea area;
    return area;
}

inline void FuzzSaveArea_Remove() {
    std::error_code ec;
    std::filesystem::remove_all(FuzzSaveArea_Get().root, ec);
}

inline void FuzzSaveArea_Make() {
    FuzzSaveArea& area = FuzzSaveArea_Get();
    char pattern[] = "/tmp/dorevu-fuzz-files-XXXXXX";
    if (!::mkdtemp(pattern)) {
        std::perror("mkdtemp");
        std::abort();
    }
    area.root = pattern;
    area.dataHome = area.root + "/data";
    area.program = area.root + "/program/";
    std::filesystem::create_directories(area.dataHome);
    std::filesystem::create_directories(area.program);
    ::setenv("XDG_DATA_HOME", area.dataHome.c_str(), 1);
    area.startCwd = std::filesystem::current_path();
    SaveArea_SetProgramFolder(area.program);
    SaveArea_SetWorkingDirectory(area.program);
    SaveArea_SetGameName("DorevuFuzz");
    SaveArea_SetUnrestricted(false);
    StringList_ClearAll();
    std::atexit(FuzzSaveArea_Remove);
}

// Whether a folder holds no entries (one that cannot be read counts as not empty).
inline bool FuzzSaveArea_FolderEmpty(const std::string& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return false;
    bool empty = true;
    while (const dirent* entry = ::readdir(dir)) {
        if (::strcmp(entry->d_name, ".") != 0 && ::strcmp(entry->d_name, "..") != 0) {
            empty = false;
            break;
        }
    }
    ::closedir(dir);
    return empty;
}

// Empties a folder (the folder itself stays), restoring permissions first should a built-in have
// changed them.
inline void FuzzSaveArea_EmptyFolder(const std::string& folder) {
    namespace fs = std::filesystem;
    // Most inputs write no file: one read of the folder settles it.
    if (FuzzSaveArea_FolderEmpty(folder)) return;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(it->path(), ec);
    }
}

// Between inputs: aborts when a built-in turned the unrestricted option on or moved the current
// directory; empties both folders.
inline void FuzzSaveArea_Reset() {
    const FuzzSaveArea& area = FuzzSaveArea_Get();
    if (SaveArea_IsUnrestricted() || std::filesystem::current_path() != area.startCwd) std::abort();
    FuzzSaveArea_EmptyFolder(area.dataHome);
    FuzzSaveArea_EmptyFolder(area.program);
}
