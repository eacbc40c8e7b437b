// The debugger's writes into data-structure cells: one element of a list, map, stack, queue, priority
// queue or grid is replaced by a copy of a value. Each setter returns false and changes nothing when
// the structure does not exist or the position is outside it.
//
// Positions: a list's index; the n-th entry of a map in its iteration order (its key is kept); a
// stack's element counted from the top (0 is the top); a queue's element counted from the head (0 is
// the next to be dequeued); a priority queue's value number (its priority is kept); a grid's column
// and row.
//
// Main thread (the map setter holds DsMutex).
#pragma once

#include <cstdint>

struct RValue;

bool DsList_DebugSetItem(int32_t index, int32_t position, const RValue* value);
bool DsMap_DebugSetValue(int32_t index, int32_t n, const RValue* value);
bool DsStack_DebugSetItem(int32_t index, int32_t position, const RValue* value);
bool DsQueue_DebugSetItem(int32_t index, int32_t position, const RValue* value);
bool DsPriority_DebugSetItem(int32_t index, int32_t position, const RValue* value);
bool DsGrid_DebugSetCell(int32_t index, int32_t x, int32_t y, const RValue* value);

// The structure kinds of the debugger's requests.
enum DebugDsKind : int32_t { kDebugDsList = 0, kDebugDsMap = 1, kDebugDsStack = 2, kDebugDsQueue = 3, kDebugDsPriority = 4, kDebugDsGrid = 5 };

// The setter of a kind; false for an unknown kind.
bool Ds_DebugSet(int32_t kind, int32_t index, int32_t position, int32_t second, const RValue* value);
