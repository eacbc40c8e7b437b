// The script classes of sequences and tracks.
#include <cmath>
#include <unordered_set>
#include <vector>

#include "engine/core/runtime_error.h"
#include "engine/sequence/script_class.h"
#include "engine/sequence/script_objects.h"
#include "engine/sequence/sequence.h"
#include "engine/sequence/track_eval.h"

namespace {

// Used by both track list getters. The two numbers are the index asked for and the element count,
// in that order.
constexpr const char* kIndexOutOfRange = "trying to access index %d from an array with %d elements";

// ---- Track lists ---------------------------------------------------------------------------------------

std::vector<CSequenceBaseTrack*> Siblings(CSequenceBaseTrack* first) {
    // Copies the chain in link order; a null first track gives an empty vector. The walk ends only
    // at a null nextSibling, so a track linked to itself would keep it running forever, which is
    // one reason TakeTracks refuses duplicates.
    std::vector<CSequenceBaseTrack*> tracks;
    for (CSequenceBaseTrack* t = first; t; t = t->nextSibling)
        tracks.push_back(t);
    return tracks;
}

// In order: the text for a write to a single element, for a value that is not an array, and for an
// entry that is not a track.
const SequenceListTexts kTracksTexts = {
    "Can't currently set an individual element of the tracks property",
    "Invalid array passed to tracks property",
    "Entry %d in array passed to tracks property is not a track",
};

// Whether `target` is `from` or one of its sub-tracks at any depth.
bool Contains(const CSequenceBaseTrack* from, const CSequenceBaseTrack* target) {
    // Depth-first search with its own stack, so deep nesting does not use up the call stack.
    std::vector<const CSequenceBaseTrack*> pending{from};
    // Keeps the search finite should a track be reachable by more than one path or through a
    // cycle.
    std::unordered_set<const CSequenceBaseTrack*> seen;
    while (!pending.empty()) {
        const CSequenceBaseTrack* t = pending.back();
        pending.pop_back();
        // The starting track is tested too, so Contains(t, t) is true and a track can't be put
        // into its own list.
        if (t == target) return true;
        if (!seen.insert(t).second) continue;
        for (const CSequenceBaseTrack* c = t->firstChild; c; c = c->nextSibling)
            pending.push_back(c);
    }
    return false;
}

// The tracks of a list write. A track given twice would be linked to itself, and a track that is or
// contains the receiving one would make it its own sub-track: both are refused, as other bad entries
// are.
bool TakeTracks(const RValue& value, int32_t index, const CSequenceBaseTrack* receiver,
                std::vector<CSequenceBaseTrack*>* tracks) {
    // Nothing is linked in here. The setters clear their old list only after this function returns
    // true, so a refused array leaves the existing tracks as they were.
    if (!SequenceScript_TakeList(value, index, kTracksTexts, tracks)) return false;
    for (size_t i = 0; i < tracks->size(); ++i) {
        const CSequenceBaseTrack* t = (*tracks)[i];
        // Compares each entry with the ones before it: for [a, b, a] the match is found at i = 2,
        // j = 0 and entry 2 is reported.
        for (size_t j = 0; j < i; ++j) {
            if ((*tracks)[j] == t) {
                Error_Runtime("Entry %d in array passed to tracks property is a track given twice",
                              static_cast<int32_t>(i));
                return false;
            }
        }
        // If B is a sub-track of A, writing [A] to B's tracks is refused here because Contains(A,
        // B) holds. A sequence passes a null receiver: it is not a track, so no track can contain
        // it.
        if (receiver && Contains(t, receiver)) {
            Error_Runtime("Entry %d in array passed to tracks property is this track or contains it",
                          static_cast<int32_t>(i));
            return false;
        }
    }
    return true;
}

// ---- Sequences -----------------------------------------------------------------------------------------

void SetLoopmode(CSequence& s, int32_t index, const RValue& value) {
    if (SequenceScript_NoIndex(index))
        SequenceScript_SetRanged(&s.loopmode, value, 0, 2,
                                 "Trying to set loopmode property of sequence to out-of-bounds value %f\n");
}

void SetPlaybackSpeedType(CSequence& s, int32_t index, const RValue& value) {
    if (SequenceScript_NoIndex(index))
        SequenceScript_SetRanged(
            &s.playbackSpeedType, value, 0, 1,
            "Trying to set playbackSpeedType property of sequence to out-of-bounds value %f\n");
}

void SetLength(CSequence& s, int32_t index, const RValue& value) {
    if (!SequenceScript_NoIndex(index)) return;
    const double length = RValue_ToReal(&value);
    // Only negative lengths are raised to 0; there is no upper limit. A NaN fails the comparison
    // and so reaches the cast.
    s.length = length < 0 ? 0.0f : static_cast<float>(length); // a NaN is stored as it is
}

void SetVolume(CSequence& s, int32_t index, const RValue& value) {
    if (!SequenceScript_NoIndex(index)) return;
    const double volume = RValue_ToReal(&value);
    // The test is the other way round from SetLength: a NaN fails it and becomes 0, as negative
    // volumes do. There is no upper limit, so 2.5 is stored as 2.5.
    s.volume = volume > 0 ? static_cast<float>(volume) : 0.0f;
}

// The store is a template argument, so each field gets its own plain function, which a constant
// property table can point to.
template <CKeyframeStore* CSequence::*Store> void GetEventStore(CSequence& s, int32_t index, RValue& result) {
    SequenceScript_GetKeyframes(s.*Store, index, result, false);
}
template <CKeyframeStore* CSequence::*Store>
void SetEventStore(CSequence& s, int32_t index, const RValue& value) {
    // The keys are written into the store the sequence already has, and none is made here. Without
    // one the write ends with an error before the index or the value is looked at.
    if (!(s.*Store)) {
        Error_Runtime("Sequence data is corrupted");
        return;
    }
    SequenceScript_SetKeyframes(s.*Store, index, value);
}
template <CKeyframeStore* CSequence::*Store> constexpr NativePropertyEntry EventStore(const char* name) {
    return SequenceProperty<CSequence, GetEventStore<Store>, SetEventStore<Store>>(name);
}

void GetSequenceTracks(CSequence& s, int32_t index, RValue& result) {
    // The list is collected anew on every read, even for a single index, so a script loop over
    // tracks[i] walks the whole chain each time.
    SequenceScript_GetList(Siblings(s.firstTrack), index, result, kIndexOutOfRange);
}

// Each track in array order goes to the front: the list holds them in reverse.
void SetSequenceTracks(CSequence& s, int32_t index, const RValue& value) {
    std::vector<CSequenceBaseTrack*> tracks;
    if (!TakeTracks(value, index, nullptr, &tracks)) return;
    // Both ends are cleared together before relinking, so that no old track stays reachable from
    // either end. Writing [a, b, c] adds a, then b, then c to the front, and a later read gives
    // [c, b, a].
    s.firstTrack = s.lastTrack = nullptr;
    for (CSequenceBaseTrack* t : tracks)
        s.AddTrackFront(t);
}

// Fields with a range, a clamp or a list behind them have their own setter here; the plain text
// and float fields are bound straight to the member.
const NativePropertyEntry kSequenceProperties[] = {
    SequenceTextProperty<CSequence, &CSequence::name>("name"),
    SequenceProperty<CSequence, SequenceScript_GetNumber<CSequence, int32_t, &CSequence::loopmode>,
                     SetLoopmode>("loopmode"),
    SequenceFloatProperty<CSequence, &CSequence::playbackSpeed>("playbackSpeed"),
    SequenceProperty<CSequence, SequenceScript_GetNumber<CSequence, int32_t, &CSequence::playbackSpeedType>,
                     SetPlaybackSpeedType>("playbackSpeedType"),
    SequenceProperty<CSequence, SequenceScript_GetNumber<CSequence, float, &CSequence::length>, SetLength>(
        "length"),
    SequenceFloatProperty<CSequence, &CSequence::xorigin>("xorigin"),
    SequenceFloatProperty<CSequence, &CSequence::yorigin>("yorigin"),
    SequenceProperty<CSequence, SequenceScript_GetNumber<CSequence, float, &CSequence::volume>, SetVolume>(
        "volume"),
    EventStore<&CSequence::messageEventKeyframes>("messageEventKeyframes"),
    EventStore<&CSequence::momentKeyframes>("momentKeyframes"),
    SequenceProperty<CSequence, GetSequenceTracks, SetSequenceTracks>("tracks"),
};

// ---- Tracks --------------------------------------------------------------------------------------------

void SetTrackName(CSequenceBaseTrack& t, int32_t index, const RValue& value) {
    if (!SequenceScript_NoIndex(index)) return;
    // The text has to be replaced first, because the sub-type is looked up from the new name.
    // Renaming a track therefore also changes which parameter it drives: "position" selects
    // kParamPosition, and a name outside the table gives 0.
    SequenceScript_ReplaceText(&t.name, value);
    SequenceTrack_SetSubTypeFromName(&t);
}

void GetTraits(CSequenceBaseTrack& t, int32_t index, RValue& result) {
    if (SequenceScript_NoIndex(index)) RValue_SetInt32(&result, t.traits);
}

void GetSubTracks(CSequenceBaseTrack& t, int32_t index, RValue& result) {
    SequenceScript_GetList(Siblings(t.firstChild), index, result, kIndexOutOfRange);
}

// Taken from the last element to the first, each to the front: the list keeps the array's order.
void SetSubTracks(CSequenceBaseTrack& t, int32_t index, const RValue& value) {
    std::vector<CSequenceBaseTrack*> tracks;
    if (!TakeTracks(value, index, &t, &tracks)) return;
    // Reached only when the whole array was accepted. For [a, b, c] the loop adds c, b and a to
    // the front in turn, which leaves a, b, c. Passing the track itself to TakeTracks turns on the
    // containment check that sequences do not need.
    t.firstChild = t.lastChild = nullptr;
    for (auto it = tracks.rbegin(); it != tracks.rend(); ++it)
        t.AddChildFront(*it);
}

void GetVisible(CSequenceBaseTrack& t, int32_t index, RValue& result) {
    if (SequenceScript_NoIndex(index)) SequenceScript_SetFlag(result, t.IsVisible());
}
void SetVisible(CSequenceBaseTrack& t, int32_t index, const RValue& value) {
    if (SequenceScript_NoIndex(index)) t.SetVisible(RValue_ToBool(&value));
}
void GetEnabled(CSequenceBaseTrack& t, int32_t index, RValue& result) {
    if (SequenceScript_NoIndex(index)) SequenceScript_SetFlag(result, t.IsEnabled());
}
void SetEnabled(CSequenceBaseTrack& t, int32_t index, const RValue& value) {
    if (SequenceScript_NoIndex(index)) t.SetEnabled(RValue_ToBool(&value));
}
void GetLinked(CSequenceBaseTrack& t, int32_t index, RValue& result) {
    // Worked out from the link itself, not from a stored flag, so it can't disagree with
    // "linkedTrack".
    if (SequenceScript_NoIndex(index)) SequenceScript_SetFlag(result, t.GetLinkedTrack() != nullptr);
}
void GetLinkedTrack(CSequenceBaseTrack& t, int32_t index, RValue& result) {
    // Gives the direct link only. Evaluation follows the chain to its end with
    // SequenceTrack_LinkEnd, so the track returned here need not be the one that supplies the
    // values.
    if (SequenceScript_NoIndex(index)) SequenceScript_SetObjectOr(result, t.GetLinkedTrack());
}

void GetTrackKeyframes(CSequenceBaseTrack& t, int32_t index, RValue& result) {
    SequenceScript_GetKeyframes(t.EffectiveKeyframeStore(), index, result, true);
}
void SetTrackKeyframes(CSequenceBaseTrack& t, int32_t index, const RValue& value) {
    // The same lookup as in the getter, so reads and writes through "keyframes" act on the same
    // store.
    CKeyframeStore* store = t.EffectiveKeyframeStore();
    if (!store) {
        Error_Runtime("Track data is corrupted");
        return;
    }
    SequenceScript_SetKeyframes(store, index, value);
}

void SetInterpolation(CSequenceParameterTrack& t, int32_t index, const RValue& value) {
    // With 0, ParameterTrack_SampleChannel holds the value of the earlier point; with 1 it blends
    // linearly towards the next one.
    if (SequenceScript_NoIndex(index))
        SequenceScript_SetRanged(&t.interpolation, value, 0, 1,
                                 "Trying to set interpolation property of track to out-of-bounds value %f\n");
}

// A clip mask's mask and subject: a track of the one type each takes.
template <CSequenceBaseTrack* CSequenceClipMaskTrack::*Field>
void GetMaskPart(CSequenceClipMaskTrack& t, int32_t index, RValue& result) {
    if (SequenceScript_NoIndex(index)) SequenceScript_SetObjectOr(result, t.*Field);
}
template <CSequenceBaseTrack* CSequenceClipMaskTrack::*Field, int32_t Type>
void SetMaskPart(CSequenceClipMaskTrack& t, int32_t index, const RValue& value) {
    if (!SequenceScript_NoIndex(index)) return;
    CSequenceBaseTrack* part = SequenceScript_ObjectAs<CSequenceBaseTrack>(value);
    // A value that yields no track is refused just like a track of the wrong type, so this setter
    // never stores null and a script can't empty the field through it.
    if (!part || part->type != Type) {
        Error_Runtime(Type == kTrackClipMaskMask ? "Attempting to set mask track to an invalid value"
                                                 : "Attempting to set subject track to an invalid value");
        return;
    }
    t.*Field = part;
    // Tells the collector about the new reference from the clip mask track to its part. Any other
    // code that stores a collected object in a track's field needs the same call, or the collector
    // may miss the reference.
    GC_WriteBarrier(&t, part);
}
// Field picks the member and Type the one track type it accepts; the two must be given as a
// matching pair.
template <CSequenceBaseTrack* CSequenceClipMaskTrack::*Field, int32_t Type>
constexpr NativePropertyEntry MaskPart(const char* name) {
    return SequenceProperty<CSequenceClipMaskTrack, GetMaskPart<Field>, SetMaskPart<Field, Type>>(name);
}

// The entries each track class has in common, kept as a macro so that they can be expanded inside
// several array initialisers. "type" is read-only because the class set-up and the casts to
// derived tracks depend on it, and "subType" because it follows from the name.
#define TRACK_PROPERTIES                                                                                     \
    SequenceReadOnly<CSequenceBaseTrack, SequenceScript_GetNumber<CSequenceBaseTrack, const int32_t,         \
                                                                  &CSequenceBaseTrack::type>>("type"),       \
        SequenceProperty<CSequenceBaseTrack,                                                                 \
                         SequenceScript_GetTextField<CSequenceBaseTrack, &CSequenceBaseTrack::name>,         \
                         SetTrackName>("name"),                                                              \
        SequenceReadOnly<CSequenceBaseTrack, SequenceScript_GetNumber<CSequenceBaseTrack, int32_t,           \
                                                                      &CSequenceBaseTrack::subType>>(        \
            "subType"),                                                                                      \
        SequenceProperty<CSequenceBaseTrack, GetTraits,                                                      \
                         SequenceScript_SetInt<CSequenceBaseTrack, &CSequenceBaseTrack::traits>>("traits"),  \
        SequenceProperty<CSequenceBaseTrack, GetSubTracks, SetSubTracks>("tracks"),                          \
        SequenceProperty<CSequenceBaseTrack, GetVisible, SetVisible>("visible"),                             \
        SequenceProperty<CSequenceBaseTrack, GetEnabled, SetEnabled>("enabled"),                             \
        SequenceReadOnly<CSequenceBaseTrack, GetLinked>("linked"),                                           \
        SequenceReadOnly<CSequenceBaseTrack, GetLinkedTrack>("linkedTrack"),                                 \
        SequenceProperty<CSequenceBaseTrack, GetTrackKeyframes, SetTrackKeyframes>("keyframes")

// Kept apart from the shared entries because the field exists only in CSequenceParameterTrack; a
// table with this entry must not be given to other tracks.
#define INTERPOLATION                                                                                        \
    SequenceProperty<                                                                                        \
        CSequenceParameterTrack,                                                                             \
        SequenceScript_GetNumber<CSequenceParameterTrack, int32_t, &CSequenceParameterTrack::interpolation>, \
        SetInterpolation>("interpolation")

const NativePropertyEntry kTrackProperties[] = {TRACK_PROPERTIES};
const NativePropertyEntry kParameterTrackProperties[] = {TRACK_PROPERTIES, INTERPOLATION};
// The mask and subject accessors take a CSequenceClipMaskTrack, so this table is only for tracks
// of type kTrackClipMask.
const NativePropertyEntry kClipMaskTrackProperties[] = {
    TRACK_PROPERTIES,
    MaskPart<&CSequenceClipMaskTrack::mask, kTrackClipMaskMask>("mask"),
    MaskPart<&CSequenceClipMaskTrack::subject, kTrackClipMaskSubject>("subject"),
};

#undef TRACK_PROPERTIES
#undef INTERPOLATION

SequenceScriptClass g_sequenceClass =
    SequenceScriptClass_Make("Sequence", "SequencePrototype", kSequenceProperties);
SequenceScriptClass g_trackClass =
    SequenceScriptClass_Make("SequenceTrack", "SequenceTrackPrototype", kTrackProperties);
// Real and colour tracks have the same properties and differ only in their class and prototype
// names.
SequenceScriptClass g_realTrackClass =
    SequenceScriptClass_Make("SequenceRealTrack", "SequenceRealTrackPrototype", kParameterTrackProperties);
SequenceScriptClass g_colourTrackClass =
    SequenceScriptClass_Make("SequenceColourTrack", "SequenceColourPrototype", kParameterTrackProperties);
SequenceScriptClass g_clipMaskTrackClass = SequenceScriptClass_Make(
    "SequenceClipMaskTrack", "SequenceClipMaskTrackPrototype", kClipMaskTrackProperties);

} // namespace

void SequenceScript_SetupSequence(CSequence* sequence) {
    SequenceScriptClass_Setup(sequence, g_sequenceClass);
}

void SequenceScript_SetupTrack(CSequenceBaseTrack* track) {
    // The type must already be set when this is called, since it selects the class. The choice
    // must agree with the object's real C++ class, because the entries of the derived tables read
    // members that a plain track does not have.
    switch (track->type) {
    case kTrackReal:
        SequenceScriptClass_Setup(track, g_realTrackClass);
        break;
    case kTrackColour:
        SequenceScriptClass_Setup(track, g_colourTrackClass);
        break;
    case kTrackClipMask:
        SequenceScriptClass_Setup(track, g_clipMaskTrackClass);
        break;
    default:
        // All remaining types, among them the mask and subject parts of a clip mask, get just the
        // shared properties.
        SequenceScriptClass_Setup(track, g_trackClass);
        break;
    }
}
