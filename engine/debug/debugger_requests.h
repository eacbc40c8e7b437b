// The debugger link's read requests about the game, installed into the link (engine/net/debugger_link.h)
// when the debug server starts:
//
//   1 status: paused, the echo value, frame-rate samples, memory figures, the message log (games of
//     major version 2 or more), the captured output, then the profiler's report;
//   2 game data (engine/debug/debug_game_data.h);
//   7 instances by id; 11 the paused state (the instruction the run stands at); 13 data-structure
//   pages; 16 buffer pages of 1024 bytes; 17 setting one data-structure cell; 18 surface and texture
//   pixels.
#pragma once

#include <cstdint>

inline constexpr int32_t kDebugBufferPage = 1024;

// Installs the handlers.
void DebuggerRequests_Install();
