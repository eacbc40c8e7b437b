// Fuzz target for file-name resolution against the save area and the program folder.
//
// The roots hold symbolic links that point out of them, into them and nowhere ("out", "in", "gone");
// the folder beside them holds a file that must never be reached. Each input is a name (up to its
// first NUL byte, '\' read as '/'): both resolutions must give nothing, or a name inside their root
// that passes through no link and, with every link resolved, still lies inside the root; the same
// name as a game's name must give one plain folder name; as a "temprloc" folder it may put only
// a folder inside the save area on the write list; and joined to a root unchecked, as a name acted on
// beneath that root, it may open no folder outside the root and read no file outside it.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "engine/base/console_sinks.h"
#include "engine/base/debug_console.h"
#include "engine/base/memory_manager.h"
#include "engine/storage/rooted_names.h"
#include "engine/storage/save_area.h"
#include "tests/fuzz/fuzz_save_area.h"

namespace {

namespace fs = std::filesystem;

struct Roots {
    std::string save;    // trailing '/'
    std::string program; // trailing '/'
    std::string outside; // a folder beside the roots, trailing '/'
    std::string realSave, realProgram;
};

void MakeLinks(const std::string& root, const std::string& outside) {
    std::error_code ec;
    fs::create_directories(root + "sub", ec);
    fs::create_directory_symlink(outside, root + "out", ec);
    fs::create_directory_symlink(root + "sub", root + "in", ec);
    fs::create_symlink(outside + "gone.txt", root + "gone", ec);
    fs::create_symlink(outside + "secret.txt", root + "sub/secret", ec);
}

const Roots& Setup() {
    static const Roots roots = [] {
        FuzzSaveArea_Make();
        Roots r;
        r.save = SaveArea_GetSavePrePend();
        r.program = SaveArea_GetProgramFolder();
        r.outside = FuzzSaveArea_Get().root + "/outside/";
        std::error_code ec;
        fs::create_directories(r.outside, ec);
        fs::create_directories(r.save, ec);
        if (FILE* f = std::fopen((r.outside + "secret.txt").c_str(), "wb")) {
            std::fputs("secret", f);
            std::fclose(f);
        }
        MakeLinks(r.save, r.outside);
        MakeLinks(r.program, r.outside);
        r.realSave = fs::canonical(r.save).string();
        r.realProgram = fs::canonical(r.program).string();
        static DummyConsole silent; // refused names are reported on the debug console
        DebugConsole = &silent;
        ReleaseConsole = &silent;
        return r;
    }();
    return roots;
}

bool Within(const std::string& path, const std::string& root) {
    std::string base = root;
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    return path == base || (path.size() > base.size() && path.compare(0, base.size(), base) == 0 &&
                            path[base.size()] == '/');
}

// A resolved name: empty, or inside the root by its text, free of links, and inside the root by its
// real place too.
void CheckResolved(const std::string& out, const std::string& root, const std::string& realRoot) {
    if (out.empty()) return;
    if (!Within(out, root) || !SaveArea_NoLinkBelow(root, out)) std::abort();
    if (out.find("/../") != std::string::npos || out.find("/./") != std::string::npos ||
        out.find("//") != std::string::npos)
        std::abort();
    std::error_code ec;
    const std::string real = fs::weakly_canonical(out, ec).string();
    if (!ec && !Within(real, realRoot)) std::abort();
}

// A name below a root, however it is spelt, acted on beneath the root: what it names in the folder
// opened for it lies inside the root, and the file outside is never read.
void CheckBeneath(const std::string& path, const std::string& realRoot) {
    {
        const RootedName name(path);
        if (name.IsOpen()) {
            std::error_code ec;
            const std::string real =
                fs::read_symlink("/proc/self/fd/" + std::to_string(name.Folder()), ec).string();
            if (!ec && !Within(real + "/" + name.Leaf(), realRoot)) std::abort();
        }
    }
    int32_t size = 0;
    uint8_t* block = File_ReadAllUTF8(path.c_str(), &size);
    const bool secret = block != nullptr && size == 6 && std::memcmp(block, "secret", 6) == 0;
    MemoryManager_Free(block);
    if (secret) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Roots& roots = Setup();
    std::string name(reinterpret_cast<const char*>(data), size);
    const std::string whole = name;
    name.resize(std::strlen(name.c_str()));

    std::string out;
    LoadSave_SavePath(out, name.c_str());
    CheckResolved(out, roots.save, roots.realSave);
    LoadSave_BundlePath(out, name.c_str());
    CheckResolved(out, roots.program, roots.realProgram);
    CheckBeneath(roots.save + name, roots.realSave);
    CheckBeneath(roots.program + name, roots.realProgram);

    const std::string folder = SaveArea_GameFolderName(whole);
    if (folder.empty() || folder.size() > 96 || folder == "." || folder == ".." || folder[0] == '.' ||
        folder.find_first_of(std::string("/\\\0", 3)) != std::string::npos)
        std::abort();
    // A name is its own folder or ends in '~' and a hash; "unnamed" is the empty name's alone, and the
    // crash reports' folder no name's.
    if ((folder == "unnamed") != whole.empty() || folder == "crash-reports" ||
        (folder != whole && !whole.empty() && (folder.size() < 9 || folder[folder.size() - 9] != '~')))
        std::abort();

    StringList_ClearAll();
    SaveArea_AddWriteFolder(name.c_str());
    // Whatever was listed, nothing outside the save area became writable.
    for (const std::string& target : {roots.outside + "secret.txt", roots.outside + "x/y", std::string("/etc/passwd"),
                                      roots.program + "z"}) {
        LoadSave_SavePath(out, target.c_str());
        if (!out.empty() && !Within(out, roots.save)) std::abort();
    }
    StringList_ClearAll();
    return 0;
}
