// The process-wide run state of the program entry (engine/app/program_entry.h). Main thread only.
#pragma once

#include <cstdint>

// The main loop runs while the run flag is on (on at load; set again at the start of each launch).
// The window's quit message and the frame loop's end and quit codes clear it.
extern bool g_RunFlag;
// Set together with clearing the run flag when the quit message arrives.
extern bool g_QuitFlag;
// Cleared at the start of every launch; set by Game_SwitchToExitGame; another launch follows while on.
extern bool g_RestartFlag;
// The program's exit code (0 at start); game_end and the unhandled-exception path may set it.
extern int32_t g_ExitCode;
