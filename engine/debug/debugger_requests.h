// The debugger link's read requests about the game, installed into the link (engine/net/debugger_link.h)
// when the debug server starts:
//
//   1 status: paused, the echo value, frame-rate samples, memory figures, the message log (games of
//     major version 2 or more), the captured output, then the profiler's report;
//   2 game data (engine/debug/debug_game_data.h);
//   7 instances by id and 11 the paused state (debugger_state_requests.h); 8 objects and 12 their
//   slots by id (debugger_object_requests.h); 10 watches (debugger_watch_requests.h); 13
//   data-structure pages; 16 buffer pages of 1024 bytes; 17 setting one data-structure cell; 18
//   surface and texture pixels.
#pragma once

#include <algorithm>
#include <cstdint>

#include "engine/net/debugger_link.h"

inline constexpr int32_t kDebugBufferPage = 1024;

// Installs the handlers.
void DebuggerRequests_Install();

// u32 the heap bytes in use (the memory manager's heap blocks) and u64 the bytes of its pools
// (MemoryManager_PoolBytesInUse plus MemoryManager_CellBytes).
void Debug_WriteMemoryFigures(DebugAnswer& out);
// The captured output as a string (length plus one, the text, a terminator); the capture is emptied.
void Debug_WriteCapture(DebugAnswer& out);

// Requests name at most this many entries; a larger count is taken as this many (the request's
// fields run out long before).
inline constexpr uint32_t kDebugMaxEntries = 1u << 16;

// A counted list of entries: a u32 count, patched with the number of entries written. `entry` reads
// one entry's fields and writes its answer; it returns false, writing nothing, when the fields run out.
// Each entry's answer goes through DebugAnswer::Entry, with the request's failure form for the entries
// past the answer's cap (an id the request names echoed, then what a missing entry answers).
template <typename Entry>
void Debug_WriteEntries(DebugRequest& in, DebugAnswer& out, Entry entry) {
    const uint32_t count = std::min(in.U32(), kDebugMaxEntries);
    const size_t at = out.Size();
    out.U32(0);
    uint32_t written = 0;
    while (written < count && entry()) ++written;
    out.PatchU32(at, written);
}
