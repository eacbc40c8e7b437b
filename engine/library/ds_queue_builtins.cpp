/*
 * Connects script calls to the queues in g_DsQueueTable. Each body but the create one turns its
 * first argument into a queue through the table, then either hands the work to a helper from
 * ds_builtin_support.h or calls the queue directly. Enqueue, dequeue, head, tail and read take the
 * direct path through QueueArg and stop when it gives null. The registrar at the end binds the
 * script names to the bodies.
 */
#include "engine/library/ds_queue_builtins.h"

#include "engine/core/argument_readers.h"
#include "engine/core/code/builtin_table.h"
#include "engine/core/rvalue.h"
#include "engine/library/ds_builtin_support.h"
#include "engine/library/ds_queue.h"
#include "engine/library/ds_tables.h"

namespace {

#define DS_QUEUE_BUILTIN(name) \
    void name(RValue& result, PLObjectBase* /*self*/, PLObjectBase* /*other*/, int argc, RValue* args)

// The queue named by argument `index`; raises the handle error (null when it returns) for a dead one.
CDS_Queue* QueueArg(const RValue* args, int index) { return g_DsQueueTable.GetChecked(Arg_GetInt32(args, index)); }

} // namespace

DS_QUEUE_BUILTIN(F_DsQueueCreate) {
    (void)argc;
    (void)args;
    DsBuiltin_Create(result, g_DsQueueTable);
}

DS_QUEUE_BUILTIN(F_DsQueueDestroy) {
    (void)argc;
    DsBuiltin_Destroy(g_DsQueueTable, args);
}

DS_QUEUE_BUILTIN(F_DsQueueClear) {
    (void)argc;
    DsBuiltin_Clear(g_DsQueueTable, args);
}

DS_QUEUE_BUILTIN(F_DsQueueCopy) {
    (void)argc;
    DsBuiltin_Copy(g_DsQueueTable, args);
}

DS_QUEUE_BUILTIN(F_DsQueueSize) {
    (void)argc;
    DsBuiltin_Size(result, g_DsQueueTable, args);
}

DS_QUEUE_BUILTIN(F_DsQueueEmpty) {
    (void)argc;
    DsBuiltin_Empty(result, g_DsQueueTable, args);
}

DS_QUEUE_BUILTIN(F_DsQueueEnqueue) {
    // Without even the queue argument there is no index to look up (and nothing to read).
    if (argc < 1) {
        DS_RaiseBadIndex();
        return;
    }
    CDS_Queue* queue = QueueArg(args, 0);
    if (!queue) return;
    // Values start at args[1], since args[0] is the queue: with argc 3, args[1] is stored first
    // and so is dequeued before args[2].
    for (int i = 1; i < argc; ++i) queue->Enqueue(&args[i]);
}

DS_QUEUE_BUILTIN(F_DsQueueDequeue) {
    (void)argc;
    // The slot handed back stays intact until the next enqueue, so copying it here is safe.
    if (CDS_Queue* queue = QueueArg(args, 0)) DsBuiltin_SetCopy(result, queue->Dequeue());
}

DS_QUEUE_BUILTIN(F_DsQueueHead) {
    (void)argc;
    // Head leaves the head index where it is, so the value stays queued; its null for an empty
    // queue becomes undefined in the result.
    if (const CDS_Queue* queue = QueueArg(args, 0)) DsBuiltin_SetCopy(result, queue->Head());
}

DS_QUEUE_BUILTIN(F_DsQueueTail) {
    (void)argc;
    // The last value sits one slot below tail, because tail is the slot the next enqueue writes.
    if (const CDS_Queue* queue = QueueArg(args, 0)) DsBuiltin_SetCopy(result, queue->Tail());
}

DS_QUEUE_BUILTIN(F_DsQueueWrite) {
    (void)argc;
    DsBuiltin_Write(result, g_DsQueueTable, args);
}

DS_QUEUE_BUILTIN(F_DsQueueRead) {
    // The queue is looked up before the text is read, so a dead index leaves the text argument
    // untouched.
    CDS_Queue* queue = QueueArg(args, 0);
    if (!queue) return;
    const char* text = Arg_GetString(args, 1);
    const bool legacy = DsBuiltin_LegacyFlag(argc, args);
    queue->ReadText(text, legacy);
}

void DsQueue_RegisterFunctions() {
    // Function ids follow from the order of these calls, so inserting or moving one shifts the ids
    // of built-ins registered after it.
    Code_Function_Add("ds_queue_create", F_DsQueueCreate, 0);
    Code_Function_Add("ds_queue_destroy", F_DsQueueDestroy, 1);
    Code_Function_Add("ds_queue_clear", F_DsQueueClear, 1);
    Code_Function_Add("ds_queue_copy", F_DsQueueCopy, 2);
    Code_Function_Add("ds_queue_size", F_DsQueueSize, 1);
    Code_Function_Add("ds_queue_empty", F_DsQueueEmpty, 1);
    // The count is -1 because the body takes a varying number of values and checks argc itself.
    Code_Function_Add("ds_queue_enqueue", F_DsQueueEnqueue, -1);
    Code_Function_Add("ds_queue_dequeue", F_DsQueueDequeue, 1);
    Code_Function_Add("ds_queue_head", F_DsQueueHead, 1);
    Code_Function_Add("ds_queue_tail", F_DsQueueTail, 1);
    Code_Function_Add("ds_queue_write", F_DsQueueWrite, 1);
    Code_Function_Add("ds_queue_read", F_DsQueueRead, 2);
}
