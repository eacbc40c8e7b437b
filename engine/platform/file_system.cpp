#include "engine/platform/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

bool CreateDirectoryRecursive(const char* path) {
    if (path == nullptr || path[0] == '\0') return false;
    std::string text(path);
    StripTrailingBackslash(text);
    std::error_code ec;
    if (fs::is_directory(text, ec)) return true;
    fs::create_directories(text, ec);
    return fs::is_directory(text, ec);
}

bool DirectoryExists(const char* path) {
    if (path == nullptr || path[0] == '\0') return false;
    struct stat st {};
    return ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

namespace {

bool EmptyFolderAt(int dirFd);

// Removes the folder `name` of the folder open as `folderFd`, whose lstat record is `st`, with
// everything in it. A folder without write or search permission is made writable first; the mode
// change does not follow a link put in the folder's place since the look, and neither does the open.
bool DestroyFolderIn(int folderFd, const char* name, const struct stat& st) {
    if ((st.st_mode & S_IWUSR) == 0 || (st.st_mode & S_IXUSR) == 0) {
        ::fchmodat(folderFd, name, (st.st_mode & 07777) | S_IRWXU, AT_SYMLINK_NOFOLLOW);
    }
    const int child = ::openat(folderFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    return child >= 0 && EmptyFolderAt(child) && ::unlinkat(folderFd, name, AT_REMOVEDIR) == 0;
}

// Empties the folder open as `dirFd` (never through a link) and returns whether all of it went.
bool EmptyFolderAt(int dirFd) {
    DIR* dir = ::fdopendir(dirFd);
    if (dir == nullptr) {
        ::close(dirFd);
        return false;
    }
    bool ok = true;
    while (ok) {
        errno = 0;
        dirent* entry = ::readdir(dir);
        if (entry == nullptr) break;
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        struct stat st {};
        if (::fstatat(::dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            ok = false;
            break;
        }
        if (S_ISDIR(st.st_mode)) {
            if (!DestroyFolderIn(::dirfd(dir), name, st)) ok = false;
        } else if (::unlinkat(::dirfd(dir), name, 0) != 0) {
            ok = false;
        }
    }
    ::closedir(dir); // closes dirFd too
    return ok;
}

} // namespace

bool Directory_DestroyAt(int folderFd, const char* name) {
    if (name == nullptr || name[0] == '\0') return false;
    struct stat st {};
    if (::fstatat(folderFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (S_ISLNK(st.st_mode)) return ::unlinkat(folderFd, name, 0) == 0;
    if (!S_ISDIR(st.st_mode)) return false;
    return DestroyFolderIn(folderFd, name, st);
}

bool Directory_Destroy(const char* path) {
    if (path == nullptr || path[0] == '\0') return false;
    std::string text(path);
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    const size_t cut = text.find_last_of('/');
    const std::string parent = cut == std::string::npos ? "." : cut == 0 ? "/" : text.substr(0, cut);
    const int folder = ::open(parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return false;
    const bool gone = Directory_DestroyAt(folder, text.c_str() + (cut == std::string::npos ? 0 : cut + 1));
    ::close(folder);
    return gone;
}

namespace {

// Separators are ASCII, so a byte search from the end never stops inside a UTF-8 sequence.
size_t LastSeparator(const std::string& path) { return path.find_last_of("/\\"); }

} // namespace

std::string ExtractFilePath(const std::string& path, bool withSeparator) {
    const size_t cut = LastSeparator(path);
    if (cut == std::string::npos) return std::string();
    return path.substr(0, withSeparator ? cut + 1 : cut);
}

std::string Filename_Drive(const std::string& path) {
    return path.size() >= 2 && path[1] == ':' ? path.substr(0, 2) : std::string();
}

std::string Filename_Ext(const std::string& path) {
    const size_t dot = path.find_last_of('.');
    return dot == std::string::npos ? std::string() : path.substr(dot);
}

std::string Filename_Name(const std::string& path) {
    const size_t cut = LastSeparator(path);
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

bool FileExists(const char* path) {
    if (path == nullptr || path[0] == '\0') return false;
    struct stat st {};
    return ::stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

bool Directory_Create(const char* path) {
    if (path == nullptr || path[0] == '\0') return false;
    return ::mkdir(path, 0777) == 0;
}

std::string& StripTrailingBackslash(std::string& path) {
    if (path.size() >= 2 && path.back() == '/') path.pop_back();
    return path;
}

std::string GetCurrentDirectoryUTF8() {
    std::string buffer(256, '\0');
    for (;;) {
        if (::getcwd(buffer.data(), buffer.size()) != nullptr) {
            buffer.resize(std::strlen(buffer.c_str()));
            return buffer;
        }
        // Only a buffer that is too small is worth another try; other failures give no folder.
        if (errno != ERANGE || buffer.size() >= (1u << 20)) return std::string();
        buffer.resize(buffer.size() * 2);
    }
}

FILE* File_OpenUTF8(const char* path, const char* mode) {
    if (path == nullptr || path[0] == '\0' || mode == nullptr) return nullptr;
    FILE* file = std::fopen(path, mode);
    if (file == nullptr) return nullptr;
    // A folder opens for reading on this platform; it is no file here.
    struct stat st {};
    if (::fstat(::fileno(file), &st) != 0 || S_ISDIR(st.st_mode)) {
        std::fclose(file);
        return nullptr;
    }
    return file;
}
