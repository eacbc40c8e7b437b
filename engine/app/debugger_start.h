// Start-up of the debugger link: the debug server opens only with -debugger PORT.
#pragma once

// Installs the link's answers and its hooks into the game (the frame rate, restarts, picking, the
// frame-rate limiter).
void Debugger_InstallLink();

// Opens the debug server on 127.0.0.1 at the port of -debugger; nothing without the switch.
void Debugger_InitHook();

// Starts the profiler: writing its report with -profiledump FILE SECONDS (a FILE without a folder
// lies in the save area), else waiting for the debugger to switch it on (with -debugger); nothing
// without either switch, nor for a game whose header's debug byte is set.
void Profiler_StartFromSettings();
