/*
 * Finds the program's own paths and the temporary folder, asks for a game file, and holds two
 * small platform helpers. The temporary folder is kept in a global that Paths_InitTempDirectory
 * must set before it is read.
 */
#include "engine/app/paths.h"

#include <unistd.h>

#include <cstdlib>
#include <optional>

#include "engine/library/file_dialogs.h"
#include "engine/platform/file_system.h"
#include "engine/storage/save_area.h"

namespace {

std::string g_TempDirectory;

std::string ReadExecutableLink() {
    std::string buffer(256, '\0');
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) return std::string();
        // readlink cuts a long path without an error, so a completely filled buffer may hold a
        // shortened one. Only a smaller count is taken as the whole path; otherwise the buffer
        // doubles, up to 65536 bytes.
        if (static_cast<size_t>(n) < buffer.size()) {
            buffer.resize(static_cast<size_t>(n));
            return buffer;
        }
        if (buffer.size() >= (1u << 16)) return std::string();
        buffer.resize(buffer.size() * 2);
    }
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
    // A '/' anywhere wins over '\', so "a/b\c" gives "a/".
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
    std::string startFolder = GetCurrentDirectoryUTF8();
    if (startFolder.empty()) startFolder = ".";
    const std::optional<std::string> chosen = File_GetOpenFilename("", "", startFolder.c_str(), "Open a game file");
    return chosen && FileExists(chosen->c_str()) ? *chosen : std::string();
}

uint32_t NextPowerOfTwo(uint32_t n) {
    // Stepping down first lets a power of two map to itself. For 5: 4, then 7 after the shifts,
    // then 8.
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
