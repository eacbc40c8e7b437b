// Sequence playback driven frame by frame in a running room: heads advance and wrap by playback mode,
// passed message and moment keys are delivered, instance tracks make, drive and release their
// instances, audio tracks start sounds at the offset of the head (through a recording audio stand-in).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/code/game_header.h"
#include "engine/core/gc.h"
#include "engine/core/instance.h"
#include "engine/core/instance_selection.h"
#include "engine/core/method_value.h"
#include "engine/sequence/sequence_instance.h"
#include "engine/world/async_event.h"
#include "engine/world/instance_animation.h"
#include "engine/world/instance_commands.h"
#include "engine/world/instance_state.h"
#include "engine/world/sequence_events.h"
#include "engine/world/sequence_playback.h"
#include "tests/support/sequence_builder.h"
#include "tests/support/sequence_game.h"

namespace {

using namespace seqbuild;
using namespace sequencegame;

class SequencePlaybackTest : public SequenceGame {
protected:
    CSequenceInstance* InstanceOf(const CLayerSequenceElement* element) { return SequenceInstance_Get(element->instance); }
};

// Puts the key on channel 0 of a new keyframe and finds that keyframe again by its frame. The
// exact float comparison works because both sides come from the same value; if the store holds no
// keyframe at that frame, the answer is null.
CKeyframe* EventKey(CKeyframeStore* store, float frame, CTrackKeyBase* key) {
    KeyChannelMap keys;
    key->channel = 0;
    keys.Set(0, key);
    store->AddKeyframe(frame, 0, false, false, keys);
    for (CKeyframe* k : store->keyframes)
        if (k->frame == frame) return k;
    return nullptr;
}

// One key can carry several texts, and their order in the vector is the order in which the tests
// expect them to be broadcast.
CMessageEventKey* Message(std::vector<const char*> texts) {
    auto* key = new CMessageEventKey();
    for (const char* t : texts) key->events.push_back(SequenceText_Copy(t));
    return key;
}

// Moments record the self they ran with.
std::vector<PLObjectBase*> g_momentSelves;
// Only the self is of interest here, so the result goes back untouched.
RValue& MomentBody(PLObjectBase* self, PLObjectBase*, RValue& result, int, RValue**) {
    g_momentSelves.push_back(self);
    return result;
}

// At 30 frames a second in 60 steps a second the head moves 0.5 frame a step, so 60 frames take
// 120 steps.
TEST_F(SequencePlaybackTest, AOneShotAt30FpsIn60FpsStepsFinishesAfter120StepsWithItsLastKeysQueued) {
    CSequence* sequence = Table(60, 30, 0);
    // 59.75 lies between the heads of step 119 (59.5) and step 120 (60), so only the final step
    // can pass this key. The moment below sits exactly on the end, which the same step must still
    // include.
    EventKey(sequence->messageEventKeyframes, 59.75f, Message({"last"}));
    auto* moment = new CMomentEventKey();
    EventKey(sequence->momentKeyframes, 60, moment);
    RValue* slot = moment->FindSlotByName("event");
    ASSERT_NE(slot, nullptr);
    RValue_MakeMethod(slot, MomentBody, nullptr);
    // The barrier comes after the method is stored, because only then does slot->obj hold the
    // object that the collector must know the key refers to.
    GC_WriteBarrier(moment, slot->obj);
    // The list is a global and outlives a single test, so it is emptied before this sequence can
    // add to it.
    g_momentSelves.clear();
    CSequenceInstance* instance = InstanceOf(Place(sequence));
    ASSERT_NE(instance, nullptr);

    // 119 x 0.5 = 59.5, which a float holds exactly: one step short of the end, with both keys
    // still ahead.
    driver.Step(119);
    EXPECT_FLOAT_EQ(instance->headPosition, 59.5f);
    EXPECT_FALSE(instance->finished);
    EXPECT_TRUE(Broadcasts().empty());
    driver.Step();
    EXPECT_FLOAT_EQ(instance->headPosition, 60);
    EXPECT_TRUE(instance->finished);
    ASSERT_EQ(Broadcasts().size(), 1u);
    EXPECT_EQ(Broadcasts()[0].message, "last");
    EXPECT_EQ(g_momentSelves, std::vector<PLObjectBase*>{instance}) << "moments run with the sequence instance as self";
    // Further steps leave the head at 60 and must not deliver the keys near the end a second time.
    driver.Step(3);
    EXPECT_FLOAT_EQ(instance->headPosition, 60);
    EXPECT_EQ(Broadcasts().size(), 1u) << "a finished instance passes nothing more";
}

// A step moves the head 0.5 frame along its direction in a sequence of 10 frames, and the rows
// start close enough to an end for one step to cross it.
TEST_F(SequencePlaybackTest, LoopAndPingPongWrapAtTheEnds) {
    struct Row {
        const char* what;
        int32_t mode;
        float head, direction;
        float headAfter, directionAfter;
    };
    // From 9.8 the step reaches 10.3, which is 0.3 too far: a loop carries on from 0.3, while
    // ping-pong goes back to 10 - 0.3 = 9.7 and turns round. From 0.2 backward it reaches -0.3,
    // giving 9.7 in a loop and 0.3 in ping-pong.
    const Row rows[] = {
        {"loop forward", 1, 9.8f, 1, 0.3f, 1},
        {"loop backward", 1, 0.2f, -1, 9.7f, -1},
        {"ping-pong off the end", 2, 9.8f, 1, 9.7f, -1},
        {"ping-pong off the start", 2, 0.2f, -1, 0.3f, 1},
    };
    for (const Row& r : rows) {
        // A new sequence and element for each row, so no head position or direction carries over
        // from the row before.
        CSequenceInstance* instance = InstanceOf(Place(Table(10, 30, r.mode)));
        instance->headPosition = r.head;
        instance->headDirection = r.direction;
        driver.Step();
        EXPECT_NEAR(instance->headPosition, r.headAfter, 1e-4) << r.what;
        EXPECT_EQ(instance->headDirection, r.directionAfter) << r.what;
        EXPECT_TRUE(instance->wrapped) << r.what;
        EXPECT_FALSE(instance->finished) << r.what;
    }
}

// The handler makes a second listener while "one" is being delivered. Delivery counts then show
// which texts the newcomer receives: 1 for "one", then 2 for "two" and 2 for "three", 5 in all.
TEST_F(SequencePlaybackTest, MessageTextsAreDeliveredOneByOneAndNotToInstancesMadeDuringTheirDelivery) {
    CSequence* sequence = Table(60, 30, 0);
    EventKey(sequence->messageEventKeyframes, 0.25f, Message({"one", "two", "three"}));
    Command_InstanceCreateDepth(kListener, 0, 0, 0);
    std::vector<std::pair<int32_t, int32_t>> deliveries; // (instance id, map)
    // Runs inside the event, so EventDataMapIndex is read while the map of the text being
    // delivered is current.
    OnEvent() = [&](CInstance* self) {
        if (g_CurrentEventType != 7) return;
        deliveries.emplace_back(self->id, EventDataMapIndex);
        // Only the first delivery makes a listener. Without this condition each delivery would add
        // another and the expected count of 5 would not hold.
        if (deliveries.size() == 1) Command_InstanceCreateDepth(kListener, 0, 0, 0);
    };
    CLayerSequenceElement* element = Place(sequence);
    driver.Step();

    // One key with three texts gives three broadcasts, not one.
    ASSERT_EQ(Broadcasts().size(), 3u);
    const char* texts[] = {"one", "two", "three"};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(Broadcasts()[i].type, "sequence event");
        EXPECT_EQ(Broadcasts()[i].element, element->id);
        EXPECT_EQ(Broadcasts()[i].message, texts[i]);
    }
    // The first listener gets all three; the one made during "one" gets "two" and "three".
    ASSERT_EQ(deliveries.size(), 5u);
    // Deliveries are grouped by text: index 0 is "one", 1 and 2 are "two" to two different
    // instances, 3 and 4 are "three". Comparing the maps ties each group to its own broadcast.
    EXPECT_EQ(deliveries[0].second, Broadcasts()[0].map);
    EXPECT_EQ(deliveries[1].second, Broadcasts()[1].map);
    EXPECT_NE(deliveries[1].first, deliveries[2].first);
    EXPECT_EQ(deliveries[2].second, Broadcasts()[1].map);
    EXPECT_EQ(deliveries[4].second, Broadcasts()[2].map);
    // Once delivery is over no map is current, so code outside the event cannot pick up the last
    // one.
    EXPECT_EQ(EventDataMapIndex, -1);
}

// The key at 30 lies between the head after the first step (0.5) and the position set afterwards
// (40), so it would be broadcast if the jump counted as playing through those frames.
TEST_F(SequencePlaybackTest, AHeadSetByScriptPassesNoKeysInThatStep) {
    CSequence* sequence = Table(60, 30, 0);
    EventKey(sequence->messageEventKeyframes, 30, Message({"skipped"}));
    CSequenceInstance* instance = InstanceOf(Place(sequence));
    driver.Step();
    // Both positions are set together, leaving no distance between the previous head and the
    // current one for a key to lie in. The pause then keeps the head at exactly 40.
    instance->headPosition = instance->previousHeadPosition = 40; // what layer_sequence_headpos does
    instance->paused = true;
    driver.Step();
    EXPECT_TRUE(Broadcasts().empty());
    EXPECT_FLOAT_EQ(instance->headPosition, 40);
}

// An instance track of obj_driven over frames 0..10 with a position track moving it from (0, 0) to
// (20, 40) over that span.
CSequence* DrivingSequence() {
    // The sequence is 20 frames long and the instance key covers only the first 10, so a test can
    // move the head past the key while the sequence is still playing.
    CSequence* sequence = Table(20, 30, 0);
    CSequenceBaseTrack* track = SequenceTrack_Create(kTrackInstance);
    auto* key = new CInstanceTrackKey();
    key->objectIndex = kDriven;
    Key(track, 0, 10, key);
    CSequenceParameterTrack* position = RealParameter(track, "position");
    // Positions between the two keys are interpolated: at head 0.5 the instance is 0.5 / 10 of the
    // way, at (1, 2), and at head 5 its x is 10.
    KeyXY(position, 0, 1, 0, 0);
    KeyXY(position, 10, 1, 20, 40);
    sequence->AddTrackFront(track);
    return sequence;
}

// Follows one instance through its whole life: made by the first step, moved by the position
// track, hidden once the head leaves the key and destroyed with the element.
TEST_F(SequencePlaybackTest, AnInstanceTrackMakesDrivesHidesAndDestroysItsInstance) {
    CLayerSequenceElement* element = Place(DrivingSequence());
    CSequenceInstance* instance = InstanceOf(element);
    driver.Step(); // head 0.5
    ASSERT_EQ(instance->startedInstances.size(), 1u);
    const int32_t id = instance->startedInstances.begin()->second.instanceId;
    auto* driven = static_cast<CInstance*>(CInstance_Find(id));
    ASSERT_NE(driven, nullptr);
    EXPECT_EQ(driven->objectIndex, kDriven);
    EXPECT_TRUE(driven->flags & kInstanceFlagInSequence);
    EXPECT_EQ(driven->sequenceInstance, instance);
    EXPECT_NEAR(driven->x, 1, 1e-4);
    EXPECT_NEAR(driven->y, 2, 1e-4);
    driver.Step(9); // head 5
    EXPECT_NEAR(driven->x, 10, 1e-4);
    EXPECT_TRUE(driven->flags & kInstanceFlagVisible);
    // 21 steps of 0.5 put the head at 10.5, beyond the key's end at 10. The instance is hidden but
    // kept, as the pointer is still used below.
    driver.Step(11); // head 10.5: past its key
    EXPECT_FALSE(driven->flags & kInstanceFlagVisible);

    // The flag is read through the old pointer after the removal, so this relies on destruction
    // marking the instance first and not freeing it at once.
    Layer_RemoveElementById(Room_GetCurrent(), element->id, false, false);
    EXPECT_TRUE(driven->flags & kInstanceFlagDeleted) << "made by the sequence, destroyed with it";
}

// An instance a sequence makes is in that sequence already when its pre-create and create events run,
// whether it is made on the element's layer (the first update) or at a depth (no layer).
TEST_F(SequencePlaybackTest, InstancesASequenceMakesAreInItWhenTheirCreateEventsRun) {
    // The state is copied at the moment of each event; looking at the instance afterwards could
    // not tell whether the flags were set before or after its events ran.
    struct Seen {
        int32_t event;
        bool inSequence, madeBySequence;
        PLObjectBase* sequenceInstance;
    };
    std::vector<Seen> seen;
    OnEvent() = [&](CInstance* self) {
        if (self->objectIndex != kWatcher) return;
        seen.push_back({g_CurrentEventType, (self->flags & kInstanceFlagInSequence) != 0,
                        (self->flags & kInstanceFlagMadeBySequence) != 0, self->sequenceInstance});
    };
    for (const bool onLayer : {true, false}) {
        seen.clear();
        CSequence* sequence = Table(20, 30, 0);
        CSequenceBaseTrack* track = SequenceTrack_Create(kTrackInstance);
        auto* key = new CInstanceTrackKey();
        key->objectIndex = kWatcher;
        Key(track, 0, 10, key);
        sequence->AddTrackFront(track);
        CSequenceInstance* instance = InstanceOf(Place(sequence));
        if (onLayer) {
            driver.Step();
        } else {
            // This path makes the instance without a driver step, so the test puts the sequence on
            // the stack itself; the local entry lives until the call has returned.
            SequenceStackEntry pushed(sequence);
            SequenceInstance_CreateTrackInstances(instance, sequence->firstTrack, -1, -1, -1);
        }
        // Exactly two events are expected for the watcher, pre-create first and create second.
        ASSERT_EQ(seen.size(), 2u) << onLayer;
        EXPECT_EQ(seen[0].event, kEventPreCreate) << onLayer;
        EXPECT_EQ(seen[1].event, kEventCreate) << onLayer;
        for (const Seen& s : seen) {
            EXPECT_TRUE(s.inSequence) << onLayer << " event " << s.event;
            EXPECT_TRUE(s.madeBySequence) << onLayer << " event " << s.event;
            EXPECT_EQ(s.sequenceInstance, instance) << onLayer << " event " << s.event;
        }
    }
}

TEST_F(SequencePlaybackTest, MirroredPlacementsFlipOneScaleOfTheDrivenInstance) {
    struct Row {
        const char* what;
        float xscale, yscale;
        float angle, imageXScale, imageYScale;
    };
    // The angle is compared as stored, so -360 is not treated as 0 even though it is a full turn.
    const Row rows[] = {
        {"mirrored left to right: x scale and a half turn", -1, 1, -360, -1, 1},
        {"mirrored top to bottom at the node's own angle: y scale", 1, -1, 0, 1, -1},
    };
    for (const Row& r : rows) {
        CLayerSequenceElement* element = Place(DrivingSequence());
        element->xscale = r.xscale;
        element->yscale = r.yscale;
        // The flags are set together with the scales and before the step, since the first update
        // already places the driven instance.
        element->overrideFlags = 0x8000 | 0x80000;
        driver.Step();
        CSequenceInstance* instance = InstanceOf(element);
        auto* driven = static_cast<CInstance*>(CInstance_Find(instance->startedInstances.begin()->second.instanceId));
        ASSERT_NE(driven, nullptr) << r.what;
        EXPECT_NEAR(driven->imageAngle, r.angle, 1e-3) << r.what;
        EXPECT_EQ(driven->imageXScale, r.imageXScale) << r.what;
        EXPECT_EQ(driven->imageYScale, r.imageYScale) << r.what;
    }
}

// The first step applies the position track at head 0.5, giving x = 1. Four more steps take the
// head to 2.5, where a track still being applied would pull x back to 5 instead of leaving the 50
// set here.
TEST_F(SequencePlaybackTest, AnApplyOnceTrackMovesTheInstanceOnceThenLeavesItToScripts) {
    CSequence* sequence = DrivingSequence();
    // DrivingSequence adds one track with one child, so the first child of the first track is the
    // position track.
    static_cast<CSequenceBaseTrack*>(sequence->firstTrack->firstChild)->evalFlag = true;
    CSequenceInstance* instance = InstanceOf(Place(sequence));
    driver.Step();
    auto* driven = static_cast<CInstance*>(CInstance_Find(instance->startedInstances.begin()->second.instanceId));
    ASSERT_NE(driven, nullptr);
    EXPECT_NEAR(driven->x, 1, 1e-4);
    Instance_SetPosition(driven, 50, 50);
    driver.Step(4);
    EXPECT_EQ(driven->x, 50);
}

// The same override runs in two orders: before the first update it decides which object is made,
// after it the instance already made is destroyed and the track stays without one.
TEST_F(SequencePlaybackTest, OverridingTheObjectBeforeTheFirstUpdateMakesTheNewObjectAfterwardsNothing) {
    for (const bool before : {true, false}) {
        CSequenceInstance* instance = InstanceOf(Place(DrivingSequence()));
        CSequence* sequence = Sequence_Data(instance->sequence);
        // The sequence is on the stack only for the length of the call, so push and pop must stay
        // paired around it.
        auto override = [&] {
            SequenceStack_Push(sequence);
            SequenceInstance_CreateTrackInstances(instance, sequence->firstTrack, -3, kListener, -1);
            SequenceStack_Pop();
        };
        if (before) override();
        driver.Step();
        const int32_t first = instance->startedInstances.begin()->second.instanceId;
        if (before) {
            auto* made = static_cast<CInstance*>(CInstance_Find(first));
            ASSERT_NE(made, nullptr);
            EXPECT_EQ(made->objectIndex, kListener);
            continue;
        }
        override();
        EXPECT_TRUE(static_cast<CInstance*>(CInstance_Find(first))->flags & kInstanceFlagDeleted);
        driver.Step();
        // The entry stays in startedInstances with id -1, and another step with the head still
        // inside the key does not make a new instance.
        EXPECT_EQ(instance->startedInstances.begin()->second.instanceId, -1) << "nothing replaces it";
    }
}

// Both sequences exist before the loop because each key needs the index of the other. The result
// is a cycle, a plays b and b plays a, which would recurse without end if it were followed.
TEST_F(SequencePlaybackTest, ASequenceThatPlaysItselfIsNotEnteredAgain) {
    CSequence* a = Table(20, 30, 1);
    CSequence* b = Table(20, 30, 1);
    for (auto [outer, inner] : {std::pair{a, b}, std::pair{b, a}}) {
        CSequenceBaseTrack* track = SequenceTrack_Create(kTrackSequence);
        auto* key = new CSequenceTrackKey();
        key->sequence = inner->index;
        Key(track, 0, 20, key);
        outer->AddTrackFront(track);
    }
    CSequenceInstance* instance = InstanceOf(Place(a));
    driver.Step(3);
    // The evaluated tree shows where the cycle is cut: the node for b has its sequence, and its
    // child, which would be a again, has none.
    const TrackEvalNode* node = instance->activeTracks;
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->primarySequence, b);
    ASSERT_NE(node->firstChild, nullptr);
    EXPECT_EQ(node->firstChild->primarySequence, nullptr) << "a, inside b inside a, is not played";
    // Gathering the objects walks the same cycle, so it has to come to an end as well; neither
    // sequence has an instance track, hence the empty result.
    EXPECT_TRUE(Sequence_GetObjects(a).empty());
}

// A sprite timed by a looping sequence of its own: four sprite-frames keys of one frame each, 30 frames
// a second, in a 60-step game: the position moves 0.5 a step and the image index follows it; an index
// set by a script moves the position there first.
CSequence* g_frames = nullptr;
// Stands in for the lookup of a sprite's own sequence. Sprites other than kFourSprite get null,
// and g_frames must be filled before the reader is installed.
CSequence* FramesOf(int32_t sprite) { return sprite == kFourSprite ? g_frames : nullptr; }

TEST_F(SequencePlaybackTest, ASpriteTimedByItsOwnSequenceFollowsItsPosition) {
    g_frames = Table(4, 30, 1);
    CSequenceBaseTrack* track = SequenceTrack_Create(kTrackSpriteFrames);
    for (int i = 0; i < 4; ++i) {
        auto* key = new CSpriteFramesTrackKey();
        key->imageIndex = i;
        Key(track, static_cast<float>(i), 1, key);
    }
    g_frames->AddTrackFront(track);
    SequencePlayback_SetFrameSequenceReader(FramesOf);
    // The mode is global, so the value found here is put back at the end of the test, as the
    // reader is.
    const bool versionTwo = GameHeader_IsVersionTwoMode();
    GameHeader_SetVersionTwoMode(true);
    CInstance* instance = Command_InstanceCreateDepth(kDriven, 0, 0, 0);
    ASSERT_NE(instance, nullptr);
    Instance_SetSpriteIndex(instance, kFourSprite);

    struct Row {
        const char* what;
        float setIndex; // < 0: left alone
        float position, image;
    };
    // The rows build on one another and must stay in this order. Setting the index to 3 moves the
    // position to 3 and the step adds 0.5, giving 3.5; the next step reaches 4, the sequence's
    // length, and wraps to 0.
    const Row rows[] = {
        {"half a frame", -1, 0.5f, 0.5f},
        {"one frame", -1, 1, 1},
        {"a script sets frame 3: the position jumps there, then moves", 3, 3.5f, 3.5f},
        {"the loop wraps", -1, 0, 0},
    };
    for (const Row& r : rows) {
        if (r.setIndex >= 0) instance->imageIndex = r.setIndex;
        Instance_AdvanceAnimation(instance);
        EXPECT_FLOAT_EQ(instance->sequenceFramePosition, r.position) << r.what;
        EXPECT_FLOAT_EQ(instance->imageIndex, r.image) << r.what;
    }
    GameHeader_SetVersionTwoMode(versionTwo);
    SequencePlayback_SetFrameSequenceReader(nullptr);
}

// ---- Audio ----------------------------------------------------------------------------------------------

struct AudioCall {
    // One recorded call. The value is meaningful only for "offset", where it is in seconds, and
    // "free" has no voice, so it stores -1.
    std::string what;
    int32_t voice;
    float value;
};
std::vector<AudioCall> g_audio;
int32_t g_nextVoice = 0;

// The entries are matched to the members of SequenceAudioOps by position, so their order must
// follow that struct. The setters with empty bodies record nothing and so do not disturb the call
// counts the test checks.
const SequenceAudioOps kRecordingAudio = {
    [] { return 7; },
    [](int32_t) { g_audio.push_back({"free", -1, 0}); },
    [](int32_t, int32_t, int32_t, float) {
        // Records the voice number before the return hands it out and counts up, so the first play
        // is voice 0 and the second is voice 1.
        g_audio.push_back({"play", g_nextVoice, 0});
        return g_nextVoice++;
    },
    [](int32_t voice) { g_audio.push_back({"stop", voice, 0}); },
    [](int32_t voice, float seconds) { g_audio.push_back({"offset", voice, seconds}); },
    [](int32_t, float) {},
    [](int32_t, float) {},
    [](int32_t, float, float, float) {},
    [](int32_t) { return false; },
    [](int32_t voice) { g_audio.push_back({"pause", voice, 0}); },
    [](int32_t voice) { g_audio.push_back({"resume", voice, 0}); },
};

TEST_F(SequencePlaybackTest, AudioKeysStartAtTheHeadsOffsetAndRestartWhenTheHeadStops) {
    SequenceAudio_Set(&kRecordingAudio);
    g_audio.clear();
    g_nextVoice = 0;
    CSequence* sequence = Table(60, 30, 0);
    CSequenceBaseTrack* track = SequenceTrack_Create(kTrackAudio);
    auto* key = new CAudioTrackKey();
    key->soundIndex = 3;
    Key(track, 10, 30, key);
    sequence->AddTrackFront(track);
    CLayerSequenceElement* element = Place(sequence);
    CSequenceInstance* instance = InstanceOf(element);
    instance->headPosition = 15; // the step takes it to 15.5: 5.5 frames into the key at 30 a second
    driver.Step();
    // The voice has to exist before it can be given an offset, so "play" comes first. The offset
    // is in seconds: 5.5 frames / 30 = about 0.183.
    ASSERT_EQ(g_audio.size(), 2u);
    EXPECT_EQ(g_audio[0].what, "play");
    EXPECT_EQ(g_audio[1].what, "offset");
    EXPECT_NEAR(g_audio[1].value, 5.5f / 30, 1e-5);
    driver.Step(4);
    EXPECT_EQ(g_audio.size(), 2u) << "the voice plays on while the head moves on";

    instance->speedScale = 0; // the head stops: the voice starts again from the head's offset
    driver.Step();
    // Three calls join the first two: the old voice is stopped, a new one is played and its offset
    // is set.
    ASSERT_EQ(g_audio.size(), 5u);
    EXPECT_EQ(g_audio[2].what, "stop");
    EXPECT_EQ(g_audio[3].what, "play");
    EXPECT_EQ(g_audio[4].what, "offset");
    // Voice 1 shows that the offset went to the new voice and not to the stopped voice 0.
    EXPECT_EQ(g_audio[4].voice, 1);

    // The element goes while the recording table is still installed, because its removal makes the
    // "free" call that is checked next; only then is the table taken away.
    Layer_RemoveElementById(Room_GetCurrent(), element->id, false, false);
    EXPECT_EQ(g_audio.back().what, "free");
    SequenceAudio_Set(nullptr);
}

} // namespace
