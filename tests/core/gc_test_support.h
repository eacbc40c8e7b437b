// Shared fixture of the collector tests: a generation-4 root object that stands in for the global
// object, the collector enabled with a chosen step budget, and helpers that store references through
// the write barrier and find objects by a tag without touching freed memory.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "engine/core/code/game_header.h"
#include "engine/core/code/variable_names.h"
#include "engine/core/gc.h"
#include "engine/core/gc_thread.h"
#include "engine/core/object_base.h"
#include "engine/core/rvalue.h"
#include "engine/core/script_array.h"

namespace gc_test {

class CollectorFixture : public ::testing::Test {
public:
    void SetUp() override {
        // Objects that earlier tests of this process left behind stay alive in every collection here.
        for (int s = 0; s < GCObjectTable::Capacity(); ++s) {
            if (PLObjectBase* o = GCObjectTable::Get(s))
                for (int g = 0; g < kGCGenerationCount; ++g) GC_AddExtraRoot(GC_GetGeneration(g), o);
        }
        m_enabled = GCEnabled;
        m_threaded = GCMultithreaded;
        m_budget = GCTargetFrameTime;
        m_objectRuntime = g_HeaderObjectRuntime;
        GCEnabled = true;
        GCMultithreaded = false;
        GCTargetFrameTime = 100;
        GC_SetNewGeneration(4);
        root = NewStruct(-1);
        GC_SetNewGeneration(0);
        GC_AddExtraRoot(GC_GetGeneration(4), root);
        tagId = Code_Variable_FindAllocSlot("gc_test_tag");
        static int fixtures = 0;
        tagBase = 1.0e9 * ++fixtures;
    }

    void TearDown() override {
        // Settle whatever is in progress, then leave the collector as it was.
        GC_CollectGenerations(0);
        GC_StopThread();
        GC_RunDecrefList();
        GCEnabled = m_enabled;
        GCMultithreaded = m_threaded;
        GCTargetFrameTime = m_budget;
        g_HeaderObjectRuntime = m_objectRuntime;
    }

    // A plain struct carrying the tag (no tag for a negative one). Tags are relative to the fixture, so
    // objects that earlier tests of the process leave behind never match.
    PLObjectBase* NewStruct(double tag) {
        PLObjectBase* o = PLObjectBase_Create(0, VALUE_UNSET, OBJECT_TYPE_PLAIN, false);
        if (tag >= 0) *o->FindOrAddSlot(Code_Variable_FindAllocSlot("gc_test_tag")) = RValue_MakeReal(tagBase + tag);
        return o;
    }

    // An array of `length` items whose item 0 is the tag; the returned value holds one reference that
    // the caller releases.
    RValue NewArrayValue(double tag, int32_t length) {
        RValue v;
        v.i64 = 0;
        v.flags = 0;
        v.kind = VALUE_ARRAY;
        v.arr = Array_Create();
        v.arr->Grow(length < 1 ? 1 : length);
        v.arr->items[0] = RValue_MakeReal(tagBase + tag);
        return v;
    }

    static RValue ObjectValue(PLObjectBase* o) { return RValue_MakeObject(o); }

    // Stores a value into a property of a holder, the way compiled code does (holder on the root stack).
    static void StoreProperty(PLObjectBase* holder, int32_t id, const RValue& value) {
        RValue* cell = holder->FindOrAddSlot(id);
        RValue_FreeToUndefined(cell);
        GCRootScope scope(holder);
        RValue_Copy(cell, &value);
    }
    static void StoreProperty(PLObjectBase* holder, const char* name, PLObjectBase* object) {
        StoreProperty(holder, Code_Variable_FindAllocSlot(name), ObjectValue(object));
    }
    static void StoreItem(RefDynamicArrayOfRValue* array, int32_t index, const RValue& value) {
        if (index >= array->length) array->Grow(index + 1);
        RValue* cell = &array->items[index];
        RValue_FreeToUndefined(cell);
        GCRootScope scope(array);
        RValue_Copy(cell, &value);
    }

    // For the incremental cases: a chain of `links` new structs below `start` (each under "next"); the
    // last link is returned. An object hung below the last link is marked only steps after `start`,
    // whatever order the collector marks in.
    PLObjectBase* HangChain(PLObjectBase* start, int links = 2000) {
        PLObjectBase* link = start;
        for (int i = 0; i < links; ++i) {
            PLObjectBase* next = NewStruct(-1);
            StoreProperty(link, "next", next);
            link = next;
        }
        return link;
    }
    // Starts a collection of the young generation in the smallest steps and steps it until `object`
    // is marked or the collection is over.
    static void StepUntilMarked(const PLObjectBase* object) {
        GCTargetFrameTime = 0;
        GCNextDepth = 0;
        GC_CollectGenerations(-1);
        while (GC_IsCollecting() && !GC_IsMarked(object)) GC_CollectGenerations(-1);
    }

    // The live object with this tag, or null. Only reads objects registered in the table.
    PLObjectBase* FindByTag(double tag) {
        PLObjectBase* found = nullptr;
        for (int s = 0; s < GCObjectTable::Capacity(); ++s) {
            PLObjectBase* o = GCObjectTable::Get(s);
            if (o && TagOf(o) == tag) found = o;
        }
        return found;
    }

    double TagOf(PLObjectBase* o) {
        if (o->objectType == OBJECT_TYPE_ARRAY) {
            auto* a = static_cast<RefDynamicArrayOfRValue*>(o);
            return a->length > 0 && a->items[0].Kind() == VALUE_REAL ? a->items[0].real - tagBase : -1.0;
        }
        RValue* cell = o->PeekSlot(tagId);
        return cell && cell->Kind() == VALUE_REAL ? cell->real - tagBase : -1.0;
    }

    static bool Registered(PLObjectBase* o) { return o->tableSlot >= 0 && GCObjectTable::Get(o->tableSlot) == o; }

    PLObjectBase* root = nullptr;
    int32_t tagId = -1;
    double tagBase = 0;

private:
    bool m_enabled = false;
    bool m_threaded = true;
    int64_t m_budget = 100;
    bool m_objectRuntime = false;
};

// Tests of the collector thread (the sanitizer run for threads selects them by this name).
class GCThreadTest : public CollectorFixture {};

} // namespace gc_test
