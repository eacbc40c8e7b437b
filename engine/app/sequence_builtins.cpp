/*
 * Implements the script functions for sequences, tracks, keyframes and animation curves. The macro
 * stores -1 in the result before a body runs, so an early return leaves -1 unless the body wrote
 * something else. Bodies that take an existing object check the argument count, turn an argument
 * into that object, mostly with the FromValue helpers, which accept a struct or a number, and then
 * read or change it; the constructors hand back a new one. Some bad arguments raise a runtime
 * error, while others just leave the -1.
 */
#include "engine/app/sequence_builtins.h"

#include <cstring>
#include <vector>

#include "engine/core/argument_readers.h"
#include "engine/core/runtime_error.h"
#include "engine/core/rvalue.h"
#include "engine/core/script_array.h"
#include "engine/library/ds_map.h"
#include "engine/sequence/anim_curve.h"
#include "engine/sequence/sequence.h"

// Each built-in's result starts as -1.
#define DOREVU_SEQUENCE_BUILTIN(name)                                                                        \
    static void name##Body(RValue& result, int argc, RValue* args);                                          \
    void name(RValue& result, PLObjectBase* /*self*/, PLObjectBase* /*other*/, int argc, RValue* args) {     \
        RValue_SetReal(&result, -1);                                                                         \
        name##Body(result, argc, args);                                                                      \
    }                                                                                                        \
    static void name##Body(RValue& result, [[maybe_unused]] int argc, [[maybe_unused]] RValue* args)

namespace {

bool IsStruct(const RValue& v) {
    return v.Kind() == VALUE_OBJECT;
}
bool IsStructOf(const RValue& v, int32_t objectType) {
    // The null test guards the read of objectType, and a match is what makes the static_casts in
    // the callers valid.
    return IsStruct(v) && v.obj && v.obj->objectType == objectType;
}

// Raises "<name>() - wrong number of arguments" unless exactly `count` were given.
bool Count(int argc, int count, const char* name) {
    if (argc == count) return true;
    Error_Runtime("%s() - wrong number of arguments", name);
    return false;
}

// A sequence struct gives itself, a name its sequence, anything else is read as a table index.
CSequence* SequenceFromValue(const RValue* args, int k) {
    const RValue& v = args[k];
    // A struct of another type gives null at once and is never tried as a number.
    if (IsStruct(v)) return IsStructOf(v, OBJECT_TYPE_SEQUENCE) ? static_cast<CSequence*>(v.obj) : nullptr;
    if (v.Kind() == VALUE_STRING) return Sequence_Data(Sequence_Find(RValue_GetCString(&v)));
    return Sequence_Data(Arg_GetInt32(args, k));
}

// A track struct gives itself, anything else is read as a track id.
CSequenceBaseTrack* TrackFromValue(const RValue* args, int k) {
    const RValue& v = args[k];
    if (IsStruct(v))
        return IsStructOf(v, OBJECT_TYPE_SEQUENCE_TRACK) ? static_cast<CSequenceBaseTrack*>(v.obj) : nullptr;
    return TrackMap_Find(Arg_GetInt32(args, k));
}

void SetIds(RValue& result, CSequenceBaseTrack* first) {
    std::vector<double> ids;
    // Only direct siblings are listed; tracks nested under them are left out. A null first track
    // asks for an array of length 0.
    for (CSequenceBaseTrack* t = first; t; t = t->nextSibling)
        ids.push_back(t->id);
    Array_SetRealsResult(result, ids.data(), static_cast<int32_t>(ids.size()));
}

void SetStruct(RValue& result, PLObjectBase* object) {
    if (object) RValue_SetObject(&result, object);
}

// The key kind of a keyframe type: the track types with keys, 15 message events and 16 moments.
bool KeyframeKind(int32_t type, KeyKind* kind) {
    if (type == 15)
        *kind = KeyKind::kMessage;
    else if (type == 16)
        *kind = KeyKind::kMoment;
    else
        return SequenceTrack_KeyKind(type, kind);
    return true;
}

// Creates a default-constructed key whose class matches the kind, the pairing that KeyPairs relies
// on when it casts by kind. The switch has no default label, so a compiler can warn when a new
// kind is left out; null is returned only for a value outside the cases.
CTrackKeyBase* NewKey(KeyKind kind) {
    switch (kind) {
    case KeyKind::kGraphic:
        return new CGraphicTrackKey();
    case KeyKind::kAudio:
        return new CAudioTrackKey();
    case KeyKind::kReal:
        return new CRealTrackKey();
    case KeyKind::kColour:
        return new CColorTrackKey();
    case KeyKind::kBool:
        return new CBoolTrackKey();
    case KeyKind::kString:
        return new CStringTrackKey();
    case KeyKind::kSequence:
        return new CSequenceTrackKey();
    case KeyKind::kSpriteFrames:
        return new CSpriteFramesTrackKey();
    case KeyKind::kInstance:
        return new CInstanceTrackKey();
    case KeyKind::kMessage:
        return new CMessageEventKey();
    case KeyKind::kMoment:
        return new CMomentEventKey();
    }
    return nullptr;
}

// The type argument of the constructors; false after the missing-argument error.
bool TypeArgument(int argc, const RValue* args, const char* name, int32_t* type) {
    // Surplus arguments are ignored; only a missing one is an error.
    if (argc < 1) {
        Error_Runtime("%s() - requires a type parameter", name);
        return false;
    }
    *type = Arg_GetInt32(args, 0);
    return true;
}

CAnimCurve* CurveFromNumber(const RValue* args, int k) {
    return AnimCurve_Data(Arg_GetInt32(args, k));
}

// A curve struct gives itself (a struct of another kind none), anything else is read as a table index.
CAnimCurve* CurveFromValue(const RValue* args, int k) {
    if (IsStruct(args[k]))
        return IsStructOf(args[k], OBJECT_TYPE_ANIM_CURVE) ? static_cast<CAnimCurve*>(args[k].obj) : nullptr;
    return CurveFromNumber(args, k);
}

// The first channel with exactly that name, or -1.
int32_t ChannelIndex(const CAnimCurve& curve, const char* name) {
    // The comparison is case-sensitive. Null channels and unnamed ones are passed over but still
    // count as positions, so the result indexes curve.channels directly.
    for (size_t i = 0; i < curve.channels.size(); ++i) {
        const CAnimCurveChannel* c = curve.channels[i];
        if (c && c->name && std::strcmp(c->name, name) == 0) return static_cast<int32_t>(i);
    }
    return -1;
}

} // namespace

// ---- Sequences -------------------------------------------------------------------------------------------

DOREVU_SEQUENCE_BUILTIN(F_SequenceCreate) {
    CSequence* sequence = Sequence_Create();
    if (!sequence) {
        Error_Runtime("sequence_create() - could not create new sequence");
        return;
    }
    RValue_SetObject(&result, sequence);
}

DOREVU_SEQUENCE_BUILTIN(F_SequenceDestroy) {
    if (argc != 1) {
        Error_Runtime("sequence_destroy() - requires a sequence ID or object");
        return;
    }
    CSequence* sequence = SequenceFromValue(args, 0);
    if (!sequence) {
        Error_Runtime("sequence_destroy() - specified sequence not valid");
        return;
    }
    // This test has to precede the destroy call, as it is the one thing here that protects
    // sequences marked fromFile.
    if (sequence->fromFile) {
        Error_Runtime("sequence_destroy() - can't delete a sequence created in the IDE");
        return;
    }
    // The result stays -1 on success as well, so it does not tell success from failure.
    Sequence_Destroy(sequence);
}

DOREVU_SEQUENCE_BUILTIN(F_SequenceExists) {
    if (argc != 1) {
        Error_Runtime("sequence_exists() - requires a sequence ID or struct");
        return;
    }
    if (IsStruct(args[0])) {
        // A struct must also be listed by Sequence_Contains; having the right type is not enough.
        RValue_SetBool(&result, IsStructOf(args[0], OBJECT_TYPE_SEQUENCE) && Sequence_Contains(args[0].obj));
        return;
    }
    // Unlike SequenceFromValue, this path does not look up a name; whatever isn't a struct is read
    // as a number.
    RValue_SetBool(&result, Sequence_Data(Arg_GetInt32(args, 0)) != nullptr);
}

DOREVU_SEQUENCE_BUILTIN(F_SequenceGet) {
    if (argc != 1) {
        Error_Runtime("sequence_get() - requires a sequence ID");
        return;
    }
    CSequence* sequence = SequenceFromValue(args, 0);
    if (!sequence) {
        Error_Runtime("sequence_get() - specified sequence not valid");
        return;
    }
    RValue_SetObject(&result, sequence);
}

// Sets the length, it does not return it. An invalid sequence is ignored without an error, and the
// result is -1 in either case; the fps, loopmode and name setters below behave the same.
DOREVU_SEQUENCE_BUILTIN(F_SequenceLength) {
    if (!Count(argc, 2, "sequence_length")) return;
    if (CSequence* s = SequenceFromValue(args, 0)) {
        const int32_t length = Arg_GetInt32(args, 1);
        s->length = static_cast<float>(length < 0 ? 0 : length);
    }
}

DOREVU_SEQUENCE_BUILTIN(F_SequenceFps) {
    if (!Count(argc, 2, "sequence_fps")) return;
    if (CSequence* s = SequenceFromValue(args, 0)) {
        const float fps = Arg_GetFloat(args, 1);
        // Zero, negative and NaN speeds all become 0, since the comparison is false for each of
        // them.
        s->playbackSpeed = fps > 0 ? fps : 0.0f;
    }
}

DOREVU_SEQUENCE_BUILTIN(F_SequenceLoopmode) {
    if (!Count(argc, 2, "sequence_loopmode")) return;
    if (CSequence* s = SequenceFromValue(args, 0)) s->loopmode = Arg_GetInt32(args, 1);
}

DOREVU_SEQUENCE_BUILTIN(F_SequenceName) {
    if (!Count(argc, 2, "sequence_name")) return;
    if (CSequence* s = SequenceFromValue(args, 0)) {
        // The copy is made before the old text is released, so the argument may even point to the
        // old text. The sequence owns its name, which is why a copy is stored and not the
        // argument's pointer.
        char* name = SequenceText_Copy(Arg_GetString(args, 1));
        SequenceText_Free(s->name);
        s->name = name;
    }
}

DOREVU_SEQUENCE_BUILTIN(F_SequenceGetLength) {
    if (!Count(argc, 1, "sequence_get_length")) return;
    if (CSequence* s = SequenceFromValue(args, 0)) RValue_SetReal(&result, s->length);
}

DOREVU_SEQUENCE_BUILTIN(F_SequenceGetFps) {
    if (!Count(argc, 1, "sequence_get_fps")) return;
    if (CSequence* s = SequenceFromValue(args, 0)) RValue_SetReal(&result, s->playbackSpeed);
}

DOREVU_SEQUENCE_BUILTIN(F_SequenceGetLoopmode) {
    if (!Count(argc, 1, "sequence_get_loopmode")) return;
    if (CSequence* s = SequenceFromValue(args, 0)) RValue_SetReal(&result, s->loopmode);
}

DOREVU_SEQUENCE_BUILTIN(F_SequenceGetName) {
    if (!Count(argc, 1, "sequence_get_name")) return;
    // An unnamed sequence gives an empty string, which a script can tell from the -1 of an invalid
    // one.
    if (CSequence* s = SequenceFromValue(args, 0)) RValue_SetString(&result, s->name ? s->name : "");
}

DOREVU_SEQUENCE_BUILTIN(F_SequenceGetTracks) {
    if (!Count(argc, 1, "sequence_get_tracks")) return;
    // The array holds track ids, not structs; the track functions below accept such an id and look
    // it up with TrackMap_Find.
    if (CSequence* s = SequenceFromValue(args, 0)) SetIds(result, s->firstTrack);
}

// ---- Tracks ----------------------------------------------------------------------------------------------

DOREVU_SEQUENCE_BUILTIN(F_SequenceTrackGetName) {
    if (!Count(argc, 1, "sequence_track_get_name")) return;
    if (CSequenceBaseTrack* t = TrackFromValue(args, 0)) RValue_SetString(&result, t->name ? t->name : "");
}

DOREVU_SEQUENCE_BUILTIN(F_SequenceTrackGetType) {
    if (!Count(argc, 1, "sequence_track_get_type")) return;
    if (CSequenceBaseTrack* t = TrackFromValue(args, 0)) RValue_SetReal(&result, t->type);
}

DOREVU_SEQUENCE_BUILTIN(F_SequenceTrackGetNumKeyframes) {
    if (!Count(argc, 1, "sequence_track_get_numkeyframes")) return;
    CSequenceBaseTrack* t = TrackFromValue(args, 0);
    // A track that isn't found gives 0 here and not the usual -1.
    RValue_SetReal(&result, t ? t->GetKeyCount() : 0);
}

DOREVU_SEQUENCE_BUILTIN(F_SequenceTrackGetTracks) {
    if (!Count(argc, 1, "sequence_track_get_tracks")) return;
    // Lists direct children only. For a missing track the -1 is overwritten with 0, so a script
    // gets a number where it would otherwise get an array.
    if (CSequenceBaseTrack* t = TrackFromValue(args, 0))
        SetIds(result, t->firstChild);
    else
        RValue_SetReal(&result, 0);
}

DOREVU_SEQUENCE_BUILTIN(F_SequenceTrackGetAnimCurves) {
    if (!Count(argc, 1, "sequence_track_get_animcurves")) return;
    CSequenceBaseTrack* t = TrackFromValue(args, 0);
    if (!t) return;
    std::vector<double> ids;
    // A null entry becomes -1 instead of being dropped, so positions in the array match those in
    // ownedCurves.
    for (const CAnimCurve* c : t->ownedCurves)
        ids.push_back(c ? c->index : -1);
    Array_SetRealsResult(result, ids.data(), static_cast<int32_t>(ids.size()));
}

namespace {

// The curve a real key names, as the keyframe map gives it: the track's own curve of that id when the
// key's curve is embedded, else the table curve; -1 when there is none.
double CurveIndexOf(CSequenceBaseTrack* track, const CRealTrackKey& key) {
    if (key.curveIndex == -1) return -1;
    // The same curveIndex can mean two different curves: the embedded flag decides whether it is
    // sought among the track's own curves or in the shared table.
    const CAnimCurve* curve =
        key.embedded ? track->FindOwnedCurve(key.curveIndex) : AnimCurve_Data(key.curveIndex);
    return curve ? curve->index : -1;
}

// The keys a keyframe map adds for the first key of a track's keyframe; false for the types that
// give no map.
bool KeyPairs(CSequenceBaseTrack* track, const CTrackKeyBase* key, std::vector<DsMapPair>* pairs) {
    // Appends to pairs, which already holds the keyframe's common entries. The return value says
    // whether a map is made at all, not whether anything was appended: a missing key or one of
    // another kind still gives true.
    KeyKind kind;
    const int32_t type = track->type;
    // Sprite-frame tracks are turned away before their key kind is asked. For the rest, kind is
    // uninitialised until SequenceTrack_KeyKind fills it, so it is read only after that call gave
    // true.
    if (type == kTrackSpriteFrames || !SequenceTrack_KeyKind(type, &kind)) return false;
    if (!key || key->kind != kind) return true; // no key of the track's kind: the keyframe's own entries
    // The kinds are known to be equal from here on, which makes the downcasts below valid.
    switch (kind) {
    case KeyKind::kGraphic:
        pairs->push_back({"sprite_index",
                          static_cast<double>(static_cast<const CGraphicTrackKey*>(key)->spriteIndex),
                          nullptr});
        break;
    case KeyKind::kAudio: {
        const auto* a = static_cast<const CAudioTrackKey*>(key);
        pairs->push_back({"sound_index", static_cast<double>(a->soundIndex), nullptr});
        pairs->push_back({"emitter_index", static_cast<double>(a->emitterIndex), nullptr});
        pairs->push_back({"mode", static_cast<double>(a->playbackMode), nullptr});
        break;
    }
    case KeyKind::kReal: {
        const auto* r = static_cast<const CRealTrackKey*>(key);
        pairs->push_back({"value", r->value, nullptr});
        // The index is resolved rather than copied from the key, so a reference to a curve that
        // can't be found appears as -1.
        pairs->push_back({"curve_index", CurveIndexOf(track, *r), nullptr});
        break;
    }
    case KeyKind::kColour:
        pairs->push_back(
            {"value", static_cast<double>(static_cast<const CColorTrackKey*>(key)->colour), nullptr});
        break;
    case KeyKind::kBool:
        pairs->push_back({"value", static_cast<const CBoolTrackKey*>(key)->value ? 1.0 : 0.0, nullptr});
        break;
    case KeyKind::kString: {
        const char* text = static_cast<const CStringTrackKey*>(key)->value;
        // The other pairs leave the third field null, so a missing text is replaced by "" to keep
        // this entry a text. The pointer is borrowed from the key, which has to live until the map
        // is built.
        pairs->push_back({"value", 0, text ? text : ""});
        break;
    }
    case KeyKind::kSequence:
        pairs->push_back({"sequence_index",
                          static_cast<double>(static_cast<const CSequenceTrackKey*>(key)->sequence),
                          nullptr});
        break;
    case KeyKind::kInstance:
        pairs->push_back({"object_index",
                          static_cast<double>(static_cast<const CInstanceTrackKey*>(key)->objectIndex),
                          nullptr});
        break;
    // Kinds without a case add nothing, and the map then has just the keyframe's own entries.
    default:
        break;
    }
    return true;
}

} // namespace

DOREVU_SEQUENCE_BUILTIN(F_SequenceTrackGetKeyframe) {
    if (!Count(argc, 2, "sequence_track_get_keyframe")) return;
    CSequenceBaseTrack* track = TrackFromValue(args, 0);
    const int32_t index = Arg_GetInt32(args, 1);
    // Bad tracks and indices raise no error; they leave -1. The range test makes the size_t cast
    // below valid and counts on GetKeyCount describing the same store that is indexed there.
    if (!track || index < 0 || index >= track->GetKeyCount()) return;
    const CKeyframe* k = track->EffectiveKeyframeStore()->keyframes[static_cast<size_t>(index)];
    if (!k) return;
    // These four entries open every map made here. A real key adds value and curve_index for six
    // in all, an audio key adds three for seven.
    std::vector<DsMapPair> pairs = {
        {"key", k->frame, nullptr},
        {"length", k->length, nullptr},
        {"stretch", k->stretch ? 1.0 : 0.0, nullptr},
        {"disabled", k->disabled ? 1.0 : 0.0, nullptr},
    };
    // The test comes before the map is created, so a track type without a map leaves none behind.
    if (!KeyPairs(track, k->GetFirstChannelKey(), &pairs)) return;
    RValue_SetReal(&result, DsMap_CreateFromPairs(static_cast<int32_t>(pairs.size()), pairs.data()));
}

// ---- Constructors ----------------------------------------------------------------------------------------

DOREVU_SEQUENCE_BUILTIN(F_SequenceTrackNew) {
    int32_t type;
    if (!TypeArgument(argc, args, "sequencetrack_new", &type)) return;
    CSequenceBaseTrack* track = SequenceTrack_Create(type);
    if (!track) {
        Error_Runtime("Unsupported track type");
        return;
    }
    SetStruct(result, track);
}

DOREVU_SEQUENCE_BUILTIN(F_SequenceKeyframeNew) {
    int32_t type;
    if (!TypeArgument(argc, args, "sequencekeyframe_new", &type)) return;
    KeyKind kind;
    // The variable kind has no value until KeyframeKind returns true, so it may only be used after
    // this test.
    if (!KeyframeKind(type, &kind)) {
        Error_Runtime("Unsupported keyframe type");
        return;
    }
    SetStruct(result, new CKeyframe(kind));
}

DOREVU_SEQUENCE_BUILTIN(F_SequenceKeyframeDataNew) {
    int32_t type;
    if (!TypeArgument(argc, args, "sequencekeyframedata_new", &type)) return;
    KeyKind kind;
    if (!KeyframeKind(type, &kind)) {
        Error_Runtime("Unsupported keyframe type");
        return;
    }
    // Takes the same type numbers as sequencekeyframe_new, but the result is a bare key rather
    // than a keyframe: 15 gives a CMessageEventKey and 16 a CMomentEventKey.
    SetStruct(result, NewKey(kind));
}

DOREVU_SEQUENCE_BUILTIN(F_AnimCurveChannelNew) {
    SetStruct(result, new CAnimCurveChannel());
}
DOREVU_SEQUENCE_BUILTIN(F_AnimCurvePointNew) {
    SetStruct(result, new CCurvePoint());
}

// ---- Animation curves ------------------------------------------------------------------------------------

DOREVU_SEQUENCE_BUILTIN(F_AnimCurveCreate) {
    CAnimCurve* curve = AnimCurve_Create();
    if (!curve) {
        Error_Runtime("animcurve_create() - could not create new curve");
        return;
    }
    RValue_SetObject(&result, curve);
}

DOREVU_SEQUENCE_BUILTIN(F_AnimCurveDestroy) {
    if (argc != 1) {
        Error_Runtime("animcurve_destroy() - requires a curve ID or object");
        return;
    }
    CAnimCurve* curve = CurveFromValue(args, 0);
    if (!curve) {
        Error_Runtime("animcurve_destroy() - specified curve not valid");
        return;
    }
    // Curves marked fromGameData are turned away here, before the destroy call could touch them.
    if (curve->fromGameData) {
        Error_Runtime("animcurve_destroy() - can't delete a curve created in the IDE");
        return;
    }
    AnimCurve_Destroy(curve);
}

DOREVU_SEQUENCE_BUILTIN(F_AnimCurveExists) {
    if (argc != 1) {
        Error_Runtime("animcurve_exists() - requires an animcurve ID or struct");
        return;
    }
    if (IsStruct(args[0])) {
        RValue_SetBool(&result,
                       IsStructOf(args[0], OBJECT_TYPE_ANIM_CURVE) && AnimCurve_Contains(args[0].obj));
        return;
    }
    RValue_SetBool(&result, CurveFromNumber(args, 0) != nullptr);
}

DOREVU_SEQUENCE_BUILTIN(F_AnimCurveGet) {
    if (argc != 1) {
        Error_Runtime("animcurve_get() - requires a curve ID");
        return;
    }
    CAnimCurve* curve = CurveFromValue(args, 0);
    if (!curve) {
        Error_Runtime("animcurve_get() - specified curve not valid");
        return;
    }
    RValue_SetObject(&result, curve);
}

DOREVU_SEQUENCE_BUILTIN(F_AnimCurveGetChannel) {
    if (!Count(argc, 2, "animcurve_get_channel")) return;
    CAnimCurve* curve;
    // Tested here rather than through CurveFromValue, which gives null both for a struct of the
    // wrong type and for an unknown number: the first raises an error, the second quietly leaves
    // -1.
    if (IsStruct(args[0])) {
        if (!IsStructOf(args[0], OBJECT_TYPE_ANIM_CURVE)) {
            Error_Runtime("animcurve_get_channel() - invalid object specified as curve object (either null "
                          "or wrong type)");
            return;
        }
        curve = static_cast<CAnimCurve*>(args[0].obj);
    } else {
        curve = CurveFromNumber(args, 0);
    }
    if (!curve) return;
    if (args[1].Kind() == VALUE_STRING) {
        const int32_t i = ChannelIndex(*curve, RValue_GetCString(&args[1]));
        // An unknown name leaves -1 without an error, whereas an index out of range raises one
        // below. ChannelIndex skips null channels, so the entry taken here isn't null.
        if (i >= 0) RValue_SetObject(&result, curve->channels[static_cast<size_t>(i)]);
        return;
    }
    const int32_t i = Arg_GetInt32(args, 1);
    // With three channels, 0 to 2 pass; the negative test also keeps the size_t cast from turning
    // -1 into a huge index.
    if (i < 0 || i >= static_cast<int32_t>(curve->channels.size())) {
        Error_Runtime("animcurve_get_channel() - specified channel index out of range");
        return;
    }
    // In range doesn't mean present: a slot can hold null.
    CAnimCurveChannel* channel = curve->channels[static_cast<size_t>(i)];
    if (!channel) {
        Error_Runtime("animcurve_get_channel() - specified channel is invalid");
        return;
    }
    RValue_SetObject(&result, channel);
}

DOREVU_SEQUENCE_BUILTIN(F_AnimCurveGetChannelIndex) {
    if (!Count(argc, 2, "animcurve_get_channel_index")) return;
    CAnimCurve* curve = CurveFromValue(args, 0);
    if (!curve) {
        Error_Runtime("animcurve_get_channel_index() - specified curve not valid");
        return;
    }
    if (args[1].Kind() != VALUE_STRING) {
        Error_Runtime("animcurve_get_channel_index() - channel must be specified by name");
        return;
    }
    RValue_SetReal(&result, ChannelIndex(*curve, RValue_GetCString(&args[1])));
}

DOREVU_SEQUENCE_BUILTIN(F_AnimCurveChannelEvaluate) {
    if (argc != 2) {
        Error_Runtime("animcurvechannel_evaluate() - wrong number of arguments");
        return;
    }
    // The channel has to be given as a struct, since no table number is accepted; the type test
    // also rejects a null object and makes the cast valid.
    if (!IsStructOf(args[0], OBJECT_TYPE_ANIM_CURVE_CHANNEL)) {
        Error_Runtime("animcurvechannel_evaluate() - first parameter is not valid animation curve channel");
        return;
    }
    auto* channel = static_cast<CAnimCurveChannel*>(args[0].obj);
    RValue_SetReal(&result, channel->Evaluate(Arg_GetFloat(args, 1)));
}
