// The per-step event pumps. Each walks the object event list of its event (the objects with a
// handler) and each listed object's own instances, skipping instances marked deleted or deactivated
// and those made during the pass (creation stamp after the pass stamp).
//
// Main thread only.
#pragma once

#include <cstdint>

// Step event 3/subtype.
void Run_StepEvents(int32_t subtype);
// Alarms 0 to 11: a running alarm (0 or more) counts down by one and fires when it reaches 0; only
// instances whose object handles alarm n count it.
void Run_AlarmEvents();
// Outside room (7/0, once per exit) and intersect boundary (7/1, every step it holds), by position.
void Run_OutsideEvents();
// The asynchronous drain (installed by start-up; nothing without one).
void Run_AsyncEvents();
void Run_SetAsyncDrain(void (*drain)());
// An asynchronous "other" event (subtypes 60-64, 66-75) on every instance whose object handles it,
// without the room-change guard.
void Event_PerformOther(int32_t subtype);
