// Engine-side data-structure helpers and the shutdown step.
//
// Other subsystems create, fill, read and clear lists, maps and queues without going through script
// arguments: the Steam layer fills lists and maps with its results, networking adds entries to event
// maps, the asynchronous request queue keeps its callbacks in a queue and destroys request maps when a
// request ends, and shutdown frees every structure.
//
// The helpers named after a built-in (DsMapAdd_*, DsMap_AddListByKey, DsMapClear_ByIndex,
// DsMap_DestroyByIndex, DsQueue_DequeueByIndex, DsQueue_SizeByIndex) build the argument values (an
// index as a real, a key as a new string value) and run that built-in's own body with the argument
// count script code would give it, so they check the handle, lock and fail exactly as the built-in does.
// They, DsList_AddInt64, DsList_AddReal and DsList_ClearByIndex raise "Data structure with index does
// not exist." for a dead index.
//
// Locks: the map helpers take DsMutex (directly or through the map built-ins); the list and queue
// helpers take none (a list clear takes it inside the container). Main thread.
#pragma once

#include <cstdint>

struct RValue;

// A new empty list / map (256 buckets, under DsMutex for the whole step) at a new index.
int32_t DsList_CreateIndex();
int32_t DsMap_CreateIndex();

// Appends an int64 value to the list.
void DsList_AddInt64(int32_t list, int64_t value);
// Appends the value as a real, then marks the list's new last item as a nested map (as
// ds_list_mark_as_map (list, size - 1) does), so that clearing the list destroys map `value`.
void DsList_AddReal(int32_t list, int32_t value);
// Empties the list (destroying what its marked items own).
void DsList_ClearByIndex(int32_t list);

// Under DsMutex: adds key text -> string value / real value when the key is not yet in the map; true
// when added, false when the key existed. The index is not checked against a dead slot by the callers'
// contract; a dead index adds nothing and gives false.
bool DsMap_AddString(int32_t map, const char* key, const char* value);
bool DsMap_AddReal(int32_t map, const char* key, double value);

// ds_map_add (map, key, value) with the key as a string and the value as a real / an int32 converted to
// a real / an int64 value / a string; the result is dropped.
void DsMapAdd_Real(int32_t map, const char* key, double value);
void DsMapAdd_Int(int32_t map, const char* key, int32_t value);
void DsMapAdd_Int64(int32_t map, const char* key, int64_t value);
void DsMapAdd_String(int32_t map, const char* key, const char* value);
// ds_map_add_list (map, key, list): the list index as a real, stored marked as a nested list.
void DsMap_AddListByKey(int32_t map, const char* key, int32_t list);
// ds_map_clear (map) / ds_map_destroy (map).
void DsMapClear_ByIndex(int32_t map);
void DsMap_DestroyByIndex(int32_t map);

// A negative index does nothing (the result is untouched); otherwise ds_queue_dequeue (queue) into the
// result (initialised; it becomes undefined before the body runs, as for every built-in call).
void DsQueue_DequeueByIndex(int32_t queue, RValue* result);
// A negative index gives 0; otherwise the result of ds_queue_size (queue) as an integer.
int32_t DsQueue_SizeByIndex(int32_t queue);

// Shutdown, under DsMutex throughout: destroys every map and then every list through their destroy
// built-ins (which also destroy what nesting marks own and skip emptied slots), then every stack, queue,
// grid and priority queue; every slot is empty afterwards while the tables keep their counts and
// capacities, so later indices start again from the lowest free slot. The asynchronous event map index
// becomes -1.
void DS_FreeAll();
