/*
 * Gives scripts access to the priority queues: a body finds its CDS_Priority in g_DsPriorityTable
 * by index and passes the remaining arguments straight to one method. Operations that need only
 * the table, such as create, copy or size, go to the DsBuiltin_ templates, while those that work
 * on entries go through PriorityArg. Unlike the map built-ins, nothing here takes DsMutex, so the
 * bodies must stay on the main thread.
 */
#include "engine/library/ds_priority_builtins.h"

#include "engine/core/argument_readers.h"
#include "engine/core/code/builtin_table.h"
#include "engine/core/rvalue.h"
#include "engine/library/ds_builtin_support.h"
#include "engine/library/ds_priority.h"
#include "engine/library/ds_tables.h"

namespace {

// Keeps the bodies to the one signature that Code_Function_Add is given; bodies that ignore argc
// or args cast them to void to avoid unused-parameter warnings.
#define DS_PRIORITY_BUILTIN(name) \
    void name(RValue& result, PLObjectBase* /*self*/, PLObjectBase* /*other*/, int argc, RValue* args)

// The priority queue named by argument `index`; raises the handle error (null when it returns) for a
// dead one.
CDS_Priority* PriorityArg(const RValue* args, int index) {
    // May return null after the error, so callers test the pointer before using it.
    return g_DsPriorityTable.GetChecked(Arg_GetInt32(args, index));
}

} // namespace

DS_PRIORITY_BUILTIN(F_DsPriorityCreate) {
    (void)argc;
    (void)args;
    DsBuiltin_Create(result, g_DsPriorityTable);
}

DS_PRIORITY_BUILTIN(F_DsPriorityDestroy) {
    (void)argc;
    DsBuiltin_Destroy(g_DsPriorityTable, args);
}

DS_PRIORITY_BUILTIN(F_DsPriorityClear) {
    (void)argc;
    DsBuiltin_Clear(g_DsPriorityTable, args);
}

DS_PRIORITY_BUILTIN(F_DsPriorityCopy) {
    (void)argc;
    DsBuiltin_Copy(g_DsPriorityTable, args);
}

DS_PRIORITY_BUILTIN(F_DsPrioritySize) {
    (void)argc;
    DsBuiltin_Size(result, g_DsPriorityTable, args);
}

DS_PRIORITY_BUILTIN(F_DsPriorityEmpty) {
    (void)argc;
    DsBuiltin_Empty(result, g_DsPriorityTable, args);
}

DS_PRIORITY_BUILTIN(F_DsPriorityAdd) {
    (void)argc;
    // The value comes first and the priority second, for ds_priority_change_priority as well.
    if (CDS_Priority* priority = PriorityArg(args, 0)) priority->Add(&args[1], &args[2]);
}

DS_PRIORITY_BUILTIN(F_DsPriorityChangePriority) {
    (void)argc;
    if (CDS_Priority* priority = PriorityArg(args, 0)) priority->ChangePriority(&args[1], &args[2]);
}

DS_PRIORITY_BUILTIN(F_DsPriorityFindPriority) {
    (void)argc;
    // FindPriority returns a pointer into the queue's storage, so the value is copied into result
    // at once.
    if (const CDS_Priority* priority = PriorityArg(args, 0)) DsBuiltin_SetCopy(result, priority->FindPriority(&args[1]));
}

DS_PRIORITY_BUILTIN(F_DsPriorityDeleteValue) {
    (void)argc;
    if (CDS_Priority* priority = PriorityArg(args, 0)) priority->DeleteValue(&args[1]);
}

DS_PRIORITY_BUILTIN(F_DsPriorityDeleteMin) {
    (void)argc;
    // Writes result directly and gives 0 for an empty queue. That looks the same as removing an
    // entry whose value is 0, so a script that stores zeros has to test ds_priority_empty first.
    if (CDS_Priority* priority = PriorityArg(args, 0)) priority->DeleteMin(&result);
}

DS_PRIORITY_BUILTIN(F_DsPriorityFindMin) {
    (void)argc;
    // Leaves the entry in place, so repeated calls give the same value until the queue changes.
    if (const CDS_Priority* priority = PriorityArg(args, 0)) DsBuiltin_SetCopy(result, priority->FindMin());
}

DS_PRIORITY_BUILTIN(F_DsPriorityDeleteMax) {
    (void)argc;
    if (CDS_Priority* priority = PriorityArg(args, 0)) priority->DeleteMax(&result);
}

DS_PRIORITY_BUILTIN(F_DsPriorityFindMax) {
    (void)argc;
    if (const CDS_Priority* priority = PriorityArg(args, 0)) DsBuiltin_SetCopy(result, priority->FindMax());
}

DS_PRIORITY_BUILTIN(F_DsPriorityWrite) {
    (void)argc;
    DsBuiltin_Write(result, g_DsPriorityTable, args);
}

DS_PRIORITY_BUILTIN(F_DsPriorityRead) {
    CDS_Priority* priority = PriorityArg(args, 0);
    if (!priority) return;
    // The text is read before the flag, and the flag's argc test comes before its read, so args[2]
    // is touched only with exactly three arguments; with two, legacy is false.
    const char* text = Arg_GetString(args, 1);
    // Unlike the other kinds, the legacy flag goes through the boolean reader.
    const bool legacy = argc == 3 && Arg_GetBool(args, 2);
    priority->ReadText(text, legacy);
}

void DsPriority_RegisterFunctions() {
    Code_Function_Add("ds_priority_create", F_DsPriorityCreate, 0);
    Code_Function_Add("ds_priority_destroy", F_DsPriorityDestroy, 1);
    Code_Function_Add("ds_priority_clear", F_DsPriorityClear, 1);
    Code_Function_Add("ds_priority_copy", F_DsPriorityCopy, 2);
    Code_Function_Add("ds_priority_size", F_DsPrioritySize, 1);
    Code_Function_Add("ds_priority_empty", F_DsPriorityEmpty, 1);
    Code_Function_Add("ds_priority_add", F_DsPriorityAdd, 3);
    Code_Function_Add("ds_priority_change_priority", F_DsPriorityChangePriority, 3);
    Code_Function_Add("ds_priority_find_priority", F_DsPriorityFindPriority, 2);
    Code_Function_Add("ds_priority_delete_value", F_DsPriorityDeleteValue, 2);
    Code_Function_Add("ds_priority_delete_min", F_DsPriorityDeleteMin, 1);
    Code_Function_Add("ds_priority_find_min", F_DsPriorityFindMin, 1);
    Code_Function_Add("ds_priority_delete_max", F_DsPriorityDeleteMax, 1);
    Code_Function_Add("ds_priority_find_max", F_DsPriorityFindMax, 1);
    Code_Function_Add("ds_priority_write", F_DsPriorityWrite, 1);
    // Entered with 2 although the body also acts on a third argument, the legacy flag.
    Code_Function_Add("ds_priority_read", F_DsPriorityRead, 2);
}
