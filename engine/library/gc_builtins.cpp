/*
 * Connects script calls to the collector's shared settings and statistics. The setters store
 * straight into GCEnabled and GCTargetFrameTime, and the getters read the same variables back, so
 * a change shows at the next query. F_GCGetStats does the most work: it takes a copy of the
 * statistics, adjusts it and turns it into a struct with a nested array. GC_RegisterFunctions
 * binds the bodies to their script names.
 */
#include "engine/library/gc_builtins.h"

#include "engine/core/argument_readers.h"
#include "engine/core/code/builtin_table.h"
#include "engine/core/gc.h"
#include "engine/core/object_base.h"
#include "engine/core/rvalue.h"
#include "engine/core/script/struct_object.h"
#include "engine/core/script_array.h"

void F_GCCollect(RValue& /*result*/, PLObjectBase* /*self*/, PLObjectBase* /*other*/, int /*argc*/,
                 RValue* /*args*/) {
    GC_RequestCollect();
}

void F_GCEnable(RValue& /*result*/, PLObjectBase* /*self*/, PLObjectBase* /*other*/, int /*argc*/, RValue* args) {
    GCEnabled = Arg_GetBool(args, 0);
}

void F_GCIsEnabled(RValue& result, PLObjectBase* /*self*/, PLObjectBase* /*other*/, int /*argc*/,
                   RValue* /*args*/) {
    RValue_SetReal(&result, GCEnabled ? 1.0 : 0.0);
}

void F_GCGetStats(RValue& result, PLObjectBase* /*self*/, PLObjectBase* /*other*/, int /*argc*/,
                  RValue* /*args*/) {
    GCStats stats = GC_GetStats();
    // The figures of the last collection describe only a step that completed one.
    if (!GCLastCollectionComplete || GCLastDepth < 0 || GCLastDepth >= kGCGenerationCount) {
        // stats is a local copy, so zeroing these three figures leaves the collector's own numbers
        // untouched. The other figures are reported as they stand.
        stats.objectsTouched = 0;
        stats.objectsCollected = 0;
        stats.traversalTime = 0;
    }

    PLObjectBase* object = PLObjectBase_Create(0, VALUE_UNSET, OBJECT_TYPE_PLAIN, false);
    InitStructObject(object);
    // Whatever result held before is released first, because the next call overwrites it.
    RValue_FreeToUndefined(&result);
    RValue_SetObject(&result, object);
    // Keeps the new struct rooted until the function returns, while the calls below add members
    // and create an array.
    GCRootScope root(object);
    object->AddReal("objects_touched", stats.objectsTouched, 0);
    object->AddReal("objects_collected", stats.objectsCollected, 0);
    object->AddReal("traversal_time", static_cast<double>(stats.traversalTime), 0);
    // The cast keeps the low 32 bits of the time: 4294967297 would be reported as 1.
    object->AddReal("collection_time", static_cast<double>(static_cast<uint32_t>(stats.collectionTime)), 0);
    object->AddReal("gc_frame", stats.gcFrame, 0);
    object->AddReal("generation_collected", stats.generationCollected, 0);
    object->AddReal("num_generations", stats.numGenerations, 0);

    RValue counts;
    counts.arr = Array_Create();
    counts.flags = 0;
    counts.kind = VALUE_ARRAY;
    // items is indexed directly below, so the array must first have room for one element per
    // generation.
    counts.arr->Grow(kGCGenerationCount);
    for (int g = 0; g < kGCGenerationCount; ++g) counts.arr->items[g] = RValue_MakeReal(stats.numObjectsInGeneration[g]);
    object->AddValue("num_objects_in_generation", &counts, 0);
    // The struct now carries the array; this drops the local hold on it.
    RValue_FreeToUndefined(&counts);
}

void F_GCTargetFrameTime(RValue& /*result*/, PLObjectBase* /*self*/, PLObjectBase* /*other*/, int /*argc*/,
                         RValue* args) {
    const int64_t microseconds = Arg_GetInt64(args, 0);
    GCTargetFrameTime = microseconds < 0 ? 0 : microseconds;
}

void F_GCGetTargetFrameTime(RValue& result, PLObjectBase* /*self*/, PLObjectBase* /*other*/, int /*argc*/,
                            RValue* /*args*/) {
    RValue_SetInt64(&result, GCTargetFrameTime);
}

void GC_RegisterFunctions() {
    Code_Function_Add("gc_collect", F_GCCollect, 0);
    Code_Function_Add("gc_enable", F_GCEnable, 1);
    Code_Function_Add("gc_is_enabled", F_GCIsEnabled, 0);
    Code_Function_Add("gc_get_stats", F_GCGetStats, 0);
    Code_Function_Add("gc_target_frame_time", F_GCTargetFrameTime, 1);
    Code_Function_Add("gc_get_target_frame_time", F_GCGetTargetFrameTime, 1);
}
