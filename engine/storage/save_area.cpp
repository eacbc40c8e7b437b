#include "engine/storage/save_area.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "engine/base/debug_console.h"
#include "engine/base/memory_manager.h"
#include "engine/base/sha1.h"
#include "engine/platform/file_system.h"
#include "engine/storage/rooted_names.h"
#include "engine/platform/process_spawn.h"

namespace fs = std::filesystem;

namespace {

// Every game's save area is a folder of its own inside this one, so that no game name can choose
// another program's folder in the data home.
constexpr const char* kRuntimeFolder = "dorevu";
// The folder of a game without a usable name.
constexpr const char* kFallbackGameFolder = "unnamed";
// The folder of the crash reports, which no game name gives.
constexpr const char* kCrashReportFolder = "crash-reports";
// Longest folder name made from a game name, in bytes (well inside every file system's limit).
constexpr size_t kMaxGameFolderBytes = 96;
// The hexadecimal digits of the hash a changed name's folder ends in.
constexpr size_t kShortHashDigits = 8;

struct Roots {
    std::mutex mutex;
    bool programFolderSet = false;
    std::string programFolder;
    bool workingDirectorySet = false;
    std::string workingDirectory;
    std::string gameName;
    bool savePrePendKnown = false;
    std::string savePrePend;   // empty when saves are not kept
    std::string runtimeFolder; // the folder of every game's save area; empty as savePrePend
    bool unrestricted = false;
    StringList readList;
    StringList writeList;
};

Roots& TheRoots() {
    static Roots roots;
    return roots;
}

std::string WithTrailingSeparator(std::string folder) {
    if (folder.empty() || folder.back() != '/') folder.push_back('/');
    return folder;
}

std::string Folded(const std::string& path) { return fs::path(path).lexically_normal().string(); }

std::string ExecutableFolder() {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty()) {
        const fs::path cwd = fs::current_path(ec);
        return ec ? std::string("/") : WithTrailingSeparator(cwd.string());
    }
    return WithTrailingSeparator(exe.parent_path().string());
}

SaveAreaHomeLookup g_HomeLookup = nullptr;

std::string UserDatabaseHome() {
    const passwd* pw = ::getpwuid(::getuid());
    return pw != nullptr && pw->pw_dir != nullptr ? std::string(pw->pw_dir) : std::string();
}

// The folder the save areas of all games live in, from the environment (SaveArea_DataHomeFrom).
std::string DataHome() {
    DataHomeSources sources;
    if (const char* xdg = std::getenv("XDG_DATA_HOME")) sources.xdgDataHome = xdg;
    const char* homeEnv = std::getenv("HOME");
    if (homeEnv != nullptr && homeEnv[0] == '/') {
        sources.home = homeEnv;
    } else {
        sources.home = g_HomeLookup != nullptr ? g_HomeLookup() : UserDatabaseHome();
    }
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR")) sources.xdgRuntimeDir = runtime;
    std::error_code ec;
    const fs::path tmp = fs::temp_directory_path(ec);
    sources.tempFolder = ec ? std::string("/tmp") : tmp.string();
    sources.user = ::getuid();
    return SaveArea_DataHomeFrom(sources);
}

// The length of the UTF-8 sequence at `p` (of `left` bytes) when it is a whole, shortest-form
// sequence of a printable character beyond ASCII (U+00A0 and up, no surrogates); else 0.
size_t PrintableUtf8Length(const unsigned char* p, size_t left) {
    size_t length;
    uint32_t code;
    if (p[0] >= 0xC2 && p[0] <= 0xDF) {
        length = 2;
        code = p[0] & 0x1Fu;
    } else if (p[0] >= 0xE0 && p[0] <= 0xEF) {
        length = 3;
        code = p[0] & 0x0Fu;
    } else if (p[0] >= 0xF0 && p[0] <= 0xF4) {
        length = 4;
        code = p[0] & 0x07u;
    } else {
        return 0;
    }
    if (left < length) return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80) return 0;
        code = (code << 6) | (p[i] & 0x3Fu);
    }
    const uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < smallest[length] || code < 0xA0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

} // namespace

namespace {

// The name reduced to kept bytes (see SaveArea_GameFolderName), at most `limit` bytes, cut on a
// character boundary.
std::string Reduced(const std::string& gameName, size_t limit) {
    std::string folder;
    const auto* bytes = reinterpret_cast<const unsigned char*>(gameName.data());
    for (size_t i = 0; i < gameName.size() && folder.size() < limit;) {
        const unsigned char c = bytes[i];
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' || c == '-' ||
            c == '_' || (c == '.' && !folder.empty())) {
            folder.push_back(static_cast<char>(c));
            ++i;
        } else if (const size_t n = PrintableUtf8Length(bytes + i, gameName.size() - i); n > 0) {
            if (folder.size() + n > limit) break;
            folder.append(gameName, i, n);
            i += n;
        } else {
            folder.push_back('_');
            ++i;
        }
    }
    return folder;
}

// The first 32 bits of the SHA-1 digest of the whole name, as 8 lower-case hexadecimal digits.
std::string ShortHash(const std::string& gameName) {
    SHA1Context context;
    SHA1_Init(&context);
    SHA1_Update(&context, gameName.data(), gameName.size());
    SHA1_Final(&context);
    char text[9];
    std::snprintf(text, sizeof text, "%08x", context.digest[0]);
    return text;
}

bool IsRuntimesOwnFolder(const std::string& folder) {
    return folder == kFallbackGameFolder || folder == kCrashReportFolder;
}

} // namespace

std::string SaveArea_GameFolderName(const std::string& gameName) {
    // Kept: ASCII letters and digits, space, '-', '_', '.' (not first) and printable characters beyond
    // ASCII; every other byte becomes '_'. So the name is one plain folder name: no separator, no "."
    // or "..", no control character, no hidden folder.
    if (gameName.empty()) return kFallbackGameFolder;
    const std::string folder = Reduced(gameName, kMaxGameFolderBytes);
    const bool blank = folder.find_first_not_of(' ') == std::string::npos;
    if (folder == gameName && !blank && !IsRuntimesOwnFolder(folder)) return folder;
    // The reduction changed or cut the name, or it names one of the runtime's own folders: the hash of
    // the whole name keeps the folders of different names apart. No name is kept whole with a '~' in
    // it, so no kept name meets a hashed one.
    std::string base = Reduced(gameName, kMaxGameFolderBytes - 1 - kShortHashDigits);
    if (base.find_first_not_of(' ') == std::string::npos) base = kFallbackGameFolder;
    return base + '~' + ShortHash(gameName);
}

void SaveArea_SetHomeLookup(SaveAreaHomeLookup lookup) {
    g_HomeLookup = lookup;
}

bool SaveArea_IsPrivateFolder(const std::string& path, uid_t user) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == user &&
           (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

std::string SaveArea_DataHomeFrom(const DataHomeSources& sources) {
    auto absolute = [](const std::string& path) { return !path.empty() && path[0] == '/'; };
    if (absolute(sources.xdgDataHome)) return sources.xdgDataHome;
    if (absolute(sources.home)) return sources.home + "/.local/share";
    // Without a home folder: a folder only this user can write, never one another user could have
    // made first or pointed elsewhere.
    if (absolute(sources.xdgRuntimeDir) && SaveArea_IsPrivateFolder(sources.xdgRuntimeDir, sources.user))
        return sources.xdgRuntimeDir;
    const std::string temp = absolute(sources.tempFolder) ? sources.tempFolder : std::string("/tmp");
    const std::string folder = temp + "/dorevu-data-" + std::to_string(sources.user);
    ::mkdir(folder.c_str(), 0700); // it may be there already: the test below decides
    if (SaveArea_IsPrivateFolder(folder, sources.user)) return folder;
    return std::string();
}

namespace {

std::string ProgramFolderLocked(Roots& r) {
    if (!r.programFolderSet) {
        r.programFolder = Folded(ExecutableFolder());
        r.programFolderSet = true;
    }
    return WithTrailingSeparator(r.programFolder);
}

std::string SavePrePendLocked(Roots& r) {
    if (!r.savePrePendKnown) {
        const std::string dataHome = DataHome();
        r.runtimeFolder =
            dataHome.empty() ? std::string() : WithTrailingSeparator(Folded(dataHome + "/" + kRuntimeFolder));
        r.savePrePendKnown = true;
        if (r.runtimeFolder.empty()) {
            r.savePrePend.clear();
            ErrorConsole->Output(
                "Saves are not kept: there is no home folder and no private folder for them\n");
        } else {
            r.savePrePend = r.runtimeFolder + SaveArea_GameFolderName(r.gameName) + "/";
            ReleaseConsole->Output("SavePrePend = %s\n", r.savePrePend.c_str());
        }
    }
    return r.savePrePend;
}

std::string RuntimeFolderLocked(Roots& r) {
    SavePrePendLocked(r);
    return r.runtimeFolder;
}

// When `full` is `root` itself or lies below it (whole components), stores the part after the root
// (without a leading separator) and returns true.
bool Below(const std::string& full, const std::string& root, std::string* rest) {
    if (root.empty()) return false;
    std::string base = root;
    if (base.size() > 1 && base.back() == '/') base.pop_back();
    if (full == base) {
        rest->clear();
        return true;
    }
    if (base == "/") {
        if (full.empty() || full[0] != '/') return false;
        *rest = full.substr(1);
        return true;
    }
    if (full.size() > base.size() && full.compare(0, base.size(), base) == 0 && full[base.size()] == '/') {
        *rest = full.substr(base.size() + 1);
        return true;
    }
    return false;
}

std::string Joined(const std::string& folderWithSeparator, const std::string& rest) {
    return folderWithSeparator + rest;
}

// A prefix entry covers the name itself and what lies below it, by whole components: "/a/b" covers
// "/a/b" and "/a/b/c", not "/a/bc". An empty entry covers nothing.
bool PrefixCovers(const std::string& entry, const std::string& name) {
    if (entry.empty() || name.compare(0, entry.size(), entry) != 0) return false;
    return name.size() == entry.size() || entry.back() == '/' || name[entry.size()] == '/';
}

bool MatchesLocked(const StringList& list, const std::string& fullName) {
    for (auto it = list.entries.rbegin(); it != list.entries.rend(); ++it) {
        if (it->prefix) {
            if (PrefixCovers(it->text, fullName)) return true;
        } else if (it->text == fullName) {
            return true;
        }
    }
    return false;
}

StringList& ListOf(Roots& r, AllowList list) { return list == AllowList::Read ? r.readList : r.writeList; }

std::string Slashes(const char* text) {
    std::string s(text);
    std::replace(s.begin(), s.end(), '\\', '/');
    return s;
}

uint8_t* ReadResolved(int (*resolve)(std::string&, const char*), const char* name, int32_t* size) {
    if (size != nullptr) *size = 0;
    std::string path;
    resolve(path, name);
    if (path.empty()) return nullptr;
    return File_ReadAllUTF8(path.c_str(), size);
}

bool ExistsResolved(int (*resolve)(std::string&, const char*), const char* name) {
    std::string path;
    resolve(path, name);
    return !path.empty() && File_ExistsUTF8(path.c_str());
}

// The process's current directory, folded; empty when it cannot be had.
std::string FoldedCurrentDirectory() {
    std::error_code ec;
    const fs::path cwd = fs::current_path(ec);
    return ec ? std::string() : Folded(cwd.string());
}

// The name inside the save area that a full name stands for (rules 1 to 3 of LoadSave_SavePath);
// empty when it lies outside the save area, the current directory and the working directory.
std::string InSaveArea(const std::string& full, const std::string& cwd, const std::string& save,
                       const std::string& working) {
    std::string rest;
    if (save.empty()) return std::string(); // saves are not kept
    if (Below(full, save, &rest)) return full;
    if (Below(full, cwd, &rest) || Below(full, working, &rest)) return Joined(save, rest);
    return std::string();
}

bool IsPlainFile(FILE* file) {
    struct stat st {};
    return ::fstat(::fileno(file), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

bool SaveArea_NoLinkBelow(const std::string& root, const std::string& path) {
    std::string rest;
    if (!Below(path, root, &rest)) return false;
    std::string walked = root;
    if (walked.size() > 1 && walked.back() == '/') walked.pop_back();
    size_t start = 0;
    while (start < rest.size()) {
        size_t end = rest.find('/', start);
        if (end == std::string::npos) end = rest.size();
        if (end > start) {
            if (walked != "/") walked.push_back('/');
            walked.append(rest, start, end - start);
            struct stat st {};
            // A name that is not there ends the walk: nothing below it can be there either.
            if (::lstat(walked.c_str(), &st) != 0) return true;
            if (S_ISLNK(st.st_mode)) return false;
        }
        start = end + 1;
    }
    return true;
}

namespace {

// True when `path`, every link resolved, lies inside `folder` (its links resolved too) or cannot be
// resolved; false for an empty folder.
bool ResolvesInto(const std::string& path, const std::string& folder) {
    if (folder.empty()) return false;
    std::error_code ec;
    // What cannot be resolved counts as inside: the callers refuse what lies there.
    const std::string real = fs::weakly_canonical(path, ec).string();
    if (ec) return true;
    const std::string root = fs::weakly_canonical(folder, ec).string();
    if (ec) return true;
    std::string rest;
    return Below(real, root, &rest);
}

} // namespace

bool SaveArea_LiesInRuntimeFolder(const std::string& path) {
    return ResolvesInto(path, SaveArea_GetRuntimeFolder());
}

bool SaveArea_HoldsGameFiles(const std::string& path) {
    return SaveArea_LiesInRuntimeFolder(path) || ResolvesInto(path, SaveArea_GetProgramFolder());
}

namespace {
[[maybe_unused]] const bool s_helperRefusalInstalled =
    (Platform_SetHelperRefusal(SaveArea_HoldsGameFiles), true);
} // namespace

// ---------------------------------------------------------------------------------------------------
// Roots and options

std::string SaveArea_GetProgramFolder() {
    Roots& r = TheRoots();
    std::lock_guard<std::mutex> lock(r.mutex);
    return ProgramFolderLocked(r);
}

void SaveArea_SetProgramFolder(const std::string& folder) {
    std::string absolute = folder;
    std::replace(absolute.begin(), absolute.end(), '\\', '/');
    if (absolute.empty() || absolute[0] != '/') {
        std::error_code ec;
        const fs::path cwd = fs::current_path(ec);
        absolute = (ec ? std::string("/") : cwd.string()) + "/" + absolute;
    }
    Roots& r = TheRoots();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.programFolder = WithTrailingSeparator(Folded(absolute));
    r.programFolderSet = true;
}

std::string SaveArea_GetWorkingDirectory() {
    Roots& r = TheRoots();
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.workingDirectorySet ? r.workingDirectory : ProgramFolderLocked(r);
}

void SaveArea_SetWorkingDirectory(const std::string& folder) {
    Roots& r = TheRoots();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.workingDirectory = folder.empty() ? std::string() : WithTrailingSeparator(Folded(Slashes(folder.c_str())));
    r.workingDirectorySet = true;
}

std::string SaveArea_GetSavePrePend() {
    Roots& r = TheRoots();
    std::lock_guard<std::mutex> lock(r.mutex);
    return SavePrePendLocked(r);
}

std::string SaveArea_GetRuntimeFolder() {
    Roots& r = TheRoots();
    std::lock_guard<std::mutex> lock(r.mutex);
    return RuntimeFolderLocked(r);
}

std::string SaveArea_GetCrashReportFolder() {
    const std::string runtime = SaveArea_GetRuntimeFolder();
    return runtime.empty() ? std::string() : runtime + kCrashReportFolder + "/";
}

void SaveArea_SetGameName(const std::string& name) {
    Roots& r = TheRoots();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.gameName = name;
    r.savePrePendKnown = false;
}

bool SaveArea_IsUnrestricted() {
    Roots& r = TheRoots();
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.unrestricted;
}

void SaveArea_SetUnrestricted(bool on) {
    Roots& r = TheRoots();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.unrestricted = on;
}

// ---------------------------------------------------------------------------------------------------
// Allow lists

std::string StringList_Add(AllowList list, const char* text, bool prefix) {
    if (text == nullptr) return std::string();
    Roots& r = TheRoots();
    std::lock_guard<std::mutex> lock(r.mutex);
    ListOf(r, list).entries.push_back({Slashes(text), prefix});
    return ListOf(r, list).entries.back().text;
}

bool StringList_ContainsPrefix(AllowList list, const char* text) {
    if (text == nullptr) return false;
    const std::string name = Slashes(text);
    Roots& r = TheRoots();
    std::lock_guard<std::mutex> lock(r.mutex);
    for (const StringList::Entry& e : ListOf(r, list).entries) {
        if (e.prefix && PrefixCovers(e.text, name)) return true;
    }
    return false;
}

bool StringList_Matches(AllowList list, const std::string& fullName) {
    Roots& r = TheRoots();
    std::lock_guard<std::mutex> lock(r.mutex);
    return MatchesLocked(ListOf(r, list), fullName);
}

void StringList_ClearAll() {
    Roots& r = TheRoots();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.readList.entries.clear();
    r.writeList.entries.clear();
}

// ---------------------------------------------------------------------------------------------------
// Resolution

std::string LoadSave_FullName(const char* name) {
    if (name == nullptr) return std::string();
    std::string text = Slashes(name);
    if (text.empty() || text[0] != '/') {
        std::error_code ec;
        const fs::path cwd = fs::current_path(ec);
        if (ec || cwd.empty()) return std::string();
        text = cwd.string() + "/" + text;
    }
    return Folded(text);
}

bool SaveArea_RootOf(const std::string& path, std::string* root, std::string* rest) {
    Roots& r = TheRoots();
    std::unique_lock<std::mutex> lock(r.mutex);
    const std::string roots[] = {SavePrePendLocked(r), ProgramFolderLocked(r)};
    lock.unlock();
    for (const std::string& candidate : roots) {
        if (!Below(path, candidate, rest)) continue;
        *root = candidate;
        if (root->size() > 1 && root->back() == '/') root->pop_back();
        return true;
    }
    return false;
}

int LoadSave_BundlePath(std::string& out, const char* name) {
    out.clear();
    if (name == nullptr) return -1;
    const std::string full = LoadSave_FullName(name);
    if (full.empty()) return 0;
    const std::string cwd = FoldedCurrentDirectory();

    Roots& r = TheRoots();
    std::unique_lock<std::mutex> lock(r.mutex);
    const std::string program = ProgramFolderLocked(r);
    const std::string working = r.workingDirectorySet ? r.workingDirectory : program;
    std::string rest;
    if (Below(full, cwd, &rest)) {
        std::string inProgram;
        out = Below(full, program, &inProgram) ? full : Joined(program, rest);
    } else if (Below(full, working, &rest)) {
        out = Joined(program, rest);
    } else {
        if (r.unrestricted || MatchesLocked(r.readList, full)) out = full;
        return 0;
    }
    lock.unlock();
    // A symbolic link inside the program folder could lead anywhere: such names are refused.
    if (!SaveArea_NoLinkBelow(program, out)) out.clear();
    return 0;
}

int LoadSave_SavePath(std::string& out, const char* name) {
    out.clear();
    if (name == nullptr || name[0] == '\0') return -1;
    const std::string full = LoadSave_FullName(name);
    if (full.empty()) return 0;
    const std::string cwd = FoldedCurrentDirectory();

    Roots& r = TheRoots();
    std::unique_lock<std::mutex> lock(r.mutex);
    const bool listed = MatchesLocked(r.writeList, full);
    const std::string save = SavePrePendLocked(r);
    const std::string working =
        r.workingDirectorySet ? r.workingDirectory : ProgramFolderLocked(r);
    const bool unrestricted = r.unrestricted;
    lock.unlock();

    out = InSaveArea(full, cwd, save, working);
    if (out.empty()) {
        if (unrestricted || listed) {
            out = full;
        } else {
            DebugConsole->Output("Error! not allowing file operation with filename '%s'.\n", full.c_str());
        }
        return 0;
    }
    // A symbolic link inside the save area could lead anywhere: such names are refused.
    if (!SaveArea_NoLinkBelow(save, out)) {
        DebugConsole->Output("Error! not allowing file operation with filename '%s'.\n", full.c_str());
        out.clear();
        return 0;
    }
    if (listed) DebugConsole->Output("Warning! Save location - redirected to: '%s'\n", out.c_str());
    return 0;
}

bool SaveArea_AddWriteFolder(const char* name) {
    if (name == nullptr || name[0] == '\0') return false;
    const std::string full = LoadSave_FullName(name);
    if (full.empty()) return false;
    const std::string cwd = FoldedCurrentDirectory();
    Roots& r = TheRoots();
    std::lock_guard<std::mutex> lock(r.mutex);
    const std::string save = SavePrePendLocked(r);
    const std::string working = r.workingDirectorySet ? r.workingDirectory : ProgramFolderLocked(r);
    const std::string folder = InSaveArea(full, cwd, save, working);
    if (folder.empty() || !SaveArea_NoLinkBelow(save, folder)) return false;
    for (const StringList::Entry& e : r.writeList.entries)
        if (e.prefix && e.text == folder) return true;
    r.writeList.entries.push_back({folder, true});
    return true;
}

// ---------------------------------------------------------------------------------------------------
// Whole-file helpers

uint8_t* LoadSave_ReadBundleFile(const char* name, int32_t* size) {
    return ReadResolved(LoadSave_BundlePath, name, size);
}

uint8_t* LoadSave_ReadSaveFile(const char* name, int32_t* size) { return ReadResolved(LoadSave_SavePath, name, size); }

bool LoadSave_BundleFileExists(const char* name) { return ExistsResolved(LoadSave_BundlePath, name); }

bool LoadSave_SaveFileExists(const char* name) { return ExistsResolved(LoadSave_SavePath, name); }

bool LoadSave_DeleteSaveFile(const char* name) {
    std::string path;
    LoadSave_SavePath(path, name);
    return !path.empty() && SaveArea_DeleteFile(path);
}

bool LoadSave_WriteSaveFile(const char* name, const void* data, size_t size) {
    std::string path;
    LoadSave_SavePath(path, name);
    if (path.empty()) return false;
    File_CreateFolderOf(path.c_str());
    FILE* file = SaveArea_OpenFile(path, "wb");
    if (file == nullptr) return false;
    bool ok = true;
    if (size > 0 && data != nullptr) ok = std::fwrite(data, 1, size, file) == size;
    if (std::fclose(file) != 0) ok = false;
    return ok;
}

bool File_ExistsUTF8(const char* path) {
    if (path == nullptr || path[0] == '\0') return false;
    FILE* file = SaveArea_OpenFile(path, "rb");
    if (file == nullptr) return false;
    const bool plain = IsPlainFile(file);
    std::fclose(file);
    return plain;
}

uint8_t* File_ReadAllUTF8(const char* path, int32_t* size) {
    if (size != nullptr) *size = 0;
    if (path == nullptr || path[0] == '\0') return nullptr;
    FILE* file = SaveArea_OpenFile(path, "rb");
    if (file == nullptr) return nullptr;
    std::setvbuf(file, nullptr, _IOFBF, 32768);
    uint8_t* block = nullptr;
    if (std::fseek(file, 0, SEEK_END) == 0) {
        const long length = std::ftell(file);
        if (length >= 0 && length < INT32_MAX && std::fseek(file, 0, SEEK_SET) == 0) {
            block = static_cast<uint8_t*>(MemoryManager_Alloc(static_cast<size_t>(length) + 1, __FILE__, __LINE__, false));
            if (block != nullptr) {
                const size_t got = std::fread(block, 1, static_cast<size_t>(length), file);
                // A file that shrank since the seek gives what was there.
                block[got] = 0;
                if (size != nullptr) *size = static_cast<int32_t>(got);
            }
        }
    }
    std::fclose(file);
    return block;
}

void File_CreateFolderOf(const char* path) {
    if (path == nullptr) return;
    std::string text(path);
    size_t cut = text.find_last_of('/');
    if (cut == std::string::npos) cut = text.find_last_of('\\');
    if (cut == std::string::npos || cut == 0) return;
    SaveArea_MakeFolder(text.substr(0, cut));
}
