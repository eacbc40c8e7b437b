// The start-up side of crash handling: where reports go, from the start-up settings.
#include <string>

#include "engine/base/settings.h"
#include "engine/platform/crash_handler.h"
#include "engine/platform/file_system.h"
#include "engine/storage/save_area.h"

void Crash_InstallHandlers() {
    if (!g_Settings.minidumps && !g_Settings.fullMinidumps) return;
    std::string folder = g_Settings.minidumpFolder;
    if (folder.empty()) {
        // The runtime's own folder for them: the handlers are installed before the game's header is
        // read, so no game's save area is known yet, and no game name gives this folder. Empty when
        // saves are not kept: then no report is written.
        folder = SaveArea_GetCrashReportFolder();
        // The handler makes only the last folder of the path; the folders above it are made here,
        // outside the signal handler.
        std::string area = folder;
        if (!folder.empty())
            CreateDirectoryRecursive(ExtractFilePath(StripTrailingBackslash(area), false).c_str());
    }
    Crash_InstallHandlersIn(folder.c_str(), g_Settings.fullMinidumps);
}
