#include "engine/app/debugger_start.h"

#include "engine/app/view_mapping.h"
#include "engine/base/debug_console.h"
#include "engine/base/settings.h"
#include "engine/core/profiler.h"
#include "engine/debug/debug_pick.h"
#include "engine/debug/debugger_requests.h"
#include "engine/net/debugger_link.h"
#include "engine/world/frame_loop.h"
#include "engine/world/instance_commands.h"

namespace {

void PickUnderMouse() { Debug_PickInstance(Window_ToRoomViaViews); }

} // namespace

void Debugger_InstallLink() {
    DebuggerRequests_Install();
    DebugLinkHooks hooks;
    hooks.frameRate = Run_GetFpsReal;
    hooks.frameCountLastSecond = Run_GetFps;
    hooks.restart = Command_GameRestart;
    hooks.pick = PickUnderMouse;
    hooks.frameLimiter = Run_SetFrameLimiter;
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
    Profiler_SetGameFile(g_Settings.gameFilePath);
    if (!g_Settings.profileDumpFile.empty()) Profiler_Start(g_Settings.profileDumpFile.c_str(), g_Settings.profileDumpCount);
    else if (g_Settings.debuggerPort >= 0) Profiler_Start(nullptr, 0);
}
