// What the event dispatcher is running: the current event type and subtype and the current object
// (or timeline) index. Error reports and the event built-in variables read them.
//
// The event dispatcher (engine/world/events.h) sets them around every handler and restores them. The
// context header of error reports is written here from them.
#pragma once

// Special event types.
inline constexpr int kEventTypeRoomCreationCode = -2;   // a room's creation code runs
inline constexpr int kEventTypeShaderCompile = -1;      // a shader is being compiled
inline constexpr int kEventTypeTimelineMoment = 100000; // a timeline moment runs; subtype = its step

extern int g_CurrentEventType;
extern int g_CurrentEventSubtype;
// The object whose handler runs, or the timeline during a timeline moment.
extern int g_CurrentObjectIndex;
