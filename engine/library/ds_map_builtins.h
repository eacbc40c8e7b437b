// The map built-ins (ds_map_*): script access to the hash maps addressed by an index into the map
// table (engine/library/ds_tables.h), each running one operation of CDS_Map.
//
// Every map built-in holds DsMutex from before it reads its first argument until it returns or fails.
// Every built-in but ds_map_create checks its map index first and raises "Data structure with index
// does not exist." for a dead one (ds_map_copy checks the map, then the source). ds_map_destroy
// silently ignores an index inside the table whose slot is already empty; an index outside the table
// raises the error. Keys and values are used as given; the map refuses the key kinds it does not
// accept.
//
// Lookups (find_value, find_first, find_last, find_next, find_previous) return copies whose nesting
// marks are cleared; ds_map_set_post returns the former value without its nesting mark (the map stays
// the only owner of a nested structure). Counts and flags are reals; is_list
// and is_map give bools.
//
// Nesting: add_list / add_map store a plain real naming a live list / map marked as nested, so that
// clearing or destroying the map destroys it; replace_list / replace_map do the same for any value the
// int32 reader accepts. A map may be nested in itself through add_map: clearing or destroying it then
// skips the map itself (it is never destroyed twice and nothing recurses).
//
// Main thread, except that other threads may take DsMutex to reach maps as well.
#pragma once

struct RValue;
class PLObjectBase;

// Registers, in this order: ds_map_create 0, ds_map_destroy 1, ds_map_clear 1, ds_map_copy 2,
// ds_map_size 1, ds_map_empty 1, ds_map_add 3, ds_map_set 3, ds_map_set_pre 3, ds_map_set_post 3,
// ds_map_add_list 3, ds_map_add_map 3, ds_map_replace 3, ds_map_replace_list 3, ds_map_replace_map 3,
// ds_map_delete 2, ds_map_exists 2, ds_map_keys_to_array -1, ds_map_values_to_array -1,
// ds_map_find_value 2, ds_map_is_map 2, ds_map_is_list 2, ds_map_find_previous 2, ds_map_find_next 2,
// ds_map_find_first 1, ds_map_find_last 1, ds_map_write 1, ds_map_read 2, then the secure forms
// ds_map_secure_save 2, ds_map_secure_load 1, ds_map_secure_load_buffer 1, ds_map_secure_save_buffer 2
// (engine/library/ds_secure.h).
void DsMap_RegisterFunctions();

// The built-in bodies (built-in signature: result, self, other, argument count, arguments).
#define DOREVU_DS_MAP_BUILTIN(name)                                                                          \
    void name(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args)
// ([buckets]) -> a new empty map's index; 256 buckets unless one argument gives the count.
DOREVU_DS_MAP_BUILTIN(F_DsMapCreate);
// (map): destroys it (and what its marked values own) and frees its index.
DOREVU_DS_MAP_BUILTIN(F_DsMapDestroy);
// (map): removes every entry, destroying what marked values own.
DOREVU_DS_MAP_BUILTIN(F_DsMapClear);
// (map, source): makes map a copy of source (copied values carry no marks).
DOREVU_DS_MAP_BUILTIN(F_DsMapCopy);
// (map) -> the entry count; (map) -> 1 when empty, else 0.
DOREVU_DS_MAP_BUILTIN(F_DsMapSize);
DOREVU_DS_MAP_BUILTIN(F_DsMapEmpty);
// (map, key, value) -> 1 when added, 0 when the key existed (its value is kept).
DOREVU_DS_MAP_BUILTIN(F_DsMapAdd);
// (map, key, value): adds the entry or overwrites it.
DOREVU_DS_MAP_BUILTIN(F_DsMapSet);
// (map, key, value) -> a copy of value (set before the handle check); stores as ds_map_set.
DOREVU_DS_MAP_BUILTIN(F_DsMapSetPre);
// (map, key, value) -> the key's value before the store; the new value when the key was new.
DOREVU_DS_MAP_BUILTIN(F_DsMapSetPost);
// (map, key, list / map2) -> 1 when added, else 0. The value must be a plain real naming a live list
// ("Invalid list index for value") / map ("Invalid map index for value"); it is stored marked.
DOREVU_DS_MAP_BUILTIN(F_DsMapAddList);
DOREVU_DS_MAP_BUILTIN(F_DsMapAddMap);
// (map, key, value) -> 1 when the key existed and its value was replaced, 0 when it was added.
DOREVU_DS_MAP_BUILTIN(F_DsMapReplace);
// (map, key, list / map2) -> as ds_map_replace, the value marked as a nested list / map. The value read
// as an int32 must be a live index; replace_map refuses the map's own index ("Unable to use same map for
// replace").
DOREVU_DS_MAP_BUILTIN(F_DsMapReplaceList);
DOREVU_DS_MAP_BUILTIN(F_DsMapReplaceMap);
// (map, key): removes the key's entry; (map, key) -> 1 when the key is present, else 0.
DOREVU_DS_MAP_BUILTIN(F_DsMapDelete);
DOREVU_DS_MAP_BUILTIN(F_DsMapExists);
// (map[, array]) -> an array of the keys / values in iteration order, appended to the given array when
// there is one; undefined for an empty map without an array. A second argument that is no array raises
// "expected array got %s\n" with its kind name.
DOREVU_DS_MAP_BUILTIN(F_DsMapKeysToArray);
DOREVU_DS_MAP_BUILTIN(F_DsMapValuesToArray);
// (map, key) -> a copy of the key's value without marks; undefined when the key is absent.
DOREVU_DS_MAP_BUILTIN(F_DsMapFindValue);
// (map, key) -> bool: the key's value is marked as a nested map / list; undefined when it is absent.
DOREVU_DS_MAP_BUILTIN(F_DsMapIsMap);
DOREVU_DS_MAP_BUILTIN(F_DsMapIsList);
// (map, key) -> a copy of the key before / after key in iteration order; undefined at either end or for
// an absent key. (map) -> a copy of the first / last key; undefined for an empty map.
DOREVU_DS_MAP_BUILTIN(F_DsMapFindPrevious);
DOREVU_DS_MAP_BUILTIN(F_DsMapFindNext);
DOREVU_DS_MAP_BUILTIN(F_DsMapFindFirst);
DOREVU_DS_MAP_BUILTIN(F_DsMapFindLast);
// (map) -> the text form. (map, text[, legacy]): rebuilds the map from a text form; the legacy flag is
// passed on only with exactly three arguments, when the third read as an int32 is above 0.
DOREVU_DS_MAP_BUILTIN(F_DsMapWrite);
DOREVU_DS_MAP_BUILTIN(F_DsMapRead);
#undef DOREVU_DS_MAP_BUILTIN
