// The sequence and animation-curve built-ins of the resource family (sequence_create,
// sequence_track_get_keyframe, animcurve_get_channel, ...): their bodies, registered in the family's
// order by Resource_RegisterFunctions (engine/app/resource_registration.cpp).
//
// A sequence argument is a sequence struct, a sequence name or a table index; a track argument a track
// struct or a track id; a curve argument a curve struct or a curve-table index. Results are -1 unless
// a built-in gives something else; getters and setters of a sequence or track that does not exist do
// nothing.
//
// Main thread only.
#pragma once

#include "engine/core/code/builtin_table.h"

#define DOREVU_SEQUENCE_BUILTIN(name)                                                                        \
    void name(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args)

DOREVU_SEQUENCE_BUILTIN(F_SequenceCreate);
DOREVU_SEQUENCE_BUILTIN(F_SequenceDestroy);
DOREVU_SEQUENCE_BUILTIN(F_SequenceExists);
DOREVU_SEQUENCE_BUILTIN(F_SequenceGet);
DOREVU_SEQUENCE_BUILTIN(F_SequenceLength);
DOREVU_SEQUENCE_BUILTIN(F_SequenceFps);
DOREVU_SEQUENCE_BUILTIN(F_SequenceLoopmode);
DOREVU_SEQUENCE_BUILTIN(F_SequenceName);
DOREVU_SEQUENCE_BUILTIN(F_SequenceGetLength);
DOREVU_SEQUENCE_BUILTIN(F_SequenceGetFps);
DOREVU_SEQUENCE_BUILTIN(F_SequenceGetLoopmode);
DOREVU_SEQUENCE_BUILTIN(F_SequenceGetName);
DOREVU_SEQUENCE_BUILTIN(F_SequenceGetTracks);

DOREVU_SEQUENCE_BUILTIN(F_SequenceTrackGetName);
DOREVU_SEQUENCE_BUILTIN(F_SequenceTrackGetType);
DOREVU_SEQUENCE_BUILTIN(F_SequenceTrackGetNumKeyframes);
DOREVU_SEQUENCE_BUILTIN(F_SequenceTrackGetTracks);
DOREVU_SEQUENCE_BUILTIN(F_SequenceTrackGetAnimCurves);
// (track, index): a new ds_map describing the keyframe and its first key.
DOREVU_SEQUENCE_BUILTIN(F_SequenceTrackGetKeyframe);

DOREVU_SEQUENCE_BUILTIN(F_SequenceTrackNew);
DOREVU_SEQUENCE_BUILTIN(F_SequenceKeyframeNew);
DOREVU_SEQUENCE_BUILTIN(F_SequenceKeyframeDataNew);
DOREVU_SEQUENCE_BUILTIN(F_AnimCurveChannelNew);
DOREVU_SEQUENCE_BUILTIN(F_AnimCurvePointNew);

DOREVU_SEQUENCE_BUILTIN(F_AnimCurveCreate);
DOREVU_SEQUENCE_BUILTIN(F_AnimCurveDestroy);
DOREVU_SEQUENCE_BUILTIN(F_AnimCurveExists);
DOREVU_SEQUENCE_BUILTIN(F_AnimCurveGet);
DOREVU_SEQUENCE_BUILTIN(F_AnimCurveGetChannel);
DOREVU_SEQUENCE_BUILTIN(F_AnimCurveGetChannelIndex);
DOREVU_SEQUENCE_BUILTIN(F_AnimCurveChannelEvaluate);

#undef DOREVU_SEQUENCE_BUILTIN
