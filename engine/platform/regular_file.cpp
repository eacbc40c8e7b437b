/*
 * Opens a path only when it names a regular file both before and after the open, then reads at
 * given offsets. Open first closes what the object held, and stores the descriptor and size only
 * after the last check, so a failed Open leaves the object closed with size 0.
 * RegularFile_ReadWhole joins Open and ReadAt on a local object, whose destructor closes the file
 * on each return.
 */
#include "engine/platform/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

const char* KindOf(mode_t mode) {
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return nullptr;
}

// Lets a failing branch set its message and return in one statement; a null `why` skips the
// message and a null path counts as empty.
RegularFileOpen Say(std::string* why, RegularFileOpen result, const char* path, const std::string& reason) {
    if (why) *why = std::string(path ? path : "") + reason;
    return result;
}

RegularFileOpen NotRegular(std::string* why, const char* path, mode_t mode) {
    const char* kind = KindOf(mode);
    return Say(why, RegularFileOpen::Refused, path,
               kind ? std::string(" is ") + kind + ", not a regular file" : std::string(" is not a regular file"));
}

} // namespace

RegularFile::~RegularFile() { Close(); }

void RegularFile::Close() {
    // Setting the descriptor back to -1 makes a second Close do nothing, which the destructor
    // relies on after an explicit Close.
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    m_size = 0;
}

RegularFileOpen RegularFile::Open(const char* path, std::string* why) {
    Close();
    if (!path || !*path) return Say(why, RegularFileOpen::Missing, "", "(no name) does not name a file");
    struct stat named {};
    if (::stat(path, &named) != 0) return Say(why, RegularFileOpen::Missing, path, " cannot be found");
    if (!S_ISREG(named.st_mode)) return NotRegular(why, path, named.st_mode);
    // Without O_NONBLOCK a FIFO put in the file's place since the stat would hold the open until a
    // writer comes.
    int fd;
    do {
        fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return Say(why, RegularFileOpen::Missing, path, " cannot be opened for reading");
    struct stat opened {};
    if (::fstat(fd, &opened) != 0) {
        ::close(fd);
        return Say(why, RegularFileOpen::Missing, path, " cannot be opened for reading");
    }
    if (!S_ISREG(opened.st_mode)) {
        ::close(fd);
        return NotRegular(why, path, opened.st_mode);
    }
    // Both looks can find a regular file and still not the same one; device and inode number
    // together tell them apart.
    if (opened.st_dev != named.st_dev || opened.st_ino != named.st_ino) {
        ::close(fd);
        return Say(why, RegularFileOpen::Refused, path, " was replaced while it was being opened");
    }
    // The flag was needed for the open only. When the flags cannot be read it stays set, and the
    // open still counts as successful.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    m_fd = fd;
    m_size = static_cast<uint64_t>(opened.st_size);
    return RegularFileOpen::Opened;
}

bool RegularFile::ReadAt(uint64_t offset, void* into, size_t length) const {
    if (m_fd < 0) return false;
    auto* out = static_cast<unsigned char*>(into);
    while (length > 0) {
        // One read of at most 1 GiB: larger counts are cut short by the system anyway.
        const size_t chunk = length < (size_t{1} << 30) ? length : (size_t{1} << 30);
        // pread leaves the descriptor's own position alone, so calls may come in any order and the
        // method can be const.
        const ssize_t got = ::pread(m_fd, out, chunk, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        // Zero means the file ended before `length` bytes were read. Bytes already read stay in
        // `into`, so after false its content is partial.
        if (got <= 0) return false;
        out += got;
        offset += static_cast<uint64_t>(got);
        length -= static_cast<size_t>(got);
    }
    return true;
}

RegularFileOpen RegularFile_ReadWhole(const char* path, uint64_t maxBytes, std::string* out, std::string* why) {
    out->clear();
    RegularFile file;
    const RegularFileOpen opened = file.Open(path, why);
    if (opened != RegularFileOpen::Opened) return opened;
    // A file of exactly `maxBytes` passes. The size is the one taken at open: a file that shrinks
    // later fails in ReadAt, and one that grows is read up to the old size.
    if (file.Size() > maxBytes)
        return Say(why, RegularFileOpen::Refused, path,
                   " is " + std::to_string(file.Size()) + " bytes, more than the " + std::to_string(maxBytes) +
                       " read from it");
    out->resize(static_cast<size_t>(file.Size()));
    if (!file.ReadAt(0, out->data(), out->size())) {
        out->clear();
        return Say(why, RegularFileOpen::Refused, path, " could not be read whole");
    }
    return RegularFileOpen::Opened;
}
