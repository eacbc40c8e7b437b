/*
 * Finds and runs the handler of an event, in layers. Event_PerformOnInstance catches script
 * exceptions, Event_PerformGuarded decides whether the event may run now, and PerformEvent looks
 * up the handler and publishes the current-event globals around it. Event_InheritedCall reads
 * those globals to find the parent's handler, so they must be right while a handler runs.
 */
#include "engine/world/events.h"

#include "engine/core/code/code_records.h"
#include "engine/core/instance.h"
#include "engine/core/instance_selection.h"
#include "engine/core/runtime_error.h"
#include "engine/core/script/script_exception.h"
#include "engine/world/event_context.h"
#include "engine/world/frame_loop.h"
#include "engine/world/object_table.h"
#include "engine/world/room.h"

namespace {

int32_t g_depth = 0;

// Restores the current-event values and the depth however the handler ends.
struct EventContextScope {
    int type = g_CurrentEventType, subtype = g_CurrentEventSubtype, object = g_CurrentObjectIndex;
    ~EventContextScope() {
        g_CurrentEventType = type;
        g_CurrentEventSubtype = subtype;
        g_CurrentObjectIndex = object;
        // Pairs with the increment in PerformEvent, made just before the scope is declared.
        --g_depth;
    }
};

} // namespace

// The event owns its code, which is why copying is disabled.
CEvent::~CEvent() { delete code; }

void CEvent::Execute(PLObjectBase* self, PLObjectBase* other) {
    if (!code) return;
    RValue result = RValue_MakeUndefined();
    Code_RunChecked(self, other, code, &result, 0);
    RValue_FreeToUndefined(&result);
}

int32_t Event_GetDepth() { return g_depth; }

void PerformEvent(PLObjectBase* self, PLObjectBase* other, int32_t object, int32_t type, int32_t subtype) {
    CObjectResource* resource = Object_Find(object);
    CEvent* event = resource ? resource->GetEvent(type, subtype) : nullptr;
    if (!event) return;
    ++g_depth;
    EventContextScope scope;
    // The 33rd nested call raises the depth to 33 and is refused; the scope brings it back to 32
    // on the way out.
    if (g_depth > kMaxEventDepth) {
        Error_Runtime("PerformEvent recursion depth failure - check for infinite loops, check objects for parenting");
        return;
    }
    // The definer is stored, not the object asked for. If object 5 inherits the handler of object
    // 4, event_inherited must go on from 4's parent; starting from 5 would find the same handler
    // again.
    g_CurrentObjectIndex = event->owner;
    g_CurrentEventType = type;
    g_CurrentEventSubtype = subtype;
    event->Execute(self, other);
}

void Event_PerformGuarded(PLObjectBase* self, PLObjectBase* other, int32_t object, int32_t type, int32_t subtype) {
    CRoom* room = Room_GetCurrent();
    if (!room) return;
    // Clean-up skips the room-change test, so it runs for non-persistent instances too.
    if (type == kEventCleanUp) {
        if (g_ErrorPending) return;
    } else if (Run_GetRoomChangeCode() != kRoomChangeNone) {
        const bool persistent = (Instance_GetFlags(self) & kInstanceFlagPersistent) != 0 || room->persistent;
        const bool allowed = type == kEventCreate || type == kEventDestroy || type == kEventAlarm ||
                             type == kEventOther || type == kEventPreCreate;
        if (!persistent || !allowed) return;
    }
    PerformEvent(self, other, object, type, subtype);
}

void Event_PerformOnInstance(PLObjectBase* self, PLObjectBase* other, int32_t type, int32_t subtype) {
    if (!self) return;
    try {
        Event_PerformGuarded(self, other, Instance_GetObjectIndex(self), type, subtype);
    } catch (const PLTWCException& e) {
        Exception_Unhandled(&e.Value());
    }
}

void Event_PerformAll(int32_t type, int32_t subtype) {
    if (Run_GetRoomChangeCode() != kRoomChangeNone || !Room_GetCurrent()) return;
    // A copy of the list in its current order: handlers may create and destroy instances.
    for (PLObjectBase* instance : Room_ActiveSnapshot()) {
        // Read at each visit, because an earlier handler may have deleted or deactivated this
        // instance.
        if (Instance_GetFlags(instance) & (kInstanceFlagDeleted | kInstanceFlagDeactivated)) continue;
        // No exception is caught here: one that leaves a handler ends the walk.
        Event_PerformGuarded(instance, instance, Instance_GetObjectIndex(instance), type, subtype);
    }
}

void Event_InheritedCall(PLObjectBase* self, PLObjectBase* other) {
    CObjectResource* current = Object_Find(g_CurrentObjectIndex);
    if (!current || !Object_Find(current->parentIndex)) return;
    // The parent's handler sets its own owner as current, so nested inherited calls climb one
    // definer at a time.
    Event_PerformGuarded(self, other, current->parentIndex, g_CurrentEventType, g_CurrentEventSubtype);
}
