/*
 * Lets engine code work on lists, maps and queues by index, and frees every structure at shutdown.
 * Some helpers reach the container directly through its table; the others pack their arguments
 * into a BuiltArgs and run the script built-in's own body, so that checks and locking stay in one
 * place. DS_FreeAll uses both ways: maps and lists go through their destroy built-ins, the
 * remaining kinds are deleted straight from their tables.
 */
#include "engine/library/ds_engine.h"

#include <initializer_list>

#include "engine/core/number_conversion.h"
#include "engine/core/rvalue.h"
#include "engine/library/ds_grid.h"
#include "engine/library/ds_list.h"
#include "engine/library/ds_list_builtins.h"
#include "engine/library/ds_map.h"
#include "engine/library/ds_map_builtins.h"
#include "engine/library/ds_priority.h"
#include "engine/library/ds_proxy.h"
#include "engine/library/ds_queue.h"
#include "engine/library/ds_queue_builtins.h"
#include "engine/library/ds_stack.h"
#include "engine/library/ds_tables.h"
#include "engine/world/async_event.h"

namespace {

using BuiltinBody = void (*)(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);

// Up to three argument values built for one built-in call, released afterwards (also when it raises).
class BuiltArgs {
  public:
    BuiltArgs() = default;
    ~BuiltArgs() {
        for (int i = 0; i < count; ++i)
            values[i].Free();
    }
    BuiltArgs(const BuiltArgs&) = delete;
    BuiltArgs& operator=(const BuiltArgs&) = delete;

    BuiltArgs& Real(double d) { return Put(RValue_MakeReal(d)); }
    BuiltArgs& Int64(int64_t n) { return Put(RValue_MakeInt64(n)); }
    BuiltArgs& String(const char* text) {
        RValue v = RValue_MakeUndefined();
        RValue_InitString(&v, text);
        v.flags = 0;
        return Put(v);
    }

    // Runs the body with these arguments; the result is released.
    void Run(BuiltinBody body) {
        RValue result = RValue_MakeUndefined();
        // A destructor frees the result, not a call after RunInto, so a body that leaves by an
        // exception does not leak it.
        struct Release {
            RValue& value;
            ~Release() { value.Free(); }
        } release{result};
        RunInto(body, result);
    }
    // The body gets a null self and other, so only built-ins that use neither belong here.
    void RunInto(BuiltinBody body, RValue& result) { body(result, nullptr, nullptr, count, values); }

  private:
    // There is no bounds check: values has room for three, so a chain may append at most three.
    // The value's reference passes to the array, and the destructor releases it.
    BuiltArgs& Put(const RValue& v) {
        values[count++] = v;
        return *this;
    }

    RValue values[3];
    int count = 0;
};

// Deletes every structure left in a table and empties its slots; count and capacity stay.
template <typename T> void EmptyTable(DsIndexTable<T>& table) {
    for (int32_t i = 0; i < table.count; ++i)
        delete table.Take(i);
}

} // namespace

int32_t DsList_CreateIndex() {
    const int32_t index = DsList_NewIndex();
    g_DsListTable.Store(index, new CDS_List());
    return index;
}

int32_t DsMap_CreateIndex() {
    DsMutexLock lock;
    return DsMap_Publish(new CDS_Map());
}

void DsList_AddInt64(int32_t list, int64_t value) {
    CDS_List* target = DsList_Get(list);
    if (!target) return;
    const RValue v = RValue_MakeInt64(value);
    target->Add(&v);
}

void DsList_AddReal(int32_t list, int32_t value) {
    CDS_List* target = DsList_Get(list);
    if (!target) return;
    const RValue v = RValue_MakeReal(value);
    target->Add(&v);
    // The mark is or-ed into the stored item's kind word, not into v, so Add itself sees a plain
    // real.
    if (RValue* last = target->GetItem(target->Size() - 1)) last->kind |= kDsNestedMapMark;
}

void DsList_ClearByIndex(int32_t list) {
    if (CDS_List* target = DsList_Get(list)) target->Clear();
}

bool DsMap_AddString(int32_t map, const char* key, const char* value) {
    DsMutexLock lock;
    CDS_Map* target = g_DsMapTable.Get(map);
    // A null value becomes the empty text because a null text is how DsMap_AddReal asks
    // AddKeyValue for a real.
    return target && target->AddKeyValue(key, 0.0, value ? value : "");
}

bool DsMap_AddReal(int32_t map, const char* key, double value) {
    DsMutexLock lock;
    CDS_Map* target = g_DsMapTable.Get(map);
    return target && target->AddKeyValue(key, value, nullptr);
}

void DsMapAdd_Real(int32_t map, const char* key, double value) {
    BuiltArgs args;
    args.Real(map).String(key).Real(value).Run(F_DsMapAdd);
}

void DsMapAdd_Int(int32_t map, const char* key, int32_t value) {
    // A double holds each int32 exactly, so the conversion loses nothing; an int64 has its own
    // helper because above 2^53 it could.
    DsMapAdd_Real(map, key, value);
}

void DsMapAdd_Int64(int32_t map, const char* key, int64_t value) {
    BuiltArgs args;
    args.Real(map).String(key).Int64(value).Run(F_DsMapAdd);
}

void DsMapAdd_String(int32_t map, const char* key, const char* value) {
    BuiltArgs args;
    args.Real(map).String(key).String(value).Run(F_DsMapAdd);
}

void DsMap_AddListByKey(int32_t map, const char* key, int32_t list) {
    BuiltArgs args;
    args.Real(map).String(key).Real(list).Run(F_DsMapAddList);
}

void DsMapClear_ByIndex(int32_t map) {
    BuiltArgs args;
    args.Real(map).Run(F_DsMapClear);
}

void DsMap_DestroyByIndex(int32_t map) {
    BuiltArgs args;
    args.Real(map).Run(F_DsMapDestroy);
}

void DsQueue_DequeueByIndex(int32_t queue, RValue* result) {
    // Leaves before the built-in could raise its error for a dead index.
    if (queue < 0) return;
    BuiltArgs args;
    args.Real(queue);
    RValue_FreeToUndefined(result);
    args.RunInto(F_DsQueueDequeue, *result);
}

int32_t DsQueue_SizeByIndex(int32_t queue) {
    if (queue < 0) return 0;
    RValue size = RValue_MakeUndefined();
    BuiltArgs args;
    args.Real(queue).RunInto(F_DsQueueSize, size);
    // If the body returned without setting a result, size is still undefined and the answer is 0;
    // a real 3.0 gives 3.
    const int32_t n = size.Kind() == VALUE_REAL ? Real_TruncateToInt32(size.real) : 0;
    size.Free();
    return n;
}

void DS_FreeAll() {
    // The map destroy built-in takes DsMutex again while it is held here, so the mutex has to
    // allow a second lock by the same thread.
    DsMutexLock lock;
    // Destroying one map can empty later slots too: if map 0 owns a marked list 2, that list goes
    // with it and the list loop finds slot 2 already empty.
    for (int32_t i = 0; i < g_DsMapTable.count; ++i) {
        BuiltArgs args;
        args.Real(i).Run(F_DsMapDestroy);
    }
    for (int32_t i = 0; i < g_DsListTable.count; ++i) {
        BuiltArgs args;
        args.Real(i).Run(F_DsListDestroy);
    }
    EmptyTable(g_DsStackTable);
    EmptyTable(g_DsQueueTable);
    // A grid's destructor resets it to 0 x 0 and detaches its proxy.
    EmptyTable(g_DsGridTable);
    EmptyTable(g_DsPriorityTable);
    AsyncLoadMapIndex = -1;
}
