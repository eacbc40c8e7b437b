// The built-ins of sequence elements (`layer_sequence_*`, `sequence_instance_exists`) of the layer
// family, and `sequence_get_objects` and `sequence_instance_override_object` of the sequence family.
//
// Every one presets its result, checks its argument count ("<name>() - wrong number of arguments"),
// then works on the target room (Layer_GetTargetRoom). A missing element or sequence instance leaves
// the preset; the placement setters say so on the debug console.
//
// Main thread only.
#pragma once

#include "engine/core/code/builtin_table.h"

#define DOREVU_LAYER_SEQUENCE_BUILTIN(name) \
    void name(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args)

// A missing layer raises "layer_sequence_create() - could not find specified layer in current room", a
// sequence that cannot be found "layer_sequence_create() - couldn't find specified sequence\n".
DOREVU_LAYER_SEQUENCE_BUILTIN(F_LayerSequenceCreate);
// Calls the instance's "event_destroy", then removes the element of that id, whatever its kind.
DOREVU_LAYER_SEQUENCE_BUILTIN(F_LayerSequenceDestroy);
DOREVU_LAYER_SEQUENCE_BUILTIN(F_LayerSequenceExists);
DOREVU_LAYER_SEQUENCE_BUILTIN(F_LayerSequenceX);
DOREVU_LAYER_SEQUENCE_BUILTIN(F_LayerSequenceY);
DOREVU_LAYER_SEQUENCE_BUILTIN(F_LayerSequenceAngle);
DOREVU_LAYER_SEQUENCE_BUILTIN(F_LayerSequenceXScale);
DOREVU_LAYER_SEQUENCE_BUILTIN(F_LayerSequenceYScale);
// Clamped to 0 .. length; the previous head takes it too, so no keys are passed.
DOREVU_LAYER_SEQUENCE_BUILTIN(F_LayerSequenceHeadPos);
DOREVU_LAYER_SEQUENCE_BUILTIN(F_LayerSequenceHeadDir);
DOREVU_LAYER_SEQUENCE_BUILTIN(F_LayerSequencePause);
// Resumes; a finished instance starts again from its start (or from length - 1 playing backwards).
DOREVU_LAYER_SEQUENCE_BUILTIN(F_LayerSequencePlay);
DOREVU_LAYER_SEQUENCE_BUILTIN(F_LayerSequenceSpeedScale);
DOREVU_LAYER_SEQUENCE_BUILTIN(F_LayerSequenceGetX);
DOREVU_LAYER_SEQUENCE_BUILTIN(F_LayerSequenceGetY);
DOREVU_LAYER_SEQUENCE_BUILTIN(F_LayerSequenceGetAngle);
DOREVU_LAYER_SEQUENCE_BUILTIN(F_LayerSequenceGetXScale);
DOREVU_LAYER_SEQUENCE_BUILTIN(F_LayerSequenceGetYScale);
DOREVU_LAYER_SEQUENCE_BUILTIN(F_LayerSequenceGetHeadPos);
DOREVU_LAYER_SEQUENCE_BUILTIN(F_LayerSequenceGetHeadDir);
DOREVU_LAYER_SEQUENCE_BUILTIN(F_LayerSequenceGetSequence);
DOREVU_LAYER_SEQUENCE_BUILTIN(F_LayerSequenceGetInstance);
DOREVU_LAYER_SEQUENCE_BUILTIN(F_LayerSequenceIsPaused);
DOREVU_LAYER_SEQUENCE_BUILTIN(F_LayerSequenceIsFinished);
DOREVU_LAYER_SEQUENCE_BUILTIN(F_LayerSequenceGetSpeedScale);
DOREVU_LAYER_SEQUENCE_BUILTIN(F_LayerSequenceGetLength);
DOREVU_LAYER_SEQUENCE_BUILTIN(F_SequenceInstanceExists);
DOREVU_LAYER_SEQUENCE_BUILTIN(F_SequenceGetObjects);
DOREVU_LAYER_SEQUENCE_BUILTIN(F_SequenceInstanceOverrideObject);

#undef DOREVU_LAYER_SEQUENCE_BUILTIN
