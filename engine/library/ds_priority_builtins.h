// The priority-queue built-ins (ds_priority_*): script access to priority queues addressed by an index
// into the priority table (engine/library/ds_tables.h).
//
// Every built-in but ds_priority_create checks its index first and raises "Data structure with index
// does not exist." for a dead one (ds_priority_copy checks the destination, then the source). Values
// handed back by the find built-ins are copies (undefined when there is nothing to find); the delete
// built-ins give the removed value (the real 0 when the queue is empty).
//
// Main thread only; no lock.
#pragma once

struct RValue;
class PLObjectBase;

// Registers, in this order: ds_priority_create 0, ds_priority_destroy 1, ds_priority_clear 1,
// ds_priority_copy 2, ds_priority_size 1, ds_priority_empty 1, ds_priority_add 3,
// ds_priority_change_priority 3, ds_priority_find_priority 2, ds_priority_delete_value 2,
// ds_priority_delete_min 1, ds_priority_find_min 1, ds_priority_delete_max 1, ds_priority_find_max 1,
// ds_priority_write 1, ds_priority_read 2.
void DsPriority_RegisterFunctions();

// The built-in bodies (built-in signature: result, self, other, argument count, arguments).
#define DOREVU_DS_PRIORITY_BUILTIN(name) \
    void name(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args)
// () -> a new empty priority queue's index.
DOREVU_DS_PRIORITY_BUILTIN(F_DsPriorityCreate);
// (priority): destroys it and frees its index; a dead index raises the error.
DOREVU_DS_PRIORITY_BUILTIN(F_DsPriorityDestroy);
// (priority): removes every entry.
DOREVU_DS_PRIORITY_BUILTIN(F_DsPriorityClear);
// (priority, source): makes priority a copy of source.
DOREVU_DS_PRIORITY_BUILTIN(F_DsPriorityCopy);
// (priority) -> the number of entries / 1 when empty, else 0.
DOREVU_DS_PRIORITY_BUILTIN(F_DsPrioritySize);
DOREVU_DS_PRIORITY_BUILTIN(F_DsPriorityEmpty);
// (priority, value, prio): adds an entry / gives the first entry of that value the new priority.
DOREVU_DS_PRIORITY_BUILTIN(F_DsPriorityAdd);
DOREVU_DS_PRIORITY_BUILTIN(F_DsPriorityChangePriority);
// (priority, value) -> the priority of the first entry of that value (undefined when absent).
DOREVU_DS_PRIORITY_BUILTIN(F_DsPriorityFindPriority);
// (priority, value): removes the first entry of that value.
DOREVU_DS_PRIORITY_BUILTIN(F_DsPriorityDeleteValue);
// (priority) -> the value of lowest / highest priority, removed (delete) or copied (find).
DOREVU_DS_PRIORITY_BUILTIN(F_DsPriorityDeleteMin);
DOREVU_DS_PRIORITY_BUILTIN(F_DsPriorityFindMin);
DOREVU_DS_PRIORITY_BUILTIN(F_DsPriorityDeleteMax);
DOREVU_DS_PRIORITY_BUILTIN(F_DsPriorityFindMax);
// (priority) -> the text form. (priority, text[, legacy]): rebuilds the queue from a text form; legacy
// applies only with exactly three arguments, the third read as a boolean.
DOREVU_DS_PRIORITY_BUILTIN(F_DsPriorityWrite);
DOREVU_DS_PRIORITY_BUILTIN(F_DsPriorityRead);
#undef DOREVU_DS_PRIORITY_BUILTIN
