#include "tools/game_data_builder/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace gamedata {

namespace {

bool Refuse(std::string* why, const std::string& reason) {
    if (why) *why = reason;
    return false;
}

// True when the file described is a regular file of at most `maxBytes`.
bool Acceptable(const struct stat& info, uint64_t maxBytes, std::string* why) {
    if (S_ISDIR(info.st_mode)) return Refuse(why, "it is a folder");
    if (!S_ISREG(info.st_mode)) return Refuse(why, "it is not a regular file");
    if (info.st_size < 0 || static_cast<uint64_t>(info.st_size) > maxBytes)
        return Refuse(why, "it is larger than " + std::to_string(maxBytes) + " bytes");
    return true;
}

class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor() {
        if (m_fd >= 0) ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

} // namespace

bool ReadInputFile(const std::string& path, uint64_t maxBytes, std::vector<uint8_t>* bytes, std::string* why) {
    bytes->clear();
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return Refuse(why, std::strerror(errno));
    if (!Acceptable(info, maxBytes, why)) return false;
    const Descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.get() < 0) return Refuse(why, std::strerror(errno));
    if (::fstat(file.get(), &info) != 0) return Refuse(why, std::strerror(errno));
    if (!Acceptable(info, maxBytes, why)) return false;

    // Read to the end, which may have moved since the check: one byte past the bound is enough to
    // refuse a file that grew.
    bytes->resize(static_cast<size_t>(info.st_size) + 1);
    size_t got = 0;
    for (;;) {
        if (got == bytes->size()) {
            if (got > maxBytes) {
                bytes->clear();
                return Refuse(why, "it is larger than " + std::to_string(maxBytes) + " bytes");
            }
            bytes->resize(static_cast<size_t>(std::min<uint64_t>(maxBytes + 1, uint64_t{got} * 2 + 4096)));
        }
        const ssize_t n = ::read(file.get(), bytes->data() + got, bytes->size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const std::string reason = std::strerror(errno);
            bytes->clear();
            return Refuse(why, reason);
        }
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    bytes->resize(got);
    return true;
}

} // namespace gamedata
