// Events and their dispatch. Everything an instance does runs as an event (type, subtype) performed
// on it with another instance as `other`; the handler is found in the object's event map
// (engine/world/object_table.h), own or inherited, with no walk up the parents at run time.
//
// Event types: 0 create, 1 destroy, 2 alarm (0-11), 3 step (0 normal, 1 begin, 2 end), 4 collision
// (other object), 5 keyboard, 6 mouse, 7 other (0 outside, 1 boundary, 2 game start, 3 game end,
// 4 room start, 5 room end, 7 animation end, 8 end of path, 10-25 user events, 60-75 asynchronous),
// 8 draw, 9 key press, 10 key release, 11 trigger, 12 clean up, 13 gesture, 14 pre-create.
//
// While a handler runs, the current-event values (engine/world/event_context.h) name its owner, type
// and subtype; they are restored afterwards. Nesting is limited to 32 handlers.
//
// Main thread only.
#pragma once

#include <cstdint>

class CCode;
class PLObjectBase;

inline constexpr int32_t kEventCreate = 0;
inline constexpr int32_t kEventDestroy = 1;
inline constexpr int32_t kEventAlarm = 2;
inline constexpr int32_t kEventStep = 3;
inline constexpr int32_t kEventCollision = 4;
inline constexpr int32_t kEventOther = 7;
inline constexpr int32_t kEventKeyboard = 5;
inline constexpr int32_t kEventDraw = 8;
inline constexpr int32_t kEventKeyPress = 9;
inline constexpr int32_t kEventKeyRelease = 10;
inline constexpr int32_t kEventCleanUp = 12;
inline constexpr int32_t kEventPreCreate = 14;
inline constexpr int32_t kStepNormal = 0, kStepBegin = 1, kStepEnd = 2;
inline constexpr int32_t kOtherOutside = 0, kOtherBoundary = 1, kOtherGameStart = 2, kOtherGameEnd = 3,
                         kOtherRoomStart = 4, kOtherRoomEnd = 5, kOtherAnimationEnd = 7, kOtherEndOfPath = 8,
                         kOtherUser0 = 10, kOtherOutsideView0 = 40, kOtherBoundaryView0 = 50;
inline constexpr int32_t kMaxEventDepth = 32;

// One handler: its code (null runs nothing) and the index of the object that defined it.
class CEvent {
public:
    CEvent(CCode* code_, int32_t owner_) : code(code_), owner(owner_) {}
    ~CEvent();
    CEvent(const CEvent&) = delete;
    CEvent& operator=(const CEvent&) = delete;
    // Runs the code for self and other.
    void Execute(PLObjectBase* self, PLObjectBase* other);

    CCode* code;
    int32_t owner;
};

// Nothing for a null self; otherwise Event_PerformGuarded with self's object. A script exception that
// leaves the handler goes to Exception_Unhandled.
void Event_PerformOnInstance(PLObjectBase* self, PLObjectBase* other, int32_t type, int32_t subtype);
// Only while no room change is pending and a room is current: the event on every active instance
// (neither marked deleted nor deactivated), in list order, each as its own self and other.
void Event_PerformAll(int32_t type, int32_t subtype);
// Nothing without a current room; clean-up events are dropped while an error is pending; while a room
// change is pending only create, destroy, alarm, other and pre-create events run, and only for a
// persistent self or in a persistent room. Then PerformEvent.
void Event_PerformGuarded(PLObjectBase* self, PLObjectBase* other, int32_t object, int32_t type, int32_t subtype);
// Runs the object's handler for (type, subtype), when it has one, with the current-event values set.
// The 33rd nested handler is not run: "PerformEvent recursion depth failure ..." is raised instead.
void PerformEvent(PLObjectBase* self, PLObjectBase* other, int32_t object, int32_t type, int32_t subtype);
// The number of handlers in progress.
int32_t Event_GetDepth();
// The parent's handler of the running event (event_inherited).
void Event_InheritedCall(PLObjectBase* self, PLObjectBase* other);
