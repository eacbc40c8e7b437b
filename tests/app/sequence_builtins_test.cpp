// The sequence and animation-curve built-ins: sequences and curves made, found and destroyed, the
// sequence and track getters and setters, the keyframe maps of each track type, the constructors of
// tracks, keyframes and keys, and the errors of each built-in.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/library/ds_map.h"
#include "engine/sequence/anim_curve.h"
#include "engine/sequence/sequence.h"
#include "tests/app/game_family_world.h"
#include "tests/support/error_of.h"

namespace {

using game_family::GameFamilyWorld;

// Runs each built-in by name through the game world's Call, and reaches into the sequence, track
// and curve structs directly to set up or check what the built-ins cannot show. Results come back
// as plain numbers, sets or error texts so that the tests can be written as tables.
class SequenceBuiltins : public GameFamilyWorld {
  protected:
    // Sequences are freed first, while the world they were made in is still up.
    void TearDown() override {
        Sequence_FreeAll();
        GameFamilyWorld::TearDown();
    }
    static double Real(const char* name, std::initializer_list<ScriptValue> args) {
        return Call(name, args).Real();
    }
    // The error a call raises, "<no error>" when none.
    static std::string Error(const char* name, const std::vector<ScriptValue>& args) {
        return ErrorOf([&] {
            int32_t id = -1;
            // This ASSERT leaves only the lambda, not the test. A misspelt built-in name is
            // therefore recorded as a failure here, and the caller goes on to compare whatever
            // text ErrorOf returns.
            ASSERT_TRUE(Code_Function_Find(name, &id)) << name;
            std::vector<RValue*> pointers;
            for (const ScriptValue& v : args)
                pointers.push_back(const_cast<RValue*>(&v.Raw()));
            ScriptValue out;
            Builtin_CallByIndex(nullptr, nullptr, out.Raw(), static_cast<int>(pointers.size()), id,
                                pointers.data());
        });
    }
    // The numbers of an array value in order. A value that is not an array, such as the -1 of a
    // failed getter, gives an empty vector and so never equals a non-empty expected list.
    static std::vector<double> Reals(const ScriptValue& array) {
        std::vector<double> out;
        const RefDynamicArrayOfRValue* a = RValue_GetArray(&array.Raw());
        for (int32_t i = 0; a && i < a->length; ++i)
            out.push_back(RValue_ToReal(&a->items[i]));
        return out;
    }
    // The entries of a ds_map as "key=value" texts, sorted.
    static std::set<std::string> MapEntries(int32_t map) {
        CDS_Map* m = DsMap_Get(map);
        std::set<std::string> out;
        for (const RValue* k = m ? m->FindFirst() : nullptr; k; k = m->FindNext(k)) {
            const RValue& v = m->Find(k)->value;
            out.insert(std::string(RValue_GetCString(k)) + "=" +
                       (v.Kind() == VALUE_STRING ? std::string(RValue_GetCString(&v))
                                                 : std::to_string(RValue_ToReal(&v))));
        }
        return out;
    }
    // Texts separated by spaces, as a set.
    static std::set<std::string> Words(const std::string& text) {
        std::set<std::string> out;
        size_t at = 0;
        while (at < text.size()) {
            size_t end = text.find(' ', at);
            if (end == std::string::npos) end = text.size();
            if (end > at) out.insert(text.substr(at, end - at));
            at = end + 1;
        }
        return out;
    }
    static CSequenceBaseTrack* Track(int32_t type) { return SequenceTrack_Create(type); }
    static ScriptValue Obj(PLObjectBase* o) { return ScriptValue::Object(o); }
};

TEST_F(SequenceBuiltins, SequencesAreMadeFoundAndDestroyed) {
    const ScriptValue made = Call("sequence_create", {});
    auto* s = static_cast<CSequence*>(made.Obj());
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s->className, "Sequence");
    Call("sequence_name", {made, "walk"});
    // The struct, the name and the index must all lead to the same object, not to equal copies.
    for (const ScriptValue& by : {made, ScriptValue("walk"), ScriptValue(s->index)})
        EXPECT_EQ(Call("sequence_get", {by}).Obj(), s);
    EXPECT_EQ(Real("sequence_exists", {made}), 1);
    EXPECT_EQ(Real("sequence_exists", {s->index}), 1);
    EXPECT_EQ(Real("sequence_exists", {s->index + 1}), 0);
    // A curve is a struct too, but of another class, so the answer is 0 and not an error.
    EXPECT_EQ(Real("sequence_exists", {Obj(Call("animcurve_create", {}).Obj())}), 0);
    // Destroying by name also checks that the name lookup reaches the same sequence. The -1 is
    // what the built-in returns on success.
    EXPECT_EQ(Real("sequence_destroy", {"walk"}), -1);
    EXPECT_EQ(Real("sequence_exists", {made}), 0);
    // A destroyed sequence is found neither by name nor by index; its struct is still a sequence.
    EXPECT_EQ(Error("sequence_get", {"walk"}), "sequence_get() - specified sequence not valid");
    // The index can still be read after the destroy because made keeps hold of the struct; only
    // the lookup by index has gone.
    EXPECT_EQ(Error("sequence_get", {s->index}), "sequence_get() - specified sequence not valid");
    EXPECT_EQ(Call("sequence_get", {made}).Obj(), s);
}

TEST_F(SequenceBuiltins, SequenceSettersAndGetters) {
    const ScriptValue s = Call("sequence_create", {});
    struct Row {
        const char* setter;
        ScriptValue value;
        const char* getter;
        double readBack;
    };
    // All rows act on one sequence, in this order. Length drops its fraction (40.7 reads back as
    // 40) while fps keeps it. A negative value is stored as 0: length goes from 40 to 0, so the
    // row would fail if -3 were merely ignored.
    const Row rows[] = {
        {"sequence_length", 40.7, "sequence_get_length", 40},
        {"sequence_length", -3, "sequence_get_length", 0},
        {"sequence_fps", 12.5, "sequence_get_fps", 12.5},
        {"sequence_fps", -5, "sequence_get_fps", 0},
        {"sequence_loopmode", 2, "sequence_get_loopmode", 2},
    };
    for (const Row& r : rows) {
        // Setters return -1 even when they succeed, so only the getter shows whether the value was
        // taken.
        EXPECT_EQ(Real(r.setter, {s, r.value}), -1) << r.setter;
        EXPECT_EQ(Real(r.getter, {s}), r.readBack) << r.setter << " " << r.value.Real();
    }
    EXPECT_STREQ(Call("sequence_get_name", {s}).Text(), "");
    Call("sequence_name", {s, "run"});
    EXPECT_STREQ(Call("sequence_get_name", {s}).Text(), "run");
    // A sequence that does not exist: nothing happens and the getters give -1.
    for (const char* getter : {"sequence_get_length", "sequence_get_fps", "sequence_get_loopmode",
                               "sequence_get_name", "sequence_get_tracks"})
        EXPECT_EQ(Real(getter, {"no such sequence"}), -1) << getter;
    // No sequence has index 99. The -1 matches a successful setter's result; what counts here is
    // that the call goes through without raising an error.
    EXPECT_EQ(Real("sequence_length", {99, 5}), -1);
}

TEST_F(SequenceBuiltins, TracksAndTheirGetters) {
    const ScriptValue s = Call("sequence_create", {});
    auto* seq = static_cast<CSequence*>(s.Obj());
    const ScriptValue group = Call("sequence_track_new", {11});
    const ScriptValue real = Call("sequence_track_new", {3});
    auto* g = static_cast<CSequenceBaseTrack*>(group.Obj());
    auto* r = static_cast<CSequenceBaseTrack*>(real.Obj());
    // Tracks are added at the front, so adding the real track first and the group second makes the
    // list read group, real. The id list below depends on that order.
    seq->AddTrackFront(r);
    seq->AddTrackFront(g);
    // The child hangs under the group only. It must appear in the group's own track list and not
    // among the sequence's tracks.
    g->AddChildFront(Track(r->type));
    r->name = SequenceText_Copy("x");
    EXPECT_EQ(Reals(Call("sequence_get_tracks", {s})), (std::vector<double>{double(g->id), double(r->id)}));
    EXPECT_EQ(Reals(Call("sequence_track_get_tracks", {group})),
              (std::vector<double>{double(g->firstChild->id)}));
    // An id that no track has is not an error, but the answer differs by getter: 0 for the track
    // list and the keyframe count, -1 for the name and the curves.
    EXPECT_EQ(Real("sequence_track_get_tracks", {-5}), 0);
    // Tracks can be given by id or by struct; this call uses the id and the next one the struct. A
    // track that was never named reads as an empty text.
    EXPECT_STREQ(Call("sequence_track_get_name", {r->id}).Text(), "x");
    EXPECT_STREQ(Call("sequence_track_get_name", {group}).Text(), "");
    EXPECT_EQ(Real("sequence_track_get_name", {-5}), -1);
    EXPECT_EQ(Real("sequence_track_get_type", {real}), 3);
    EXPECT_EQ(Real("sequence_track_get_type", {s}), -1); // a struct of another kind is no track
    EXPECT_EQ(Real("sequence_track_get_numkeyframes", {group}), 0);
    EXPECT_EQ(Real("sequence_track_get_numkeyframes", {-5}), 0);
    CAnimCurve* own = AnimCurve_Create();
    // The getter lists the indices of curves attached to the track itself, so the curve has to be
    // added here; creating it is not enough.
    r->AddOwnedCurve(own);
    EXPECT_EQ(Reals(Call("sequence_track_get_animcurves", {real})),
              (std::vector<double>{double(own->index)}));
    EXPECT_EQ(Real("sequence_track_get_animcurves", {-5}), -1);
}

TEST_F(SequenceBuiltins, KeyframeMapsByTrackType) {
    CAnimCurve* curve = AnimCurve_Create();
    struct Row {
        int32_t type;
        CTrackKeyBase* key;
        std::string map;
    };
    // Only fields that differ from a new key's defaults are set here. The other keys go in
    // untouched, so their rows also pin the defaults, such as -1 for a sprite, sequence, object or
    // emitter that has not been chosen.
    auto* real = new CRealTrackKey();
    real->value = 2.5f;
    real->curveIndex = curve->index;
    auto* text = new CStringTrackKey();
    text->value = SequenceText_Copy("hi");
    auto* colour = new CColorTrackKey();
    // The colour must come out as an unsigned number: 0xFF0000FF is 4278190335, where a signed
    // 32-bit reading would be negative.
    colour->colour = 0xFF0000FFu;
    auto* audio = new CAudioTrackKey();
    audio->soundIndex = 3;
    // These entries come from the AddKeyframe call in the loop: position 4, length 2, stretch on
    // and disabled off, with the two flags stored as 1 and 0. Every track type must give them in
    // addition to its own.
    const std::string common = "key=4.000000 length=2.000000 stretch=1.000000 disabled=0.000000 ";
    const Row rows[] = {
        {kTrackReal, real, "value=2.500000 curve_index=" + std::to_string(double(curve->index)) + " "},
        {kTrackString, text, "value=hi "},
        {kTrackColour, colour, "value=4278190335.000000 "},
        {kTrackAudio, audio, "sound_index=3.000000 emitter_index=-1.000000 mode=0.000000 "},
        {kTrackBool, new CBoolTrackKey(), "value=0.000000 "},
        {kTrackGraphic, new CGraphicTrackKey(), "sprite_index=-1.000000 "},
        {kTrackSequence, new CSequenceTrackKey(), "sequence_index=-1.000000 "},
        {kTrackInstance, new CInstanceTrackKey(), "object_index=-1.000000 "},
    };
    for (const Row& r : rows) {
        CSequenceBaseTrack* t = Track(r.type);
        KeyChannelMap keys;
        // The key sits in channel 0, and the built-in takes the map's values from it.
        keys.Set(0, r.key);
        ASSERT_TRUE(t->keyframeStore->AddKeyframe(4, 2, true, false, keys));
        const double map = Real("sequence_track_get_keyframe", {t->id, 0});
        // A result below 0 means no map was made, so stop before it is used as a map id.
        ASSERT_GE(map, 0) << r.type;
        // Whole sets are compared, so an extra entry in the map fails just as a missing one does,
        // while the map's own order does not matter.
        EXPECT_EQ(MapEntries(static_cast<int32_t>(map)), Words(common + r.map)) << r.type;
        // The track holds one keyframe, so 0 is the only valid position. Positions 1 and -1 test
        // both sides of the range and give -1.
        EXPECT_EQ(Real("sequence_track_get_keyframe", {t->id, 1}), -1) << r.type;
        EXPECT_EQ(Real("sequence_track_get_keyframe", {t->id, -1}), -1) << r.type;
    }
    // Sprite-frames tracks give no map.
    CSequenceBaseTrack* frames = Track(kTrackSpriteFrames);
    KeyChannelMap keys;
    keys.Set(0, new CSpriteFramesTrackKey());
    // The keyframe really is stored, so the -1 that follows comes from the track's type and not
    // from an empty track.
    ASSERT_TRUE(frames->keyframeStore->AddKeyframe(0, 1, false, false, keys));
    EXPECT_EQ(Real("sequence_track_get_keyframe", {frames->id, 0}), -1);
}

// A real key's "curve_index": an embedded curve is looked up among its track's own curves, any other
// in the curve table; a curve found in neither gives -1.
TEST_F(SequenceBuiltins, KeyframeMapCurveIndices) {
    CSequenceBaseTrack* t = Track(kTrackReal);
    CAnimCurve* own = AnimCurve_Create();
    // This curve belongs to the track, while the next one is only in the curve table. The second
    // row asks for the table curve as an embedded one and must give -1, which shows that an
    // embedded key does not fall back to the table.
    t->AddOwnedCurve(own);
    CAnimCurve* table = AnimCurve_Create();
    struct Row {
        int32_t embedded, curveIndex;
        double expected;
    };
    // The fourth row uses the index after the newest curve, which no curve has, and the last uses
    // -1, the value for no curve.
    const Row rows[] = {
        {1, own->index, double(own->index)}, {1, table->index, -1}, {0, table->index, double(table->index)},
        {0, table->index + 1, -1},           {0, -1, -1},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        auto* key = new CRealTrackKey();
        key->embedded = rows[i].embedded;
        key->curveIndex = rows[i].curveIndex;
        KeyChannelMap keys;
        keys.Set(0, key);
        // Row i gets a keyframe at position i with length 1, so the keyframes do not overlap and
        // keyframe i is always row i. Row 2, for example, covers 2 to 3.
        ASSERT_TRUE(t->keyframeStore->AddKeyframe(static_cast<float>(i), 1, false, false, keys));
        const auto map =
            static_cast<int32_t>(Real("sequence_track_get_keyframe", {t->id, static_cast<int>(i)}));
        // The expected number is written the way MapEntries writes it, so a curve that is not
        // found must appear as "curve_index=-1.000000". The entry has to be present even then.
        EXPECT_EQ(MapEntries(map).count("curve_index=" + std::to_string(rows[i].expected)), 1u) << i;
    }
}

TEST_F(SequenceBuiltins, ConstructorsMakeTheClassOfEachType) {
    struct Row {
        const char* builtin;
        int32_t type;
        const char* className;
    };
    // Types without a class of their own get the general one: track types 1 and 14 are plain
    // SequenceTrack, and key type 16 is plain SequenceKeyframeData. Keyframes share one class
    // whatever their type, so the type has to be checked through keyKind below.
    const Row rows[] = {
        {"sequence_track_new", 1, "SequenceTrack"},
        {"sequence_track_new", 3, "SequenceRealTrack"},
        {"sequence_track_new", 4, "SequenceColourTrack"},
        {"sequence_track_new", 8, "SequenceClipMaskTrack"},
        {"sequence_track_new", 14, "SequenceTrack"},
        {"sequence_keyframe_new", 3, "SequenceKeyframe"},
        {"sequence_keyframe_new", 16, "SequenceKeyframe"},
        {"sequence_keyframedata_new", 1, "SequenceGraphicKeyframeData"},
        {"sequence_keyframedata_new", 2, "SequenceAudioKeyframeData"},
        {"sequence_keyframedata_new", 4, "SequenceColourKeyframeData"},
        {"sequence_keyframedata_new", 7, "SequenceSequenceKeyframeData"},
        {"sequence_keyframedata_new", 13, "SequenceSpriteFramesKeyframeData"},
        {"sequence_keyframedata_new", 15, "SequenceMessageEventKeyframeData"},
        {"sequence_keyframedata_new", 16, "SequenceKeyframeData"},
    };
    for (const Row& r : rows) {
        const ScriptValue made = Call(r.builtin, {r.type});
        ASSERT_NE(made.Obj(), nullptr) << r.builtin << " " << r.type;
        EXPECT_STREQ(made.Obj()->className, r.className) << r.builtin << " " << r.type;
    }
    // A keyframe made for a type takes that type's keys only.
    const ScriptValue keyframe = Call("sequence_keyframe_new", {5});
    EXPECT_EQ(static_cast<CKeyframe*>(keyframe.Obj())->keyKind, KeyKind::kBool);
    // The class name alone would not prove that the requested type number was stored, so the type
    // field is checked as well.
    EXPECT_EQ(static_cast<CSequenceBaseTrack*>(Call("sequence_track_new", {13}).Obj())->type,
              kTrackSpriteFrames);
    EXPECT_STREQ(Call("animcurve_channel_new", {}).Obj()->className, "AnimationCurveChannel");
    EXPECT_STREQ(Call("animcurve_point_new", {}).Obj()->className, "CurvePoint");
}

TEST_F(SequenceBuiltins, CurvesAreMadeFoundAndEvaluated) {
    const ScriptValue made = Call("animcurve_create", {});
    auto* curve = static_cast<CAnimCurve*>(made.Obj());
    ASSERT_NE(curve, nullptr);
    // The name "x" is used twice on purpose, at positions 0 and 2, so that a lookup by name has to
    // choose. "y" is at position 1 and is the only channel given points.
    for (const char* name : {"x", "y", "x"}) {
        auto* c = new CAnimCurveChannel();
        c->name = SequenceText_Copy(name);
        curve->AddChannel(c);
    }
    auto* p0 = new CCurvePoint();
    auto* p1 = new CCurvePoint();
    // The first point keeps its defaults and the second is at position 1 with value 8. The channel
    // rises in a straight line between them, so evaluating at 0.25 gives 8 * 0.25 = 2.
    p1->posx = 1;
    p1->value = 8;
    curve->channels[1]->AddPoint(p0);
    curve->channels[1]->AddPoint(p1);
    EXPECT_EQ(Call("animcurve_get", {curve->index}).Obj(), curve);
    EXPECT_EQ(Call("animcurve_get", {made}).Obj(), curve);
    EXPECT_EQ(Real("animcurve_exists", {made}), 1);
    EXPECT_EQ(Real("animcurve_exists", {curve->index}), 1);
    EXPECT_EQ(Real("animcurve_exists", {Obj(Call("sequence_create", {}).Obj())}), 0);
    EXPECT_EQ(Call("animcurve_get_channel", {made, "x"}).Obj(), curve->channels[0]); // the first of that name
    EXPECT_EQ(Call("animcurve_get_channel", {curve->index, 1}).Obj(), curve->channels[1]);
    EXPECT_EQ(Real("animcurve_get_channel", {made, "z"}), -1);
    // An index that no curve has gives -1, just like a channel name that is not found. A struct of
    // the wrong kind raises an error instead, as the Errors test shows.
    EXPECT_EQ(Real("animcurve_get_channel", {curve->index + 1, 0}), -1);
    EXPECT_EQ(Real("animcurve_get_channel_index", {made, "y"}), 1);
    EXPECT_EQ(Real("animcurve_get_channel_index", {made, "z"}), -1);
    // Evaluation takes the channel struct itself, not a curve and a channel name, so the channel
    // is fetched first.
    const ScriptValue channel = Call("animcurve_get_channel", {made, "y"});
    EXPECT_EQ(Real("animcurve_channel_evaluate", {channel, 0.25}), 2);
    EXPECT_EQ(Real("animcurve_destroy", {made}), -1);
    // The curve has left the table, so it no longer exists for this built-in even when its struct
    // is given.
    EXPECT_EQ(Real("animcurve_exists", {made}), 0);
    EXPECT_EQ(Error("animcurve_get", {made}), "<no error>"); // the struct itself is still a curve
}

TEST_F(SequenceBuiltins, Errors) {
    CSequence* file = Sequence_Create();
    // The flag marks the sequence as one that came with the game, which sequence_destroy refuses
    // to delete. The curve below gets its matching flag for animcurve_destroy.
    file->fromFile = true;
    CAnimCurve* gameCurve = AnimCurve_Create();
    gameCurve->fromGameData = true;
    const ScriptValue curve = Call("animcurve_create", {});
    // A null channel makes the count 1 with nothing behind it. Index 0 then passes the range check
    // and gives "specified channel is invalid", while index 1 gives "out of range", so the two
    // errors can be told apart.
    static_cast<CAnimCurve*>(curve.Obj())->AddChannel(nullptr);
    const ScriptValue seq = Call("sequence_create", {});
    // A track is a real struct but not a sequence, so it reaches the check of the struct's kind
    // rather than the lookup by index or name.
    const ScriptValue track = Call("sequence_track_new", {1});
    struct Row {
        const char* builtin;
        std::vector<ScriptValue> args;
        const char* error;
    };
    // Messages are compared in full. Some do not carry the built-in's own name: sequence_track_new
    // reports as "sequencetrack_new()" and animcurve_channel_evaluate as
    // "animcurvechannel_evaluate()". Rows with too few or too many arguments test the count check,
    // which must come before the arguments are read.
    const Row rows[] = {
        {"sequence_destroy", {}, "sequence_destroy() - requires a sequence ID or object"},
        {"sequence_destroy", {track}, "sequence_destroy() - specified sequence not valid"},
        {"sequence_destroy", {"nothing"}, "sequence_destroy() - specified sequence not valid"},
        {"sequence_destroy",
         {file->index},
         "sequence_destroy() - can't delete a sequence created in the IDE"},
        {"sequence_exists", {1, 2}, "sequence_exists() - requires a sequence ID or struct"},
        {"sequence_get", {}, "sequence_get() - requires a sequence ID"},
        {"sequence_get", {track}, "sequence_get() - specified sequence not valid"},
        {"sequence_get", {77}, "sequence_get() - specified sequence not valid"},
        {"sequence_length", {seq}, "sequence_length() - wrong number of arguments"},
        {"sequence_fps", {seq}, "sequence_fps() - wrong number of arguments"},
        {"sequence_loopmode", {seq, 1, 2}, "sequence_loopmode() - wrong number of arguments"},
        {"sequence_name", {seq}, "sequence_name() - wrong number of arguments"},
        {"sequence_get_length", {}, "sequence_get_length() - wrong number of arguments"},
        {"sequence_get_fps", {}, "sequence_get_fps() - wrong number of arguments"},
        {"sequence_get_loopmode", {}, "sequence_get_loopmode() - wrong number of arguments"},
        {"sequence_get_name", {}, "sequence_get_name() - wrong number of arguments"},
        {"sequence_get_tracks", {}, "sequence_get_tracks() - wrong number of arguments"},
        {"sequence_track_get_name", {}, "sequence_track_get_name() - wrong number of arguments"},
        {"sequence_track_get_type", {}, "sequence_track_get_type() - wrong number of arguments"},
        {"sequence_track_get_numkeyframes",
         {},
         "sequence_track_get_numkeyframes() - wrong number of arguments"},
        {"sequence_track_get_tracks", {}, "sequence_track_get_tracks() - wrong number of arguments"},
        {"sequence_track_get_animcurves", {}, "sequence_track_get_animcurves() - wrong number of arguments"},
        {"sequence_track_get_keyframe", {track}, "sequence_track_get_keyframe() - wrong number of arguments"},
        {"sequence_track_new", {}, "sequencetrack_new() - requires a type parameter"},
        {"sequence_track_new", {12}, "Unsupported track type"},
        {"sequence_keyframe_new", {}, "sequencekeyframe_new() - requires a type parameter"},
        {"sequence_keyframe_new", {8}, "Unsupported keyframe type"},
        {"sequence_keyframedata_new", {}, "sequencekeyframedata_new() - requires a type parameter"},
        {"sequence_keyframedata_new", {11}, "Unsupported keyframe type"},
        {"animcurve_destroy", {}, "animcurve_destroy() - requires a curve ID or object"},
        {"animcurve_destroy", {seq}, "animcurve_destroy() - specified curve not valid"},
        {"animcurve_destroy", {99}, "animcurve_destroy() - specified curve not valid"},
        {"animcurve_destroy",
         {gameCurve->index},
         "animcurve_destroy() - can't delete a curve created in the IDE"},
        {"animcurve_exists", {}, "animcurve_exists() - requires an animcurve ID or struct"},
        {"animcurve_get", {}, "animcurve_get() - requires a curve ID"},
        {"animcurve_get", {seq}, "animcurve_get() - specified curve not valid"},
        {"animcurve_get", {99}, "animcurve_get() - specified curve not valid"},
        {"animcurve_get_channel", {curve}, "animcurve_get_channel() - wrong number of arguments"},
        {"animcurve_get_channel",
         {seq, 0},
         "animcurve_get_channel() - invalid object specified as curve object (either null or wrong type)"},
        {"animcurve_get_channel",
         {curve, 1},
         "animcurve_get_channel() - specified channel index out of range"},
        {"animcurve_get_channel", {curve, 0}, "animcurve_get_channel() - specified channel is invalid"},
        {"animcurve_get_channel_index", {curve}, "animcurve_get_channel_index() - wrong number of arguments"},
        {"animcurve_get_channel_index",
         {seq, "x"},
         "animcurve_get_channel_index() - specified curve not valid"},
        {"animcurve_get_channel_index",
         {99, "x"},
         "animcurve_get_channel_index() - specified curve not valid"},
        {"animcurve_get_channel_index",
         {curve, 0},
         "animcurve_get_channel_index() - channel must be specified by name"},
        {"animcurve_channel_evaluate", {curve}, "animcurvechannel_evaluate() - wrong number of arguments"},
        {"animcurve_channel_evaluate",
         {curve, 0.5},
         "animcurvechannel_evaluate() - first parameter is not valid animation curve channel"},
    };
    for (const Row& r : rows) {
        // Every row must raise exactly its text. A call that raises nothing yields "<no error>"
        // and fails the row too.
        EXPECT_EQ(Error(r.builtin, r.args), r.error) << r.builtin;
    }
    // Nothing was destroyed by the refused calls.
    EXPECT_TRUE(Sequence_Exists(file->index));
    // The refusal has to come before any removal, so the protected curve must still be in the
    // table after its row has run.
    EXPECT_TRUE(AnimCurve_Exists(gameCurve->index));
    // sequence_exists reads a name as an index: the argument reader refuses it.
    EXPECT_NE(Error("sequence_exists", {"walk"}).find("expecting a Number"), std::string::npos);
}

} // namespace
