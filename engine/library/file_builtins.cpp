/*
 * Implements the script built-ins for files, folders and file names over two roots, the save area
 * and the program folder. Names go through LookUp for reading and through SaveResolved for
 * changes, and an empty path from either means there is nothing to work on. A wildcard search
 * gathers its names up front: F_FileFindFirst fills the shared g_find from both roots,
 * F_FileFindNext only steps through that list, and F_FileFindClose or a new search drops it. Only
 * one search can therefore be open at a time.
 */
#include "engine/library/file_builtins.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/base/debug_console.h"
#include "engine/base/memory_manager.h"
#include "engine/core/argument_readers.h"
#include "engine/core/runtime_error.h"
#include "engine/core/rvalue.h"
#include "engine/platform/file_system.h"
#include "engine/storage/rooted_names.h"
#include "engine/storage/save_area.h"

namespace {

// Scripts see these numbers both as results and as search masks, so the values must stay as they
// are.
constexpr uint32_t kAttrReadOnly = 1;
constexpr uint32_t kAttrHidden = 2;
constexpr uint32_t kAttrDirectory = 16;
constexpr uint32_t kAttrArchive = 32;
// 0x37 is 1 + 2 + 4 + 16 + 32: the four bits above and the system bit 4.
constexpr uint32_t kAttrMask = 0x37;

// While active, index is the position of the name handed out last; it equals names.size() once the
// search has run out. A search that found nothing never becomes active.
struct FindList {
    std::vector<std::string> names;
    size_t index = 0;
    bool active = false;
};

FindList g_find;

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// Looks a name up: the save area when the file is there, else the program folder; "" when neither.
std::string LookUp(const char* name) {
    std::string path;
    if (LoadSave_SaveFileExists(name)) {
        LoadSave_SavePath(path, name);
    } else if (LoadSave_BundleFileExists(name)) {
        LoadSave_BundlePath(path, name);
    }
    return path;
}

// The result is empty when the name has no usable place in the save area; callers test for that
// before they touch the disk.
std::string SaveResolved(const char* name) {
    std::string path;
    LoadSave_SavePath(path, name);
    return path;
}

// Expects the last path component as the name, since its first character decides the hidden bit. A
// writable file ".cfg" gives 32 + 2 = 34, a folder "data" without owner write permission gives 16
// + 1 = 17.
uint32_t AttributesOf(const std::string& name, const struct stat& st) {
    uint32_t a = 0;
    if (S_ISDIR(st.st_mode)) a |= kAttrDirectory;
    else a |= kAttrArchive;
    if ((st.st_mode & S_IWUSR) == 0) a |= kAttrReadOnly;
    if (!name.empty() && name[0] == '.') a |= kAttrHidden;
    return a & kAttrMask;
}

// Windows-style wildcards: '*' any run of characters, '?' one character (a whole UTF-8 sequence).
bool WildcardMatch(const char* pattern, const char* name) {
    const char* starPattern = nullptr;
    const char* starName = nullptr;
    // UTF-8 continuation bytes have the form 10xxxxxx, so skipping them lands on the start of the
    // next character and never inside one.
    auto nextChar = [](const char* p) {
        ++p;
        while ((static_cast<unsigned char>(*p) & 0xC0) == 0x80) ++p;
        return p;
    };
    while (*name != '\0') {
        if (*pattern == '*') {
            // Only the latest star is remembered. Once the text between two stars has matched,
            // letting the earlier one grow could not help, so no recursion is needed.
            starPattern = ++pattern;
            starName = name;
        } else if (*pattern == '?' || (*pattern != '\0' && *pattern == *name)) {
            if (*pattern == '?') {
                name = nextChar(name);
                ++pattern;
            } else {
                ++pattern;
                ++name;
            }
        } else if (starPattern != nullptr) {
            // The text after the star did not fit here, so the star takes one more character and
            // matching resumes. For "*b" on "abb" the star first takes "a"; "b" then matches too
            // early with one character left over, so the star grows to "ab" and the last "b" ends
            // the match.
            pattern = starPattern;
            starName = nextChar(starName);
            name = starName;
        } else {
            return false;
        }
    }
    while (*pattern == '*') ++pattern;
    // The name is used up, and trailing stars may stand for nothing: "a*" matches "a", while "a?"
    // does not.
    return *pattern == '\0';
}

// A script number as an unsigned 32-bit mask: truncated, taken modulo 2^32; NaN and numbers beyond
// the 64-bit range give 0.
uint32_t AttributeMaskOf(double value) {
    // The test is negated so that NaN, which fails both comparisons, gives 0 as well. The bound
    // lies just below 2^63, which keeps the cast to int64_t defined. A value of -1 becomes
    // 0xFFFFFFFF, a mask with every bit set.
    if (!(value > -9.2e18 && value < 9.2e18)) return 0;
    return static_cast<uint32_t>(static_cast<int64_t>(value));
}

// Folders pass only when the mask asks for them. Plain files pass when the mask names no other
// bit, or when they share one with it: masks 0 and 16 let all plain files through, mask 1 only the
// read-only ones, and mask 18 gives folders and hidden files.
bool PassesFilter(uint32_t a, uint32_t m) {
    if (a & kAttrDirectory) return (m & kAttrDirectory) != 0;
    return (m & ~kAttrDirectory) == 0 || (a & m) != 0;
}

// Keeps the first of equal names, so a file present in both roots is reported once.
void FindListAdd(FindList& list, const std::string& name) {
    if (name == "." || name == "..") return;
    if (std::find(list.names.begin(), list.names.end(), name) != list.names.end()) return;
    list.names.push_back(name);
}

// Lists the entries of the pattern's folder that match its last component, by name order.
void FindAllIn(FindList& list, const std::string& pattern, uint32_t mask) {
    if (pattern.empty()) return;
    const size_t cut = pattern.find_last_of('/');
    if (cut == std::string::npos) return;
    // A slash at position 0 means the root folder itself; cutting there would leave an empty
    // folder name.
    const std::string folder = cut == 0 ? "/" : pattern.substr(0, cut);
    std::string wildcard = pattern.substr(cut + 1);
    // On Windows "*.*" also finds names without a full stop, whereas WildcardMatch would insist on
    // one.
    if (wildcard == "*.*") wildcard = "*";
    DIR* dir = SaveArea_OpenFolder(folder);
    // A folder missing from one root adds nothing, and the search goes on with the other root.
    if (dir == nullptr) return;
    // An entry's attributes are its own: a link is not followed to learn them.
    std::vector<std::string> found;
    while (dirent* entry = ::readdir(dir)) {
        // Copied because the entry's storage may be reused by the next readdir.
        const std::string name = entry->d_name;
        if (name == "." || name == ".." || !WildcardMatch(wildcard.c_str(), name.c_str())) continue;
        struct stat st {};
        if (::fstatat(::dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (PassesFilter(AttributesOf(name, st), mask)) found.push_back(name);
    }
    ::closedir(dir);
    // readdir gives no particular order. Each root is sorted by itself, so the final list holds
    // the save area's names in order, followed by the new ones from the program folder.
    std::sort(found.begin(), found.end());
    for (const std::string& name : found) FindListAdd(list, name);
}

// A name argument that must have text; raises the message and gives null for a string without text.
const char* NamedArgument(const RValue* args, const char* message) {
    // Callers must stop on null, because they build a std::string from the result.
    if (args[0].Kind() == VALUE_STRING && RValue_GetCString(&args[0]) == nullptr) {
        Error_Runtime("%s", message);
        return nullptr;
    }
    return Arg_GetString(args, 0);
}

} // namespace

uint32_t File_GetAttributes(const char* path) {
    if (path == nullptr || path[0] == '\0') return 0;
    struct stat st {};
    if (!RootedName(path).Stat(&st)) return 0;
    const std::string text(path);
    const size_t cut = text.find_last_of('/');
    // Only the last component is passed on, so a file inside a folder such as ".config" is not
    // taken for hidden.
    return AttributesOf(cut == std::string::npos ? text : text.substr(cut + 1), st);
}

void FileFind_Reset() { g_find = FindList{}; }

void F_FileExists(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    const char* name = Arg_GetString(args, 0);
    RValue_SetReal(&result, LoadSave_BundleFileExists(name) || LoadSave_SaveFileExists(name) ? 1.0 : 0.0);
}

void F_FileDelete(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    const char* name = Arg_GetString(args, 0);
    // A name that is no file in the save area gives 0 without a delete being tried, even when the
    // program folder has that file.
    RValue_SetReal(&result, LoadSave_SaveFileExists(name) && LoadSave_DeleteSaveFile(name) ? 1.0 : 0.0);
}

void F_FileRename(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    const std::string from = Arg_GetString(args, 0);
    const std::string to = Arg_GetString(args, 1);
    RValue_SetReal(&result, 0.0);
    // A file that exists only in the program folder cannot be renamed, so it ends here with 0.
    if (!LoadSave_SaveFileExists(from.c_str())) return;
    const std::string oldPath = SaveResolved(from.c_str());
    const std::string newPath = SaveResolved(to.c_str());
    if (oldPath.empty() || newPath.empty()) return;
    // Like the rename of the platform the game was made for: an existing destination is not replaced.
    if (SaveArea_RenameNoReplace(oldPath, newPath)) RValue_SetReal(&result, 1.0);
}

void F_FileCopy(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    const std::string source = Arg_GetString(args, 0);
    const std::string destination = Arg_GetString(args, 1);
    // Failure is stored first, so each early return below reports -1 unless it sets something
    // else.
    RValue_SetReal(&result, -1.0);
    const std::string from = LookUp(source.c_str());
    const std::string to = SaveResolved(destination.c_str());
    if (!to.empty()) File_CreateFolderOf(to.c_str());
    if (!from.empty() && from == to) {
        // Opening the destination for writing would empty the source: the file already is its copy.
        RValue_SetReal(&result, 0.0);
        return;
    }

    FILE* in = from.empty() ? nullptr : SaveArea_OpenFile(from, "rb");
    uint8_t* block = nullptr;
    int32_t blockSize = 0;
    // Without a stream the source is read whole from the program folder instead. From here on
    // exactly one of in and block holds the data, and that one decides how it is copied and
    // released.
    if (in == nullptr) {
        block = LoadSave_ReadBundleFile(source.c_str(), &blockSize);
        if (block == nullptr) {
            DebugConsole->Output("Unable to open source file %s\n", source.c_str());
            return;
        }
    }
    // Opened only after the source is known to be readable, since "wb" empties an existing
    // destination.
    FILE* out = to.empty() ? nullptr : SaveArea_OpenFile(to, "wb");
    if (out == nullptr) {
        DebugConsole->Output("Unable to open destination file %s\n", destination.c_str());
        if (in != nullptr) std::fclose(in);
        MemoryManager_Free(block);
        return;
    }
    if (block != nullptr) {
        std::fwrite(block, 1, static_cast<size_t>(blockSize), out);
        MemoryManager_Free(block);
    } else {
        // Copying in pieces keeps memory use the same for a file of any size.
        char chunk[4096];
        size_t got;
        while ((got = std::fread(chunk, 1, sizeof chunk, in)) > 0) std::fwrite(chunk, 1, got, out);
        std::fclose(in);
    }
    std::fclose(out);
    RValue_SetReal(&result, 0.0);
}

void F_FileAttributes(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    const std::string path = LookUp(Arg_GetString(args, 0));
    RValue_SetReal(&result, path.empty() ? 0.0 : static_cast<double>(File_GetAttributes(path.c_str())));
}

void F_FileFindFirst(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    const std::string mask = Arg_GetString(args, 0);
    const uint32_t attributes = AttributeMaskOf(Arg_GetReal(args, 1));
    RValue_SetString(&result, "");
    // The old search ends even when the new one finds nothing.
    g_find = FindList{};
    std::string savePattern;
    std::string bundlePattern;
    LoadSave_SavePath(savePattern, mask.c_str());
    LoadSave_BundlePath(bundlePattern, mask.c_str());
    // The save area goes first, so its names lead the list and its copy of a shared name is the
    // one kept.
    FindAllIn(g_find, savePattern, attributes);
    FindAllIn(g_find, bundlePattern, attributes);
    if (!g_find.names.empty()) {
        g_find.active = true;
        g_find.index = 0;
        RValue_SetString(&result, g_find.names[0].c_str());
    }
}

void F_FileFindNext(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue*) {
    RValue_SetString(&result, "");
    if (!g_find.active) return;
    // The index stops at the size of the list, so calls past the end keep giving "". With two
    // names, the first call here gives the second name and later calls give "".
    if (g_find.index < g_find.names.size()) ++g_find.index;
    if (g_find.index < g_find.names.size()) RValue_SetString(&result, g_find.names[g_find.index].c_str());
}

void F_FileFindClose(RValue&, PLObjectBase*, PLObjectBase*, int, RValue*) { g_find = FindList{}; }

void F_DirectoryCreate(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    const std::string path = SaveResolved(Arg_GetString(args, 0));
    RValue_SetReal(&result, !path.empty() && SaveArea_MakeFolder(path) ? 1.0 : 0.0);
}

void F_DirectoryExists(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    const char* name = Arg_GetString(args, 0);
    const std::string saved = SaveResolved(name);
    bool exists = !saved.empty() && SaveArea_FolderExists(saved);
    // The program folder is asked only when the save area has no such folder.
    if (!exists) {
        std::string path;
        LoadSave_BundlePath(path, name);
        exists = !path.empty() && SaveArea_FolderExists(path);
    }
    RValue_SetReal(&result, exists ? 1.0 : 0.0);
}

void F_DirectoryDestroy(RValue&, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    const std::string path = SaveResolved(Arg_GetString(args, 0));
    if (path.empty()) return;
    SaveArea_DestroyFolder(path);
}

void F_EnvironmentGetVariable(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    const char* value = std::getenv(Arg_GetString(args, 0));
    // A variable that is not set and one set to empty text look the same to the script.
    RValue_SetString(&result, value != nullptr ? value : "");
}

void F_FilenameName(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    RValue_SetString(&result, Filename_Name(Arg_GetString(args, 0)).c_str());
}

void F_FilenamePath(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    const char* text = NamedArgument(args, "null string passed to filename_path");
    if (text == nullptr) return;
    const std::string name = text;
    std::string path = ExtractFilePath(name, true);
    // A bare file name carries no folder, so the folder where the file is found is used instead.
    // If neither root has the file, the result stays "".
    if (path.empty()) {
        const std::string found = LookUp(name.c_str());
        if (!found.empty()) path = ExtractFilePath(found, true);
    }
    if (!path.empty() && !IsSeparator(path.back())) path.push_back('/');
    RValue_SetString(&result, path.c_str());
}

void F_FilenameDir(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    const char* text = NamedArgument(args, "null string passed to filename_dir");
    if (text == nullptr) return;
    const std::string name = text;
    std::string dir = ExtractFilePath(name, false);
    if (dir.empty()) {
        const std::string found = LookUp(name.c_str());
        if (!found.empty()) dir = ExtractFilePath(found, false);
    }
    // The length test keeps a lone "/", which would otherwise turn into an empty text.
    if (dir.size() >= 2 && IsSeparator(dir.back())) dir.pop_back();
    RValue_SetString(&result, dir.c_str());
}

void F_FilenameDrive(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    RValue_SetString(&result, Filename_Drive(Arg_GetString(args, 0)).c_str());
}

void F_FilenameExt(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    RValue_SetString(&result, Filename_Ext(Arg_GetString(args, 0)).c_str());
}

void F_FilenameChangeExt(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    const std::string name = Arg_GetString(args, 0);
    const std::string ext = Arg_GetString(args, 1);
    const size_t dot = name.find_last_of('.');
    std::string changed;
    // The cut takes the full stop away too, so the new extension brings its own: "a.tar.gz" with
    // ".zip" gives "a.tar.zip". A name without one gets it added when needed, so "a" gives "a.txt"
    // for both "txt" and ".txt".
    if (dot != std::string::npos) {
        changed = name.substr(0, dot) + ext;
    } else if (!ext.empty() && ext[0] != '.') {
        changed = name + "." + ext;
    } else {
        changed = name + ext;
    }
    RValue_SetString(&result, changed.c_str());
}
