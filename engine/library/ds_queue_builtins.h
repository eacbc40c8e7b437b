// The queue built-ins (ds_queue_*): script access to first-in, first-out queues addressed by an index
// into the queue table (engine/library/ds_tables.h).
//
// Every built-in but ds_queue_create checks its queue index first and raises "Data structure with
// index does not exist." for a dead one (ds_queue_copy checks the destination, then the source). Values
// handed back (dequeue, head, tail) are copies; an empty queue gives undefined.
//
// Main thread only; no lock.
#pragma once

struct RValue;
class PLObjectBase;

// Registers, in this order: ds_queue_create 0, ds_queue_destroy 1, ds_queue_clear 1, ds_queue_copy 2,
// ds_queue_size 1, ds_queue_empty 1, ds_queue_enqueue -1, ds_queue_dequeue 1, ds_queue_head 1,
// ds_queue_tail 1, ds_queue_write 1, ds_queue_read 2.
void DsQueue_RegisterFunctions();

// The built-in bodies (built-in signature: result, self, other, argument count, arguments).
#define DOREVU_DS_QUEUE_BUILTIN(name) \
    void name(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args)
// () -> a new empty queue's index.
DOREVU_DS_QUEUE_BUILTIN(F_DsQueueCreate);
// (queue): destroys it and frees its index; a dead index raises the error.
DOREVU_DS_QUEUE_BUILTIN(F_DsQueueDestroy);
// (queue): removes every value.
DOREVU_DS_QUEUE_BUILTIN(F_DsQueueClear);
// (queue, source): makes queue a copy of source.
DOREVU_DS_QUEUE_BUILTIN(F_DsQueueCopy);
// (queue) -> the number of values.
DOREVU_DS_QUEUE_BUILTIN(F_DsQueueSize);
// (queue) -> 1 when empty, else 0.
DOREVU_DS_QUEUE_BUILTIN(F_DsQueueEmpty);
// (queue, value, ...): appends each value in argument order; with no value it does nothing. Called
// without any argument it raises "Data structure with index does not exist.".
DOREVU_DS_QUEUE_BUILTIN(F_DsQueueEnqueue);
// (queue) -> the removed head value (undefined when empty).
DOREVU_DS_QUEUE_BUILTIN(F_DsQueueDequeue);
// (queue) -> the head / tail value (undefined when empty).
DOREVU_DS_QUEUE_BUILTIN(F_DsQueueHead);
DOREVU_DS_QUEUE_BUILTIN(F_DsQueueTail);
// (queue) -> the text form. (queue, text[, legacy]): rebuilds the queue from a text form; legacy
// applies only with exactly three arguments, when the third read as an int32 is above 0.
DOREVU_DS_QUEUE_BUILTIN(F_DsQueueWrite);
DOREVU_DS_QUEUE_BUILTIN(F_DsQueueRead);
#undef DOREVU_DS_QUEUE_BUILTIN
