// The script-callback queue: script calls that other parts of the program (a platform service, a
// thread of an extension) post to a ds_queue and that the frame runs on the main thread, once per
// frame, in its asynchronous step.
//
// One queued call is a run of values: the script index (a real), the argument count n (a real), then n
// argument values of any kind. A first value that is no real, or is negative, is dropped on its own
// (what follows is read as the start of further calls). A count below 0 counts as 0; a queue that ends
// in the middle of a call gives that call only the values left. A runtime error raised by a queued
// script leaves the drain (the lock is released) and reaches its caller.
//
// Posters take ScriptCallbacks_Lock ("comstwccallbacks") around their posts; the drain holds it for
// the whole drain, script calls included.
#pragma once

#include <cstdint>

class Mutex;

// The queue's ds_queue index; -1 (the start value) for none.
void ScriptCallbacks_SetQueue(int32_t queue);
int32_t ScriptCallbacks_Queue();
Mutex& ScriptCallbacks_Lock();

// Runs every queued call, in order.
void ScriptCallbacks_Drain();
