// The list built-ins (ds_list_*): script access to the growable lists addressed by an index into the
// list table (engine/library/ds_tables.h), each running one operation of CDS_List.
//
// Every built-in but ds_list_create checks its list index first and raises "Data structure with index
// does not exist." for a dead one (ds_list_copy checks the list, then the source). ds_list_destroy
// silently ignores an index inside the table whose slot is already empty; an index outside the table
// raises the error. Positions are read as int32.
//
// Lookups (find_value, mark_as_list, mark_as_map) return copies whose nesting marks are cleared; of the
// store-with-result forms, set_pre returns the value as given and set_post the former item without its
// nesting mark (the list stays the only owner of a nested structure). Indices,
// sizes, positions and flags are reals; is_list and is_map give bools.
//
// Main thread only. Lists take no lock of their own (clearing and destruction take DsMutex inside the
// container because they may destroy nested maps).
#pragma once

struct RValue;
class PLObjectBase;

// Registers, in this order: ds_list_create 0, ds_list_destroy 1, ds_list_clear 1, ds_list_copy 2,
// ds_list_size 1, ds_list_empty 1, ds_list_add -1, ds_list_insert 3, ds_list_replace 3,
// ds_list_delete 2, ds_list_find_index 2, ds_list_find_value 2, ds_list_is_map 2, ds_list_is_list 2,
// ds_list_mark_as_list 2, ds_list_mark_as_map 2, ds_list_sort 2, ds_list_shuffle 1, ds_list_write 1,
// ds_list_read 2, ds_list_set 3, ds_list_set_post 3, ds_list_set_pre 3.
void DsList_RegisterFunctions();

// The built-in bodies (built-in signature: result, self, other, argument count, arguments).
#define DOREVU_DS_LIST_BUILTIN(name)                                                                         \
    void name(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args)
// () -> a new empty list's index.
DOREVU_DS_LIST_BUILTIN(F_DsListCreate);
// (list): destroys it (and what its marked items own) and frees its index.
DOREVU_DS_LIST_BUILTIN(F_DsListDestroy);
// (list): removes every item, destroying what marked items own.
DOREVU_DS_LIST_BUILTIN(F_DsListClear);
// (list, source): makes list a copy of source (copied items carry no marks).
DOREVU_DS_LIST_BUILTIN(F_DsListCopy);
// (list) -> the item count; (list) -> 1 when empty, else 0.
DOREVU_DS_LIST_BUILTIN(F_DsListSize);
DOREVU_DS_LIST_BUILTIN(F_DsListEmpty);
// (list, value, ...): appends each value in argument order. Fewer than two arguments raise the handle
// check's error whatever the index.
DOREVU_DS_LIST_BUILTIN(F_DsListAdd);
// (list, pos, value): inserts before pos / replaces item pos / (list, pos) deletes item pos. A position
// the container does not accept changes nothing.
DOREVU_DS_LIST_BUILTIN(F_DsListInsert);
DOREVU_DS_LIST_BUILTIN(F_DsListReplace);
DOREVU_DS_LIST_BUILTIN(F_DsListDelete);
// (list, value) -> the position of the first equal item, or -1.
DOREVU_DS_LIST_BUILTIN(F_DsListFindIndex);
// (list, pos) -> a copy of item pos without marks; undefined when there is none.
DOREVU_DS_LIST_BUILTIN(F_DsListFindValue);
// (list, pos) -> bool: item pos is marked as a nested map / list; undefined when there is no item.
DOREVU_DS_LIST_BUILTIN(F_DsListIsMap);
DOREVU_DS_LIST_BUILTIN(F_DsListIsList);
// (list, pos): marks item pos as a nested list / map and returns a copy of it without marks; -1 when
// there is no item at pos.
DOREVU_DS_LIST_BUILTIN(F_DsListMarkAsList);
DOREVU_DS_LIST_BUILTIN(F_DsListMarkAsMap);
// (list, ascending): sorts ascending when true, descending when false.
DOREVU_DS_LIST_BUILTIN(F_DsListSort);
// (list): shuffles the items.
DOREVU_DS_LIST_BUILTIN(F_DsListShuffle);
// (list) -> the text form. (list, text[, legacy]): rebuilds the list from a text form; legacy applies
// only with exactly three arguments, when the third read as an int32 is above 0.
DOREVU_DS_LIST_BUILTIN(F_DsListWrite);
DOREVU_DS_LIST_BUILTIN(F_DsListRead);
// (list, pos, value): stores the value at pos, growing the list to pos + 1 items when needed. A
// negative pos writes "LIST %d index is negative (%d)\n" to the output console and stores nothing.
DOREVU_DS_LIST_BUILTIN(F_DsListSet);
// (list, pos, value) -> the item's value before the store (a negative pos raises the container's
// error).
DOREVU_DS_LIST_BUILTIN(F_DsListSetPost);
// (list, pos, value) -> a copy of value, after the store.
DOREVU_DS_LIST_BUILTIN(F_DsListSetPre);
#undef DOREVU_DS_LIST_BUILTIN
