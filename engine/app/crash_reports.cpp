// The start-up side of crash handling: where reports go, from the start-up settings.
#include <string>

#include "engine/app/paths.h"
#include "engine/base/settings.h"
#include "engine/platform/crash_handler.h"
#include "engine/platform/file_system.h"

void Crash_InstallHandlers() {
    if (!g_Settings.minidumps && !g_Settings.fullMinidumps) return;
    std::string folder = g_Settings.minidumpFolder;
    if (folder.empty()) {
        folder = GetSavePrePend();
        // The handler makes only the last folder of the path; the save areas' common folder is made
        // here, outside the signal handler.
        std::string area = folder;
        CreateDirectoryRecursive(ExtractFilePath(StripTrailingBackslash(area), false).c_str());
    }
    Crash_InstallHandlersIn(folder.c_str(), g_Settings.fullMinidumps);
}
