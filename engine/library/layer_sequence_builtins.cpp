/*
 * Implements the script built-ins that put sequences on layers of the target room and control
 * their playback. Each call stores a fallback result first, checks the argument count, then
 * resolves an element id through ElementOf. Position, scale and angle live on the layer element,
 * while head position, direction, speed and pause state live on the sequence instance the element
 * refers to, so the two groups take different helper paths. An element can exist without an
 * instance, and the playback getters then leave their fallback in place. At load time the code
 * also hands the sequence event code the functions that create and destroy its broadcast maps.
 */
#include "engine/library/layer_sequence_builtins.h"

#include <cstdint>
#include <vector>

#include "engine/base/debug_console.h"
#include "engine/core/argument_readers.h"
#include "engine/core/runtime_error.h"
#include "engine/core/rvalue.h"
#include "engine/core/script_array.h"
#include "engine/library/ds_map.h"
#include "engine/sequence/sequence_instance.h"
#include "engine/world/events.h"
#include "engine/world/layer.h"
#include "engine/world/room.h"
#include "engine/world/sequence_events.h"
#include "engine/world/sequence_playback.h"

namespace {

// Callers run this before they touch args, because the readers index the array directly and a
// short call would read past its end. On a mismatch it raises the script error itself, so the
// caller only has to return with the fallback already stored.
bool CheckCount(int argc, int expected, const char* name) {
    if (argc == expected) return true;
    Error_Runtime("%s() - wrong number of arguments", name);
    return false;
}

// The lookup can yield an element of another kind, so the kind test must come before the downcast.
// A null room, an unknown id and an element of a different kind all come back as null.
CLayerSequenceElement* ElementOf(CRoom* room, int32_t id) {
    CLayerElement* element = room ? Layer_FindElement(room, id, nullptr) : nullptr;
    return element && element->kind == kLayerElementSequence ? static_cast<CLayerSequenceElement*>(element) : nullptr;
}

// The sequence element argument 0 names in the target room, or null.
CLayerSequenceElement* ElementArg(RValue* args) { return ElementOf(Layer_GetTargetRoom(), Arg_GetInt32(args, 0)); }

// The sequence instance of the element argument 0 names, or null.
CSequenceInstance* InstanceArg(RValue* args, CLayerSequenceElement** elementOut = nullptr) {
    // Resolves in two steps, id to element and element to instance, and null can come from either
    // one.
    CLayerSequenceElement* element = ElementArg(args);
    if (elementOut) *elementOut = element;
    return element ? SequenceInstance_Get(element->instance) : nullptr;
}

// A sequence object, a name, or an index.
CSequence* SequenceFromValue(RValue* args, int index) {
    // Callers must check argc first, as index is not tested here. An object that is not a sequence
    // ends as null and never falls through to the numeric reading below.
    const RValue& v = args[index];
    if (v.Kind() == VALUE_OBJECT) {
        return v.obj && v.obj->objectType == OBJECT_TYPE_SEQUENCE ? static_cast<CSequence*>(v.obj) : nullptr;
    }
    if (v.Kind() == VALUE_STRING) return Sequence_Data(Sequence_Find(Arg_GetString(args, index)));
    return Sequence_Data(Arg_GetInt32(args, index));
}

// A placement setter: the field and its changed-properties bit.
void SetPlacement(RValue& result, int argc, RValue* args, const char* name, float CLayerSequenceElement::*field,
                  uint32_t bit) {
    // The result stays -1 even when the write succeeds, so a script cannot detect success from it.
    // A wrong count raises an error, but a missing element only logs a line and the script carries
    // on.
    RValue_SetReal(&result, -1);
    if (!CheckCount(argc, 2, name)) return;
    CLayerSequenceElement* element = ElementArg(args);
    if (!element) {
        DebugConsole->Output("%s() - invalid sequence element specified\n", name);
        return;
    }
    element->*field = Arg_GetFloat(args, 1);
    // The bit is added with OR, so marks left by earlier setters survive: setting the angle and
    // then a scale leaves 0x80000 | 0x8000 = 0x88000. A new setter needs the bit that matches its
    // field.
    element->overrideFlags |= bit;
}

// Reads the value from the element and so works without an instance. A missing element gives -1
// with no log line, which a script cannot tell apart from a stored value of -1.
void GetPlacement(RValue& result, int argc, RValue* args, const char* name, float CLayerSequenceElement::*field) {
    RValue_SetReal(&result, -1);
    if (!CheckCount(argc, 1, name)) return;
    if (CLayerSequenceElement* element = ElementArg(args)) RValue_SetReal(&result, element->*field);
}

// An instance getter: preset, then the value the instance gives.
template <typename Fn> void GetFromInstance(RValue& result, int argc, RValue* args, const char* name, double preset, Fn fn) {
    // fn runs before this function returns and only with a non-null instance, which is why the
    // callers' lambdas may capture result by reference. A lambda that writes nothing leaves the
    // preset as the answer.
    RValue_SetReal(&result, preset);
    if (!CheckCount(argc, 1, name)) return;
    if (CSequenceInstance* instance = InstanceArg(args)) fn(instance);
}

// Marks for SetPlacement, one per group and not per field: x and y share the position bit and both
// scales share the scale bit, so setting y alone marks the whole position.
constexpr uint32_t kPositionSet = 0x4000, kScaleSet = 0x8000, kAngleSet = 0x80000;

// The broadcast maps of sequence and sprite messages.
int32_t CreateBroadcastMap(const char* eventType, double elementId, const char* message) {
    // Each row has a key, a number and a string. The element id travels as a number with a null
    // string, while the two text rows carry a placeholder 0.
    const DsMapPair pairs[] = {
        {"event_type", 0, eventType},
        {"element_id", elementId, nullptr},
        {"message", 0, message},
    };
    // The count must match the rows of pairs, so a new key needs both changed.
    return DsMap_CreateFromPairs(3, pairs);
}

// The variable exists only so that its initializer runs, which happens during static
// initialization. The order between source files is not fixed at that stage, so the lambda should
// not depend on another file's dynamically initialized globals.
[[maybe_unused]] const bool s_mapsInstalled = [] {
    SequenceBroadcastMaps maps;
    maps.create = CreateBroadcastMap;
    maps.destroy = DsMap_DestroyIndex;
    SequenceEvents_SetBroadcastMaps(maps);
    return true;
}();

} // namespace

void F_LayerSequenceCreate(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    RValue_SetReal(&result, -1);
    if (!CheckCount(argc, 4, "layer_sequence_create")) return;
    CRoom* room = Layer_GetTargetRoom();
    CLayer* layer = nullptr;
    // With no target room the layer stays null, so that case ends in the same error as an unknown
    // layer.
    if (room) {
        layer = args[0].Kind() == VALUE_STRING ? Layer_FindByName(room, Arg_GetString(args, 0))
                                               : Layer_FindById(room, Arg_GetInt32(args, 0));
    }
    if (!layer) {
        Error_Runtime("layer_sequence_create() - could not find specified layer in current room");
        return;
    }
    // The sequence is resolved before the element is made, so a bad argument returns with nothing
    // allocated and the layer unchanged.
    CSequence* sequence = SequenceFromValue(args, 3);
    if (!sequence) {
        Error_Runtime("layer_sequence_create() - couldn't find specified sequence\n");
        return;
    }
    CLayerSequenceElement* element = Layer_NewSequenceElement();
    element->x = static_cast<float>(Arg_GetReal(args, 1));
    element->y = static_cast<float>(Arg_GetReal(args, 2));
    // The element keeps the sequence's index and not a pointer; sequence_instance_exists later
    // compares against this number.
    element->sequence = sequence->index;
    // The last argument is true only when the target room is also the current one, since scripts
    // may build up a room that is not running.
    RValue_SetReal(&result, Layer_AddElement(room, layer, element, room == Room_GetCurrent()));
}

void F_LayerSequenceDestroy(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    RValue_SetReal(&result, -1);
    if (!CheckCount(argc, 1, "layer_sequence_destroy")) return;
    CRoom* room = Layer_GetTargetRoom();
    if (!room) return;
    const int32_t id = Arg_GetInt32(args, 0);
    // The destroy event has to run before the removal, while the element can still be found and
    // its instance reached. The removal then goes by id, so no element pointer is held across the
    // event.
    if (CLayerSequenceElement* element = ElementOf(room, id))
        SequenceManager_CallEventFunction(SequenceInstance_Get(element->instance), kEventDestroy, 0);
    Layer_RemoveElementById(room, id, true, false);
}

// Searches only the given layer, so an element that sits on another layer of the same room gives
// 0. A missing room or layer also gives 0 and raises no error.
void F_LayerSequenceExists(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    RValue_SetReal(&result, 0);
    if (!CheckCount(argc, 2, "layer_sequence_exists")) return;
    CRoom* room = Layer_GetTargetRoom();
    if (!room) return;
    CLayer* layer = args[0].Kind() == VALUE_STRING ? Layer_FindByName(room, Arg_GetString(args, 0))
                                                   : Layer_FindById(room, Arg_GetInt32(args, 0));
    if (!layer) return;
    CLayerElement* element = Layer_FindElementInLayer(layer, Arg_GetInt32(args, 1));
    RValue_SetReal(&result, element && element->kind == kLayerElementSequence ? 1 : 0);
}

void F_LayerSequenceX(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    SetPlacement(result, argc, args, "layer_sequence_x", &CLayerSequenceElement::x, kPositionSet);
}
void F_LayerSequenceY(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    SetPlacement(result, argc, args, "layer_sequence_y", &CLayerSequenceElement::y, kPositionSet);
}
void F_LayerSequenceAngle(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    SetPlacement(result, argc, args, "layer_sequence_angle", &CLayerSequenceElement::angle, kAngleSet);
}
void F_LayerSequenceXScale(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    SetPlacement(result, argc, args, "layer_sequence_xscale", &CLayerSequenceElement::xscale, kScaleSet);
}
void F_LayerSequenceYScale(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    SetPlacement(result, argc, args, "layer_sequence_yscale", &CLayerSequenceElement::yscale, kScaleSet);
}

void F_LayerSequenceHeadPos(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    RValue_SetReal(&result, -1);
    if (!CheckCount(argc, 2, "layer_sequence_headpos")) return;
    CSequenceInstance* instance = InstanceArg(args);
    if (!instance) return;
    float p = Arg_GetFloat(args, 1);
    if (!(p > 0)) p = 0; // a NaN too
    // Clamps the head to 0 through length: with a length of 60, 75 becomes 60, 60 stays 60 and -5
    // has already become 0. If the sequence is not found, only the lower limit applies.
    if (const CSequence* sequence = Sequence_Data(instance->sequence); sequence && !(sequence->length > p))
        p = sequence->length;
    // Both positions move together, so the jump does not look like playback that travelled from
    // the old position to the new one.
    instance->headPosition = instance->previousHeadPosition = p;
}

void F_LayerSequenceHeadDir(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    RValue_SetReal(&result, -1);
    if (!CheckCount(argc, 2, "layer_sequence_headdir")) return;
    CSequenceInstance* instance = InstanceArg(args);
    if (!instance) return;
    const float d = Arg_GetFloat(args, 1);
    // Only the sign counts: -2.5 stores -1 and 0.3 stores 1. Zero and NaN fail both tests and keep
    // the current direction.
    if (d > 0) instance->headDirection = 1;
    else if (d < 0) instance->headDirection = -1;
}

void F_LayerSequencePause(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    RValue_SetReal(&result, -1);
    if (!CheckCount(argc, 1, "layer_sequence_pause")) return;
    SequenceInstance_Pause(InstanceArg(args));
}

void F_LayerSequencePlay(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    RValue_SetReal(&result, -1);
    if (!CheckCount(argc, 1, "layer_sequence_play")) return;
    CSequenceInstance* instance = InstanceArg(args);
    if (!instance) return;
    SequenceInstance_Play(instance);
    // A sequence that has not finished resumes from where its head is; only a finished one is
    // rewound below.
    if (!instance->finished) return;
    // The restart point depends on direction: with a length of 60, backward playback starts at 59
    // and forward playback at 0.
    if (instance->headDirection < 0) {
        if (const CSequence* sequence = Sequence_Data(instance->sequence))
            instance->headPosition = instance->previousHeadPosition = sequence->length - 1;
    } else {
        instance->headPosition = instance->previousHeadPosition = 0;
    }
    // Cleared after the rewind, so a further play call during this run does not send the head back
    // to the start.
    instance->finished = false;
}

void F_LayerSequenceSpeedScale(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    RValue_SetReal(&result, -1);
    if (!CheckCount(argc, 2, "layer_sequence_speedscale")) return;
    // The factor is stored as given, with no clamping, so zero and negative values reach the
    // instance.
    if (CSequenceInstance* instance = InstanceArg(args)) instance->speedScale = Arg_GetFloat(args, 1);
}

void F_LayerSequenceGetX(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    GetPlacement(result, argc, args, "layer_sequence_get_x", &CLayerSequenceElement::x);
}
void F_LayerSequenceGetY(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    GetPlacement(result, argc, args, "layer_sequence_get_y", &CLayerSequenceElement::y);
}
void F_LayerSequenceGetAngle(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    GetPlacement(result, argc, args, "layer_sequence_get_angle", &CLayerSequenceElement::angle);
}
void F_LayerSequenceGetXScale(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    GetPlacement(result, argc, args, "layer_sequence_get_xscale", &CLayerSequenceElement::xscale);
}
void F_LayerSequenceGetYScale(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    GetPlacement(result, argc, args, "layer_sequence_get_yscale", &CLayerSequenceElement::yscale);
}

void F_LayerSequenceGetHeadPos(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    GetFromInstance(result, argc, args, "layer_sequence_get_headpos", -1,
                    [&](CSequenceInstance* i) { RValue_SetReal(&result, i->headPosition); });
}
// The fallback is 1 here, unlike the -1 of the other getters, because -1 is a real answer meaning
// backward playback.
void F_LayerSequenceGetHeadDir(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    GetFromInstance(result, argc, args, "layer_sequence_get_headdir", 1,
                    [&](CSequenceInstance* i) { RValue_SetReal(&result, i->headDirection); });
}
void F_LayerSequenceGetSpeedScale(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    GetFromInstance(result, argc, args, "layer_sequence_get_speedscale", -1,
                    [&](CSequenceInstance* i) { RValue_SetReal(&result, i->speedScale); });
}
// Length belongs to the sequence and not the instance, so a second lookup is needed; if it fails,
// -1 remains.
void F_LayerSequenceGetLength(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    GetFromInstance(result, argc, args, "layer_sequence_get_length", -1, [&](CSequenceInstance* i) {
        if (const CSequence* s = Sequence_Data(i->sequence)) RValue_SetReal(&result, s->length);
    });
}
// Has three outcomes: 1 for finished, 0 for not finished and -1 when there is no instance.
void F_LayerSequenceIsFinished(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    GetFromInstance(result, argc, args, "layer_sequence_is_finished", -1,
                    [&](CSequenceInstance* i) { RValue_SetReal(&result, i->finished ? 1 : 0); });
}
void F_LayerSequenceIsPaused(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    GetFromInstance(result, argc, args, "layer_sequence_is_paused", -1,
                    [&](CSequenceInstance* i) { RValue_SetReal(&result, i->paused ? 1 : 0); });
}
// Gives the instance as an object, the form that sequence_instance_override_object requires as its
// first argument.
void F_LayerSequenceGetInstance(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    GetFromInstance(result, argc, args, "layer_sequence_get_instance", -1,
                    [&](CSequenceInstance* i) { RValue_SetObject(&result, i); });
}
void F_LayerSequenceGetSequence(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    GetFromInstance(result, argc, args, "layer_sequence_get_sequence", -1, [&](CSequenceInstance* i) {
        if (CSequence* s = Sequence_Data(i->sequence)) RValue_SetObject(&result, s);
    });
}

// The argument is a sequence index, not an instance or element id. The answer is true when some
// sequence element in the target room was made from that sequence, whether or not it has an
// instance.
void F_SequenceInstanceExists(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    RValue_SetBool(&result, false);
    if (!CheckCount(argc, 1, "sequence_instance_exists")) return;
    const int32_t sequence = Arg_GetInt32(args, 0);
    CRoom* room = Layer_GetTargetRoom();
    if (!room) return;
    for (const int32_t id : room->sequenceElements) {
        // The room's list holds ids, so each is resolved again and one that no longer names a
        // sequence element is skipped.
        const CLayerSequenceElement* element = ElementOf(room, id);
        if (element && element->sequence == sequence) {
            RValue_SetBool(&result, true);
            return;
        }
    }
}

void F_SequenceGetObjects(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    RValue_SetReal(&result, -1);
    if (!CheckCount(argc, 1, "sequence_get_objects")) return;
    CSequence* sequence = SequenceFromValue(args, 0);
    if (!sequence) return;
    const std::vector<int32_t> objects = Sequence_GetObjects(sequence);
    // The indices are widened to doubles because the array helper reads from a buffer of reals. A
    // sequence without objects passes a count of 0, while an unknown sequence has already returned
    // -1.
    const std::vector<double> values(objects.begin(), objects.end());
    Array_SetRealsResult(result, values.data(), static_cast<int32_t>(values.size()));
}

void F_SequenceInstanceOverrideObject(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    RValue_SetReal(&result, -1);
    if (!CheckCount(argc, 3, "sequence_instance_override_object")) return;
    const RValue& first = args[0];
    // The order matters: the kind shows that obj is the active value, the null test guards the
    // read of objectType, and the type makes the cast below valid. Numeric ids are rejected with
    // an error.
    if (first.Kind() != VALUE_OBJECT || !first.obj || first.obj->objectType != OBJECT_TYPE_SEQUENCE_INSTANCE) {
        Error_Runtime("sequence_instance_override_object() - specified sequence instance is not valid");
        return;
    }
    auto* instance = static_cast<CSequenceInstance*>(first.obj);
    CSequence* sequence = Sequence_Data(instance->sequence);
    if (!sequence) return;
    const int32_t object = Arg_GetInt32(args, 1), replacement = Arg_GetInt32(args, 2);
    // The sequence is on the stack only while the track instances are created. Push and pop must
    // stay paired, so any new early return belongs above this line, like the one for a missing
    // sequence.
    SequenceStack_Push(sequence);
    SequenceInstance_CreateTrackInstances(instance, sequence->firstTrack, object, replacement, -1);
    SequenceStack_Pop();
}
