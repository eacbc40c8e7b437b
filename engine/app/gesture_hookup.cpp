/*
 * Routes recognised touch gestures to the game's instances and back to the services a gesture
 * needs. Gesture_ConnectHost fills one table of callbacks for the recogniser. Collecting turns a
 * room point into instance ids, and performing later turns those ids back into instances and runs
 * their handlers. Both take a pass stamp first and share the same test of which instances may take
 * part.
 */
#include "engine/app/gesture_hookup.h"

#include <algorithm>

#include "engine/app/view_mapping.h"
#include "engine/core/instance.h"
#include "engine/core/instance_selection.h"
#include "engine/input/gestures.h"
#include "engine/library/ds_map.h"
#include "engine/services/os_services.h"
#include "engine/services/platform_builtins.h"
#include "engine/world/async_event.h"
#include "engine/world/events.h"
#include "engine/world/frame_loop.h"
#include "engine/world/instance_collision.h"
#include "engine/world/object_event_lists.h"
#include "engine/world/object_table.h"

namespace {

// The stamp keeps out instances made after the pass began: with a stamp of 40, an instance stamped
// 40 takes part and one stamped 41 does not. A null instance gives false, so lookup results can be
// passed in directly.
bool Usable(const CInstance* instance, int64_t stamp) {
    return instance && !(instance->flags & (kInstanceFlagDeleted | kInstanceFlagDeactivated)) &&
           instance->creationStamp <= stamp;
}

// Calls fn on every usable own instance of every object listed for gesture subtype `subtype`.
template <typename Fn> void ForHandlers(int32_t subtype, int64_t stamp, Fn fn) {
    // A copy: a rebuild during a handler must not pull the list away.
    const std::vector<int32_t> objects = ObjectLists_Get(kEventGesture, subtype);
    for (const int32_t object : objects) {
        // The count is read again at each step because fn may run game code that changes the
        // object's instance list.
        for (int32_t k = 0; k < Object_OwnInstanceCount(object); ++k) {
            auto* instance = static_cast<CInstance*>(Object_OwnInstanceAt(object, k));
            if (Usable(instance, stamp)) fn(instance);
        }
    }
}

// The count must not be negative, since the cast for reserve would turn it into a huge size.
int32_t CreateMap(int32_t count, const GestureMapPair* pairs) {
    std::vector<DsMapPair> entries;
    entries.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) entries.push_back(DsMapPair{pairs[i].key, pairs[i].value, nullptr});
    return DsMap_CreateFromPairs(count, entries.data());
}

void AddReal(int32_t map, const char* key, double value) {
    DsMap_AddRealChecked(map, key, value);
}

void ToGui(float x, float y, float& gx, float& gy) {
    Touch_TransformPoint(x, y, gx, gy);
}

} // namespace

void Gesture_CollectInstances(int32_t subtype, int rx, int ry, std::vector<int32_t>& ids, bool append) {
    const size_t before = ids.size();
    const int64_t stamp = Run_TakePassStamp();
    ForHandlers(subtype, stamp, [&](CInstance* instance) {
        if (!Instance_CollisionPoint(instance, static_cast<float>(rx), static_cast<float>(ry), true)) return;
        // Only the ids present before the call are searched. With 5 and 7 already held, a hit on 7
        // is skipped and a hit on 9 is added.
        if (append && std::find(ids.begin(), ids.begin() + static_cast<std::ptrdiff_t>(before), instance->id) !=
                          ids.begin() + static_cast<std::ptrdiff_t>(before))
            return;
        ids.push_back(instance->id);
    });
}

void Gesture_PerformEvent(const GestureEvent& event) {
    const int32_t local = Gesture_EventSubtype(event.kind, false);
    const int32_t global = Gesture_EventSubtype(event.kind, true);
    // A kind without a local subtype ends here, before the global handlers and before event_data
    // is touched.
    if (local < 0) return;
    const int64_t stamp = Run_TakePassStamp();
    EventDataMapIndex = event.map;
    // Ids are looked up afresh for each turn, as an earlier handler may have deleted or
    // deactivated a later instance.
    for (const int32_t id : event.instances) {
        auto* instance = static_cast<CInstance*>(CInstance_Find(id));
        if (!Usable(instance, stamp)) continue;
        const CObjectResource* object = Object_Find(instance->objectIndex);
        if (!object || !object->HasEvent(kEventGesture, local)) continue;
        Event_PerformOnInstance(instance, instance, kEventGesture, local);
    }
    ForHandlers(global, stamp,
                [&](CInstance* instance) { Event_PerformOnInstance(instance, instance, kEventGesture, global); });
    EventDataMapIndex = -1;
}

void Gesture_ConnectHost() {
    GestureHost host;
    host.dpiX = Display_GetDpiX;
    host.dpiY = Display_GetDpiY;
    host.viewAtPoint = Window_ViewAtPoint;
    host.toRoom = Window_ToRoom;
    host.toRoomViaViews = Window_ToRoomViaViews;
    host.toGui = ToGui;
    host.createMap = CreateMap;
    host.addReal = AddReal;
    host.destroyMap = DsMap_DestroyIndex;
    host.collect = Gesture_CollectInstances;
    host.perform = Gesture_PerformEvent;
    Gesture_SetHost(host);
}
