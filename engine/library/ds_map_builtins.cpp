/*
 * Connects the script's map calls to CDS_Map: a body holds DsMutex, turns its first argument into
 * a live map through g_DsMapTable, runs one map operation and writes the outcome into result. The
 * helpers at the top hold what pairs of built-ins have in common, such as the list and map forms
 * or the keys and values forms, and take the table or mark that differs as a parameter. Ownership
 * of a nested structure travels as mark bits in a value's kind word: the add and replace helpers
 * set them on a local copy, and the paths that read values out drop them. A null map means the
 * error has already been raised, so the body does nothing more with it.
 */
#include "engine/library/ds_map_builtins.h"

#include <cstdint>

#include "engine/core/argument_readers.h"
#include "engine/core/code/builtin_table.h"
#include "engine/core/number_conversion.h"
#include "engine/core/runtime_error.h"
#include "engine/core/rvalue.h"
#include "engine/core/script_array.h"
#include "engine/library/ds_builtin_support.h"
#include "engine/library/ds_list.h"
#include "engine/library/ds_map.h"
#include "engine/library/ds_proxy.h"
#include "engine/library/ds_secure.h"
#include "engine/library/ds_tables.h"

namespace {

// Each text serves both the add and the replace form of its kind, so a change here shows in two
// built-ins.
constexpr const char* kInvalidListValue = "Invalid list index for value";
constexpr const char* kInvalidMapValue = "Invalid map index for value";

// The handle check on argument `index` (the caller holds DsMutex): the live map it names, or null after
// the error (which returns only while errors are suppressed).
CDS_Map* MapArg(RValue* args, int index) {
    // A plain real (the usual handle) is read here as the argument reader would; every other kind goes
    // through the reader with its conversions and errors.
    const RValue& handle = args[index];
    // The test compares the whole kind word, so a real that carries extra bits in it also goes
    // through the reader.
    const int32_t id = handle.kind == VALUE_REAL ? Real_TruncateToInt32Through64(handle.real) : Arg_GetInt32(args, index);
    return g_DsMapTable.GetChecked(id);
}

// Copies a stored value or key into the result without nesting marks (the map keeps ownership).
void CopyOutOrUndefined(RValue& result, const RValue* held) {
    // A null leaves result as it was, which is how an absent key, either end of the walk or an
    // empty map comes out as undefined.
    if (held) DS_CopyOut(&result, held);
}

// Gives a real 1 or 0, while IsMarked answers with a bool; scripts can tell the two kinds apart,
// so they are not interchangeable.
void SetFlag(RValue& result, bool flag) {
    RValue_SetReal(&result, flag ? 1.0 : 0.0);
}

// ds_map_is_list / ds_map_is_map: the mark bit of the key's value as a bool; undefined when absent.
void IsMarked(RValue& result, RValue* args, uint32_t mark) {
    // Taken here because the two built-ins that call this helper take no lock themselves.
    DsMutexLock lock;
    CDS_Map* map = MapArg(args, 0);
    if (!map) return;
    // Only the mark counts, not whether the number names something. A value 5 stored by ds_map_add
    // gives false here even while list 5 is alive; stored by ds_map_add_list it gives true.
    if (const DsMapEntry* entry = map->Find(&args[1]))
        RValue_SetBool(&result, (entry->value.kind & mark) != 0);
}

// ds_map_add_list / ds_map_add_map: the value must be a plain real (whole kind word 0) naming a live
// structure of the kind; it is added with exactly the mark as its kind word.
template <typename T>
void AddNested(RValue& result, RValue* args, const DsIndexTable<T>& table, uint32_t mark,
               const char* message) {
    // Takes the lock for both callers, and holds it from the liveness test to the Add, so a thread
    // that respects DsMutex cannot destroy the nested structure in between.
    DsMutexLock lock;
    // Set before any check, so that a dead map or a refused value still leaves 0 when the error
    // returns.
    RValue_SetReal(&result, 0.0);
    CDS_Map* map = MapArg(args, 0);
    if (!map) return;
    // A local copy takes the mark; the script's own argument keeps its plain kind.
    RValue value = args[2];
    // An integer kind holding a live index is refused here, although ReplaceNested would take it.
    // The kind is tested first, so value.real is read only when the value is a real.
    if (value.kind != VALUE_REAL || !table.IsLive(Real_TruncateToInt32(value.real))) {
        Error_Runtime("%s", message);
        return;
    }
    // The kind word is known to be 0 at this point, so plain assignment loses nothing.
    value.kind = mark;
    // When the key already exists, Add stores nothing and the flag is 0. The map then does not own
    // the structure: if list 4 is offered under a used key, list 4 still has to be destroyed by
    // someone else.
    SetFlag(result, map->Add(&args[1], &value));
}

// ds_map_replace_list / ds_map_replace_map (after any same-map test): the value read as an int32 must
// name a live structure of the kind; it is stored with its own kind, marked.
template <typename T>
void ReplaceNested(RValue& result, CDS_Map* map, RValue* args, int32_t index, const DsIndexTable<T>& table,
                   uint32_t mark, const char* message) {
    // The caller already holds DsMutex, has set result to 0 and has read the index, so leaving
    // here reports 0 and leaves the map unchanged.
    if (!table.IsLive(index)) {
        Error_Runtime("%s", message);
        return;
    }
    RValue value = args[2];
    // Clears the top four bits before setting the mark, so no earlier bits there mix with the new
    // one. The lower 28 bits keep the value's own kind: a plain real, kind 0, ends up as exactly
    // the mark, as in AddNested.
    value.kind = (value.kind & 0x0FFFFFFF) | mark;
    // A 0 here does not mean failure: for a new key the value is stored, mark included, and the
    // flag is still 0.
    SetFlag(result, map->Replace(&args[1], &value));
}

// ds_map_keys_to_array / ds_map_values_to_array.
void ToArray(RValue& result, int argc, RValue* args, bool keys) {
    DsMutexLock lock;
    // Starts from undefined, so an empty map without a given array returns undefined; otherwise
    // the first RValue_SetElement makes the array.
    RValue_FreeToUndefined(&result);
    CDS_Map* map = MapArg(args, 0);
    if (!map) return;
    // Index of the next element to write. With a given array of length 3 the first entry goes to
    // index 3; without one it goes to 0.
    int32_t next = 0;
    if (argc >= 2) {
        if (args[1].Kind() == VALUE_ARRAY) {
            RValue_Copy(&result, &args[1]);
            next = Array_GetLength(args[1].arr);
        } else {
            // If the error returns, next is still 0 and result undefined, so the loop below fills
            // a new array.
            Error_Runtime("expected array got %s\n", RValue_KindName(&args[1]));
        }
    }
    // Keys and values come from the same walk, so as long as the map does not change between the
    // two calls, element i of one array belongs to element i of the other.
    for (IntKeyHash::Node* node = map->hash->First(); node; node = map->hash->Next(node)) {
        // Stored without its nesting mark: the array never shares the map's ownership of a nested
        // structure (a mark copied out of the array into another container would destroy it twice).
        RValue item = keys ? node->entry.key : node->entry.value;
        // Changes the local item only; the entry in the map keeps its mark and with it the
        // ownership.
        item.kind &= kKindMask;
        RValue_SetElement(&result, &item, nullptr, next++);
    }
}

} // namespace

void F_DsMapCreate(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    DsMutexLock lock;
    // The map takes a positive bucket count as given (its mask is count - 1); 0 or below gives 1 bucket.
    const int32_t buckets = argc == 1 ? Arg_GetInt32(args, 0) : CDS_Map::kDefaultBuckets;
    // Checked before the map is allocated, so a refused size leaves nothing to release and result
    // untouched.
    if (buckets > CDS_Map::kMaxBuckets) {
        Error_Runtime("ds_map_create :: %d buckets asked for, at most %d can be made", buckets, CDS_Map::kMaxBuckets);
        return;
    }
    // Creation and publishing happen under one lock; the script gets the table index as a real,
    // never the pointer.
    RValue_SetReal(&result, DsMap_Publish(new CDS_Map(buckets)));
}

void F_DsMapDestroy(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    DsMutexLock lock;
    // MapArg is not used because it raises the error for an empty slot too, which this built-in
    // accepts.
    const int32_t index = Arg_GetInt32(args, 0);
    // With a table count of 4, indexes -1 and 4 raise the error, while index 2 goes on even if its
    // slot is empty.
    if (index < 0 || index >= g_DsMapTable.count) {
        DS_RaiseBadIndex();
        return;
    }
    // An emptied slot inside the table is no error: destroying twice does nothing the second time.
    DsMap_DestroyIndex(index);
}

void F_DsMapClear(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    DsMutexLock lock;
    if (CDS_Map* map = MapArg(args, 0)) map->Clear();
}

void F_DsMapCopy(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    DsMutexLock lock;
    CDS_Map* map = MapArg(args, 0);
    if (!map) return;
    // Both handles are resolved before Assign runs, so a dead source leaves the target's entries
    // as they were.
    CDS_Map* source = MapArg(args, 1);
    if (!source) return;
    map->Assign(source);
}

void F_DsMapSize(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    DsMutexLock lock;
    if (CDS_Map* map = MapArg(args, 0)) RValue_SetReal(&result, map->Size());
}

void F_DsMapEmpty(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    DsMutexLock lock;
    if (CDS_Map* map = MapArg(args, 0)) SetFlag(result, map->Empty());
}

void F_DsMapAdd(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    DsMutexLock lock;
    RValue_SetReal(&result, 0.0);
    if (CDS_Map* map = MapArg(args, 0)) SetFlag(result, map->Add(&args[1], &args[2]));
}

void F_DsMapSet(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    DsMutexLock lock;
    // The null third argument means the former value is not wanted; ds_map_set_post passes result
    // there instead.
    if (CDS_Map* map = MapArg(args, 0)) map->Set(&args[1], &args[2], nullptr);
}

void F_DsMapSetPre(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    DsMutexLock lock;
    // If the key held 3 and 7 is stored, this form returns 7 and ds_map_set_post returns 3.
    DsBuiltin_SetCopy(result, &args[2]);
    if (CDS_Map* map = MapArg(args, 0)) map->Set(&args[1], &args[2], nullptr);
}

void F_DsMapSetPost(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    DsMutexLock lock;
    if (CDS_Map* map = MapArg(args, 0)) map->Set(&args[1], &args[2], &result);
}

void F_DsMapAddList(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    AddNested(result, args, g_DsListTable, kDsNestedListMark, kInvalidListValue);
}

void F_DsMapAddMap(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    // There is no same-map test on this path: a map's own index is live and passes.
    AddNested(result, args, g_DsMapTable, kDsNestedMapMark, kInvalidMapValue);
}

void F_DsMapReplace(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    DsMutexLock lock;
    RValue_SetReal(&result, 0.0);
    if (CDS_Map* map = MapArg(args, 0)) SetFlag(result, map->Replace(&args[1], &args[2]));
}

void F_DsMapReplaceList(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    // Locked here and not in ReplaceNested, because the handle and the nested index are read
    // before that call.
    DsMutexLock lock;
    RValue_SetReal(&result, 0.0);
    CDS_Map* map = MapArg(args, 0);
    if (!map) return;
    ReplaceNested(result, map, args, Arg_GetInt32(args, 2), g_DsListTable, kDsNestedListMark,
                  kInvalidListValue);
}

void F_DsMapReplaceMap(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    DsMutexLock lock;
    RValue_SetReal(&result, 0.0);
    // Read as a number instead of through MapArg, since the index itself is needed for the
    // comparison below.
    const int32_t index = Arg_GetInt32(args, 0);
    CDS_Map* map = g_DsMapTable.GetChecked(index);
    if (!map) return;
    const int32_t nested = Arg_GetInt32(args, 2);
    // Compares the converted indexes, so the same map is caught whichever kind each argument has.
    // It comes before the liveness test, which the map's own index would pass.
    if (nested == index) {
        Error_Runtime("Unable to use same map for replace");
        return;
    }
    ReplaceNested(result, map, args, nested, g_DsMapTable, kDsNestedMapMark, kInvalidMapValue);
}

void F_DsMapDelete(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    DsMutexLock lock;
    if (CDS_Map* map = MapArg(args, 0)) map->Delete(&args[1]);
}

void F_DsMapExists(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    DsMutexLock lock;
    if (CDS_Map* map = MapArg(args, 0)) SetFlag(result, map->Exists(&args[1]));
}

void F_DsMapKeysToArray(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    // argc is passed on because the array argument is optional and args[1] may only be read when
    // it is there.
    ToArray(result, argc, args, true);
}

void F_DsMapValuesToArray(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    ToArray(result, argc, args, false);
}

void F_DsMapFindValue(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    DsMutexLock lock;
    CDS_Map* map = MapArg(args, 0);
    if (!map) return;
    // The copy loses its mark, so a script that stores the returned index in another container
    // does not make that container a second owner.
    if (const DsMapEntry* entry = map->Find(&args[1])) DS_CopyOut(&result, &entry->value);
}

void F_DsMapIsMap(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    IsMarked(result, args, kDsNestedMapMark);
}

void F_DsMapIsList(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    IsMarked(result, args, kDsNestedListMark);
}

void F_DsMapFindPrevious(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    DsMutexLock lock;
    // The pointer leads into the map's own storage, so the copy is made while the lock is still
    // held.
    if (CDS_Map* map = MapArg(args, 0)) CopyOutOrUndefined(result, map->FindPrevious(&args[1]));
}

void F_DsMapFindNext(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    DsMutexLock lock;
    // Each step looks the given key up again. A script that deletes the current key before asking
    // for the next one gets undefined, so it must fetch the next key first.
    if (CDS_Map* map = MapArg(args, 0)) CopyOutOrUndefined(result, map->FindNext(&args[1]));
}

void F_DsMapFindFirst(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    DsMutexLock lock;
    if (CDS_Map* map = MapArg(args, 0)) CopyOutOrUndefined(result, map->FindFirst());
}

void F_DsMapFindLast(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    DsMutexLock lock;
    if (CDS_Map* map = MapArg(args, 0)) CopyOutOrUndefined(result, map->FindLast());
}

void F_DsMapWrite(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    DsMutexLock lock;
    CDS_Map* map = MapArg(args, 0);
    if (!map) return;
    DsBuiltin_SetText(result, map);
}

void F_DsMapRead(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    DsMutexLock lock;
    CDS_Map* map = MapArg(args, 0);
    if (!map) return;
    // Text and flag are read before ReadText starts, so an argument error comes before the map is
    // changed.
    const char* text = Arg_GetString(args, 1);
    const bool legacy = DsBuiltin_LegacyFlag(argc, args);
    map->ReadText(text, legacy);
}

void DsMap_RegisterFunctions() {
    // The number is not an upper limit in the bodies: ds_map_create is entered with 0 and acts on
    // one argument, and ds_map_read is entered with 2 and acts on a third.
    Code_Function_Add("ds_map_create", F_DsMapCreate, 0);
    Code_Function_Add("ds_map_destroy", F_DsMapDestroy, 1);
    Code_Function_Add("ds_map_clear", F_DsMapClear, 1);
    Code_Function_Add("ds_map_copy", F_DsMapCopy, 2);
    Code_Function_Add("ds_map_size", F_DsMapSize, 1);
    Code_Function_Add("ds_map_empty", F_DsMapEmpty, 1);
    Code_Function_Add("ds_map_add", F_DsMapAdd, 3);
    Code_Function_Add("ds_map_set", F_DsMapSet, 3);
    Code_Function_Add("ds_map_set_pre", F_DsMapSetPre, 3);
    Code_Function_Add("ds_map_set_post", F_DsMapSetPost, 3);
    Code_Function_Add("ds_map_add_list", F_DsMapAddList, 3);
    Code_Function_Add("ds_map_add_map", F_DsMapAddMap, 3);
    Code_Function_Add("ds_map_replace", F_DsMapReplace, 3);
    Code_Function_Add("ds_map_replace_list", F_DsMapReplaceList, 3);
    Code_Function_Add("ds_map_replace_map", F_DsMapReplaceMap, 3);
    Code_Function_Add("ds_map_delete", F_DsMapDelete, 2);
    Code_Function_Add("ds_map_exists", F_DsMapExists, 2);
    // Entered with -1, as the array argument of this pair may be left out.
    Code_Function_Add("ds_map_keys_to_array", F_DsMapKeysToArray, -1);
    Code_Function_Add("ds_map_values_to_array", F_DsMapValuesToArray, -1);
    Code_Function_Add("ds_map_find_value", F_DsMapFindValue, 2);
    Code_Function_Add("ds_map_is_map", F_DsMapIsMap, 2);
    Code_Function_Add("ds_map_is_list", F_DsMapIsList, 2);
    Code_Function_Add("ds_map_find_previous", F_DsMapFindPrevious, 2);
    Code_Function_Add("ds_map_find_next", F_DsMapFindNext, 2);
    Code_Function_Add("ds_map_find_first", F_DsMapFindFirst, 1);
    Code_Function_Add("ds_map_find_last", F_DsMapFindLast, 1);
    Code_Function_Add("ds_map_write", F_DsMapWrite, 1);
    Code_Function_Add("ds_map_read", F_DsMapRead, 2);
    Code_Function_Add("ds_map_secure_save", F_DsMapSecureSave, 2);
    Code_Function_Add("ds_map_secure_load", F_DsMapSecureLoad, 1);
    Code_Function_Add("ds_map_secure_load_buffer", F_DsMapSecureLoadBuffer, 1);
    Code_Function_Add("ds_map_secure_save_buffer", F_DsMapSecureSaveBuffer, 2);
}
