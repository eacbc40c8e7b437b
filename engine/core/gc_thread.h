// The collector thread ("GC Thread"), deferred releases, "dispose" calls and the main-thread release
// of dead objects.
//
// The sweep (gc.h) detaches dead objects from the object table and, in threaded mode, publishes them
// as a batch; the collector thread frees them while the next frames run. Reference counts of strings
// and arrays, owned pointers (whose destructors may touch engine state), the reuse lists of objects
// and the value-cell pool belong to the main thread, so the collector thread never releases those: it
// records them in the defer list, which the main thread processes (GC_RunDecrefList) before the next
// sweep may publish again.
//
// Hand-off: the sweep publishes only when done == requested, then increments requested (release);
// the thread frees the batch and increments done (release). Each side reads the other's counter
// (acquire) before touching the batch, the defer list or the returned lists.
#pragma once

#include <cstdint>

class PLObjectBase;
class RefDynamicArrayOfRValue;
class Thread;
struct RValue;

// Collectable objects' FreeOnThread receives the defer list as a `void*` (object_base.h); these add
// to it. Each is called on the collector thread only, with the list it was given.

// A value cell whose string, array or owned pointer must be released on the main thread. poolCell:
// the cell came from the value-cell pool and goes back to it afterwards (property cells); otherwise
// the cell lives inside its owner's storage (array items, slot arrays, an object's inline property
// cells) and is only reset. Deferred values are released before the dead objects of the batch are
// parked or deleted.
void GC_DeferValue(void* deferList, RValue* cell, bool poolCell);
// A pool cell that holds nothing to release: returned to the pool on the main thread.
void GC_DeferReturnCell(void* deferList, RValue* cell);
// A dead array deleted on the main thread after its deferred items are released.
void GC_DeferArray(void* deferList, RefDynamicArrayOfRValue* array);
// A slot-array block (count values) released and freed on the main thread.
void GC_DeferSlotArray(void* deferList, RValue* slots, int32_t count);
// Releases a value held in a cell: at once on the main thread (deferList null), or through the defer
// list when it holds a string, an array or an owned pointer. The cell is left undefined (or, when
// deferred, untouched until the main thread releases it). Never returns the cell to the pool. True
// when the value was deferred (the defer list then owns the cell).
bool GC_ReleaseCellValue(void* deferList, RValue* cell, bool poolCell);

// Starts the collector thread (first call only). Called at load when the collector is active.
void GC_StartThread();
// Stops and joins the collector thread (shutdown, tests). A later GC_StartThread starts it again.
void GC_StopThread();
// True while the collector thread runs.
bool GC_ThreadRunning();
// The thread's loop.
uint32_t GC_ThreadMain(Thread* thread);

// Frees one object on the collector thread: its FreeOnThread, then objects of type 0, 2, 3 and 4
// go onto the returned list of their type.
void GC_FreeOnThreadStep(PLObjectBase* object, bool keepMap, void* deferList);

// Waits (spinning) until the collector thread has finished every published batch. Without a running
// thread a published batch is freed here on the calling thread.
void GC_WaitForThread();
// Tests: while held, the collector thread frees a published batch only once the main thread waits for
// it (GC_WaitForThread), as a thread that never keeps up would.
void GC_HoldThreadForTests(bool held);
// Main-thread follow-up of a finished batch: returned objects onto the reuse lists, deferred values,
// arrays and slot arrays released, cells back to the pool, the batch emptied. Waits for the thread
// first.
void GC_RunDecrefList();
// Calls "dispose" of every object on the dispose queue (nothing puts objects on it; it runs empty).
void GC_RunDisposeList();

// Number of published batches and finished ones (for tests and statistics).
uint32_t GC_RequestedCount();
uint32_t GC_DoneCount();

// Frees a dead object on the main thread (method objects always, every object when threaded freeing
// is off); calls "dispose" of a dying plain struct first.
void PLObjectBase_Dispose(PLObjectBase* object, bool keepMap);
// The callable "dispose" member of a dying plain struct, or an unset value. Structs freed by the
// collector thread have it called only when the object runtime is on; the main-thread release
// (`mainThread`) calls it in every game.
RValue PLObjectBase_PeekDispose(PLObjectBase* object, bool mainThread = false);
// False when no object can have a "dispose" member to call (the object runtime is off outside the
// main-thread release, or no variable of that name exists): PLObjectBase_PeekDispose then finds none.
bool PLObjectBase_DisposeCallsPossible(bool mainThread = false);

// Collector internals shared with the sweep (gc.cpp).

// Appends a detached dead object to the batch being filled.
void GC_BatchAppend(PLObjectBase* object);
// Hands the filled batch over: threaded, it is published for the collector thread (an empty batch
// resets GCLastFreeTime); otherwise it is freed at once on the calling thread and the main-thread
// follow-up runs.
void GC_BatchPublish(bool threaded);
// True while a published batch is not finished.
bool GC_BatchPending();
