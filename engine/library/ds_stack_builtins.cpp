/*
 * Carries script calls over to CDS_Stack objects, which scripts know only by an index into
 * g_DsStackTable. Creation reserves an index and stores a new stack there. Push, pop, top and read
 * look the stack up through StackArg and do nothing more when it gives null, while the others hand
 * the table and raw arguments to the shared DsBuiltin helpers. DsStack_RegisterFunctions ties the
 * script names to the bodies.
 */
#include "engine/library/ds_stack_builtins.h"

#include "engine/core/argument_readers.h"
#include "engine/core/code/builtin_table.h"
#include "engine/core/rvalue.h"
#include "engine/library/ds_builtin_support.h"
#include "engine/library/ds_stack.h"
#include "engine/library/ds_tables.h"

namespace {

#define DS_STACK_BUILTIN(name) \
    void name(RValue& result, PLObjectBase* /*self*/, PLObjectBase* /*other*/, int argc, RValue* args)

// The stack named by argument `index`; raises the handle error (null when it returns) for a dead one.
CDS_Stack* StackArg(const RValue* args, int index) { return g_DsStackTable.GetChecked(Arg_GetInt32(args, index)); }

} // namespace

int32_t DsStack_Create() {
    // The slot stays null until Store fills it, so a second NewIndex before that would hand out
    // the same index again.
    const int32_t index = g_DsStackTable.NewIndex();
    g_DsStackTable.Store(index, new CDS_Stack());
    return index;
}

DS_STACK_BUILTIN(F_DsStackCreate) {
    (void)argc;
    (void)args;
    RValue_SetReal(&result, DsStack_Create());
}

DS_STACK_BUILTIN(F_DsStackDestroy) {
    (void)argc;
    DsBuiltin_Destroy(g_DsStackTable, args);
}

DS_STACK_BUILTIN(F_DsStackClear) {
    (void)argc;
    DsBuiltin_Clear(g_DsStackTable, args);
}

DS_STACK_BUILTIN(F_DsStackCopy) {
    (void)argc;
    DsBuiltin_Copy(g_DsStackTable, args);
}

DS_STACK_BUILTIN(F_DsStackSize) {
    (void)argc;
    DsBuiltin_Size(result, g_DsStackTable, args);
}

DS_STACK_BUILTIN(F_DsStackEmpty) {
    (void)argc;
    DsBuiltin_Empty(result, g_DsStackTable, args);
}

DS_STACK_BUILTIN(F_DsStackPush) {
    // Push is registered with -1 arguments, so the body itself has to make sure that a stack and
    // at least one value were passed.
    if (argc < 2) {
        DS_RaiseBadIndex();
        return;
    }
    CDS_Stack* stack = StackArg(args, 0);
    if (!stack) return;
    for (int i = 1; i < argc; ++i) stack->Push(&args[i]);
}

DS_STACK_BUILTIN(F_DsStackPop) {
    (void)argc;
    // On an empty stack Pop returns false and leaves result as it came in, so the return value
    // needs no check.
    if (CDS_Stack* stack = StackArg(args, 0)) stack->Pop(&result);
}

DS_STACK_BUILTIN(F_DsStackTop) {
    (void)argc;
    // Top points into the stack's own storage, which a later push may move, so the script gets a
    // copy.
    if (const CDS_Stack* stack = StackArg(args, 0)) DsBuiltin_SetCopy(result, stack->Top());
}

DS_STACK_BUILTIN(F_DsStackWrite) {
    (void)argc;
    DsBuiltin_Write(result, g_DsStackTable, args);
}

DS_STACK_BUILTIN(F_DsStackRead) {
    CDS_Stack* stack = StackArg(args, 0);
    if (!stack) return;
    const char* text = Arg_GetString(args, 1);
    const bool legacy = DsBuiltin_LegacyFlag(argc, args);
    // The outcome is not passed on to the script; a text that cannot be read leaves the stack with
    // its former values.
    stack->ReadText(text, legacy);
}

void DsStack_RegisterFunctions() {
    Code_Function_Add("ds_stack_create", F_DsStackCreate, 0);
    Code_Function_Add("ds_stack_destroy", F_DsStackDestroy, 1);
    Code_Function_Add("ds_stack_clear", F_DsStackClear, 1);
    Code_Function_Add("ds_stack_copy", F_DsStackCopy, 2);
    Code_Function_Add("ds_stack_size", F_DsStackSize, 1);
    Code_Function_Add("ds_stack_empty", F_DsStackEmpty, 1);
    Code_Function_Add("ds_stack_push", F_DsStackPush, -1);
    Code_Function_Add("ds_stack_pop", F_DsStackPop, 1);
    Code_Function_Add("ds_stack_top", F_DsStackTop, 1);
    Code_Function_Add("ds_stack_write", F_DsStackWrite, 1);
    Code_Function_Add("ds_stack_read", F_DsStackRead, 2);
}
