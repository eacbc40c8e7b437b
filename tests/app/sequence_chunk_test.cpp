// The sequence, animation-curve and timeline chunks read from builder-made game data files: every
// track type with tags, owned and embedded curves, sub-tracks and keys; event functions, messages and
// moments with their preparation; a sprite's frame sequence; and damaged records that fail the load.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/app/anim_curve_chunk.h"
#include "engine/app/game_data_bytes.h"
#include "engine/app/game_file_header.h"
#include "engine/app/sequence_chunk.h"
#include "engine/app/sprite_chunk.h"
#include "engine/app/timeline_chunk.h"
#include "engine/core/code/builtin_table.h"
#include "engine/core/code/game_header.h"
#include "engine/render/sprite.h"
#include "engine/render/sprite_table.h"
#include "engine/sequence/anim_curve.h"
#include "engine/sequence/sequence.h"
#include "engine/world/events.h"
#include "engine/world/timelines.h"
#include "tests/core/collector_test_scope.h"
#include "tests/support/built_file_bytes.h"
#include "tools/game_data_builder/game_data_image.h"

namespace {

using Bytes = std::vector<uint8_t>;
using namespace gamedata;
using testsupport::Chunk;
using testsupport::Get;
using testsupport::Set;

// Does nothing when called. It is there so that the name seq_test_step resolves to a function,
// which lets the tests tell a bound event function or moment from one whose name finds nothing.
void TestStep(RValue&, PLObjectBase*, PLObjectBase*, int, RValue*) {}

// Sets the two fields that an index-like key needs. The track type decides what a means once
// loaded: 7 on a graphic track becomes spriteIndex, 3 on a sprite-frames track imageIndex, 2 on an
// audio track soundIndex. Keys with a value, text, colour or curve are filled in by hand in
// FullSequence.
SequenceKeyDef Key(int32_t a, int32_t channel = 0) {
    SequenceKeyDef k;
    k.channel = channel;
    k.a = a;
    return k;
}
SequenceKeyframeDef Frame(float frame, std::vector<SequenceKeyDef> keys, float length = 1) {
    SequenceKeyframeDef k;
    k.frame = frame;
    k.length = length;
    k.keys = std::move(keys);
    return k;
}
// Puts the TW prefix before the model, so callers pass the bare type name. A test that needs a
// model without the prefix has to overwrite the field afterwards, as the damaged-records test does
// with X.
SequenceTrackDef Track(const std::string& model, const std::string& name, std::vector<SequenceKeyframeDef> keyframes = {}) {
    SequenceTrackDef t;
    t.model = "TW" + model;
    t.name = name;
    t.keyframes = std::move(keyframes);
    return t;
}
// Makes a curve with exactly one channel, and the type goes to that channel, not to the curve. The
// channel's name comes from the curve's, so owned gives owned_channel, while an unnamed embedded
// curve gets an unnamed channel.
CurveDef Curve(const std::string& name, int32_t type, std::vector<CurvePointDef> points) {
    CurveDef c;
    c.name = name;
    CurveChannelDef channel;
    channel.name = name.empty() ? "" : name + "_channel";
    channel.type = type;
    channel.points = std::move(points);
    c.channels.push_back(channel);
    return c;
}

// A sequence with a track of every type, in file order (ids from 0 in reading order):
//   0 group {1 graphic, 2 sprite frames}, 3 real (tags 3 and 4, two resources), 4 colour (invisible,
//   disabled), 5 audio, 6 bool, 7 string, 8 sequence, 9 instance, 10 clip mask {11 mask, 12 subject},
//   13 graphic linked to 14, 14 graphic. Link ids count through the whole chunk: `firstId` is the id of
// the sequence's first track there.
SequenceDef FullSequence(const std::string& name, int32_t firstId = 0) {
    SequenceDef s;
    s.name = name;
    s.playbackMode = 1;
    s.playbackSpeed = 12.5f;
    s.playbackSpeedType = 1;
    s.length = 10;
    s.xOrigin = 3;
    s.yOrigin = -4;
    s.volume = 0.5f;
    SequenceKeyDef hello;
    hello.channel = 2;
    // The empty text in the middle must keep its place: it loads as a null entry, so the key still
    // has three events and bye stays at index 2.
    hello.messages = {"hello", "", "bye"};
    // The frames are out of order on purpose, so the test sees the sorting as well as the
    // snapping. Against the length of 10, 9.9999 is 0.0001 short and snaps, while 9.9997 is 0.0003
    // short and does not, which puts the tolerance between the two.
    s.messages = {Frame(9.9999f, {hello}), Frame(9.9997f, {hello}), Frame(10.5f, {hello})};

    SequenceTrackDef group = Track("GroupTrack", "group");
    group.subTracks = {Track("GraphicTrack", "sprite", {Frame(0, {Key(7)}, 5)}),
                       Track("SpriteFramesTrack", "frames", {Frame(0, {Key(3)})})};
    SequenceTrackDef real = Track("RealTrack", "x");
    real.subType = 2;
    real.traits = 5;
    real.evalFlag = true;
    real.interpolation = 1;
    real.tags = {{3, 0}, {4, 0}};
    // Only the TWAnimCurve resource becomes an owned curve. The second one, of another type, must
    // be passed over without failing the load or adding to ownedCurves.
    real.resources = {TrackResourceDef{"TWAnimCurve", Curve("owned", 0, {{0, 0}, {1, 4}})}, TrackResourceDef{"TWOther", {}}};
    SequenceKeyDef tableKey;
    tableKey.value = 1.5f;
    tableKey.curveIndex = 0;
    SequenceKeyDef embeddedKey;
    // The two keys of this track cover both ways to name a curve: the first by index into the
    // curve table, this one by a curve stored inside the key. It sits on channel 1, so a lookup on
    // the default channel 0 would not find it.
    embeddedKey.channel = 1;
    embeddedKey.value = -2;
    embeddedKey.embeddedCurve = Curve("", 2, {{0, 0}, {1, 1}});
    real.keyframes = {Frame(0, {tableKey}, 2), Frame(2, {embeddedKey}, 3)};
    SequenceTrackDef colour = Track("ColourTrack", "colour");
    SequenceKeyDef red;
    // The top bit is set, so the colour has to come through as a full unsigned 32-bit word.
    red.colour = 0x80FF0000u;
    colour.keyframes = {Frame(1, {red})};
    // Kinds 1 and 2 are the ones that turn visibility and enabling off. The x track carries kinds
    // 3 and 4 instead and must stay visible and enabled.
    colour.tags = {{1, 0}, {2, 0}};
    SequenceKeyDef sound = Key(2);
    sound.b = 1;
    sound.c = 1;
    SequenceKeyDef words;
    words.text = "words";
    SequenceTrackDef clip = Track("ClipMaskTrack", "clip");
    clip.subTracks = {Track("ClipMask_Mask", "mask"), Track("ClipMask_Subject", "subject")};
    SequenceTrackDef linked = Track("GraphicTrack", "linked", {Frame(4, {Key(9)})});
    // A tag of kind 0 carries a link id. The target is the fifteenth track in reading order, hence
    // 14 past the first id, and it is read after this track, so the link cannot be resolved while
    // the record is being read. Adding or removing a track before the target changes this number.
    linked.tags = {{0, firstId + 14}};
    s.tracks = {group,
                real,
                colour,
                Track("AudioTrack", "audio", {Frame(0, {sound})}),
                Track("BoolTrack", "bool", {Frame(0, {Key(0x101)}), Frame(1, {Key(0x100)})}),
                Track("StringTrack", "string", {Frame(0, {words})}),
                Track("SequenceTrack", "nested", {Frame(0, {Key(1)})}),
                Track("InstanceTrack", "instance", {Frame(0, {Key(4)})}),
                clip,
                linked,
                Track("GraphicTrack", "target", {Frame(0, {Key(1)})})};
    // Five entries for five cases: one that binds, two event numbers that bind nothing (-1 and 9),
    // one empty name, and one valid-looking number whose function does not exist.
    s.eventFunctions = {{3, "seq_test_step"}, {-1, "seq_test_step"}, {0, ""}, {9, "seq_test_step"}, {4, "no_such_function"}};
    SequenceKeyDef moment;
    moment.text = "seq_test_step";
    SequenceKeyDef missing;
    missing.text = "no_such_function";
    // One moment whose function exists and one whose function does not, so that preparation can be
    // checked on both outcomes.
    s.moments = {Frame(5, {moment}), Frame(6, {missing})};
    return s;
}

class SequenceChunkTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        int32_t id = -1;
        // The function table is not cleared between suites or repeated runs in one process, so the
        // function is added only when the name is not found yet.
        if (!Code_Function_Find("seq_test_step", &id)) Code_Function_Add("seq_test_step", TestStep, 0);
    }
    void SetUp() override {
        Sequence_FreeAll();
        TimeLine_Init();
    }
    void TearDown() override {
        // The tests fill global tables, so everything they may have loaded is emptied here,
        // including the sprites and the game header that only some of them read.
        Sequence_FreeAll();
        TimeLine_FreeAll();
        Sprite_Init();
        GameHeader_Reset();
    }
    // Builds the file and reads its curve, sequence and timeline chunks as one chunk pass (with its
    // sprites first when `sprites` is set); `patch` may damage it first.
    bool Load(const GameDataContents& g, const std::function<void(Bytes&)>& patch = nullptr, bool sprites = false) {
        // The builder's own check must accept the contents even in the tests that expect a failed
        // load. Damage the builder would refuse is therefore applied through patch, on the
        // finished bytes.
        EXPECT_EQ(CheckGameData(g), "");
        // The file goes into the fixture's member instead of a local because the view below points
        // into it, and the buffer then outlives the call. The patch has to run before the view is
        // made.
        bytes = WriteGameData(g);
        if (patch) patch(bytes);
        const GameDataView view{bytes.data(), bytes.size()};
        error.clear();
        // Starts the counting of track ids that link tags refer to. It must come before the
        // sprites, because the tracks of their frame sequences take the first numbers of the pass.
        Sequence_BeginChunkPass();
        if (sprites) {
            const auto [gen8, gen8Length] = Chunk(bytes, "GEN8");
            const auto [sprt, sprtLength] = Chunk(bytes, "SPRT");
            if (!GameHeader_ReadFirstPass(bytes.data() + gen8, gen8Length, view, &error) ||
                !Sprite_Load(bytes.data() + sprt, sprtLength, view, &error))
                return false;
        }
        // Curves are read first so that they take the lowest table indices and the curves owned by
        // tracks follow them. The first failure ends the loop, which leaves that chunk's message
        // in error and the later chunks unread.
        for (const char* tag : {"ACRV", "SEQN", "TMLN"}) {
            const auto [at, length] = Chunk(bytes, tag);
            const uint8_t* body = bytes.data() + at;
            // The loader is picked by the tag's first letter, which works while the three tags
            // begin with different letters. Another tag starting with A or S would go to the wrong
            // loader, and one with any other letter to TimeLine_Load.
            const bool ok = tag[0] == 'A'   ? AnimCurve_Load(body, length, view, &error)
                            : tag[0] == 'S' ? Sequence_Load(body, length, view, &error)
                                            : TimeLine_Load(body, length, view, &error);
            if (!ok) return false;
        }
        return true;
    }
    static std::vector<std::string> Names(CSequenceBaseTrack* first) {
        std::vector<std::string> names;
        for (CSequenceBaseTrack* t = first; t; t = t->nextSibling) names.push_back(t->name ? t->name : "");
        return names;
    }
    // Searches one level of siblings and does not go down into sub-tracks, so a child is reached
    // by starting from its parent's firstChild. The first match wins, and null is returned when no
    // track has the name.
    static CSequenceBaseTrack* Named(CSequenceBaseTrack* first, const char* name) {
        for (CSequenceBaseTrack* t = first; t; t = t->nextSibling)
            if (t->name && std::string(t->name) == name) return t;
        return nullptr;
    }
    template <class K>
    static K* KeyOf(CSequenceBaseTrack* t, size_t keyframe = 0, int32_t channel = 0) {
        // Reads the track's own store, not the one a linked track supplies. The cast below is
        // unchecked, so K must be the key class of the track's type. A missing store or a keyframe
        // index out of range gives null.
        CKeyframeStore* store = t->GetKeyframeStore();
        if (!store || keyframe >= store->keyframes.size()) return nullptr;
        return static_cast<K*>(store->keyframes[keyframe]->channels.Get(channel));
    }

    // As a member, the scope is built before SetUp and destroyed after TearDown, so it spans the
    // freeing of the tables as well as the test body.
    CollectorTestScope scope;
    Bytes bytes;
    std::string error;
};

TEST_F(SequenceChunkTest, EveryTrackTypeLoadsWithItsKeysTagsCurvesAndSubTracksAtEveryAlignment) {
    // Names of four lengths move the chunks after the string table through the four alignments, so
    // that key sections start both on and off a multiple of 4 of the chunk.
    for (const std::string name : {"seq_full", "seq_full1", "seq_full12", "seq_full123"}) {
        SCOPED_TRACE(name);
        GameDataContents g;
        g.animCurves = {Curve("wave", 1, {{0, 0}, {0.5f, 1}, {1, 0}}), Curve("ramp", 0, {{0, 0}, {1, 1}})};
        // Slot 1 is written with offset 0 and adds no tracks. A full sequence has 15 tracks, so
        // with 0 to 14 used by slot 0 the twins start at 15 and 30.
        g.sequences = {FullSequence(name), std::nullopt, FullSequence("twin", 15), FullSequence("twin", 30)};
        // SetUp ran once, before the loop, so each pass must empty the tables itself. Without this
        // the curves of the previous name would stay and wave would not be index 0 again.
        Sequence_FreeAll();
        AnimCurve_FreeAll();
        // Track ids are compared relative to this number, taken just before the load, so the test
        // does not depend on how many tracks were made earlier in the process.
        const int32_t firstId = TrackMap_NextId();
        ASSERT_TRUE(Load(g)) << error;

        ASSERT_EQ(Sequence_TableLength(), 4);
        CSequence* s = Sequence_Data(0);
        ASSERT_NE(s, nullptr);
        EXPECT_STREQ(s->name, name.c_str());
        EXPECT_EQ(s->loopmode, 1);
        EXPECT_FLOAT_EQ(s->playbackSpeed, 12.5f);
        EXPECT_EQ(s->playbackSpeedType, 1);
        EXPECT_FLOAT_EQ(s->length, 10);
        EXPECT_FLOAT_EQ(s->xorigin, 3);
        EXPECT_FLOAT_EQ(s->yorigin, -4);
        EXPECT_FLOAT_EQ(s->volume, 0.5f);
        EXPECT_TRUE(s->fromFile);

        // Messages: 9.9999 snaps onto the length (and then 10.5 follows it), 9.9997 stays.
        std::vector<float> frames;
        for (const CKeyframe* k : s->messageEventKeyframes->keyframes) frames.push_back(k->frame);
        EXPECT_EQ(frames, (std::vector<float>{9.9997f, 10, 10.5f}));
        auto* message = static_cast<CMessageEventKey*>(s->messageEventKeyframes->keyframes[1]->channels.Get(2));
        ASSERT_NE(message, nullptr);
        ASSERT_EQ(message->events.size(), 3u);
        EXPECT_STREQ(message->events[0], "hello");
        EXPECT_EQ(message->events[1], nullptr);
        // The file gives this keyframe the length 1, the default of Frame, yet a message keyframe
        // loads with length 0.
        EXPECT_EQ(s->messageEventKeyframes->keyframes[1]->length, 0);

        // Top-level tracks and sub-tracks in the reverse of their file order.
        EXPECT_EQ(Names(s->firstTrack), (std::vector<std::string>{"target", "linked", "clip", "instance", "nested",
                                                                    "string", "bool", "audio", "colour", "x", "group"}));
        EXPECT_STREQ(s->lastTrack->name, "group");
        CSequenceBaseTrack* group = Named(s->firstTrack, "group");
        EXPECT_EQ(Names(group->firstChild), (std::vector<std::string>{"frames", "sprite"}));
        EXPECT_EQ(group->firstChild->parent, group);
        EXPECT_EQ(group->id, firstId);
        EXPECT_EQ(Names(Named(s->firstTrack, "clip")->firstChild), (std::vector<std::string>{"subject", "mask"}));

        struct TypeRow {
            const char* name;
            int32_t type;
            const char* className;
        };
        const TypeRow types[] = {{"group", kTrackGroup, "SequenceTrack"},       {"x", kTrackReal, "SequenceRealTrack"},
                                 {"colour", kTrackColour, "SequenceColourTrack"}, {"audio", kTrackAudio, "SequenceTrack"},
                                 {"bool", kTrackBool, "SequenceTrack"},          {"string", kTrackString, "SequenceTrack"},
                                 {"nested", kTrackSequence, "SequenceTrack"},    {"instance", kTrackInstance, "SequenceTrack"},
                                 {"clip", kTrackClipMask, "SequenceClipMaskTrack"}};
        for (const TypeRow& r : types) {
            CSequenceBaseTrack* t = Named(s->firstTrack, r.name);
            ASSERT_NE(t, nullptr) << r.name;
            EXPECT_EQ(t->type, r.type) << r.name;
            EXPECT_STREQ(t->className, r.className) << r.name;
        }
        // Children are reversed like the top-level tracks, so the graphic track, written first, is
        // the group's lastChild and the sprite-frames track its firstChild.
        EXPECT_EQ(KeyOf<CGraphicTrackKey>(group->lastChild)->spriteIndex, 7);
        EXPECT_FLOAT_EQ(group->lastChild->GetKeyframeStore()->keyframes[0]->length, 5);
        EXPECT_EQ(KeyOf<CSpriteFramesTrackKey>(group->firstChild)->imageIndex, 3);

        auto* real = static_cast<CSequenceParameterTrack*>(Named(s->firstTrack, "x"));
        EXPECT_EQ(real->subType, 2);
        EXPECT_EQ(real->traits, 5);
        EXPECT_TRUE(real->evalFlag);
        EXPECT_EQ(real->interpolation, 1);
        EXPECT_TRUE(real->HasTagMap()); // kinds 3 and 4 make no tag
        EXPECT_TRUE(real->IsVisible());
        EXPECT_TRUE(real->IsEnabled());
        ASSERT_EQ(real->ownedCurves.size(), 1u);
        CAnimCurve* owned = real->ownedCurves[0];
        EXPECT_STREQ(owned->channels[0]->name, "owned_channel");
        // An owned curve gets a slot in the global curve table and can be found by index there and
        // through its track. An embedded curve, checked below, stays out of the table and has the
        // index -1.
        EXPECT_EQ(AnimCurve_Data(owned->index), owned);
        EXPECT_EQ(real->FindOwnedCurve(owned->index), owned);
        auto* tableKey = KeyOf<CRealTrackKey>(real);
        EXPECT_FLOAT_EQ(tableKey->value, 1.5f);
        EXPECT_EQ(tableKey->curveIndex, 0);
        EXPECT_EQ(tableKey->embeddedCurve, nullptr);
        auto* embeddedKey = KeyOf<CRealTrackKey>(real, 1, 1);
        EXPECT_FLOAT_EQ(embeddedKey->value, -2);
        ASSERT_NE(embeddedKey->embeddedCurve, nullptr);
        EXPECT_EQ(embeddedKey->embeddedCurve->index, -1);
        EXPECT_FALSE(AnimCurve_Contains(embeddedKey->embeddedCurve));
        EXPECT_FLOAT_EQ(embeddedKey->embeddedCurve->channels[0]->Evaluate(0.5f), 0.5f);

        CSequenceBaseTrack* colour = Named(s->firstTrack, "colour");
        EXPECT_FALSE(colour->IsVisible());
        EXPECT_FALSE(colour->IsEnabled());
        EXPECT_EQ(KeyOf<CColorTrackKey>(colour)->colour, 0x80FF0000u);
        auto* sound = KeyOf<CAudioTrackKey>(Named(s->firstTrack, "audio"));
        EXPECT_EQ(sound->soundIndex, 2);
        EXPECT_EQ(sound->emitterIndex, 1);
        EXPECT_EQ(sound->playbackMode, 1);
        // The stored words are 0x101 and 0x100. Both are nonzero but only the first is true, so
        // the value comes from the low end of the word and not from a plain test against zero.
        EXPECT_TRUE(KeyOf<CBoolTrackKey>(Named(s->firstTrack, "bool"), 0)->value);
        EXPECT_FALSE(KeyOf<CBoolTrackKey>(Named(s->firstTrack, "bool"), 1)->value);
        EXPECT_STREQ(KeyOf<CStringTrackKey>(Named(s->firstTrack, "string"))->value, "words");
        EXPECT_EQ(KeyOf<CSequenceTrackKey>(Named(s->firstTrack, "nested"))->sequence, 1);
        EXPECT_EQ(KeyOf<CInstanceTrackKey>(Named(s->firstTrack, "instance"))->objectIndex, 4);

        // The link names a track read after it: its keys went into its own store; now it resolves.
        CSequenceBaseTrack* linked = Named(s->firstTrack, "linked");
        CSequenceBaseTrack* target = Named(s->firstTrack, "target");
        // The linked track keeps the key it was written with, sprite 9, in its own store, while
        // EffectiveKeyframeStore answers with the target's store. Code that wants the keys that
        // count must ask for the effective one.
        EXPECT_EQ(KeyOf<CGraphicTrackKey>(linked)->spriteIndex, 9);
        EXPECT_EQ(linked->GetLinkedTrack(), target);
        EXPECT_EQ(linked->GetKeyCount(), 1);
        EXPECT_EQ(linked->EffectiveKeyframeStore(), target->GetKeyframeStore());
        // A later sequence's link ids count on through the chunk: the twin links to its own target.
        CSequenceBaseTrack* twinLinked = Named(Sequence_Data(3)->firstTrack, "linked");
        // The twin in slot 3 starts at 30, so its link id is 30 + 14 = 44. Ids restarted for each
        // sequence would miss this track.
        EXPECT_EQ(twinLinked->GetLinkedTrack(), Named(Sequence_Data(3)->firstTrack, "target"));
        EXPECT_EQ(target->GetKeyCount(), 1);

        // Event functions: the empty name counts for nothing; -1 and 9 count and bind nothing.
        EXPECT_EQ(s->eventFunctionCount, 4);
        ASSERT_EQ(s->eventFunctions.size(), 1u);
        EXPECT_EQ(s->eventFunctions[0].first, 3);

        // The entry with offset 0 has the defaults; a shared name finds the lower slot.
        CSequence* empty = Sequence_Data(1);
        ASSERT_NE(empty, nullptr);
        EXPECT_EQ(empty->index, 1);
        EXPECT_TRUE(empty->fromFile);
        EXPECT_FLOAT_EQ(empty->playbackSpeed, 30);
        EXPECT_FLOAT_EQ(empty->volume, 1);
        EXPECT_EQ(empty->firstTrack, nullptr);
        EXPECT_EQ(Sequence_Find("twin"), 2);
        EXPECT_EQ(Sequence_Find("TWIN"), -1);
        EXPECT_STREQ(Sequence_GetName(3), "twin");

        // Curves of the chunk first, then the tracks' owned curves.
        EXPECT_EQ(AnimCurve_Find("wave"), 0);
        EXPECT_EQ(AnimCurve_Find("ramp"), 1);
        EXPECT_TRUE(AnimCurve_Data(0)->fromGameData);
        EXPECT_FALSE(owned->fromGameData);
        ASSERT_EQ(AnimCurve_Data(0)->channels[0]->points.size(), 3u);
        EXPECT_EQ(AnimCurve_Data(0)->channels[0]->curveType, 1);
        EXPECT_FLOAT_EQ(AnimCurve_Data(1)->channels[0]->Evaluate(0.25f), 0.25f);
    }
}

TEST_F(SequenceChunkTest, PreparationBindsEventFunctionsAndMomentsAndFreesTheMomentNames) {
    GameDataContents g;
    g.sequences = {FullSequence("seq")};
    ASSERT_TRUE(Load(g)) << error;
    CSequence* s = Sequence_Data(0);
    // The keys are fetched before preparation so that the same objects can be compared before and
    // after it.
    auto* bound = static_cast<CMomentEventKey*>(s->momentKeyframes->keyframes[0]->GetFirstChannelKey());
    auto* unbound = static_cast<CMomentEventKey*>(s->momentKeyframes->keyframes[1]->GetFirstChannelKey());
    EXPECT_STREQ(bound->eventName, "seq_test_step");
    EXPECT_TRUE(Sequence_Prepare());
    EXPECT_EQ(bound->eventName, nullptr);
    // The name is released even when it found no function, so a moment cannot be bound by name
    // again after preparation.
    EXPECT_EQ(unbound->eventName, nullptr);
    // A bound event holds a method object and an unbound one holds a number, so the kind of the
    // slot tells the two apart.
    EXPECT_EQ(bound->FindSlotByName("event")->Kind(), VALUE_OBJECT);
    EXPECT_EQ(unbound->FindSlotByName("event")->Kind(), VALUE_REAL);
    // Event number 3 in the file is the one that appears under event_step. The names checked below
    // got no function and hold -1.
    EXPECT_EQ(s->FindSlotByName("event_step")->Kind(), VALUE_OBJECT);
    for (const char* unset : {"event_create", "event_step_begin", "event_broadcast_message"}) {
        const RValue* v = s->FindSlotByName(unset);
        ASSERT_EQ(v->Kind(), VALUE_REAL) << unset;
        EXPECT_EQ(v->real, -1) << unset;
    }
    // The bound methods live as long as the sequence.
    GC_StressCollect();
    // After a forced collection the method survives only if it can be reached from what the
    // sequence holds, so this fails if the key's slot is not followed.
    EXPECT_TRUE(CollectorTestScope::Alive(bound->FindSlotByName("event")->obj));
}

TEST_F(SequenceChunkTest, TimelinesLoadTheirMomentsWithTheirCode) {
    GameDataContents g;
    g.codeNames = {"tl_code0", "tl_code1"};
    // Each moment is a time and a code index, where -1 means no code. The other two slots separate
    // an absent timeline from one that exists without a name.
    g.timelines = {TimelineDef{"tl_walk", {{0, 1}, {15, -1}, {40, 0}}}, std::nullopt, TimelineDef{"", {}}};
    ASSERT_TRUE(Load(g)) << error;
    EXPECT_EQ(TimeLine_Number(), 3);
    // The absent slot counts in the table's length but not as used. It also reports a placeholder
    // name, whereas the unnamed timeline reports null.
    EXPECT_EQ(TimeLine_CountUsed(), 2);
    EXPECT_STREQ(TimeLine_Name(0), "tl_walk");
    EXPECT_STREQ(TimeLine_Name(1), "<undefined>");
    EXPECT_EQ(TimeLine_Name(2), nullptr);
    EXPECT_EQ(TimeLine_Find("tl_walk"), 0);
    const CTimeLine* t = TimeLine_Data(0);
    ASSERT_EQ(t->GetMomentCount(), 3);
    EXPECT_EQ(t->GetMomentTime(2), 40);
    ASSERT_NE(t->GetMoment(0)->event, nullptr);
    ASSERT_NE(t->GetMoment(0)->event->code, nullptr);
    // A moment without code still has its event object, so callers must test the code pointer and
    // not just the event.
    EXPECT_EQ(t->GetMoment(1)->event->code, nullptr);
    EXPECT_NE(t->GetMoment(2)->event->code, nullptr);
    EXPECT_TRUE(TimeLine_Prepare());
}

// A sprite whose frame sequence has one sprite-frames track.
SpriteDef FramedSprite() {
    SpriteDef sprite;
    sprite.name = "spr_seq";
    sprite.recordVersion = 3;
    sprite.frames = {0};
    SequenceDef frames;
    frames.name = "spr_seq";
    frames.length = 4;
    // Differs from the origin that the sprite test gives the sprite itself, 5 and 9, so the result
    // shows which of the two was taken.
    frames.xOrigin = 7;
    frames.yOrigin = -11;
    // One track only, so a framed sprite uses up exactly one link id. The two keyframes are what
    // GetKeyCount reports later.
    frames.tracks = {Track("SpriteFramesTrack", "frames", {Frame(0, {Key(0)}), Frame(2, {Key(1)})})};
    sprite.sequence = frames;
    return sprite;
}

// Link ids are the ids the tracks get as the chunk pass reads them: the sprites' frame sequences come
// before the sequence chunk, so a sequence's first track after one framed sprite is number 1.
TEST_F(SequenceChunkTest, LinkIdsCountTheTracksOfSpritesReadBeforeTheSequences) {
    GameDataContents g;
    g.texturePages.push_back({0, 0, {'R', 'A', 'W', ' '}});
    g.textureItems.resize(1);
    g.sprites = {FramedSprite()};
    g.sequences = {FullSequence("seq_after_sprite", 1)};
    const int32_t firstId = TrackMap_NextId();
    ASSERT_TRUE(Load(g, nullptr, true)) << error;
    ASSERT_NE(Sprite_Data(0)->frameSequence, nullptr);
    EXPECT_EQ(Sprite_Data(0)->frameSequence->firstTrack->id, firstId);
    CSequence* s = Sequence_Data(0);
    ASSERT_NE(s, nullptr);
    CSequenceBaseTrack* target = Named(s->firstTrack, "target");
    // One id for the sprite's single track, then 14 more to get from the sequence's first track to
    // its fifteenth, the target.
    EXPECT_EQ(target->id, firstId + 1 + 14);
    EXPECT_EQ(Named(s->firstTrack, "linked")->GetLinkedTrack(), target);
}

// The record's sequence offset names a reserved word with the sequence's record after it, and the
// sprite takes the sequence's origin.
TEST_F(SequenceChunkTest, ASpriteLoadsItsFrameSequence) {
    GameDataContents g;
    g.texturePages.push_back({0, 0, {'R', 'A', 'W', ' '}});
    g.textureItems.resize(1);
    SpriteDef sprite = FramedSprite();
    sprite.xOrigin = 5;
    sprite.yOrigin = 9;
    sprite.nineSlice = std::vector<int32_t>{1, 2, 3, 4, 1, 0, 0, 0, 0, 0};
    g.sprites = {sprite};
    // The chunks are read by hand here rather than through Load, because the test looks into the
    // sprite record's words before the sprites are loaded.
    bytes = WriteGameData(g);
    const GameDataView view{bytes.data(), bytes.size()};
    const auto [gen8, gen8Length] = Chunk(bytes, "GEN8");
    ASSERT_TRUE(GameHeader_ReadFirstPass(bytes.data() + gen8, gen8Length, view, &error)) << error;
    const auto [sprt, length] = Chunk(bytes, "SPRT");
    // The chunk body starts with a count, so the first record's offset is the second word. Offsets
    // are counted from the start of the file, which is why they index bytes directly.
    const uint32_t record = Get(bytes, sprt + 4);
    const uint32_t sequenceAt = Get(bytes, record + 76);
    EXPECT_EQ(Get(bytes, sequenceAt), 0u);                       // the reserved word
    // Both records begin with the offset of their name, and equal names share one string in the
    // file, so equal words show that the sequence's record starts right after the reserved word.
    EXPECT_EQ(Get(bytes, sequenceAt + 4), Get(bytes, record));   // the record, named "spr_seq" as the sprite is
    ASSERT_TRUE(Sprite_Load(bytes.data() + sprt, length, view, &error)) << error;
    const CSprite* s = Sprite_Data(0);
    ASSERT_NE(s->frameSequence, nullptr);
    EXPECT_STREQ(s->frameSequence->name, "spr_seq");
    EXPECT_EQ(s->xOrigin, 7);
    EXPECT_EQ(s->yOrigin, -11);
    // A sprite's frame sequence belongs to the sprite and takes no slot in the sequence table.
    EXPECT_EQ(Sequence_TableLength(), 0);
    ASSERT_NE(s->frameSequence->firstTrack, nullptr);
    EXPECT_EQ(s->frameSequence->firstTrack->GetKeyCount(), 2);
    EXPECT_TRUE(s->hasNineSlice);
    // Held while the sequences are.
    GC_StressCollect();
    EXPECT_TRUE(CollectorTestScope::Alive(s->frameSequence->firstTrack));
    // Emptying the sprite (as replacing or assigning it does) drops the sequence with the frames it
    // played; the playback speed stays.
    CSprite* emptied = Sprite_Data(0);
    const float speed = emptied->playbackSpeed;
    emptied->Free();
    EXPECT_EQ(emptied->frameSequence, nullptr);
    EXPECT_EQ(emptied->playbackSpeed, speed);
}

TEST_F(SequenceChunkTest, DamagedRecordsFailTheLoadWithAMessage) {
    struct Row {
        const char* what;
        std::function<void(GameDataContents&)> make;
        std::function<void(Bytes&)> patch;
        const char* message;
    };
    // The first track is valid, so the load fails with one track already built, and the table must
    // still end up empty.
    auto unknown = [](GameDataContents& g) {
        SequenceDef s;
        s.name = "seq_bad";
        s.tracks = {Track("GroupTrack", "ok"), Track("NoSuchTrack", "bad")};
        g.sequences = {s};
    };
    // Gives each of the three chunks a record, so that the patches below have a first record to
    // damage.
    auto plain = [](GameDataContents& g) {
        g.animCurves = {Curve("wave", 0, {{0, 0}})};
        g.sequences = {FullSequence("seq")};
        g.timelines = {TimelineDef{"tl", {{1, -1}}}};
    };
    // The word at `offset` of the first record of a chunk (records start after the offset table).
    auto record = [](Bytes& b, const char* tag, size_t tableAt) {
        const auto [at, length] = Chunk(b, tag);
        (void)length;
        // For curves and sequences tableAt is 8, since a word comes before the count at 4. The
        // timeline chunk starts with its count, so its table begins at 4.
        return static_cast<size_t>(Get(b, at + tableAt));
    };
    // Each patch overwrites a single word and leaves the file's size alone. The large counts also
    // probe the arithmetic: 0x40000000 offsets of 4 bytes make 2^32 bytes, which would wrap to 0
    // in 32 bits and slip past a careless bound check.
    const Row rows[] = {
        {"a model name that names no track", unknown, nullptr, "Sequence seq_bad: the track model \"TWNoSuchTrack\" is unknown"},
        {"a model name shorter than its prefix", [](GameDataContents& g) {
             SequenceDef s;
             s.tracks = {Track("", "")};
             // Set directly because Track would add the prefix. The sequence has no name, so the
             // message identifies it by its index, 0.
             s.tracks[0].model = "X";
             g.sequences = {s};
         }, nullptr, "Sequence 0: the track model \"X\" is unknown"},
        {"a sequence record at the end of the file", plain,
         [&](Bytes& b) { Set(b, Chunk(b, "SEQN").first + 8, static_cast<uint32_t>(b.size() - 8)); }, "Sequence"},
        {"a message count past the file", plain,
         [&](Bytes& b) { Set(b, record(b, "SEQN", 8) + 32, 0x7FFFFFFF); }, "Sequence seq: a record runs past"},
        {"a sequence count past the chunk", plain,
         [&](Bytes& b) { Set(b, Chunk(b, "SEQN").first + 4, 0x40000000); }, "Sequence chunk:"},
        {"a curve's channel count past the file", plain,
         [&](Bytes& b) { Set(b, record(b, "ACRV", 8) + 8, 0x7FFFFFFF); }, "Animation curve 0:"},
        {"a timeline's moment count past the file", plain,
         [&](Bytes& b) { Set(b, record(b, "TMLN", 4) + 4, 0x10000000); }, "Timeline 0:"},
        {"a curve channel past the sample limit", [](GameDataContents& g) {
             g.animCurves = {Curve("huge", 2, {{0, 0}, {0.5f, 1}, {1, 0}})};
             // The count comes to 65536 + 3 = 65539 samples from only three points, so the limit
             // has to be checked on the computed number and not on the size of the record.
             g.animCurves[0].channels[0].iterations = 1 << 14; // 2 x 2 x 2^14 + 3 samples
         }, nullptr, "Animation curve 0: a channel would make more samples than the load limit"},
        {"an embedded curve past the sample limit", [](GameDataContents& g) {
             SequenceDef s = FullSequence("seq");
             // Relies on the layout of FullSequence: track 1 is the real track and its second
             // keyframe holds the key with the embedded curve. Reordering either would make this
             // reach into an empty optional.
             s.tracks[1].keyframes[1].keys[0].embeddedCurve->channels[0].iterations = 1 << 20;
             g.sequences = {s};
         }, nullptr, "Sequence seq: a channel would make more samples than the load limit"},
        {"a timeline's name outside the file", plain,
         [&](Bytes& b) { Set(b, record(b, "TMLN", 4), static_cast<uint32_t>(b.size())); }, "Timeline 0: the name"},
    };
    for (const Row& r : rows) {
        GameDataContents g;
        r.make(g);
        EXPECT_FALSE(Load(g, r.patch)) << r.what;
        EXPECT_NE(error.find(r.message), std::string::npos) << r.what << ": " << error;
        // The table is checked for the rows whose message begins with Sequence. In the timeline
        // rows the sequences have already loaded when the failure comes, so their table is not
        // empty.
        if (std::string(r.message).rfind("Sequence", 0) == 0) {
            EXPECT_EQ(Sequence_TableLength(), 0) << r.what;
        }
        // All rows share one SetUp, so the sequences left by a timeline row must go before the
        // next row checks for an empty table.
        Sequence_FreeAll();
    }
}

} // namespace
