/*
 * Turns the environment's settings into a list of font folders, and walks given folders for font
 * files. The walk recurses depth first over open descriptors: a folder's names are read first,
 * sorted, and then examined relative to that descriptor, so a subfolder's files land at its place
 * in the order. One Listing carries the found files, the entry count and the identities of the
 * starting folders through a whole call, so the limits hold for all folders together and not for
 * each.
 */
#include "engine/platform/font_folders.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>
#include <utility>

namespace {

std::string Variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

bool Absolute(const std::string& path) {
    return !path.empty() && path[0] == '/';
}

// The path without its trailing separators ("/" stays).
std::string Trimmed(std::string path) {
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// Trimming first keeps the separator single: "/a/" and "x" give "/a/x", and "/" gives "/x" instead
// of "//x".
std::string Joined(const std::string& folder, const std::string& name) {
    const std::string base = Trimmed(folder);
    return base == "/" ? base + name : base + "/" + name;
}

bool IsFontFile(const std::string& name) {
    const size_t dot = name.rfind('.');
    // A name that is nothing but ".ttf" is a hidden file without an extension, so a dot in first
    // place does not count.
    if (dot == std::string::npos || dot == 0) return false;
    const char* extension = name.c_str() + dot;
    return strcasecmp(extension, ".ttf") == 0 || strcasecmp(extension, ".otf") == 0 ||
           strcasecmp(extension, ".ttc") == 0;
}

class Listing {
  public:
    explicit Listing(const FontFolderLimits& limits) : m_limits(limits) {}

    // Lists a font folder, unless it was listed already.
    void Root(const std::string& folder) {
        if (Full()) return;
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return;
        struct stat st {};
        // Device and inode number identify the folder whatever path led to it, so a second
        // spelling or a link to the same folder is turned away here.
        if (::fstat(fd, &st) != 0 || !m_roots.emplace(st.st_dev, st.st_ino).second) {
            ::close(fd);
            return;
        }
        Folder(fd, Trimmed(folder), 0);
    }

    std::vector<std::string> TakeFiles() { return std::move(m_files); }

  private:
    bool Full() const { return m_files.size() >= m_limits.mostFiles || m_entries >= m_limits.mostEntries; }

    // Lists the folder open as `fd` (closed here), `depth` levels below its font folder.
    void Folder(int fd, const std::string& path, int depth) {
        // On success the stream owns the descriptor and closedir ends both; on failure it is still
        // ours to close.
        DIR* dir = ::fdopendir(fd);
        if (!dir) {
            ::close(fd);
            return;
        }
        std::vector<std::string> names;
        // The entry count is shared with the subfolders; when it runs out, reading stops but the
        // names already gathered are still examined.
        while (m_entries < m_limits.mostEntries) {
            const dirent* entry = ::readdir(dir);
            if (!entry) break;
            if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
            ++m_entries;
            names.emplace_back(entry->d_name);
        }
        // readdir promises no order, so the names are sorted to make the result repeatable.
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) {
            if (m_files.size() >= m_limits.mostFiles) break;
            struct stat st {};
            if (::fstatat(::dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
            if (S_ISREG(st.st_mode)) {
                if (IsFontFile(name)) m_files.push_back(Joined(path, name));
            } else if (S_ISDIR(st.st_mode) && depth < m_limits.mostDepth) {
                // O_NOFOLLOW refuses a link put in the folder's place since fstatat looked. Each
                // level keeps its descriptor open during the recursion, so mostDepth also bounds
                // the open descriptors.
                const int child =
                    ::openat(::dirfd(dir), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (child >= 0) Folder(child, Joined(path, name), depth + 1);
            }
        }
        ::closedir(dir); // closes fd too
    }

    // Held by reference: the limits must outlive the Listing.
    const FontFolderLimits& m_limits;
    std::vector<std::string> m_files;
    size_t m_entries = 0;
    std::set<std::pair<dev_t, ino_t>> m_roots;
};

} // namespace

std::vector<std::string> FontFolders_Standard() {
    std::vector<std::string> folders;
    const std::string home = Variable("HOME");
    const std::string dataHome = Variable("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is treated like an unset one and falls back to the home folder.
    if (Absolute(dataHome))
        folders.push_back(Joined(dataHome, "fonts"));
    else if (Absolute(home))
        folders.push_back(Joined(home, ".local/share/fonts"));
    std::string dataDirs = Variable("XDG_DATA_DIRS");
    if (dataDirs.empty()) dataDirs = "/usr/local/share:/usr/share";
    size_t start = 0;
    // For "/a:/b" the pieces start at 0 and 3, then start becomes 6, past the size of 5, and the
    // loop ends. Empty pieces fail the Absolute test.
    while (start <= dataDirs.size()) {
        size_t end = dataDirs.find(':', start);
        if (end == std::string::npos) end = dataDirs.size();
        const std::string dir = dataDirs.substr(start, end - start);
        if (Absolute(dir)) folders.push_back(Joined(dir, "fonts"));
        start = end + 1;
    }
    if (Absolute(home)) folders.push_back(Joined(home, ".fonts"));
    return folders;
}

std::vector<std::string> FontFolders_Files(const std::vector<std::string>& folders,
                                           const FontFolderLimits& limits) {
    Listing listing(limits);
    for (const std::string& folder : folders)
        listing.Root(folder);
    return listing.TakeFiles();
}
