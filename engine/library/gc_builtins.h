// Collector control built-ins: script code switches automatic collection off and on, asks for a
// collection, sets the time budget of a collector step and reads the collector's statistics
// (engine/core/gc.h).
//
// gc_collect does not collect on the spot: the next collector step runs a collection of depth 3 (also
// while automatic collection is off) and clears the request.
//
// Main thread only (the thread that also runs the collector step).
#pragma once

struct RValue;
class PLObjectBase;

// Registers, in this order: gc_collect 0, gc_enable 1, gc_is_enabled 0, gc_get_stats 0,
// gc_target_frame_time 1, gc_get_target_frame_time 1.
void GC_RegisterFunctions();

// The built-in bodies (built-in signature: result, self, other, argument count, arguments).
#define DOREVU_GC_BUILTIN(name) void name(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args)
// gc_collect(): requests a collection of depth 3 at the next collector step. Result untouched.
DOREVU_GC_BUILTIN(F_GCCollect);
// gc_enable(flag): automatic collection on or off. Result untouched.
DOREVU_GC_BUILTIN(F_GCEnable);
// gc_is_enabled(): the real 1 when automatic collection is on, else 0.
DOREVU_GC_BUILTIN(F_GCIsEnabled);
// gc_get_stats(): a new plain struct (class "Object") with the reals "objects_touched",
// "objects_collected" and "traversal_time" (the marked and freed counts and the marking time of the
// last collection; all 0 unless the latest collector step completed a collection), "collection_time"
// (the collector thread's last freeing time), "gc_frame", "generation_collected", "num_generations"
// (5), and "num_objects_in_generation", a new array of the live object counts of generations 0 to 4.
DOREVU_GC_BUILTIN(F_GCGetStats);
// gc_target_frame_time(microseconds): the step budget; negative values store 0. Result untouched.
DOREVU_GC_BUILTIN(F_GCTargetFrameTime);
// gc_get_target_frame_time(): the step budget as an int64 value (reads no argument).
DOREVU_GC_BUILTIN(F_GCGetTargetFrameTime);
#undef DOREVU_GC_BUILTIN
