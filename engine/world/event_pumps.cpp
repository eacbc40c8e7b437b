#include "engine/world/event_pumps.h"

#include <vector>

#include "engine/core/instance.h"
#include "engine/world/events.h"
#include "engine/world/frame_loop.h"
#include "engine/world/instance_selection.h"
#include "engine/world/object_event_lists.h"
#include "engine/world/room.h"

namespace {

void (*g_asyncDrain)() = nullptr;

// Calls fn on every own instance of every object listed for (type, subtype) that the pass may visit.
template <typename Fn> void ForListed(int32_t type, int32_t subtype, Fn fn) {
    const int64_t stamp = Run_TakePassStamp();
    // A copy: a rebuild during a handler must not pull the list away.
    const std::vector<int32_t> objects = ObjectLists_Get(type, subtype);
    for (int32_t object : objects) {
        for (int32_t k = 0; k < Object_OwnInstanceCount(object); ++k) {
            auto* instance = static_cast<CInstance*>(Object_OwnInstanceAt(object, k));
            if (!instance || instance->creationStamp > stamp) continue;
            if (instance->flags & (kInstanceFlagDeleted | kInstanceFlagDeactivated)) continue;
            fn(instance, object);
        }
    }
}

} // namespace

void Run_StepEvents(int32_t subtype) {
    ForListed(kEventStep, subtype, [&](CInstance* i, int32_t) { Event_PerformOnInstance(i, i, kEventStep, subtype); });
}

void Run_AlarmEvents() {
    for (int32_t n = 0; n < 12; ++n) {
        ForListed(kEventAlarm, n, [&](CInstance* i, int32_t) {
            if (i->alarm[n] < 0) return;
            --i->alarm[n];
            if (i->alarm[n] == 0) Event_PerformOnInstance(i, i, kEventAlarm, n);
        });
    }
}

void Run_OutsideEvents() {
    CRoom* room = Room_GetCurrent();
    if (!room) return;
    const float w = static_cast<float>(room->width), h = static_cast<float>(room->height);
    auto outside = [&](const CInstance* i) { return i->x < 0 || i->x > w || i->y < 0 || i->y > h; };
    ForListed(kEventOther, kOtherOutside, [&](CInstance* i, int32_t) {
        if (!outside(i)) {
            i->flags &= ~kInstanceFlagOutside;
        } else if (!(i->flags & kInstanceFlagOutside)) {
            Event_PerformOnInstance(i, i, kEventOther, kOtherOutside);
            i->flags |= kInstanceFlagOutside;
        }
    });
    ForListed(kEventOther, kOtherBoundary, [&](CInstance* i, int32_t) {
        if (outside(i)) Event_PerformOnInstance(i, i, kEventOther, kOtherBoundary);
    });
}

void Run_SetAsyncDrain(void (*drain)()) { g_asyncDrain = drain; }

void Run_AsyncEvents() {
    if (g_asyncDrain) g_asyncDrain();
}

void Event_PerformOther(int32_t subtype) {
    if (subtype < 60 || subtype > 75 || subtype == 65) return;
    ForListed(kEventOther, subtype, [&](CInstance* i, int32_t object) { PerformEvent(i, i, object, kEventOther, subtype); });
}
