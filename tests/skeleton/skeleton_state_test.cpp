// The animation state: crossfades by the state data's mix durations (a property keyed by both
// animations, by the old one only, by the new one only), holding the previous entry through a mix,
// attachment keys during a mix, queued entries and their delays, event keys once per pass across loop
// wraps, completions, and the event threshold of an entry mixing out.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/skeleton/skeleton_state.h"
#include "tests/skeleton/skeleton_fixtures.h"

namespace {

using skeltest::Load;
using skeltest::Loaded;

constexpr float kTol = 1e-3f;

struct Rig {
    explicit Rig(const std::string& json) : loaded(Load(json)) {
        EXPECT_TRUE(loaded.data) << loaded.error;
        skeleton = std::make_unique<skel::Skeleton>(*loaded.data);
        data = std::make_unique<skel::AnimationStateData>(*loaded.data);
        state = std::make_unique<skel::AnimationState>(*data);
    }
    const skel::Animation* Anim(const char* name) const { return loaded.data->FindAnimation(name); }
    const skel::Bone& Bone(const char* name) const { return skeleton->bones[static_cast<size_t>(loaded.data->FindBone(name))]; }
    void Step(float seconds) {
        state->Update(seconds);
        state->Apply(*skeleton);
        skeleton->UpdateWorldTransform();
    }
    // Events since the last call as "name@track" (kEvent) and "complete" texts.
    std::vector<std::string> Events() {
        std::vector<std::string> out;
        for (const skel::StateEvent& e : state->TakeEvents()) {
            if (e.type == skel::StateEventType::kEvent)
                out.push_back(e.event->data->name + (e.event->hasString ? ":" + e.event->stringValue : ""));
            else if (e.type == skel::StateEventType::kComplete)
                out.push_back("complete");
        }
        return out;
    }
    Loaded loaded;
    std::unique_ptr<skel::Skeleton> skeleton;
    std::unique_ptr<skel::AnimationStateData> data;
    std::unique_ptr<skel::AnimationState> state;
};

// Walk for .5 s, then jump with a .4 s mix; .2 s later the mix is halfway (m = .5), walk at .7 and
// jump at .2:
//  tail y, keyed by both: walk -20 + 20*.7 = -6, jump -20 - 10 = -30 -> -18.
//  tail rotation, walk only: 90*.7 = 63 toward the setup 0 -> 31.5.
//  fin shear y, jump only: from setup 0 toward 60*.2/2 = 6 -> 3.
//  torso colour keyed by both: walk (.3, 0, .7, 1 - .7*(1 - 128/255)) and jump (0, 1, 0, .9) -> halves.
//  the arm's attachment, hidden by walk's key at .5, goes back to its setup attachment during the mix
//  (walk's attachment keys stop at once); the shade's gem key of jump acts at once.
// After the mix ends, jump alone: tail rotation back at the setup 0.
TEST(SkeletonState, CrossfadesFollowTheStateDataMixDurations) {
    Rig rig(skeltest::kSkeleton4);
    rig.skeleton->SetSkin(rig.loaded.data->FindSkin("red"));
    rig.data->SetMix(rig.Anim("walk"), rig.Anim("jump"), 0.4f);
    rig.state->SetAnimation(0, rig.Anim("walk"), true);
    rig.Step(0);
    rig.Step(0.5f);
    EXPECT_EQ(rig.skeleton->slots[2].attachment, nullptr);
    skel::TrackEntry* jump = rig.state->SetAnimation(0, rig.Anim("jump"), true);
    ASSERT_NE(jump, nullptr);
    EXPECT_FLOAT_EQ(jump->mixDuration, 0.4f);
    ASSERT_NE(jump->mixingFrom, nullptr);
    rig.Step(0.2f);
    EXPECT_NEAR(rig.Bone("tail").y, -18, kTol);
    EXPECT_NEAR(rig.Bone("tail").rotation, 31.5f, kTol);
    EXPECT_NEAR(rig.Bone("fin").shearY, 3, kTol);
    const skel::Colour& torso = rig.skeleton->slots[0].colour;
    EXPECT_NEAR(torso.r, 0.15f, kTol);
    EXPECT_NEAR(torso.g, 0.5f, kTol);
    EXPECT_NEAR(torso.b, 0.35f, kTol);
    EXPECT_NEAR(torso.a, (1 - 0.7f * (1 - 128 / 255.0f) + 0.9f) / 2, kTol);
    ASSERT_NE(rig.skeleton->slots[2].attachment, nullptr);
    EXPECT_EQ(rig.skeleton->slots[2].attachment->name, "armmesh");
    ASSERT_NE(rig.skeleton->slots[3].attachment, nullptr);
    EXPECT_EQ(rig.skeleton->slots[3].attachment->name, "gem");
    rig.Step(0.3f);
    EXPECT_NEAR(rig.Bone("tail").rotation, 0, kTol) << "walk's own keys have faded out at the mix's end";
    EXPECT_NEAR(rig.Bone("tail").y, -30, kTol);
    rig.Step(0);
    EXPECT_EQ(rig.state->Current(0)->mixingFrom, nullptr) << "the finished mix is dropped";
    // Without a mix set, the default mix (0) switches at once.
    rig.state->SetAnimation(0, rig.Anim("walk"), true);
    rig.Step(0);
    EXPECT_NEAR(rig.Bone("fin").shearY, 0, kTol);
    EXPECT_NEAR(rig.Bone("tail").y, -20, kTol);
}

// The same crossfade with the new entry holding the previous one: what walk alone keys (the tail's
// rotation, 90 per second of walk) stays at full strength through the mix (63 at walk's .7, 72 at .8,
// not 31.5 and 18 as it fades), then goes back to the setup 0 when the mix ends (walk's .9); what both
// key (the tail's y) and what jump alone keys (the fin's shear) mix as before.
TEST(SkeletonState, HoldingThePreviousEntryKeepsItsKeysAtFullStrengthThroughTheMix) {
    const struct {
        bool hold;
        float rotation[3]; // .2, .3 and .4 s into the .4 s mix
    } rows[] = {{false, {31.5f, 18, 0}}, {true, {63, 72, 0}}};
    for (const auto& r : rows) {
        Rig rig(skeltest::kSkeleton4);
        rig.data->SetMix(rig.Anim("walk"), rig.Anim("jump"), 0.4f);
        rig.state->SetAnimation(0, rig.Anim("walk"), true);
        rig.Step(0);
        rig.Step(0.5f);
        rig.state->SetAnimation(0, rig.Anim("jump"), true)->holdPrevious = r.hold;
        rig.Step(0.2f);
        EXPECT_NEAR(rig.Bone("tail").rotation, r.rotation[0], kTol) << r.hold;
        EXPECT_NEAR(rig.Bone("tail").y, -18, kTol) << r.hold;
        EXPECT_NEAR(rig.Bone("fin").shearY, 3, kTol) << r.hold;
        rig.Step(0.1f);
        EXPECT_NEAR(rig.Bone("tail").rotation, r.rotation[1], kTol) << r.hold;
        rig.Step(0.1f);
        EXPECT_NEAR(rig.Bone("tail").rotation, r.rotation[2], kTol) << r.hold;
        rig.Step(0.1f);
        EXPECT_EQ(rig.state->Current(0)->mixingFrom, nullptr) << r.hold;
        EXPECT_NEAR(rig.Bone("tail").rotation, 0, kTol) << r.hold;
    }
}

// An entry that was never applied is replaced, not mixed from.
TEST(SkeletonState, AnEntryNeverAppliedIsReplaced) {
    Rig rig(skeltest::kSkeleton4);
    rig.data->defaultMix = 0.5f;
    rig.state->SetAnimation(0, rig.Anim("walk"), true);
    skel::TrackEntry* jump = rig.state->SetAnimation(0, rig.Anim("jump"), true);
    EXPECT_EQ(jump->mixingFrom, nullptr);
    EXPECT_EQ(jump->mixDuration, 0) << "nothing shown before it";
    rig.Step(0);
    skel::TrackEntry* walk = rig.state->SetAnimation(0, rig.Anim("walk"), true);
    EXPECT_NE(walk->mixingFrom, nullptr);
    EXPECT_FLOAT_EQ(walk->mixDuration, 0.5f);
}

// Queued entries: with A (1 s, not looping) and a .2 s mix, B added with delay 0 starts at A's .8 and
// the mix ends at 1; with delay -.1 at .7; a positive delay is used as it is; after a looping entry
// the next loop's end counts.
TEST(SkeletonState, QueuedEntriesStartByTheirDelay) {
    const struct {
        bool loop;
        float played, delay, expected;
    } rows[] = {{false, 0, 0, 0.8f}, {false, 0, -0.1f, 0.7f}, {false, 0, 0.3f, 0.3f}, {true, 1.5f, 0, 1.8f}};
    for (const auto& r : rows) {
        Rig rig(skeltest::kSkeleton4);
        rig.data->SetMix(rig.Anim("walk"), rig.Anim("jump"), 0.2f);
        rig.state->SetAnimation(0, rig.Anim("walk"), r.loop);
        rig.Step(r.played);
        skel::TrackEntry* queued = rig.state->AddAnimation(0, rig.Anim("jump"), false, r.delay);
        ASSERT_NE(queued, nullptr);
        EXPECT_NEAR(queued->delay, r.expected, kTol) << r.delay;
        rig.Step(r.expected - r.played - 0.01f);
        EXPECT_EQ(rig.state->Current(0)->animation->name, "walk") << r.delay;
        rig.Step(0.02f);
        skel::TrackEntry* current = rig.state->Current(0);
        EXPECT_EQ(current->animation->name, "jump") << r.delay;
        EXPECT_NEAR(current->trackTime, 0.01f, kTol);
        EXPECT_NE(current->mixingFrom, nullptr);
    }
}

// Event keys fire once per pass: the first apply takes keys at 0; passing the loop's end reports the
// keys up to the end, the completion, then the new loop's keys from 0. A non-looping entry completes
// once.
TEST(SkeletonState, EventKeysFireOncePerPassAcrossLoops) {
    const std::string json = R"({"skeleton": {"spine": "4.1.0"}, "bones": [{"name": "r"}],
      "events": {"a": {}, "b": {"string": "bee"}},
      "animations": {"tick": {"events": [{"time": 0, "name": "a"}, {"time": 0.9, "name": "b"}],
                              "bones": {"r": {"rotate": [{"time": 1, "value": 0}]}}}}})";
    Rig rig(json);
    rig.state->SetAnimation(0, rig.Anim("tick"), true);
    rig.Step(0);
    EXPECT_EQ(rig.Events(), (std::vector<std::string>{"a"}));
    rig.Step(0.8f);
    EXPECT_EQ(rig.Events(), (std::vector<std::string>{}));
    rig.Step(0.3f);
    EXPECT_EQ(rig.Events(), (std::vector<std::string>{"b", "complete", "a"}));
    rig.Step(0.5f);
    EXPECT_EQ(rig.Events(), (std::vector<std::string>{}));
    // A jump over several loops reports the passed keys once, not once per loop.
    rig.Step(10);
    const std::vector<std::string> many = rig.Events();
    EXPECT_LE(many.size(), 7u);
    // Not looping: the keys once, then the completion once.
    rig.state->SetAnimation(0, rig.Anim("tick"), false);
    rig.state->TakeEvents();
    rig.Step(0);
    rig.Step(2);
    rig.Step(2);
    EXPECT_EQ(rig.Events(), (std::vector<std::string>{"a", "b", "complete"}));
}

// An entry mixing out fires its event keys only below its event threshold.
TEST(SkeletonState, EntriesMixingOutFireEventsBelowTheirThreshold) {
    for (float threshold : {0.0f, 1.0f}) {
        Rig rig(skeltest::kSkeleton4);
        rig.data->SetMix(rig.Anim("walk"), rig.Anim("jump"), 1);
        skel::TrackEntry* walk = rig.state->SetAnimation(0, rig.Anim("walk"), true);
        walk->eventThreshold = threshold;
        rig.Step(0);
        rig.Step(0.4f);
        rig.state->SetAnimation(0, rig.Anim("jump"), true);
        rig.Events();
        rig.Step(0.55f); // walk passes its key at .9 (string "right") with the mix at .55
        const std::vector<std::string> events = rig.Events();
        const bool fired = std::find(events.begin(), events.end(), "step:right") != events.end();
        EXPECT_EQ(fired, threshold > 0) << threshold;
    }
}

// Higher tracks layer over track 0 by their alpha; a cleared track leaves the pose as it was.
TEST(SkeletonState, TracksLayerByAlpha) {
    Rig rig(skeltest::kSkeleton4);
    rig.state->SetAnimation(0, rig.Anim("walk"), true);
    skel::TrackEntry* top = rig.state->SetAnimation(1, rig.Anim("jump"), true);
    top->alpha = 0.5f;
    rig.Step(0);
    rig.Step(1); // walk at 1 (loops to 0): tail y -20; jump at 1 keys tail y -30: halfway.
    EXPECT_NEAR(rig.Bone("tail").y, -25, kTol);
    EXPECT_EQ(rig.state->TrackCount(), 2);
    rig.state->ClearTrack(1);
    EXPECT_EQ(rig.state->Current(1), nullptr);
    EXPECT_NEAR(rig.Bone("tail").y, -25, kTol);
}

} // namespace
