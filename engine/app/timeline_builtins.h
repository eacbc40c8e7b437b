// The timeline built-ins of the resource family (timeline_exists, timeline_add, timeline_size, ...):
// their bodies, registered in the family's order by Resource_RegisterFunctions
// (engine/app/resource_registration.cpp). Queries give -1 for a timeline that does not exist; edits
// of one do nothing.
//
// Main thread only.
#pragma once

#include "engine/core/code/builtin_table.h"

#define DOREVU_TIMELINE_BUILTIN(name) \
    void name(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args)

DOREVU_TIMELINE_BUILTIN(F_TimelineGetName);
DOREVU_TIMELINE_BUILTIN(F_TimelineExists);
DOREVU_TIMELINE_BUILTIN(F_TimelineAdd);
DOREVU_TIMELINE_BUILTIN(F_TimelineDelete);
DOREVU_TIMELINE_BUILTIN(F_TimelineMomentClear);
DOREVU_TIMELINE_BUILTIN(F_TimelineClear);
// Only says on the debug console that it is no longer supported.
DOREVU_TIMELINE_BUILTIN(F_TimelineMomentAdd);
// (timeline, step, script): the moment at that step runs the script, made when missing.
DOREVU_TIMELINE_BUILTIN(F_TimelineMomentAddScript);
DOREVU_TIMELINE_BUILTIN(F_TimelineSize);
// The time of the last moment; 0 for a timeline without moments.
DOREVU_TIMELINE_BUILTIN(F_TimelineMaxMoment);

#undef DOREVU_TIMELINE_BUILTIN
