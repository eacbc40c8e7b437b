#include "engine/platform/descriptor_limit.h"

#include <dirent.h>
#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

namespace {

// The descriptors open now: the entries of /proc/self/fd, less the one that reads them; `limit` when
// not even that one could be opened, -1 when the folder cannot be read for another reason.
int64_t OpenDescriptors(int64_t limit) {
    DIR* folder = ::opendir("/proc/self/fd");
    if (!folder) return errno == EMFILE || errno == ENFILE ? limit : -1;
    int64_t count = 0;
    while (const dirent* entry = ::readdir(folder)) {
        if (entry->d_name[0] != '.') ++count;
    }
    ::closedir(folder);
    return count - 1;
}

} // namespace

int64_t Descriptors_RaiseLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return -1;
    const rlim_t target = std::min<rlim_t>(limit.rlim_max, static_cast<rlim_t>(kDescriptorSoftTarget));
    if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= target) {
        return limit.rlim_cur == RLIM_INFINITY ? INT64_MAX : static_cast<int64_t>(limit.rlim_cur);
    }
    limit.rlim_cur = target;
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0 && ::getrlimit(RLIMIT_NOFILE, &limit) != 0) return -1;
    return static_cast<int64_t>(limit.rlim_cur);
}

int64_t Descriptors_Free() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return INT64_MAX;
    const int64_t open = OpenDescriptors(static_cast<int64_t>(limit.rlim_cur));
    if (open < 0) return INT64_MAX;
    return static_cast<int64_t>(limit.rlim_cur) - open;
}
