#include "engine/app/debugger_start.h"

#include <string>

#include "engine/app/view_mapping.h"
#include "engine/base/debug_console.h"
#include "engine/base/settings.h"
#include "engine/core/code/game_header.h"
#include "engine/core/profiler.h"
#include "engine/debug/debug_pick.h"
#include "engine/debug/debugger_requests.h"
#include "engine/net/debugger_link.h"
#include "engine/platform/main_window.h"
#include "engine/platform/window_geometry.h"
#include "engine/storage/save_area.h"
#include "engine/world/frame_loop.h"
#include "engine/world/instance_commands.h"

namespace {

void PickUnderMouse() { Debug_PickInstance(Window_ToRoomViaViews); }

// A game the debugger resumes comes to the front, unless it fills the screen.
void RaiseUnlessFullScreen() {
    if (!Window_GetFullscreen()) Window_BringToFront();
}

} // namespace

void Debugger_InstallLink() {
    DebuggerRequests_Install();
    DebugLinkHooks hooks;
    hooks.frameRate = Run_GetFpsReal;
    hooks.frameCountLastSecond = Run_GetFps;
    hooks.restart = Command_GameRestart;
    hooks.pick = PickUnderMouse;
    hooks.frameLimiter = Run_SetFrameLimiter;
    hooks.raiseWindow = RaiseUnlessFullScreen;
    Debugger_SetHooks(hooks);
}

void Debugger_InitHook() {
    if (g_Settings.debuggerPort < 0) return;
    Debugger_InstallLink();
    if (!Debugger_StartServer(g_Settings.debuggerPort)) {
        DebugConsole->Output("Debug server: cannot listen on 127.0.0.1:%d\n", g_Settings.debuggerPort);
    }
}

void Profiler_StartFromSettings() {
    // A game built without debugging (its header's debug byte set) is not profiled.
    if (GameHeader_GetDebugByte() != 0) return;
    Profiler_SetGameFile(g_Settings.gameFilePath);
    if (!g_Settings.profileDumpFile.empty()) {
        // A bare file name is a file of the save area, like every other file the game writes.
        std::string path = g_Settings.profileDumpFile;
        if (path.find_first_of("/\\") == std::string::npos) {
            std::string saved;
            LoadSave_SavePath(saved, path.c_str());
            if (!saved.empty()) {
                path = saved;
                File_CreateFolderOf(path.c_str());
            }
        }
        Profiler_Start(path.c_str(), g_Settings.profileDumpCount);
    } else if (g_Settings.debuggerPort >= 0) {
        Profiler_Start(nullptr, 0);
    }
}
