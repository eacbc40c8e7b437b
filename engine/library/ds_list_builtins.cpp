/*
 * Turns each ds_list_* script call into one operation on a CDS_List found through g_DsListTable.
 * Nearly every body takes the same path: argument 0 is resolved to a list, a null list ends the
 * call, and the other arguments are read only after that. A body that ends early or has nothing to
 * answer leaves result as its caller set it up. Nesting marks stay on the items inside the list;
 * what goes back to script is copied without them or taken from the call's own arguments.
 * DsList_RegisterFunctions binds the bodies to their script names.
 */
#include "engine/library/ds_list_builtins.h"

#include <cstdint>

#include "engine/base/debug_console.h"
#include "engine/core/argument_readers.h"
#include "engine/core/code/builtin_table.h"
#include "engine/core/rvalue.h"
#include "engine/library/ds_builtin_support.h"
#include "engine/library/ds_list.h"
#include "engine/library/ds_proxy.h"
#include "engine/library/ds_tables.h"

namespace {

// The handle check on argument `index`: the live list it names, or null after the error (which
// returns only while errors are suppressed).
CDS_List* ListArg(RValue* args, int index) {
    return DsList_Get(Arg_GetInt32(args, index));
}

// The item at the position given by argument 1, or null.
RValue* ItemAt(CDS_List* list, RValue* args) {
    // GetItem does the range check, so a negative position or one at or past the item count gives
    // null and no error. The pointer leads into the list's storage and holds only until the list
    // grows.
    return list->GetItem(Arg_GetInt32(args, 1));
}

// ds_list_is_list / ds_list_is_map: the mark bit of the item as a bool; undefined without an item.
void IsMarked(RValue& result, RValue* args, uint32_t mark) {
    CDS_List* list = ListArg(args, 0);
    if (!list) return;
    if (const RValue* item = ItemAt(list, args)) RValue_SetBool(&result, (item->kind & mark) != 0);
}

// ds_list_mark_as_list / ds_list_mark_as_map: -1 without an item; otherwise the item gains the mark and
// the result is a copy of it without marks.
void MarkItem(RValue& result, RValue* args, uint32_t mark) {
    CDS_List* list = ListArg(args, 0);
    if (!list) return;
    // Set first as the answer for a missing item; DS_CopyOut replaces it when there is one.
    RValue_SetReal(&result, -1.0);
    if (RValue* item = ItemAt(list, args)) {
        // Nothing here tests that the item is a number or names a live structure; DS_DestroyNested
        // makes those checks when the list is cleared. An item marked both ways keeps both bits,
        // and the map mark then decides.
        item->kind |= mark;
        DS_CopyOut(&result, item);
    }
}

} // namespace

void F_DsListCreate(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue*) {
    const int32_t index = DsList_NewIndex();
    // From here the table holds the list, and it is deleted when its index is taken out of the
    // table again.
    g_DsListTable.Store(index, new CDS_List());
    RValue_SetReal(&result, index);
}

void F_DsListDestroy(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    const int32_t index = Arg_GetInt32(args, 0);
    // The range is tested here because DsList_Get would also raise for an emptied slot. With a
    // table count of 5, index 5 or -1 raises, while index 3 goes on even if its list is already
    // gone.
    if (index < 0 || index >= g_DsListTable.count) {
        DS_RaiseBadIndex();
        return;
    }
    // An emptied slot inside the table is no error: destroying twice does nothing the second time.
    DsList_DestroyIndex(index);
}

void F_DsListClear(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    if (CDS_List* list = ListArg(args, 0)) list->Clear();
}

void F_DsListCopy(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    CDS_List* list = ListArg(args, 0);
    if (!list) return;
    // Both handles are resolved before anything changes, so a dead source leaves the list as it
    // was.
    CDS_List* source = ListArg(args, 1);
    if (!source) return;
    list->Assign(source);
}

void F_DsListSize(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    if (CDS_List* list = ListArg(args, 0)) RValue_SetReal(&result, list->Size());
}

void F_DsListEmpty(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    if (CDS_List* list = ListArg(args, 0)) RValue_SetReal(&result, list->Empty() ? 1.0 : 0.0);
}

void F_DsListAdd(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    // The table entry carries -1 where the others have a fixed count, so this body must test argc
    // itself before it reads any argument.
    if (argc < 2) {
        DS_RaiseBadIndex();
        return;
    }
    CDS_List* list = ListArg(args, 0);
    if (!list) return;
    for (int i = 1; i < argc; ++i)
        list->Add(&args[i]);
}

void F_DsListInsert(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    // In a list of 3 items, position 3 appends and position 4 does nothing.
    if (CDS_List* list = ListArg(args, 0)) list->Insert(Arg_GetInt32(args, 1), &args[2]);
}

void F_DsListReplace(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    // Unlike ds_list_set, a position at or past the end is ignored and does not extend the list.
    if (CDS_List* list = ListArg(args, 0)) list->Replace(Arg_GetInt32(args, 1), &args[2]);
}

void F_DsListDelete(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    // Deleting a marked item only drops the mark; the nested structure it names stays in its own
    // table.
    if (CDS_List* list = ListArg(args, 0)) list->Delete(Arg_GetInt32(args, 1));
}

void F_DsListFindIndex(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    if (CDS_List* list = ListArg(args, 0)) RValue_SetReal(&result, list->FindIndex(&args[1]));
}

void F_DsListFindValue(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    CDS_List* list = ListArg(args, 0);
    if (!list) return;
    if (const RValue* item = ItemAt(list, args)) DS_CopyOut(&result, item);
}

void F_DsListIsMap(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    IsMarked(result, args, kDsNestedMapMark);
}

void F_DsListIsList(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    IsMarked(result, args, kDsNestedListMark);
}

void F_DsListMarkAsList(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    MarkItem(result, args, kDsNestedListMark);
}

void F_DsListMarkAsMap(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    MarkItem(result, args, kDsNestedMapMark);
}

void F_DsListSort(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    if (CDS_List* list = ListArg(args, 0)) list->Sort(Arg_GetBool(args, 1));
}

void F_DsListShuffle(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    if (CDS_List* list = ListArg(args, 0)) list->Shuffle();
}

void F_DsListWrite(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    CDS_List* list = ListArg(args, 0);
    if (!list) return;
    DsBuiltin_SetText(result, list);
}

void F_DsListRead(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    CDS_List* list = ListArg(args, 0);
    if (!list) return;
    const char* text = Arg_GetString(args, 1);
    const bool legacy = DsBuiltin_LegacyFlag(argc, args);
    list->ReadText(text, legacy);
}

void F_DsListSet(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    const int32_t index = Arg_GetInt32(args, 0);
    CDS_List* list = DsList_Get(index);
    if (!list) return;
    const int32_t pos = Arg_GetInt32(args, 1);
    // Caught here so that a negative position only writes a console line; CDS_List::Set would
    // raise a runtime error, as it does for the set_post and set_pre forms.
    if (pos < 0) {
        ErrorConsole->Output("LIST %d index is negative (%d)\n", index, pos);
        return;
    }
    list->Set(pos, &args[2], nullptr);
}

void F_DsListSetPost(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    // Set copies the former item into result before it overwrites the slot, and leaves result
    // alone when it refuses the position.
    if (CDS_List* list = ListArg(args, 0)) list->Set(Arg_GetInt32(args, 1), &args[2], &result);
}

void F_DsListSetPre(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    CDS_List* list = ListArg(args, 0);
    if (!list) return;
    list->Set(Arg_GetInt32(args, 1), &args[2], nullptr);
    // The copy comes from the argument and not from the list, so script gets it even when Set
    // returned without storing.
    DsBuiltin_SetCopy(result, &args[2]);
}

// Apart from ds_list_add and ds_list_read, the bodies index args without looking at argc, so a
// count given here must cover the highest argument its body reads.
void DsList_RegisterFunctions() {
    Code_Function_Add("ds_list_create", F_DsListCreate, 0);
    Code_Function_Add("ds_list_destroy", F_DsListDestroy, 1);
    Code_Function_Add("ds_list_clear", F_DsListClear, 1);
    Code_Function_Add("ds_list_copy", F_DsListCopy, 2);
    Code_Function_Add("ds_list_size", F_DsListSize, 1);
    Code_Function_Add("ds_list_empty", F_DsListEmpty, 1);
    Code_Function_Add("ds_list_add", F_DsListAdd, -1);
    Code_Function_Add("ds_list_insert", F_DsListInsert, 3);
    Code_Function_Add("ds_list_replace", F_DsListReplace, 3);
    Code_Function_Add("ds_list_delete", F_DsListDelete, 2);
    Code_Function_Add("ds_list_find_index", F_DsListFindIndex, 2);
    Code_Function_Add("ds_list_find_value", F_DsListFindValue, 2);
    Code_Function_Add("ds_list_is_map", F_DsListIsMap, 2);
    Code_Function_Add("ds_list_is_list", F_DsListIsList, 2);
    Code_Function_Add("ds_list_mark_as_list", F_DsListMarkAsList, 2);
    Code_Function_Add("ds_list_mark_as_map", F_DsListMarkAsMap, 2);
    Code_Function_Add("ds_list_sort", F_DsListSort, 2);
    Code_Function_Add("ds_list_shuffle", F_DsListShuffle, 1);
    Code_Function_Add("ds_list_write", F_DsListWrite, 1);
    Code_Function_Add("ds_list_read", F_DsListRead, 2);
    Code_Function_Add("ds_list_set", F_DsListSet, 3);
    Code_Function_Add("ds_list_set_post", F_DsListSetPost, 3);
    Code_Function_Add("ds_list_set_pre", F_DsListSetPre, 3);
}
