/*
 * Answers script calls that query, create, delete and edit timelines. Where a timeline is needed
 * its id is argument 0, and a null lookup marks a missing one, which is tested before its moments
 * are touched. Edits of moments leave `result` as the caller set it.
 */
#include "engine/app/timeline_builtins.h"

#include <vector>

#include "engine/base/debug_console.h"
#include "engine/core/argument_readers.h"
#include "engine/core/runtime_error.h"
#include "engine/core/rvalue.h"
#include "engine/world/timelines.h"

#define DOREVU_TIMELINE_BUILTIN(name) \
    void name(RValue& result, PLObjectBase* /*self*/, PLObjectBase* /*other*/, int /*argc*/, RValue* args)

namespace {

int32_t I(const RValue* args, int k) { return Arg_GetInt32(args, k); }
const std::vector<TimelineMoment>* Moments(const RValue* args) { return TimeLine_Moments(I(args, 0)); }

} // namespace

DOREVU_TIMELINE_BUILTIN(F_TimelineGetName) { RValue_SetString(&result, TimeLine_Name(I(args, 0))); }
DOREVU_TIMELINE_BUILTIN(F_TimelineExists) { RValue_SetBool(&result, TimeLine_Exists(I(args, 0))); }
DOREVU_TIMELINE_BUILTIN(F_TimelineAdd) { RValue_SetReal(&result, TimeLine_Add()); }

DOREVU_TIMELINE_BUILTIN(F_TimelineDelete) {
    if (!TimeLine_Delete(I(args, 0))) {
        // An unknown id is a runtime error here, unlike in the moment edits, and `result` is not
        // written on this path.
        Error_Runtime("Trying to delete non-existing timeline.");
        return;
    }
    RValue_SetBool(&result, true);
}

DOREVU_TIMELINE_BUILTIN(F_TimelineMomentClear) {
    if (CTimeLine* timeline = TimeLine_Data(I(args, 0))) timeline->DeleteMoment(I(args, 1));
}
DOREVU_TIMELINE_BUILTIN(F_TimelineClear) {
    if (CTimeLine* timeline = TimeLine_Data(I(args, 0))) timeline->Clear();
}

void F_TimelineMomentAdd(RValue&, PLObjectBase*, PLObjectBase*, int, RValue*) {
    DebugConsole->Output("timeline_moment_add :: deprecated function\n");
}

DOREVU_TIMELINE_BUILTIN(F_TimelineMomentAddScript) {
    CTimeLine* timeline = TimeLine_Data(I(args, 0));
    if (!timeline) return;
    // A step that has a moment already: that moment runs the script from now on.
    const int32_t time = I(args, 1), script = I(args, 2);
    // FindMoment gives an index, so 0 is a hit too. Testing first keeps a second moment from being
    // added at the same step.
    if (timeline->FindMoment(time) >= 0) {
        timeline->SetMomentScript(time, script);
    } else {
        timeline->AddMoment(time, script);
    }
}

DOREVU_TIMELINE_BUILTIN(F_TimelineSize) {
    const std::vector<TimelineMoment>* moments = Moments(args);
    // -1 means no such timeline, while 0 is an existing one without moments.
    RValue_SetReal(&result, moments ? static_cast<double>(moments->size()) : -1.0);
}

DOREVU_TIMELINE_BUILTIN(F_TimelineMaxMoment) {
    const std::vector<TimelineMoment>* moments = Moments(args);
    // Reading only the last moment relies on ascending step order: moments at 0, 30 and 90 give
    // 90. The empty test must come before back().
    RValue_SetReal(&result, !moments ? -1.0 : moments->empty() ? 0.0 : static_cast<double>(moments->back().time));
}
