// The script classes of sequence instances ("SequenceInstance") and evaluation nodes
// ("SequenceEvalNode").
#include <cmath>
#include <vector>

#include "engine/base/debug_console.h"
#include "engine/core/runtime_error.h"
#include "engine/sequence/script_class.h"
#include "engine/sequence/sequence_instance.h"
#include "engine/sequence/track_eval.h"

namespace {

// Gives scripts named access to the fields of sequence instances and evaluation nodes. Two
// property tables pair each script name with a getter and, where writing is allowed, a setter;
// each table becomes a class object, which the setup functions at the end attach to an object.
// Getters answer through the result argument, setters convert the script value and store it in the
// C++ object. Scalar properties first refuse an array index, while the array and list properties
// treat kNoArrayIndex as a request for the whole value. Some instance properties are answered by
// host callbacks, kept in one shared struct.
constexpr const char* kIndexOutOfRange = "trying to access index %d from an array with %d elements";

// Shared by all instances and replaced as a whole by SequenceInstance_SetHost. The getters test a
// callback before calling it and answer -1 when it is not set.
SequenceInstanceHost g_host;

// ---- Sequence instances -------------------------------------------------------------------------------

void GetSequence(CSequenceInstance& i, int32_t index, RValue& result) {
    if (!SequenceScript_NoIndex(index)) return;
    // An id that finds no sequence is returned as the bare number, so a script can still read what
    // is stored.
    if (CSequence* s = Sequence_Data(i.sequence)) SequenceScript_SetObjectOr(result, s);
    else SequenceScript_SetReal(result, i.sequence);
}

// Takes a sequence object or a number and reduces both to an index. The refusing paths return
// before i.sequence is written, so a bad value leaves the old sequence in place and only logs to
// the console.
void SetSequence(CSequenceInstance& i, int32_t index, const RValue& value) {
    if (!SequenceScript_NoIndex(index)) return;
    int32_t chosen;
    if (value.Kind() == VALUE_OBJECT) {
        // Must come before the objectType test, which reads through the pointer.
        if (!value.obj) {
            DebugConsole->Output("sequence property - invalid sequence specified\n");
            return;
        }
        // This tag check is what makes the static_cast to CSequence below valid.
        if (value.obj->objectType != OBJECT_TYPE_SEQUENCE) {
            DebugConsole->Output("sequence property - specified object is not a sequence\n");
            return;
        }
        chosen = static_cast<CSequence*>(value.obj)->index;
    } else {
        chosen = RValue_ToInt32(&value);
        if (!Sequence_Exists(chosen)) {
            DebugConsole->Output("sequence property - specified sequence does not exist\n");
            return;
        }
    }
    i.sequence = chosen;
    // The instance keeps only the index, so the object is looked up again to tell the garbage
    // collector about the new reference.
    GC_WriteBarrier(&i, Sequence_Data(chosen));
    DebugConsole->Output("setting sequence ID %d!!!\n", chosen);
}

// Limits the position to the range 0 to the sequence length: with a length of 60, 75 becomes 60
// and -5 becomes 0. When the instance's id finds no sequence, only the lower limit applies.
void SetHeadPosition(CSequenceInstance& i, int32_t index, const RValue& value) {
    if (!SequenceScript_NoIndex(index)) return;
    auto p = static_cast<float>(RValue_ToReal(&value));
    // Written as a negated comparison so that NaN, which fails p > 0, also becomes 0.
    if (!(p > 0)) p = 0;
    if (const CSequence* s = Sequence_Data(i.sequence); s && !(p < s->length)) p = s->length;
    // Both positions move together, so after a jump there is no distance between the previous and
    // the current position.
    i.headPosition = i.previousHeadPosition = p;
}

// Only the sign counts: 2.5 gives 1 and -0.1 gives -1. Zero and NaN match neither branch and leave
// the direction as it was.
void SetHeadDirection(CSequenceInstance& i, int32_t index, const RValue& value) {
    if (!SequenceScript_NoIndex(index)) return;
    const double d = RValue_ToReal(&value);
    if (d > 0) i.headDirection = 1;
    else if (d < 0) i.headDirection = -1;
}

void SetVolume(CSequenceInstance& i, int32_t index, const RValue& value) {
    if (!SequenceScript_NoIndex(index)) return;
    const auto v = static_cast<float>(RValue_ToReal(&value));
    // Negative values and NaN become 0. There is no upper limit, so 1.5 is stored as 1.5.
    i.volume = v > 0 ? v : 0;
}

// The nodes of a sibling list, element reads by index.
void GetNodes(TrackEvalNode* first, int32_t index, RValue& result) {
    // The siblings are linked, not indexed, so they are gathered in list order first; element 0 is
    // the head of the list. A null head gives an empty vector.
    std::vector<TrackEvalNode*> nodes;
    for (TrackEvalNode* n = first; n; n = n->nextSibling) nodes.push_back(n);
    SequenceScript_GetList(nodes, index, result, kIndexOutOfRange);
}

// Lists the top-level nodes only. Deeper nodes are reached through the activeTracks property of
// each node, which GetChildren serves.
void GetInstanceTracks(CSequenceInstance& i, int32_t index, RValue& result) { GetNodes(i.activeTracks, index, result); }

void GetElementId(CSequenceInstance& i, int32_t index, RValue& result) {
    if (SequenceScript_NoIndex(index)) SequenceScript_SetReal(result, g_host.elementOf ? g_host.elementOf(&i) : -1);
}
// The callback takes no argument, so the answer does not depend on which instance is asked.
void GetAsyncLoad(CSequenceInstance&, int32_t index, RValue& result) {
    if (SequenceScript_NoIndex(index)) SequenceScript_SetReal(result, g_host.asyncLoad ? g_host.asyncLoad() : -1);
}
void GetEventData(CSequenceInstance&, int32_t index, RValue& result) {
    if (SequenceScript_NoIndex(index)) SequenceScript_SetReal(result, g_host.eventData ? g_host.eventData() : -1);
}

// sequence, headPosition, headDirection and volume have setters of their own because they check or
// limit the value. speedScale goes through the generic float accessor, and the SequenceReadOnly
// rows take a getter alone.
const NativePropertyEntry kInstanceProperties[] = {
    SequenceProperty<CSequenceInstance, GetSequence, SetSequence>("sequence"),
    SequenceProperty<CSequenceInstance,
                     SequenceScript_GetNumber<CSequenceInstance, float, &CSequenceInstance::headPosition>,
                     SetHeadPosition>("headPosition"),
    SequenceProperty<CSequenceInstance,
                     SequenceScript_GetNumber<CSequenceInstance, float, &CSequenceInstance::headDirection>,
                     SetHeadDirection>("headDirection"),
    SequenceFloatProperty<CSequenceInstance, &CSequenceInstance::speedScale>("speedScale"),
    SequenceProperty<CSequenceInstance, SequenceScript_GetNumber<CSequenceInstance, float, &CSequenceInstance::volume>,
                     SetVolume>("volume"),
    SequenceReadOnly<CSequenceInstance, SequenceScript_GetFlag<CSequenceInstance, &CSequenceInstance::paused>>("paused"),
    SequenceReadOnly<CSequenceInstance, SequenceScript_GetFlag<CSequenceInstance, &CSequenceInstance::finished>>(
        "finished"),
    SequenceReadOnly<CSequenceInstance, GetInstanceTracks>("activeTracks"),
    SequenceReadOnly<CSequenceInstance, GetElementId>("elementID"),
    SequenceReadOnly<CSequenceInstance, GetAsyncLoad>("async_load"),
    SequenceReadOnly<CSequenceInstance, GetEventData>("event_data"),
};

// ---- Evaluation nodes ---------------------------------------------------------------------------------

void RebuildMatrix(TrackEvalNode& n) {
    // Reads all seven transform fields, so a caller has to store its new value before calling
    // this.
    Matrix_BuildTrackTransform(n.matrix, n.posx, n.posy, n.scalex, n.scaley, n.rotation, n.xorigin, n.yorigin);
}

// A transform field: stored, then the matrix rebuilt (origins also say a script gave them).
template <float TrackEvalNode::*Field, uint8_t Flag>
void SetTransformField(TrackEvalNode& n, int32_t index, const RValue& value) {
    if (!SequenceScript_NoIndex(index)) return;
    n.*Field = static_cast<float>(RValue_ToReal(&value));
    // Position, rotation and scale pass a Flag of 0, which makes this a no-op; only the two
    // origins leave a mark in nodeFlags.
    n.nodeFlags |= Flag;
    // Has to follow the store above; rebuilt earlier, the matrix would lag one write behind the
    // field.
    RebuildMatrix(n);
}

// An animated field: stored, and its node flag set.
template <float TrackEvalNode::*Field, uint8_t Flag>
void SetFlaggedField(TrackEvalNode& n, int32_t index, const RValue& value) {
    if (!SequenceScript_NoIndex(index)) return;
    // No matrix rebuild is needed here: width, height, imageindex and imagespeed are not among the
    // inputs of RebuildMatrix.
    n.*Field = static_cast<float>(RValue_ToReal(&value));
    n.nodeFlags |= Flag;
}

void GetMatrix(TrackEvalNode& n, int32_t index, RValue& result) {
    if (index == kNoArrayIndex) {
        // A whole read builds a new script array, so changing that array in a script does not
        // reach the node until it is assigned back.
        RValue* elements = SequenceScript_NewArray(result, 16);
        for (int k = 0; k < 16; ++k) elements[k] = RValue_MakeReal(n.matrix[k]);
        return;
    }
    if (SequenceScript_InRange(index, 16, kIndexOutOfRange)) SequenceScript_SetReal(result, n.matrix[index]);
}

// SetMatrix sets these four bits together (0x8C100), also when a single element is written.
constexpr uint32_t kMatrixBits = 1u << 8 | 1u << 14 | 1u << 15 | 1u << 19;

// Writes the matrix alone; posx, rotation and the other transform fields keep their values and
// still read back as before.
void SetMatrix(TrackEvalNode& n, int32_t index, const RValue& value) {
    if (index != kNoArrayIndex) {
        if (index < 0 || index >= 16) {
            Error_Runtime("Trying to access index %d from an array with 16 elements", index);
            return;
        }
        n.matrix[index] = static_cast<float>(RValue_ToReal(&value));
        n.evaluatedParameters |= kMatrixBits;
        return;
    }
    const RefDynamicArrayOfRValue* array = RValue_GetArray(&value);
    // The array must have exactly 16 elements. A shorter, longer or non-array value is refused
    // before anything is written.
    if (!array || array->length != 16 || !array->items) {
        Error_Runtime("Invalid array passed to matrix property");
        return;
    }
    // All elements are converted into a local copy first, so a conversion that ended the call
    // midway could not leave the matrix half old and half new.
    float taken[16];
    for (int k = 0; k < 16; ++k) taken[k] = static_cast<float>(RValue_ToReal(&array->items[k]));
    for (int k = 0; k < 16; ++k) n.matrix[k] = taken[k];
    n.evaluatedParameters |= kMatrixBits;
}

// Colour arrays: read [a, r, g, b]; stored r, g, b, a.
template <float (TrackEvalNode::*Field)[4]> void GetColour(TrackEvalNode& n, int32_t index, RValue& result) {
    const float* c = n.*Field;
    if (index == kNoArrayIndex) {
        RValue* elements = SequenceScript_NewArray(result, 4);
        // A stored {0.1, 0.2, 0.3, 1} is handed out as [1, 0.1, 0.2, 0.3].
        const float order[4] = {c[3], c[0], c[1], c[2]};
        for (int k = 0; k < 4; ++k) elements[k] = RValue_MakeReal(order[k]);
        return;
    }
    if (SequenceScript_InRange(index, 4, kIndexOutOfRange)) SequenceScript_SetReal(result, c[index]);
}

// Shared by the multiply and add colours, which differ in the field, the parameter bits and the
// error text. A whole colour may be a four-element array of reals, stored without scaling or
// limits, or a packed number.
template <float (TrackEvalNode::*Field)[4], uint32_t Bits>
void SetColour(TrackEvalNode& n, int32_t index, const RValue& value, const char* invalid) {
    float* c = n.*Field;
    if (index != kNoArrayIndex) {
        if (index < 0 || index >= 4) {
            Error_Runtime("Trying to access index %d from an array with 4 elements", index);
            return;
        }
        c[index] = static_cast<float>(RValue_ToReal(&value));
        return;
    }
    if (value.Kind() == VALUE_ARRAY) {
        const RefDynamicArrayOfRValue* array = RValue_GetArray(&value);
        if (!array || array->length != 4 || !array->items) {
            Error_Runtime("%s", invalid);
            return;
        }
        // The four values are read by name in script order (alpha first) and stored only once all
        // are converted.
        const float a = static_cast<float>(RValue_ToReal(&array->items[0]));
        const float r = static_cast<float>(RValue_ToReal(&array->items[1]));
        const float g = static_cast<float>(RValue_ToReal(&array->items[2]));
        const float b = static_cast<float>(RValue_ToReal(&array->items[3]));
        c[0] = r;
        c[1] = g;
        c[2] = b;
        c[3] = a;
    } else {
        const auto packed = static_cast<uint32_t>(RValue_ToInt32(&value));
        // Byte k of the number becomes c[k], so red is the lowest byte. For 0x80FF3300 the results
        // are 0 red, 51/255 = 0.2 green, 1 blue and 128/255, about 0.502, alpha.
        for (int k = 0; k < 4; ++k) c[k] = static_cast<float>(static_cast<double>((packed >> (8 * k)) & 0xFF) / 255.0);
    }
    n.evaluatedParameters |= Bits;
}

// This wrapper and SetAdd bind the error text, because the property table needs a setter without
// that fourth argument.
void SetMultiply(TrackEvalNode& n, int32_t index, const RValue& value) {
    SetColour<&TrackEvalNode::colormultiply, kEvalColourMultiply>(n, index, value,
                                                                  "Invalid array passed to colorMultiply property");
}
void SetAdd(TrackEvalNode& n, int32_t index, const RValue& value) {
    SetColour<&TrackEvalNode::coloradd, kEvalColourAdd>(n, index, value, "Invalid array passed to colorAdd property");
}

// A node without a track answers 0 instead of reading through a null pointer.
int32_t TrackType(const TrackEvalNode& n) { return n.track ? n.track->type : 0; }

// The rows that depend on the node's track type.
template <int32_t Type, int32_t TrackEvalNode::*Field, int32_t Missing>
void GetByType(TrackEvalNode& n, int32_t index, RValue& result) {
    // primaryId and secondaryId mean different things for different track types: primaryId serves
    // spriteIndex, emitterIndex and instanceID. The type check keeps one type's id from being read
    // as another's; a mismatch yields Missing, which is -4 for instanceID and -1 for the other
    // rows.
    if (SequenceScript_NoIndex(index)) SequenceScript_SetReal(result, TrackType(n) == Type ? n.*Field : Missing);
}

void GetNestedSequence(TrackEvalNode& n, int32_t index, RValue& result) {
    if (!SequenceScript_NoIndex(index)) return;
    // Only a sequence track hands out its primarySequence object; other nodes read as -1.
    if (TrackType(n) == kTrackSequence) SequenceScript_SetObjectOr(result, n.primarySequence);
    else SequenceScript_SetReal(result, -1);
}
void GetTrack(TrackEvalNode& n, int32_t index, RValue& result) {
    if (SequenceScript_NoIndex(index)) SequenceScript_SetObjectOr(result, n.track);
}
void GetParent(TrackEvalNode& n, int32_t index, RValue& result) {
    if (SequenceScript_NoIndex(index)) SequenceScript_SetObjectOr(result, n.parent);
}
void GetChildren(TrackEvalNode& n, int32_t index, RValue& result) { GetNodes(n.firstChild, index, result); }

// The getter returns the stored field and is never worked back from the matrix.
template <float TrackEvalNode::*Field, uint8_t Flag>
constexpr NativePropertyEntry TransformProperty(const char* name) {
    return SequenceProperty<TrackEvalNode, SequenceScript_GetNumber<TrackEvalNode, float, Field>,
                            SetTransformField<Field, Flag>>(name);
}
template <float TrackEvalNode::*Field, uint8_t Flag>
constexpr NativePropertyEntry FlaggedProperty(const char* name) {
    return SequenceProperty<TrackEvalNode, SequenceScript_GetNumber<TrackEvalNode, float, Field>,
                            SetFlaggedField<Field, Flag>>(name);
}

// Both spellings of the colour properties share the same accessors, so they read and write one
// field. gain, pitch and falloff use the generic float accessor and set no node flag here.
const NativePropertyEntry kNodeProperties[] = {
    TransformProperty<&TrackEvalNode::posx, 0>("posx"),
    TransformProperty<&TrackEvalNode::posy, 0>("posy"),
    TransformProperty<&TrackEvalNode::rotation, 0>("rotation"),
    TransformProperty<&TrackEvalNode::scalex, 0>("scalex"),
    TransformProperty<&TrackEvalNode::scaley, 0>("scaley"),
    TransformProperty<&TrackEvalNode::xorigin, TrackEvalNode::kScriptXOrigin>("xorigin"),
    TransformProperty<&TrackEvalNode::yorigin, TrackEvalNode::kScriptYOrigin>("yorigin"),
    SequenceFloatProperty<TrackEvalNode, &TrackEvalNode::gain>("gain"),
    SequenceFloatProperty<TrackEvalNode, &TrackEvalNode::pitch>("pitch"),
    SequenceFloatProperty<TrackEvalNode, &TrackEvalNode::falloff>("falloff"),
    FlaggedProperty<&TrackEvalNode::width, TrackEvalNode::kWidthAnimated>("width"),
    FlaggedProperty<&TrackEvalNode::height, TrackEvalNode::kHeightAnimated>("height"),
    FlaggedProperty<&TrackEvalNode::imageindex, TrackEvalNode::kImageIndexAnimated>("imageindex"),
    FlaggedProperty<&TrackEvalNode::imagespeed, TrackEvalNode::kImageSpeedAnimated>("imagespeed"),
    SequenceProperty<TrackEvalNode, GetMatrix, SetMatrix>("matrix"),
    SequenceProperty<TrackEvalNode, GetColour<&TrackEvalNode::colormultiply>, SetMultiply>("colormultiply"),
    SequenceProperty<TrackEvalNode, GetColour<&TrackEvalNode::colormultiply>, SetMultiply>("colourmultiply"),
    SequenceProperty<TrackEvalNode, GetColour<&TrackEvalNode::coloradd>, SetAdd>("coloradd"),
    SequenceProperty<TrackEvalNode, GetColour<&TrackEvalNode::coloradd>, SetAdd>("colouradd"),
    SequenceReadOnly<TrackEvalNode, GetByType<kTrackGraphic, &TrackEvalNode::primaryId, -1>>("spriteIndex"),
    SequenceReadOnly<TrackEvalNode, GetByType<kTrackAudio, &TrackEvalNode::primaryId, -1>>("emitterIndex"),
    SequenceReadOnly<TrackEvalNode, GetByType<kTrackAudio, &TrackEvalNode::secondaryId, -1>>("soundIndex"),
    SequenceReadOnly<TrackEvalNode, GetByType<kTrackInstance, &TrackEvalNode::primaryId, -4>>("instanceID"),
    SequenceReadOnly<TrackEvalNode, GetByType<kTrackSequence, &TrackEvalNode::secondaryId, -1>>("sequenceID"),
    SequenceReadOnly<TrackEvalNode, GetNestedSequence>("sequence"),
    SequenceReadOnly<TrackEvalNode, GetTrack>("track"),
    SequenceReadOnly<TrackEvalNode, GetParent>("parent"),
    SequenceReadOnly<TrackEvalNode, GetChildren>("activeTracks"),
};

// The table is defined earlier in the same source file, so it is initialised before this object is
// built from it.
SequenceScriptClass g_instanceClass =
    SequenceScriptClass_Make("SequenceInstance", "SequenceInstancePrototype", kInstanceProperties);
SequenceScriptClass g_nodeClass =
    SequenceScriptClass_Make("SequenceEvalNode", "SequenceEvalNodePrototype", kNodeProperties);

} // namespace

// Every instance is set up with the same g_instanceClass object; nothing in the table is kept per
// instance.
void SequenceScript_SetupInstance(CSequenceInstance* instance) { SequenceScriptClass_Setup(instance, g_instanceClass); }
void SequenceScript_SetupEvalNode(TrackEvalNode* node) { SequenceScriptClass_Setup(node, g_nodeClass); }
// The struct is copied, so the caller's own may go away afterwards, but the callbacks must stay
// callable. A later call replaces all of them, and one left unset returns its property to -1.
void SequenceInstance_SetHost(const SequenceInstanceHost& host) { g_host = host; }
