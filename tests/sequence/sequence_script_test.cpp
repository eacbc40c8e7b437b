// The script classes of sequences, tracks, keyframe stores, keyframes and keys: which class each
// object gets, the property reads and writes of each class, the list writes (reversed on a sequence,
// in order on a track), the warnings of ranged fields, and the type checks that keep a store's
// keyframes and a keyframe's keys of the one kind the evaluation reads them as.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/gc.h"
#include "engine/core/script/struct_object.h"
#include "engine/sequence/anim_curve.h"
#include "engine/sequence/sequence.h"
#include "engine/sequence/track_eval.h"
#include "tests/core/collector_test_scope.h"
#include "tests/sequence/script_access.h"
#include "tests/support/recording_console.h"

namespace {

using namespace seqscript;
using List = std::vector<PLObjectBase*>;

// Writes and reads properties by name through Set and Get, then checks the C++ fields behind them,
// so both directions of each accessor are covered. The fixture's Root, Track and Keyframe helpers
// return rooted objects that can be placed straight into script arrays. Refusals are compared by
// their error text, and most refused writes are followed by a check that the old state is intact.
// Lists run from the sequence down through tracks, stores and keyframes to keys, with a type check
// on the elements at each of these levels.
class SequenceScriptTest : public ::testing::Test {
  protected:
    // Sequences and curves made through the tables would otherwise stay alive and keep their
    // indices into the next test.
    void TearDown() override { Sequence_FreeAll(); }
    // Returning the object with its own type lets a call be nested in an expression, such as an
    // entry of a script array.
    template <class T> T* Root(T* o) {
        scope.Root(o);
        return o;
    }
    CSequenceBaseTrack* Track(int32_t type) { return Root(SequenceTrack_Create(type)); }
    // A keyframe of the kind with one key per channel given.
    template <class Key> CKeyframe* Keyframe(KeyKind kind, std::vector<int32_t> channels = {}) {
        CKeyframe* k = Root(new CKeyframe(kind));
        for (int32_t c : channels) {
            Key* key = Root(new Key());
            key->channel = c;
            // The key goes into the channel map directly, past the script accessor, so the entries
            // stand in the order the channels were given. The channel tests rely on that order.
            k->channels.Set(c, key);
        }
        return k;
    }
    CollectorTestScope scope;
};

TEST_F(SequenceScriptTest, EveryObjectGetsTheClassOfItsKind) {
    struct Row {
        PLObjectBase* object;
        const char* className;
        const char* prototypeName;
        const char* aProperty;
    };
    const Row rows[] = {
        {Root(new CSequence()), "Sequence", "SequencePrototype", "tracks"},
        {Track(kTrackGraphic), "SequenceTrack", "SequenceTrackPrototype", "linkedTrack"},
        {Track(kTrackGroup), "SequenceTrack", "SequenceTrackPrototype", "keyframes"},
        {Track(kTrackReal), "SequenceRealTrack", "SequenceRealTrackPrototype", "interpolation"},
        {Track(kTrackColour), "SequenceColourTrack", "SequenceColourPrototype", "interpolation"},
        {Track(kTrackClipMask), "SequenceClipMaskTrack", "SequenceClipMaskTrackPrototype", "subject"},
        {Root(new CKeyframe(KeyKind::kString)), "SequenceKeyframe", "SequenceKeyframePrototype", "channels"},
        {Root(new CMomentEventKey()), "SequenceKeyframeData", "SequenceKeyframeDataPrototype", "channel"},
        {Root(new CAudioTrackKey()), "SequenceAudioKeyframeData", "SequenceAudioKeyframeDataPrototype",
         "playbackMode"},
        {Root(new CBoolTrackKey()), "SequenceBoolKeyframeData", "SequenceBoolKeyframeDataPrototype", "value"},
        {Root(new CColorTrackKey()), "SequenceColourKeyframeData", "SequenceColourKeyframeDataPrototype",
         "colour"},
        {Root(new CGraphicTrackKey()), "SequenceGraphicKeyframeData", "SequenceGraphicKeyframeDataPrototype",
         "spriteIndex"},
        {Root(new CInstanceTrackKey()), "SequenceInstanceKeyframeData",
         "SequenceInstanceKeyframeDataPrototype", "objectIndex"},
        {Root(new CMessageEventKey()), "SequenceMessageEventKeyframeData",
         "SequenceMessageEventKeyframeDataPrototype", "events"},
        {Root(new CRealTrackKey()), "SequenceRealKeyframeData", "SequenceRealKeyframeDataPrototype", "curve"},
        {Root(new CSequenceTrackKey()), "SequenceSequenceKeyframeData",
         "SequenceSequenceKeyframeDataPrototype", "sequence"},
        {Root(new CSpriteFramesTrackKey()), "SequenceSpriteFramesKeyframeData",
         "SequenceSpriteFramesKeyframeDataPrototype", "imageIndex"},
        {Root(new CStringTrackKey()), "SequenceStringKeyframeData", "SequenceStringKeyframeDataPrototype",
         "value"},
    };
    for (const Row& r : rows) {
        EXPECT_STREQ(r.object->className, r.className);
        ASSERT_NE(r.object->prototype, nullptr) << r.className;
        EXPECT_STREQ(r.object->prototype->className, r.prototypeName);
        // The accessor must be on the prototype and not on the object: one set of accessors then
        // serves all objects of the class.
        EXPECT_TRUE(r.object->prototype->HasProperty(r.aProperty)) << r.className << "." << r.aProperty;
        EXPECT_FALSE(r.object->HasProperty(r.aProperty)) << r.className << "." << r.aProperty;
    }
    // Graphic and group tracks share one prototype; real tracks have their own.
    EXPECT_EQ(rows[1].object->prototype, rows[2].object->prototype);
    EXPECT_NE(rows[1].object->prototype, rows[3].object->prototype);
    // A store is a plain struct with an accessor of its own.
    auto* store = Root(new CKeyframeStore(KeyKind::kBool));
    EXPECT_STREQ(store->className, "SequenceKeyframeStore");
    EXPECT_EQ(store->prototype, StructObject_GetPrototype());
    // Here the object itself has the property, the reverse of the rows above, because its
    // prototype is the one shared with plain structs.
    EXPECT_TRUE(store->HasProperty("keyframes"));
}

TEST_F(SequenceScriptTest, ANewSequenceHasItsEventMembers) {
    auto* s = Root(new CSequence());
    for (const char* member :
         {"event_create", "event_destroy", "event_clean_up", "event_step", "event_step_begin",
          "event_step_end", "event_async_system", "event_broadcast_message"}) {
        EXPECT_TRUE(s->HasProperty(member)) << member;
        // An event member with nothing assigned reads as -1.
        EXPECT_EQ(Get(s, member).Real(), -1) << member;
    }
    Set(s, "event_step", 12);
    EXPECT_EQ(Get(s, "event_step").Real(), 12);
}

TEST_F(SequenceScriptTest, SequenceScalarsAndTheirLimits) {
    auto* s = Root(new CSequence());
    struct Row {
        const char* property;
        ScriptValue written;
        double readBack;
    };
    // A negative length or volume is raised to 0, while a negative speed or origin is kept, so
    // only the former have a lower limit.
    const Row rows[] = {
        {"playbackSpeed", -4, -4}, {"length", 90.5, 90.5}, {"length", -3, 0},
        {"volume", 0.25, 0.25},    {"volume", -1, 0},      {"xorigin", 7.5, 7.5},
        {"yorigin", -2, -2},       {"loopmode", 2, 2},     {"playbackSpeedType", 1, 1},
    };
    for (const Row& r : rows) {
        Set(s, r.property, r.written);
        EXPECT_EQ(Get(s, r.property).Real(), r.readBack) << r.property << " = " << r.written.Real();
    }
    // The name is checked in the field and through the script, since a read alone would not show
    // that the sequence itself holds it.
    Set(s, "name", "walk");
    EXPECT_STREQ(s->name, "walk");
    EXPECT_STREQ(Get(s, "name").Text(), "walk");
}

TEST_F(SequenceScriptTest, OutOfRangeEnumerationsWarnAndKeepTheirValue) {
    auto* s = Root(new CSequence());
    auto* track = static_cast<CSequenceParameterTrack*>(Track(kTrackReal));
    // The starting value 1 is valid for all three fields and differs from the refused values, so
    // reading 1 afterwards shows that the write was dropped and not clamped to a limit.
    s->loopmode = 1;
    s->playbackSpeedType = 1;
    track->interpolation = 1;
    struct Row {
        PLObjectBase* object;
        const char* property;
        double value;
        const char* warning;
    };
    const Row rows[] = {
        {s, "loopmode", 3, "Trying to set loopmode property of sequence to out-of-bounds value 3.000000\n"},
        {s, "loopmode", -1, "Trying to set loopmode property of sequence to out-of-bounds value -1.000000\n"},
        {s, "playbackSpeedType", 2,
         "Trying to set playbackSpeedType property of sequence to out-of-bounds value 2.000000\n"},
        {track, "interpolation", 7,
         "Trying to set interpolation property of track to out-of-bounds value 7.000000\n"},
    };
    for (const Row& r : rows) {
        // A new console for each row, so that pieces holds only the warning of this write.
        CapturingConsole console;
        // An out-of-range value is no script error: the write returns normally and only the
        // warning tells of it.
        EXPECT_EQ(SetError(r.object, r.property, r.value), "<no error>");
        EXPECT_EQ(console.pieces, std::vector<std::string>{r.warning});
        EXPECT_EQ(Get(r.object, r.property).Real(), 1) << r.property;
    }
}

TEST_F(SequenceScriptTest, ASequenceHoldsWrittenTracksInReverseAndATrackInOrder) {
    auto* s = Root(new CSequence());
    CSequenceBaseTrack *a = Track(kTrackGraphic), *b = Track(kTrackReal), *c = Track(kTrackGroup);
    // Writing a, b, c leaves c first and a last, so a script that writes back the list it has read
    // turns the order round.
    Set(s, "tracks", Array({Obj(a), Obj(b), Obj(c)}));
    EXPECT_EQ(Objects(Get(s, "tracks")), (List{c, b, a}));
    EXPECT_EQ(s->lastTrack, a);
    // A top-level track has no parent track; being listed by a sequence does not set one.
    EXPECT_EQ(a->parent, nullptr);
    // An index counts in the held order, not in the order of the array that was written.
    EXPECT_EQ(Get(s, "tracks", 0).Obj(), c);

    CSequenceBaseTrack* group = Track(kTrackGroup);
    // The same three tracks now go to a group, which keeps the array's order and makes itself the
    // parent of each.
    Set(group, "tracks", Array({Obj(a), Obj(b), Obj(c)}));
    EXPECT_EQ(Objects(Get(group, "tracks")), (List{a, b, c}));
    EXPECT_EQ(group->lastChild, c);
    for (CSequenceBaseTrack* t : {a, b, c})
        EXPECT_EQ(t->parent, group);
    EXPECT_EQ(GetError(group, "tracks", 3), "trying to access index 3 from an array with 3 elements");
}

// A track list write takes every element or none; a track given twice, or one that contains the
// receiving track, would make the list or the tree a loop.
TEST_F(SequenceScriptTest, TrackListWritesTakeAllOrNothing) {
    auto* s = Root(new CSequence());
    CSequenceBaseTrack *kept = Track(kTrackGraphic), *other = Track(kTrackBool);
    CSequenceBaseTrack *outer = Track(kTrackGroup), *inner = Track(kTrackGroup);
    Set(s, "tracks", Array({Obj(kept)}));
    // With inner inside outer, writing outer into inner would close a circle that any walk down
    // the tree would never leave.
    Set(outer, "tracks", Array({Obj(inner)}));
    // inner's parent becomes another group, while outer still holds it: outer contains inner all the same.
    Set(Track(kTrackGroup), "tracks", Array({Obj(inner)}));
    struct Row {
        PLObjectBase* owner;
        ScriptValue value;
        int32_t index;
        const char* error;
    };
    // In most of the refused arrays a usable track comes first, so a write that took entries one
    // by one would leave it behind. The last row differs: a value that is no array is ignored
    // without an error.
    const Row rows[] = {
        {s, Array({Obj(other), 5}), kNoIndex, "Entry 1 in array passed to tracks property is not a track"},
        {s, Array({Obj(other), Obj(Root(new CSequence()))}), kNoIndex,
         "Entry 1 in array passed to tracks property is not a track"},
        {s, Array({Obj(other)}), 0, "Can't currently set an individual element of the tracks property"},
        {s, Array({Obj(other), Obj(other)}), kNoIndex,
         "Entry 1 in array passed to tracks property is a track given twice"},
        {inner, Array({Obj(outer)}), kNoIndex,
         "Entry 0 in array passed to tracks property is this track or contains it"},
        {inner, Array({Obj(other), Obj(inner)}), kNoIndex,
         "Entry 1 in array passed to tracks property is this track or contains it"},
        {s, 4, kNoIndex, "<no error>"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(SetError(r.owner, "tracks", r.value, r.index), r.error);
        // All three lists are compared after every row, whichever object was written, so a refusal
        // must leave the other owners alone too.
        EXPECT_EQ(Objects(Get(s, "tracks")), List{kept});
        EXPECT_EQ(Objects(Get(outer, "tracks")), List{inner});
        EXPECT_EQ(inner->firstChild, nullptr);
    }
}

TEST_F(SequenceScriptTest, ListReadsAreSnapshots) {
    auto* s = Root(new CSequence());
    CSequenceBaseTrack* a = Track(kTrackGraphic);
    Set(s, "tracks", Array({Obj(a)}));
    ScriptValue first = Get(s, "tracks"), second = Get(s, "tracks");
    EXPECT_NE(first.Raw().arr, second.Raw().arr);
    // The write at index 1 lengthens only the array the script holds. The temporary made by Obj
    // lives to the end of the statement, long enough for its address to be passed.
    Array_SetValue(&first.Raw(), &Obj(Track(kTrackGraphic)).Raw(), nullptr, 1);
    EXPECT_EQ(Objects(Get(s, "tracks")), List{a});
    EXPECT_EQ(Length(second), 1);
}

TEST_F(SequenceScriptTest, TrackProperties) {
    CSequenceBaseTrack* t = Track(kTrackGraphic);
    Set(t, "name", "body");
    // traits holds a whole number, so 6.7 is cut to 6 and reads back as a 32-bit integer.
    Set(t, "traits", 6.7);
    EXPECT_STREQ(Get(t, "name").Text(), "body");
    EXPECT_EQ(Get(t, "subType").Real(), 0) << "no parameter is named body";
    // The parameter is found without regard to case: Rotation gives the same id as rotation. The
    // check for a value other than 0 matters, because two failed lookups would also be equal.
    Set(t, "name", "Rotation");
    EXPECT_EQ(Get(t, "subType").Real(), SequenceParameter_IdFromName("rotation")) << "the name sets the parameter";
    EXPECT_NE(Get(t, "subType").Real(), 0);
    EXPECT_EQ(Get(t, "traits").Kind(), static_cast<uint32_t>(VALUE_INT32));
    EXPECT_EQ(Get(t, "traits").Real(), 6);
    EXPECT_EQ(Get(t, "type").Real(), kTrackGraphic);
    Set(t, "visible", 0);
    Set(t, "enabled", 0);
    EXPECT_FALSE(t->IsVisible());
    EXPECT_FALSE(t->IsEnabled());
    EXPECT_EQ(Get(t, "visible").Real(), 0);
    Set(t, "enabled", 1);
    EXPECT_EQ(Get(t, "enabled").Real(), 1);
    EXPECT_EQ(Get(t, "linked").Real(), 0);
    // Without a link the property reads as -1, not as an undefined value or a null object.
    EXPECT_EQ(Get(t, "linkedTrack").Real(), -1);
    // Read-only properties and scalars with an index.
    EXPECT_EQ(SetError(t, "type", 2), "Unable to set property");
    EXPECT_EQ(SetError(t, "linked", 1), "Unable to set property");
    EXPECT_EQ(GetError(t, "name", 0), "trying to index a property which is not an array");
    // The refused write of 2 has left the type as it was.
    EXPECT_EQ(t->type, kTrackGraphic);
}

TEST_F(SequenceScriptTest, TrackKeyframesAreThoseOfTheEndOfItsLinkChain) {
    CSequenceBaseTrack *source = Track(kTrackBool), *middle = Track(kTrackBool), *t = Track(kTrackBool);
    KeyChannelMap keys;
    keys.Set(0, Root(new CBoolTrackKey()));
    ASSERT_TRUE(source->keyframeStore->AddKeyframe(4, 1, false, false, keys));
    // t links to middle and middle to source, so t reaches source's keyframes in two steps.
    middle->AddTag(new TagLink(source->id));
    t->AddTag(new TagLink(middle->id));
    EXPECT_EQ(Get(t, "linked").Real(), 1);
    // linkedTrack gives the next track in the chain, while keyframes on the same track comes from
    // the chain's end.
    EXPECT_EQ(Get(t, "linkedTrack").Obj(), middle);
    EXPECT_EQ(Objects(Get(t, "keyframes")), List{source->keyframeStore->keyframes[0]});
    // Writing goes to that store too.
    CKeyframe* k = Keyframe<CBoolTrackKey>(KeyKind::kBool, {0});
    // The write replaces the whole list: the keyframe that source had before is gone, and t's own
    // store stays empty.
    Set(t, "keyframes", Array({Obj(k)}));
    EXPECT_EQ(source->keyframeStore->keyframes, std::vector<CKeyframe*>{k});
    EXPECT_TRUE(t->keyframeStore->keyframes.empty());
    // A group track has no keyframes.
    CSequenceBaseTrack* group = Track(kTrackGroup);
    // A group has no store, so a read gives -1 but a write raises an error.
    EXPECT_EQ(Get(group, "keyframes").Real(), -1);
    EXPECT_EQ(SetError(group, "keyframes", Array({Obj(k)})), "Track data is corrupted");
}

TEST_F(SequenceScriptTest, ClipMaskPartsTakeTracksOfTheirType) {
    auto* clip = static_cast<CSequenceClipMaskTrack*>(Track(kTrackClipMask));
    CSequenceBaseTrack *mask = Track(kTrackClipMaskMask), *subject = Track(kTrackClipMaskSubject);
    Set(clip, "mask", Obj(mask));
    Set(clip, "subject", Obj(subject));
    EXPECT_EQ(Get(clip, "mask").Obj(), mask);
    EXPECT_EQ(Get(clip, "subject").Obj(), subject);
    // The type of the track is checked, not just that it is one: a subject track is refused as a
    // mask.
    EXPECT_EQ(SetError(clip, "mask", Obj(subject)), "Attempting to set mask track to an invalid value");
    EXPECT_EQ(SetError(clip, "subject", 3), "Attempting to set subject track to an invalid value");
    EXPECT_EQ(clip->mask, mask);
    EXPECT_EQ(clip->subject, subject);
    // A part that was never set reads as -1.
    EXPECT_EQ(Get(Track(kTrackClipMask), "mask").Real(), -1);
}

TEST_F(SequenceScriptTest, EventStoresReadWholeOnly) {
    auto* s = Root(new CSequence());
    CKeyframe* message = Keyframe<CMessageEventKey>(KeyKind::kMessage, {0});
    CKeyframe* moment = Keyframe<CMomentEventKey>(KeyKind::kMoment, {0});
    Set(s, "messageEventKeyframes", Array({Obj(message)}));
    Set(s, "momentKeyframes", Array({Obj(moment)}));
    EXPECT_EQ(Objects(Get(s, "messageEventKeyframes")), List{message});
    EXPECT_EQ(Objects(Get(s, "momentKeyframes")), List{moment});
    // Unlike the tracks and keyframes lists, an event list cannot be read by index, and the error
    // speaks of a property that is not an array.
    EXPECT_EQ(GetError(s, "momentKeyframes", 0), "trying to index a property which is not an array");
    // Each store takes keyframes of its own kind only.
    EXPECT_EQ(SetError(s, "momentKeyframes", Array({Obj(message)})),
              "Entry 0 in array passed to keyframes property is a keyframe of another type");
    EXPECT_EQ(Objects(Get(s, "momentKeyframes")), List{moment});
}

// A store keeps the written keyframes in the array's order and takes only keyframes of its kind.
TEST_F(SequenceScriptTest, KeyframeListWrites) {
    auto* store = Root(new CKeyframeStore(KeyKind::kReal));
    CKeyframe* late = Keyframe<CRealTrackKey>(KeyKind::kReal, {0});
    CKeyframe* early = Keyframe<CRealTrackKey>(KeyKind::kReal, {0});
    late->frame = 9;
    early->frame = 1;
    // late has frame 9 and early frame 1, yet late stays first: this path does not sort by frame
    // as AddKeyframe does. A script has to pass its keyframes in the order it wants them kept.
    Set(store, "keyframes", Array({Obj(late), Obj(early)}));
    EXPECT_EQ(store->keyframes, (std::vector<CKeyframe*>{late, early}));
    EXPECT_EQ(Get(store, "keyframes", 1).Obj(), early);
    EXPECT_EQ(GetError(store, "keyframes", 2), "trying to access index 2 from an array with 2 elements");
    struct Row {
        ScriptValue value;
        int32_t index;
        const char* error;
    };
    // A keyframe of another kind and an object that is no keyframe at all get different errors.
    // Both follow a valid entry, so the store must check the whole array before it replaces
    // anything.
    const Row rows[] = {
        {Array({Obj(early), Obj(Keyframe<CColorTrackKey>(KeyKind::kColour, {0}))}), kNoIndex,
         "Entry 1 in array passed to keyframes property is a keyframe of another type"},
        {Array({Obj(early), Obj(Root(new CRealTrackKey()))}), kNoIndex,
         "Invalid value found in keyframe array passed to keyframes property"},
        {Array({Obj(early)}), 0, "Can't currently set an individual element of the keyframes property"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(SetError(store, "keyframes", r.value, r.index), r.error);
        EXPECT_EQ(store->keyframes, (std::vector<CKeyframe*>{late, early}));
    }
}

TEST_F(SequenceScriptTest, KeyframeScalars) {
    CKeyframe* k = Keyframe<CBoolTrackKey>(KeyKind::kBool);
    // 2.5 has an exact float form, so the comparison with the field below can be exact.
    Set(k, "frame", 2.5);
    Set(k, "length", 4);
    Set(k, "stretch", 1);
    // 0.7 counts as true, so the flag is not read by cutting the number to an integer, which would
    // give 0.
    Set(k, "disabled", 0.7);
    EXPECT_EQ(k->frame, 2.5f);
    EXPECT_EQ(Get(k, "length").Real(), 4);
    EXPECT_EQ(Get(k, "stretch").Real(), 1);
    EXPECT_TRUE(k->disabled);
}

TEST_F(SequenceScriptTest, KeyframeChannelsReadSortedAndElementsInEntryOrder) {
    // The channels are given out of order on purpose, to tell the sorted read of the whole list
    // from the read by index.
    CKeyframe* k = Keyframe<CGraphicTrackKey>(KeyKind::kGraphic, {3, 1, 2});
    const ScriptValue keys = Get(k, "channels");
    ASSERT_EQ(Length(keys), 3);
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(Get(At(keys, i).Obj(), "channel").Real(), i + 1);
    // Index 0 gives channel 3, the first entry put in, while element 0 of the whole list is
    // channel 1. The same index may therefore name different keys in the two reads.
    EXPECT_EQ(Get(Get(k, "channels", 0).Obj(), "channel").Real(), 3);
    EXPECT_EQ(GetError(k, "channels", 3), "trying to access index 3 from an array with 3 elements");
}

TEST_F(SequenceScriptTest, KeyframeChannelWritesTakeKeysOfTheKeyframesKind) {
    CKeyframe* k = Keyframe<CRealTrackKey>(KeyKind::kReal, {0});
    CTrackKeyBase* kept = k->channels.Get(0);
    auto* a = Root(new CRealTrackKey());
    auto* b = Root(new CRealTrackKey());
    // Both keys get channel 4 so that they collide in the last write. The keyframe starts with a
    // key at channel 0, so a refused write can be told from one that took effect.
    a->channel = 4;
    b->channel = 4;
    struct Row {
        ScriptValue value;
        int32_t index;
        const char* error;
    };
    const Row rows[] = {
        {Array({Obj(a), Obj(Root(new CColorTrackKey()))}), kNoIndex,
         "Entry 1 in array passed to channels property is a keyframe channel of another type"},
        {Array({Obj(a), Obj(k)}), kNoIndex,
         "Entry 1 in array passed to channels property is not an keyframe channel"},
        {Array({Obj(a)}), 0, "Can't currently set an individual element of the channels property"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(SetError(k, "channels", r.value, r.index), r.error);
        EXPECT_EQ(k->channels.Entries().size(), 1u);
        EXPECT_EQ(k->channels.Get(0), kept);
    }
    // A later key of the same channel replaces the earlier.
    Set(k, "channels", Array({Obj(a), Obj(b)}));
    EXPECT_EQ(k->channels.Entries().size(), 1u);
    EXPECT_EQ(k->channels.Get(4), b);
}

TEST_F(SequenceScriptTest, ColourKeysReadAlphaFirstAndWriteFromArraysOrPackedNumbers) {
    auto* key = Root(new CColorTrackKey());
    // The packed number holds alpha, blue, green and red from the highest byte down, while the
    // array a script reads runs alpha, red, green, blue. So 0xFF0000FF reads as 1, 1, 0, 0.
    key->colour = 0xFF0000FFu; // alpha 255, red 255
    EXPECT_EQ(Reals(Get(key, "color")), (std::vector<double>{1, 1, 0, 0}));
    EXPECT_EQ(Get(key, "colour", 1).Real(), 1);
    EXPECT_EQ(GetError(key, "colour", 4), "trying to access index 4 from an array with 4 elements");
    // Each part is scaled by 255 and cut: 0.5 gives 127.5 and so 127, or 0x7F.
    Set(key, "colour", Array({0.5, 0, 1, 0}));
    EXPECT_EQ(key->colour, 0x7F00FF00u); // alpha 127, green 255
    // 16711680 is 0xFF0000. A packed number is stored as it is, so its alpha becomes 0. Both
    // spellings of the property reach the same field.
    Set(key, "color", 16711680);         // blue
    EXPECT_EQ(key->colour, 0x00FF0000u);
    // An array needs all four parts; alpha is not filled in when only three are given.
    EXPECT_EQ(SetError(key, "color", Array({1, 1, 1})), "Invalid array passed to color property");
    EXPECT_EQ(key->colour, 0x00FF0000u);
}

TEST_F(SequenceScriptTest, KeyCurvesAreKeptByTableIndexOrAsTheKeysOwn) {
    CAnimCurve* table = AnimCurve_Create();
    auto* loose = Root(new CAnimCurve()); // as the loader makes a track's own curve
    auto* real = Root(new CRealTrackKey());
    auto* colour = Root(new CColorTrackKey());
    // A curve of the table is stored by its index, with the embedded flag off.
    Set(real, "curve", Obj(table));
    EXPECT_EQ(real->curveIndex, table->index);
    EXPECT_EQ(real->embedded, 0);
    EXPECT_EQ(Get(real, "curve").Obj(), table);
    // A curve outside the table has no index to store, so the key takes the pointer and sets its
    // index to -1. The two forms exclude each other, and reading the property gives the curve
    // either way.
    Set(real, "curve", Obj(loose));
    EXPECT_EQ(real->embeddedCurve, loose);
    EXPECT_EQ(real->curveIndex, -1);
    EXPECT_EQ(Get(real, "curve").Obj(), loose);
    Set(colour, "curve", table->index); // a number naming a table curve
    EXPECT_EQ(Get(colour, "curve").Obj(), table);
    // The bad values are a number that names no curve, a text and an object of another class. The
    // curve set before must survive all three.
    for (const ScriptValue& bad :
         {ScriptValue(table->index + 1.0), ScriptValue("x"), Obj(Root(new CSequence()))})
        EXPECT_EQ(SetError(colour, "curve", bad),
                  "Invalid curve passed to curve property of keyframe channel");
    EXPECT_EQ(Get(colour, "curve").Obj(), table);
    // A value or colour written drops the curve.
    Set(real, "value", 3);
    Set(colour, "colour", 0);
    EXPECT_EQ(Get(real, "curve").Real(), -1);
    EXPECT_EQ(Get(colour, "curve").Real(), -1);
    EXPECT_EQ(real->value, 3);
}

TEST_F(SequenceScriptTest, KeyScalars) {
    auto* audio = Root(new CAudioTrackKey());
    auto* flag = Root(new CBoolTrackKey());
    auto* text = Root(new CStringTrackKey());
    auto* frames = Root(new CSpriteFramesTrackKey());
    struct Row {
        PLObjectBase* key;
        const char* property;
        ScriptValue written;
        double readBack;
    };
    // The values are stored as they come, without a range check: a playback mode of 99 and an
    // emitter index of -7 both read back. channel is a whole number, so 2.9 becomes 2.
    const Row rows[] = {
        {audio, "soundIndex", 4, 4},
        {audio, "emitterIndex", -7, -7},
        {audio, "playbackMode", 99, 99},
        {audio, "channel", 2.9, 2},
        {flag, "value", 1, 1},
        {frames, "imageIndex", 3, 3},
        {Root(new CGraphicTrackKey()), "spriteIndex", 8, 8},
        {Root(new CInstanceTrackKey()), "objectIndex", 5, 5},
    };
    for (const Row& r : rows) {
        Set(r.key, r.property, r.written);
        EXPECT_EQ(Get(r.key, r.property).Real(), r.readBack) << r.key->className << "." << r.property;
    }
    Set(text, "value", "hello");
    EXPECT_STREQ(text->value, "hello");
    EXPECT_STREQ(Get(text, "value").Text(), "hello");
}

TEST_F(SequenceScriptTest, MessageKeyEventsAreTexts) {
    auto* key = Root(new CMessageEventKey());
    Set(key, "events", Array({"a", "bc"}));
    ASSERT_EQ(key->events.size(), 2u);
    EXPECT_STREQ(key->events[1], "bc");
    EXPECT_STREQ(Get(key, "events", 0).Text(), "a");
    EXPECT_EQ(Length(Get(key, "events")), 2);
    EXPECT_EQ(GetError(key, "events", 2), "Trying to access entry 2 in an array with 2 elements");
    // One entry that is no text refuses the whole array. The x before it must not get in, as the
    // check of events[0] further down confirms.
    EXPECT_EQ(SetError(key, "events", Array({"x", 3})),
              "Entry 1 in array passed to events property is not a string");
    EXPECT_EQ(SetError(key, "events", Array({"x"}), 0),
              "Can't currently set an individual element of the events property");
    EXPECT_STREQ(key->events[0], "a");
    // An empty array is a valid write and removes all the texts.
    Set(key, "events", Array({}));
    EXPECT_TRUE(key->events.empty());
}

TEST_F(SequenceScriptTest, SequenceKeysNameSequencesOfTheTable) {
    CSequence* target = Sequence_Create();
    auto* key = Root(new CSequenceTrackKey());
    // A key that names no sequence reads as -1.
    EXPECT_EQ(Get(key, "sequence").Real(), -1);
    // The key stores the sequence's table index, not a pointer, and the read turns it back into
    // the object.
    Set(key, "sequence", Obj(target));
    EXPECT_EQ(key->sequence, target->index);
    EXPECT_EQ(Get(key, "sequence").Obj(), target);
    // The sum comes to the table index itself, so a plain number is accepted as well as the
    // object.
    Set(key, "sequence", -1.0 + 1 + target->index);
    EXPECT_EQ(key->sequence, target->index);
    // Refused are a number that names no sequence in the table, a text and an object that is a
    // track. The index stored before stays.
    for (const ScriptValue& bad :
         {ScriptValue(target->index + 5.0), ScriptValue("s"), Obj(Track(kTrackGraphic))})
        EXPECT_EQ(SetError(key, "sequence", bad),
                  "Invalid sequence passed to sequence property of keyframe channel");
    EXPECT_EQ(key->sequence, target->index);
}

} // namespace
