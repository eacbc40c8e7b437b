// The process-wide run state of the program entry (engine/app/program_entry.h). Main thread only.
#pragma once

#include <cstdint>

#include "engine/platform/window_messages.h"

// The run flag and the quit flag live with the message pump, which clears the one and sets the other
// when the quit message arrives (Program_IsRunning and friends, engine/platform/window_messages.h);
// the main loop runs while the run flag is on, and each launch sets it again.
// Cleared at the start of every launch; set by Game_SwitchToExitGame; another launch follows while on.
extern bool g_RestartFlag;
// The program's exit code (0 at start); game_end and the unhandled-exception path may set it.
extern int32_t g_ExitCode;
