// Debug views: how the debugger link writes script values, entry counts, data-structure pages and
// instances into its answers.
//
// A value is its kind word and a payload by kind: real and bool an f64, string its text, int32 an
// s32, int64 a u64, array and object the id the link hands out for them (debug_object_ids.h; 0 for
// none) and objects their type code as an s32 after it, a pointer a u64 0 (no address leaves the
// process), the other kinds nothing.
//
// Data-structure pages: the structure's size, then the number of entries that follow (a negative start
// gives all of them when there are at most 50, else none; a start gives at most 50 from it), then
// the entries. A missing structure is the single u32 0xFFFFFFFF.
//
// Main thread only.
#pragma once

#include <cstdint>

class DebugAnswer;
struct RValue;

inline constexpr int32_t kDebugPageEntries = 50;
inline constexpr uint32_t kDebugMissing = 0xFFFFFFFFu;

void DebugBuffer_WriteValue(DebugAnswer& out, const RValue& value);
// Writes the total and the count that follows; returns the count (start becomes 0 when negative).
int32_t DebugBuffer_WriteCappedCount(DebugAnswer& out, int32_t total, int32_t* start);

// A page of a structure of a kind (0 list, 1 map, 2 stack, 3 queue, 4 priority queue, 5 grid).
void Debug_WriteDsPage(DebugAnswer& out, int32_t kind, int32_t index, int32_t start);
// Six u32 counts of structure slots: lists, stacks, maps, queues, priority queues, grids.
void Debug_WriteDsCounts(DebugAnswer& out);
// Counted section of the current room's active instances: u32 id, u32 object index.
void Debug_WriteInstanceList(DebugAnswer& out, bool include);
