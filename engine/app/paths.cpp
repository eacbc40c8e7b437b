#include "engine/app/paths.h"

#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "engine/base/debug_console.h"
#include "engine/base/settings.h"
#include "engine/platform/file_system.h"
#include "engine/platform/process_spawn.h"
#include "engine/platform/sdl_video.h"
#include "engine/storage/save_area.h"

namespace {

std::string g_TempDirectory;

std::string ReadExecutableLink() {
    std::string buffer(256, '\0');
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) return std::string();
        if (static_cast<size_t>(n) < buffer.size()) {
            buffer.resize(static_cast<size_t>(n));
            return buffer;
        }
        if (buffer.size() >= (1u << 16)) return std::string();
        buffer.resize(buffer.size() * 2);
    }
}

// Runs one dialog helper. Returns true when it ran and answered (chosen holds the path, or "" for a
// cancel); false when it could not be run or failed, so that the next helper may be tried.
bool RunDialogHelper(const std::vector<std::string>& argv, std::string* chosen) {
    std::string output;
    int status = -1;
    if (!Platform_SpawnAndCapture(argv, &output, &status)) return false;
    if (status == 1) { // the user cancelled
        chosen->clear();
        return true;
    }
    if (status != 0) return false;
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
    *chosen = output;
    return true;
}

} // namespace

const std::string& GetExecutablePath() {
    static const std::string path = ReadExecutableLink();
    return path;
}

std::string GetProgramFolder() {
    return SaveArea_GetProgramFolder();
}

std::string Paths_ProgramFolderOf(const std::string& gameFilePath) {
    size_t cut = gameFilePath.find_last_of('/');
    if (cut == std::string::npos) cut = gameFilePath.find_last_of('\\');
    if (cut == std::string::npos) return "./";
    return gameFilePath.substr(0, cut) + '/';
}

std::string GetSavePrePend() {
    return SaveArea_GetSavePrePend();
}

std::string Paths_InitTempDirectory() {
    std::string folder = "/tmp";
    for (const char* variable : {"TMPDIR", "TMP", "TEMP"}) {
        const char* value = std::getenv(variable);
        if (value && *value) {
            folder = value;
            break;
        }
    }
    g_TempDirectory = folder;
    return folder;
}

std::string Paths_GetTempDirectory() {
    return g_TempDirectory;
}

std::string File_OpenDialog() {
    if (g_Settings.headless || !Platform_DisplayNamed()) return std::string();
    std::string startFolder = GetCurrentDirectoryUTF8();
    if (startFolder.empty()) startFolder = ".";
    const std::vector<std::vector<std::string>> helpers = {
        {"zenity", "--file-selection", "--title=Open a game file"},
        {"kdialog", "--getopenfilename", startFolder},
    };
    for (const std::vector<std::string>& helper : helpers) {
        std::string chosen;
        if (!RunDialogHelper(helper, &chosen)) continue;
        return FileExists(chosen.c_str()) ? chosen : std::string();
    }
    DebugConsole->Output("File_OpenDialog: no file dialog is available (zenity or kdialog is needed)\n");
    return std::string();
}

uint32_t NextPowerOfTwo(uint32_t n) {
    --n;
    n |= n >> 1;
    n |= n >> 2;
    n |= n >> 4;
    n |= n >> 8;
    n |= n >> 16;
    return n + 1;
}

bool Platform_VertexBufferStub() {
    return false;
}
