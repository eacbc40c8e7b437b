#include "engine/app/debugger_start.h"

#include "engine/base/debug_console.h"
#include "engine/base/settings.h"
#include "engine/net/debugger_link.h"

void Debugger_InitHook() {
    if (g_Settings.debuggerPort < 0) return;
    if (!Debugger_StartServer(g_Settings.debuggerPort)) {
        DebugConsole->Output("Debug server: cannot listen on 127.0.0.1:%d\n", g_Settings.debuggerPort);
    }
}
