// The per-step event pumps. Each walks the object event list of its event (the objects with a
// handler) and each listed object's own instances, skipping instances marked deleted or deactivated
// and those made during the pass (creation stamp after the pass stamp).
//
// Main thread only.
#pragma once

#include <cstdint>

class PLObjectBase;

// The event (type, subtype) on every own instance of every object listed for it, as a pass.
void Run_PerformListed(int32_t type, int32_t subtype);
// Step event 3/subtype.
void Run_StepEvents(int32_t subtype);
// Alarms 0 to 11: a running alarm (0 or more) counts down by one and fires when it reaches 0; only
// instances whose object handles alarm n count it.
void Run_AlarmEvents();
// Every active instance whose timeline runs (and names a timeline with moments) performs the moments
// its position passes in this step and advances by its timeline speed; a looping timeline starts
// again past its last moment (or, running backwards, before 0).
void Run_TimelineEvents();
// One moment of a timeline on self, with the event values naming the timeline (type 100000, the
// moment's time); nothing while a room change is pending or when the timeline or moment does not
// exist. Moments do not count toward the event nesting limit.
void TimeLine_PerformMoment(PLObjectBase* self, PLObjectBase* other, int32_t timeline, int32_t moment);
// Outside room (7/0, once per exit) and intersect boundary (7/1, every step it holds), by shape or
// position; with views enabled, outside view v (7/40+v) and boundary view v (7/50+v) for each enabled
// view, every step they hold.
void Run_OutsideEvents();
// The asynchronous drain (installed by start-up; nothing without one).
void Run_AsyncEvents();
void Run_SetAsyncDrain(void (*drain)());
// An asynchronous "other" event (subtypes 60-64, 66-75) on every instance whose object handles it,
// without the room-change guard.
void Event_PerformOther(int32_t subtype);
