// The start-up side of crash handling: where reports go, from the start-up settings.
#include <string>

#include "engine/app/paths.h"
#include "engine/base/settings.h"
#include "engine/platform/crash_handler.h"

void Crash_InstallHandlers() {
    if (!g_Settings.minidumps && !g_Settings.fullMinidumps) return;
    const std::string folder =
        g_Settings.minidumpFolder.empty() ? GetSavePrePend() : g_Settings.minidumpFolder;
    Crash_InstallHandlersIn(folder.c_str(), g_Settings.fullMinidumps);
}
