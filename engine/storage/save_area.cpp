#include "engine/storage/save_area.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "engine/base/debug_console.h"
#include "engine/base/memory_manager.h"
#include "engine/platform/file_system.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kFallbackGameFolder = "dorevu";

struct Roots {
    std::mutex mutex;
    bool programFolderSet = false;
    std::string programFolder;
    bool workingDirectorySet = false;
    std::string workingDirectory;
    std::string gameName;
    bool savePrePendKnown = false;
    std::string savePrePend;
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

// The folder the save areas of all games live in: XDG_DATA_HOME when it is an absolute path, else
// ~/.local/share (the home folder from HOME, or from the user database), else the temporary folder.
std::string DataHome() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg != nullptr && xdg[0] == '/') return xdg;
    std::string home;
    const char* homeEnv = std::getenv("HOME");
    if (homeEnv != nullptr && homeEnv[0] == '/') {
        home = homeEnv;
    } else if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_dir != nullptr &&
                                                          pw->pw_dir[0] == '/') {
        home = pw->pw_dir;
    }
    if (home.empty()) {
        std::error_code ec;
        const fs::path tmp = fs::temp_directory_path(ec);
        return (ec ? std::string("/tmp") : tmp.string()) + "/dorevu-data";
    }
    return home + "/.local/share";
}

std::string GameFolderName(const std::string& gameName) {
    std::string name = gameName;
    std::replace(name.begin(), name.end(), '/', '_');
    std::replace(name.begin(), name.end(), '\\', '_');
    if (name.empty() || name == "." || name == "..") return kFallbackGameFolder;
    return name;
}

std::string ProgramFolderLocked(Roots& r) {
    if (!r.programFolderSet) {
        r.programFolder = Folded(ExecutableFolder());
        r.programFolderSet = true;
    }
    return WithTrailingSeparator(r.programFolder);
}

std::string SavePrePendLocked(Roots& r) {
    if (!r.savePrePendKnown) {
        r.savePrePend = WithTrailingSeparator(Folded(DataHome() + "/" + GameFolderName(r.gameName)));
        r.savePrePendKnown = true;
        ReleaseConsole->Output("SavePrePend = %s\n", r.savePrePend.c_str());
    }
    return r.savePrePend;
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

bool EqualNoCaseAscii(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

bool MatchesLocked(const StringList& list, const std::string& fullName) {
    for (auto it = list.entries.rbegin(); it != list.entries.rend(); ++it) {
        if (it->prefix) {
            if (fullName.compare(0, it->text.size(), it->text) == 0) return true;
        } else if (EqualNoCaseAscii(it->text, fullName)) {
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

bool IsPlainFile(FILE* file) {
    struct stat st {};
    return ::fstat(::fileno(file), &st) == 0 && S_ISREG(st.st_mode);
}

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
        if (e.prefix && name.compare(0, e.text.size(), e.text) == 0) return true;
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

int LoadSave_BundlePath(std::string& out, const char* name) {
    out.clear();
    if (name == nullptr) return -1;
    const std::string full = LoadSave_FullName(name);
    if (full.empty()) return 0;
    std::error_code ec;
    const fs::path cwdPath = fs::current_path(ec);
    const std::string cwd = ec ? std::string() : Folded(cwdPath.string());

    Roots& r = TheRoots();
    std::lock_guard<std::mutex> lock(r.mutex);
    const std::string program = ProgramFolderLocked(r);
    const std::string working = r.workingDirectorySet ? r.workingDirectory : program;
    std::string rest;
    if (Below(full, cwd, &rest)) {
        std::string inProgram;
        out = Below(full, program, &inProgram) ? full : Joined(program, rest);
    } else if (Below(full, working, &rest)) {
        out = Joined(program, rest);
    } else if (r.unrestricted || MatchesLocked(r.readList, full)) {
        out = full;
    }
    return 0;
}

int LoadSave_SavePath(std::string& out, const char* name) {
    out.clear();
    if (name == nullptr || name[0] == '\0') return -1;
    const std::string full = LoadSave_FullName(name);
    if (full.empty()) return 0;
    std::error_code ec;
    const fs::path cwdPath = fs::current_path(ec);
    const std::string cwd = ec ? std::string() : Folded(cwdPath.string());

    Roots& r = TheRoots();
    std::unique_lock<std::mutex> lock(r.mutex);
    const bool listed = MatchesLocked(r.writeList, full);
    const std::string save = SavePrePendLocked(r);
    const std::string working =
        r.workingDirectorySet ? r.workingDirectory : ProgramFolderLocked(r);
    const bool unrestricted = r.unrestricted;
    lock.unlock();

    std::string rest;
    bool redirected = true;
    if (Below(full, save, &rest)) {
        out = full;
    } else if (Below(full, cwd, &rest) || Below(full, working, &rest)) {
        out = Joined(save, rest);
    } else {
        redirected = false;
        if (unrestricted || listed) {
            out = full;
        } else {
            DebugConsole->Output("Error! not allowing file operation with filename '%s'.\n", full.c_str());
        }
    }
    if (redirected && listed) DebugConsole->Output("Warning! Save location - redirected to: '%s'\n", out.c_str());
    return 0;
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
    if (path.empty()) return false;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
    return ::unlink(path.c_str()) == 0;
}

bool LoadSave_WriteSaveFile(const char* name, const void* data, size_t size) {
    std::string path;
    LoadSave_SavePath(path, name);
    if (path.empty()) return false;
    File_CreateFolderOf(path.c_str());
    FILE* file = File_OpenUTF8(path.c_str(), "wb");
    if (file == nullptr) return false;
    bool ok = true;
    if (size > 0 && data != nullptr) ok = std::fwrite(data, 1, size, file) == size;
    if (std::fclose(file) != 0) ok = false;
    return ok;
}

bool File_ExistsUTF8(const char* path) {
    FILE* file = File_OpenUTF8(path, "rb");
    if (file == nullptr) return false;
    const bool plain = IsPlainFile(file);
    std::fclose(file);
    return plain;
}

uint8_t* File_ReadAllUTF8(const char* path, int32_t* size) {
    if (size != nullptr) *size = 0;
    FILE* file = File_OpenUTF8(path, "rb");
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
    CreateDirectoryRecursive(text.substr(0, cut).c_str());
}
