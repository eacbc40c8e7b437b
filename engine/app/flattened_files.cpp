/*
 * Moves files whose names encode a sub-folder path with '@' back into those folders.
 * RestoreFlattenedFiles lists the folder and filters out unsuitable entries, then
 * RestoreFlattenedFile splits each remaining name, opens the target folder beneath the base
 * descriptor and renames without replacing.
 */
#include "engine/app/flattened_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "engine/platform/file_beneath.h"

namespace {

std::string Join(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    return folder.back() == '/' ? folder + name : folder + '/' + name;
}

} // namespace

bool RestoreFlattenedFile(const std::string& folder, const std::string& name) {
    if (name.size() >= kFlattenedNameLimit || name.find('@') == std::string::npos) return false;
    std::vector<std::string> parts;
    size_t start = 0;
    // Splits at every '@' and keeps empty parts, so that "a@@b", "@a" and "a@" are refused by the
    // check below.
    for (;;) {
        const size_t at = name.find('@', start);
        parts.push_back(name.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) break;
        start = at + 1;
    }
    for (const std::string& p : parts)
        if (p.empty() || p == "." || p == "..") return false;
    // The folders are made and entered beneath the folder, never through a link (one put there by
    // whoever shipped or can write the folder would otherwise carry the file anywhere).
    std::string relative;
    for (size_t i = 0; i + 1 < parts.size(); ++i)
        relative += (i > 0 ? "/" : "") + parts[i];
    // O_PATH is enough here, since the descriptor only anchors the relative lookups and the
    // rename.
    const int base = ::open(folder.empty() ? "." : folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (base < 0) return false;
    const int target = Folder_OpenBeneath(base, relative, true); // failures: the move then fails
    // Never replaces what is there.
    const bool moved =
        target >= 0 && File_RenameNoReplaceAt(base, name.c_str(), target, parts.back().c_str());
    if (target >= 0) ::close(target);
    ::close(base);
    return moved;
}

void RestoreFlattenedFiles(const std::string& folder) {
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return;
    // Names are collected before anything is moved, because renaming entries during readdir could
    // change what the scan returns.
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name.empty() || name[0] == '.') continue; // hidden
        names.push_back(name);
    }
    ::closedir(dir);
    for (const std::string& name : names) {
        const std::string path = Join(folder, name);
        struct stat st {};
        // lstat does not follow links, so a symbolic link is skipped even if it leads to a regular
        // file.
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (::access(path.c_str(), W_OK) != 0) continue; // read-only
        RestoreFlattenedFile(folder, name);
    }
}
