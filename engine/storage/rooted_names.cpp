/*
 * Turns a path into a folder descriptor plus a last component and does the file work relative to
 * that descriptor. RootedName's constructor splits the path and takes one of two routes: beneath a
 * root, where a link as last component is not followed, or by the path as given. The SaveArea
 * functions build one, or two for a rename, act through it and let the destructor close the
 * folder. A constructor that fails leaves the descriptor negative, so callers must check IsOpen or
 * the result of Open or Stat.
 */
#include "engine/storage/rooted_names.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <cstdint>

#include "engine/platform/file_beneath.h"
#include "engine/platform/file_system.h"
#include "engine/storage/save_area.h"

namespace {

// Opens a folder by its own path (links followed), making it first when asked.
int OpenFolderByPath(const std::string& folder, bool create) {
    if (create) CreateDirectoryRecursive(folder.c_str());
    // O_PATH gives a descriptor that serves to anchor the *at calls, and O_DIRECTORY makes the
    // open fail on anything but a folder. A failed creation above shows up here too, as its result
    // is not looked at.
    return ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

void CloseKeepingErrno(int fd) {
    const int why = errno;
    ::close(fd);
    errno = why;
}

// The open flags of a C mode text; -1 for a text that is none.
int OpenFlagsOf(const char* mode) {
    if (mode == nullptr) return -1;
    int flags;
    switch (mode[0]) {
        case 'r': flags = O_RDONLY; break;
        case 'w': flags = O_WRONLY | O_CREAT | O_TRUNC; break;
        case 'a': flags = O_WRONLY | O_CREAT | O_APPEND; break;
        default: return -1;
    }
    for (const char* c = mode + 1; *c != '\0'; ++c) {
        // Only the access bits change: "w+b" becomes O_RDWR with O_CREAT and O_TRUNC kept, and 'b'
        // has no effect.
        if (*c == '+') flags = (flags & ~O_ACCMODE) | O_RDWR;
        if (*c == 'x') flags |= O_EXCL;
    }
    return flags;
}

bool WriteAll(int fd, const void* data, size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    while (size > 0) {
        const ssize_t put = ::write(fd, bytes, size);
        if (put < 0 && errno == EINTR) continue;
        // write may take fewer bytes than asked: 4 of 10 leaves 6 for the next turn. A result of 0
        // counts as failure, which keeps the loop from spinning.
        if (put <= 0) return false;
        bytes += put;
        size -= static_cast<size_t>(put);
    }
    return true;
}

// A name for a file made beside another: hidden, short (whatever the other's length) and new each
// time, so that O_EXCL rarely has to ask twice.
std::string FreshName() {
    static std::atomic<uint64_t> s_count{0};
    uint64_t value = 0;
    if (::getrandom(&value, sizeof value, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof value)) {
        // Without random bytes the process id fills the upper half and the counter the lower: id 5
        // and count 3 give 0000000500000003.
        value = static_cast<uint64_t>(::getpid()) << 32;
    }
    value ^= s_count.fetch_add(1, std::memory_order_relaxed);
    char name[40];
    std::snprintf(name, sizeof name, ".dorevu-%016" PRIx64 ".part", value);
    return name;
}

} // namespace

RootedName::RootedName(const std::string& path, bool createFolders) {
    std::string name = path;
    while (name.size() > 1 && name.back() == '/')
        name.pop_back();
    if (name.empty()) return;
    std::string root;
    std::string rest;
    // An empty rest means the name is the root itself, with no component beneath it to act on, so
    // it takes the route by path below.
    if (SaveArea_RootOf(name, &root, &rest) && !rest.empty()) {
        const size_t cut = rest.find_last_of('/');
        m_leaf = cut == std::string::npos ? rest : rest.substr(cut + 1);
        // These would name the opened folder itself or its parent, so the object stays closed.
        if (m_leaf == "." || m_leaf == "..") return;
        const int rootFd = OpenFolderByPath(root, createFolders);
        if (rootFd < 0) return;
        // For rest "a/b/c.txt" the folder is "a/b" and the leaf "c.txt"; for "c.txt" the folder
        // part is empty.
        m_folder = Folder_OpenBeneath(rootFd, cut == std::string::npos ? std::string() : rest.substr(0, cut),
                                      createFolders);
        CloseKeepingErrno(rootFd);
        m_beneath = true;
        return;
    }
    const size_t cut = name.find_last_of('/');
    m_leaf = cut == std::string::npos ? name : name.substr(cut + 1);
    // "x" gives ".", "/x" gives "/" and "/a/x" gives "/a".
    const std::string folder = cut == std::string::npos ? "." : cut == 0 ? "/" : name.substr(0, cut);
    m_folder = OpenFolderByPath(folder, createFolders);
}

RootedName::~RootedName() {
    // In RootedName(path).Open(flags) the temporary dies before the caller can look at errno, so
    // closing must not disturb it.
    if (m_folder >= 0) CloseKeepingErrno(m_folder);
}

int RootedName::AtFlags() const { return m_beneath ? AT_SYMLINK_NOFOLLOW : 0; }

int RootedName::Open(int flags, mode_t mode) const {
    if (m_folder < 0) return -1;
    return ::openat(m_folder, m_leaf.c_str(), flags | O_CLOEXEC | (m_beneath ? O_NOFOLLOW : 0), mode);
}

bool RootedName::Stat(struct stat* st) const {
    return m_folder >= 0 && ::fstatat(m_folder, m_leaf.c_str(), st, AtFlags()) == 0;
}

FILE* SaveArea_OpenFile(const std::string& path, const char* mode) {
    const int flags = OpenFlagsOf(mode);
    if (flags < 0) return nullptr;
    const int fd = RootedName(path).Open(flags);
    if (fd < 0) return nullptr;
    // A folder opens for reading on this platform; it is no file here.
    struct stat st {};
    // Asks about the descriptor, not the name, so the answer concerns the very file that was
    // opened.
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        CloseKeepingErrno(fd);
        return nullptr;
    }
    FILE* file = ::fdopen(fd, mode);
    // On success the stream owns fd and fclose closes it; on failure fd is still ours to close.
    if (file == nullptr) CloseKeepingErrno(fd);
    return file;
}

DIR* SaveArea_OpenFolder(const std::string& path) {
    const int fd = RootedName(path).Open(O_RDONLY | O_DIRECTORY);
    if (fd < 0) return nullptr;
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) CloseKeepingErrno(fd);
    return dir;
}

bool SaveArea_MakeFolder(const std::string& path) {
    const RootedName name(path, true);
    if (!name.IsOpen()) return false;
    ::mkdirat(name.Folder(), name.Leaf(), 0777);
    struct stat st {};
    // An existing folder makes mkdirat fail yet counts as success, while a plain file of that name
    // does not, so what is there now decides.
    return name.Stat(&st) && S_ISDIR(st.st_mode);
}

bool SaveArea_FolderExists(const std::string& path) {
    struct stat st {};
    return RootedName(path).Stat(&st) && S_ISDIR(st.st_mode);
}

bool SaveArea_DeleteFile(const std::string& path) {
    const RootedName name(path);
    struct stat st {};
    if (!name.Stat(&st) || S_ISDIR(st.st_mode)) return false;
    return ::unlinkat(name.Folder(), name.Leaf(), 0) == 0;
}

bool SaveArea_RenameNoReplace(const std::string& from, const std::string& to) {
    const RootedName source(from);
    const RootedName target(to);
    if (!source.IsOpen() || !target.IsOpen()) return false;
    return File_RenameNoReplaceAt(source.Folder(), source.Leaf(), target.Folder(), target.Leaf());
}

bool SaveArea_DestroyFolder(const std::string& path) {
    const RootedName name(path);
    return name.IsOpen() && Directory_DestroyAt(name.Folder(), name.Leaf());
}

bool SaveArea_ReplaceFile(const std::string& path, const void* data, size_t size) {
    const RootedName name(path);
    if (!name.IsOpen()) return false;
    std::string fresh;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        fresh = FreshName();
        fd = ::openat(name.Folder(), fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      0666);
        if (fd < 0 && errno != EEXIST) return false;
    }
    if (fd < 0) return false;
    bool ok = size == 0 || WriteAll(fd, data, size);
    // Some write errors show only at close, so its result also decides whether the new file may
    // take the name.
    if (::close(fd) != 0) ok = false;
    // renameat replaces a file (or a link, itself) of the name; it never writes through a link.
    if (ok && ::renameat(name.Folder(), fresh.c_str(), name.Folder(), name.Leaf()) == 0) return true;
    ::unlinkat(name.Folder(), fresh.c_str(), 0);
    return false;
}
