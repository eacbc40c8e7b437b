#include "engine/platform/file_beneath.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

namespace {

constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;

// Whether openat2 is missing from the running kernel (learnt at the first ENOSYS).
std::atomic<bool> s_noOpenat2{false};

// The components of a relative name; false when one is "." or "..".
bool Components(const std::string& relative, std::string* folded) {
    folded->clear();
    size_t start = 0;
    while (start <= relative.size()) {
        size_t end = relative.find('/', start);
        if (end == std::string::npos) end = relative.size();
        if (end > start) {
            const std::string part = relative.substr(start, end - start);
            if (part == "." || part == "..") return false;
            if (!folded->empty()) folded->push_back('/');
            folded->append(part);
        }
        start = end + 1;
    }
    return true;
}

int Openat2Folder(int rootFd, const std::string& relative) {
#ifdef SYS_openat2
    open_how how{};
    how.flags = kFolderFlags;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS;
    return static_cast<int>(
        ::syscall(SYS_openat2, rootFd, relative.empty() ? "." : relative.c_str(), &how, sizeof how));
#else
    (void)rootFd;
    (void)relative;
    errno = ENOSYS;
    return -1;
#endif
}

// One step of the walk: the folder `name` inside `folderFd`, never a link.
int OpenChild(int folderFd, const char* name) {
    const int fd = ::openat(folderFd, name, kFolderFlags | O_NOFOLLOW);
    struct stat st {};
    if (fd < 0) {
        // O_DIRECTORY refuses a link as no folder: it is told apart as what it is.
        if (errno == ENOTDIR && ::fstatat(folderFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISLNK(st.st_mode))
            errno = ELOOP;
        return -1;
    }
    // Should O_PATH with O_NOFOLLOW open a link itself, it is refused here.
    if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode)) {
        const int why = S_ISLNK(st.st_mode) ? ELOOP : ENOTDIR;
        ::close(fd);
        errno = why;
        return -1;
    }
    return fd;
}

int Walk(int rootFd, const std::string& folded, bool create) {
    int current = ::openat(rootFd, ".", kFolderFlags);
    size_t start = 0;
    while (current >= 0 && start < folded.size()) {
        size_t end = folded.find('/', start);
        if (end == std::string::npos) end = folded.size();
        const std::string name = folded.substr(start, end - start);
        int next = OpenChild(current, name.c_str());
        if (next < 0 && errno == ENOENT && create) {
            // Made here or by someone else meanwhile: either way it is opened as any other step.
            if (::mkdirat(current, name.c_str(), 0777) == 0 || errno == EEXIST)
                next = OpenChild(current, name.c_str());
        }
        const int why = errno;
        ::close(current);
        errno = why;
        current = next;
        start = end + 1;
    }
    return current;
}

} // namespace

int Folder_OpenBeneathByWalk(int rootFd, const std::string& relative, bool create) {
    std::string folded;
    if (!Components(relative, &folded)) {
        errno = EXDEV;
        return -1;
    }
    return Walk(rootFd, folded, create);
}

int Folder_OpenBeneath(int rootFd, const std::string& relative, bool create) {
    std::string folded;
    if (!Components(relative, &folded)) {
        errno = EXDEV;
        return -1;
    }
    if (!s_noOpenat2.load(std::memory_order_relaxed)) {
        const int fd = Openat2Folder(rootFd, folded);
        if (fd >= 0) return fd;
        // ENOSYS: an older kernel; EPERM: a system-call filter that does not know the call.
        if (errno == ENOSYS || errno == EPERM) {
            s_noOpenat2.store(true, std::memory_order_relaxed);
        } else if (errno != EAGAIN && !(create && errno == ENOENT)) {
            return -1;
        }
    }
    // Missing folders are made by the walk, which is as strict as openat2 about links; EAGAIN (a
    // rename elsewhere raced the resolution) is answered by the walk too.
    return Walk(rootFd, folded, create);
}

bool File_RenameNoReplaceAt(int fromFd, const char* from, int toFd, const char* to) {
    if (::renameat2(fromFd, from, toFd, to, RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    struct stat st {};
    if (::fstatat(toFd, to, &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT) return false;
    return ::renameat(fromFd, from, toFd, to) == 0;
}
