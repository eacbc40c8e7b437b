// Track evaluation: key lookups at a head, the channel caches of real and colour tracks, parameter
// evaluation with apply-once latches, transforms, merging with the parent node, sprite-frame indices
// and the playback modes at the ends.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/gc.h"
#include "engine/sequence/anim_curve.h"
#include "engine/sequence/sequence_instance.h"
#include "engine/sequence/track_eval.h"
#include "tests/core/collector_test_scope.h"
#include "tests/support/sequence_builder.h"

namespace {

using namespace seqbuild;

// Tests the evaluation of sequence tracks at a given head position through free functions, without
// playing a whole sequence. A test builds tracks with the sequence builder helpers, adds keys,
// then calls one evaluation step and compares the value, the node or the head it leaves behind.
// Tracks, evaluation nodes and sequences are registered with the fixture's scope as garbage
// collector roots, since the tests never delete them. The steps run from key lookup, through
// channel values and parameters written into a node, to merging with a parent node and wrapping
// the head.
class TrackEvalTest : public ::testing::Test {
protected:
    // Returns the same pointer it roots, so creation and rooting fit in one expression. Parameter
    // tracks made under a graphic track are not rooted themselves; only their parent is.
    CSequenceBaseTrack* Rooted(CSequenceBaseTrack* track) {
        scope.Root(track);
        return track;
    }
    CollectorTestScope scope;
};

TEST_F(TrackEvalTest, KeyframeLookupsCoverSpansStretchesAndTheSequenceEnd) {
    CSequenceBaseTrack* plain = Rooted(SequenceTrack_Create(kTrackGraphic));
    Key(plain, 0, 4, Graphic(1));
    Key(plain, 6, 4, Graphic(2)); // ends with a sequence of length 10
    CSequenceBaseTrack* stretched = Rooted(SequenceTrack_Create(kTrackGraphic));
    // The last argument marks the key as stretched, so its own length of 1 does not limit how far
    // a lookup finds it.
    Key(stretched, 2, 1, Graphic(1), true);
    Key(stretched, 5, 1, Graphic(2), true);
    struct Row {
        const char* what;
        CSequenceBaseTrack* track;
        float p;
        int32_t found;
    };
    // A normal key covers its start but not its end: the first spans 0 up to but excluding 4, so
    // 3.9 finds it and 4 does not. The head at 10 is the exception, because the last key ends
    // exactly where the sequence of length 10 ends. The final row lies far beyond that length and
    // still finds the last stretched key.
    const Row rows[] = {
        {"inside the first", plain, 3.9f, 0},
        {"in the gap", plain, 4, -1},
        {"start of the second", plain, 6, 1},
        {"exactly at the end of a last keyframe that ends the sequence", plain, 10, 1},
        {"before every keyframe", stretched, 1, -1},
        {"a stretched keyframe reaches the next one", stretched, 4.9f, 0},
        {"the last stretched keyframe reaches on", stretched, 1e6f, 1},
    };
    for (const Row& r : rows)
        EXPECT_EQ(KeyframeStore_FindAt(r.track->GetKeyframeStore(), r.p, 10), r.found) << r.what;
    EXPECT_EQ(KeyframeStore_FindAt(plain->GetKeyframeStore(), 10, 11), -1) << "the end rule needs the sequence's end";

    // The key starts at 2 and the next at 5, so the length is 5 - 1 - 2 = 2, although lookups find
    // this key right up to 5.
    EXPECT_EQ(KeyframeStore_KeyframeLength(stretched->GetKeyframeStore(), 0, 20), 2); // up to one before the next
    // With no next key the sequence length takes its place: 20 - 1 - 5 = 14.
    EXPECT_EQ(KeyframeStore_KeyframeLength(stretched->GetKeyframeStore(), 1, 20), 14); // up to one before the end
    EXPECT_EQ(KeyframeStore_KeyframeLength(plain->GetKeyframeStore(), 1, 20), 4);
    // The track has only keys 0 and 1, so an index past the last gives length 0.
    EXPECT_EQ(KeyframeStore_KeyframeLength(plain->GetKeyframeStore(), 2, 20), 0);
}

TEST_F(TrackEvalTest, HeldRealKeysStepAtTheNextKeyAndHeldColoursBlendOverTheLastFrame) {
    // These parameter tracks have no parent track, so they must be rooted directly.
    auto* real = static_cast<CSequenceParameterTrack*>(Rooted(RealParameter(nullptr, "gain")));
    Key(real, 0, 10, Real(0));
    Key(real, 10, 1, Real(100));
    auto* colour = static_cast<CSequenceParameterTrack*>(Rooted(ColourParameter(nullptr, "image_blend")));
    Key(colour, 0, 10, Colour(0xFF000000u));  // opaque black
    Key(colour, 10, 1, Colour(0xFFFFFFFFu)); // opaque white
    struct Row {
        float p;
        float real;
        uint32_t red; // the red byte of the packed colour
    };
    // The colour stays black up to frame 9 and then blends towards the key at 10: half of 255 is
    // 127.5, cut to 127, and 0.99 of 255 is 252.45, cut to 252. The real value does not move until
    // 10. Head 15 is past the last key's length of 1, and both channels still hold its value.
    const Row rows[] = {{0, 0, 0}, {5, 0, 0}, {9, 0, 0}, {9.5f, 0, 127}, {9.99f, 0, 252}, {10, 100, 255}, {15, 100, 255}};
    for (const Row& r : rows) {
        float v = -1;
        uint32_t c = 0;
        ASSERT_TRUE(ParameterTrack_EvaluateChannel(real, 0, r.p, 20, &v, nullptr));
        ASSERT_TRUE(ParameterTrack_EvaluateChannel(colour, 0, r.p, 20, nullptr, &c));
        EXPECT_FLOAT_EQ(v, r.real) << r.p;
        EXPECT_EQ(c & 0xFF, r.red) << r.p;
        // Both keys are opaque, so the top byte, alpha, has to stay 255 throughout the blend.
        EXPECT_EQ(c >> 24, 255u) << r.p;
    }
    real->interpolation = 0;
    float v = -1;
    ASSERT_TRUE(ParameterTrack_EvaluateChannel(real, 0, 9.9f, 20, &v, nullptr));
    EXPECT_EQ(v, 0);
}

TEST_F(TrackEvalTest, CachesFollowKeyEditsAndCurvesSpanTheirKeyframe) {
    auto* real = static_cast<CSequenceParameterTrack*>(Rooted(RealParameter(nullptr, "gain")));
    Key(real, 0, 1, Real(3));
    float v = 0;
    ASSERT_TRUE(ParameterTrack_EvaluateChannel(real, 0, 0, 10, &v, nullptr));
    EXPECT_EQ(v, 3);
    // Added after the evaluation above has already filled the cache, so an outdated cache would
    // still answer 3 here. The head at 6 is at the end of this key, whose value is held.
    Key(real, 5, 1, Real(8));
    ASSERT_TRUE(ParameterTrack_EvaluateChannel(real, 0, 6, 10, &v, nullptr));
    EXPECT_EQ(v, 8) << "a new keyframe rebuilds the cache";

    // A curve key of length 4 at 10: the curve's x 0..1 spans frames 10..14.
    CAnimCurve* curve = AnimCurve_Create();
    auto* channel = new CAnimCurveChannel();
    for (auto [x, y] : {std::pair{0.0f, 0.0f}, std::pair{1.0f, 40.0f}}) {
        auto* point = new CCurvePoint();
        point->posx = x;
        point->value = y;
        channel->AddPoint(point);
    }
    curve->AddChannel(channel);
    CRealTrackKey* curved = Real(0);
    // The key refers to the curve by index, not by pointer, so the curve has to exist whenever the
    // channel is evaluated.
    curved->curveIndex = curve->index;
    Key(real, 10, 4, curved);
    ASSERT_TRUE(ParameterTrack_EvaluateChannel(real, 0, 12, 20, &v, nullptr));
    // Frame 12 is (12 - 10) / 4 = 0.5 along the curve, halfway between the values 0 and 40.
    EXPECT_NEAR(v, 20, 1e-3);

    CRealTrackKey* lost = Real(0);
    lost->curveIndex = 999;
    Key(real, 30, 4, lost);
    ASSERT_TRUE(ParameterTrack_EvaluateChannel(real, 0, 31, 40, &v, nullptr));
    // Head 31 lies inside the key with the missing curve. The expected 40 is the value the earlier
    // curve ended on, not the 0 stored in the lost key.
    EXPECT_NEAR(v, 40, 1e-3) << "a curve that cannot be found leaves its keyframe out";
    // The curve was never given to the scope, so it is destroyed here, after the last evaluation
    // that looks it up.
    AnimCurve_Destroy(curve);
}

TEST_F(TrackEvalTest, ColourParametersReadOnlyColourTracksAndNumbersOnlyRealTracks) {
    CSequenceBaseTrack* graphic = Rooted(SequenceTrack_Create(kTrackGraphic));
    auto* wrongColour = RealParameter(graphic, "image_blend");
    Key(wrongColour, 0, 10, Real(0.25f));
    auto* wrongNumber = ColourParameter(graphic, "rotation");
    Key(wrongNumber, 0, 10, Colour(0x11223344u));
    auto* node = new TrackEvalNode();
    scope.Root(node);
    // The mask with all bits set lets every parameter be evaluated, so only the mismatch between
    // parameter and track type can leave the node at its defaults of 0 and 1.
    SequenceTrack_EvaluateParameters(graphic, 1, 10, node, ~0u);
    EXPECT_EQ(node->rotation, 0);
    for (float c : node->colormultiply) EXPECT_EQ(c, 1);
}

TEST_F(TrackEvalTest, ApplyOnceParametersLatchUntilTheParentEvaluatesThemPlainly) {
    CSequenceBaseTrack* graphic = Rooted(SequenceTrack_Create(kTrackGraphic));
    CSequenceParameterTrack* position = RealParameter(graphic, "position");
    position->evalFlag = true;
    KeyXY(position, 0, 10, 7, 9);
    auto* node = new TrackEvalNode();
    scope.Root(node);

    // The first evaluation writes the keyed position and sets the latch, which lives on beyond
    // this call.
    SequenceTrack_EvaluateParameters(graphic, 1, 10, node, ~0u);
    EXPECT_FLOAT_EQ(node->posx, 7);
    EXPECT_FLOAT_EQ(node->posy, 9);
    EXPECT_EQ(node->evaluatedParameters & kEvalPosition, kEvalPosition);

    // Any value other than the keyed 7 would do; it makes a second write visible.
    node->posx = 100; // a script moved it
    SequenceTrack_EvaluateParameters(graphic, 2, 10, node, ~0u);
    EXPECT_EQ(node->posx, 100) << "latched: not evaluated again";
    // The bit set by the first call is gone, so the flags describe the latest evaluation only, and
    // a latched parameter does not count as evaluated.
    EXPECT_EQ(node->evaluatedParameters & kEvalPosition, 0u);

    // Clearing the position bit in the mask is how the caller says the parent handles it. That
    // releases the latch, and the keyed 7 replaces the 100.
    SequenceTrack_EvaluateParameters(graphic, 3, 10, node, ~kEvalPosition); // the parent evaluates it plainly
    EXPECT_FLOAT_EQ(node->posx, 7);
}

TEST_F(TrackEvalTest, TwoTracksOfOneParameterPlainTheLaterWinsApplyOnceTheFirst) {
    for (const bool once : {false, true}) {
        // Fresh tracks for each pass keep latches from the previous pass out of the result.
        CSequenceBaseTrack* graphic = Rooted(SequenceTrack_Create(kTrackGraphic));
        // Added to the front: `second` is evaluated after `first`.
        CSequenceParameterTrack* second = RealParameter(graphic, "rotation");
        // Both names drive the node's rotation, which is what makes the two tracks compete.
        CSequenceParameterTrack* first = RealParameter(graphic, "image_angle");
        Key(first, 0, 10, Real(10));
        Key(second, 0, 10, Real(20));
        first->evalFlag = second->evalFlag = once;
        auto* node = new TrackEvalNode();
        scope.Root(node);
        SequenceTrack_EvaluateParameters(graphic, 1, 10, node, ~0u);
        // Plain tracks both write, 10 and then 20. With apply-once the first write of 10 blocks
        // the second.
        EXPECT_EQ(node->rotation, once ? 10 : 20) << once;
    }
}

TEST_F(TrackEvalTest, TransformsApplyOriginScaleRotationThenPosition) {
    float m[16];
    Matrix_BuildTrackTransform(m, 100, 50, 2, 3, 90, 4, 5);
    // The origin point (4, 5) lands on the position.
    const float x = 4 * m[0] + 5 * m[4] + m[12], y = 4 * m[1] + 5 * m[5] + m[13];
    EXPECT_NEAR(x, 100, 1e-4);
    EXPECT_NEAR(y, 50, 1e-4);
    // A point one to the right of the origin is scaled by 2 and turned by 90 degrees.
    EXPECT_NEAR(5 * m[0] + 5 * m[4] + m[12] - x, 0, 1e-4);
    // The offset (1, 0) scales to (2, 0) and then turns onto the y axis with length 2. Rotating
    // first would put it on y before scaling and give 3. The absolute value leaves the direction
    // of rotation open.
    EXPECT_NEAR(std::fabs(5 * m[1] + 5 * m[5] + m[13] - y), 2, 1e-4);
}

TEST_F(TrackEvalTest, MergingCombinesWhatBothHaveAndCopiesWhatOnlyTheParentHas) {
    auto* p = new TrackEvalNode();
    auto* c = new TrackEvalNode();
    scope.Root(p);
    scope.Root(c);
    TrackEvalNode& parent = *p;
    TrackEvalNode& child = *c;
    parent.evaluatedParameters = kEvalColourMultiply | kEvalGain | kEvalImageIndex;
    parent.colormultiply[0] = 0.5f;
    parent.gain = 0.5f;
    parent.imageindex = 2;
    child.evaluatedParameters = kEvalColourMultiply | kEvalImageIndex | kEvalPitch;
    child.colormultiply[0] = 0.5f;
    child.imageindex = 1;
    child.pitch = 3;
    // The result is written into the child. Colours multiply, 0.5 * 0.5 = 0.25, while image
    // indices add, 2 + 1 = 3. Gain is flagged only on the parent and is copied.
    TrackEvalNode_MergeWithParent(&child, &parent);
    EXPECT_EQ(child.colormultiply[0], 0.25f);
    EXPECT_EQ(child.gain, 0.5f);
    EXPECT_EQ(child.imageindex, 3);
    EXPECT_EQ(child.pitch, 3) << "the parent's default";
    // Pitch is the only flag the parent lacks, so this is the union of both sets.
    EXPECT_EQ(child.evaluatedParameters, parent.evaluatedParameters | kEvalPitch);
}

TEST_F(TrackEvalTest, SpriteFrameIndicesInterpolateBetweenKeysAndRunOnInTheLast) {
    CSequenceBaseTrack* frames = Rooted(SequenceTrack_Create(kTrackSpriteFrames));
    for (auto [at, image] : {std::pair{0.0f, 0}, std::pair{4.0f, 2}}) {
        auto* key = new CSpriteFramesTrackKey();
        key->imageIndex = image;
        Key(frames, at, 4, key);
    }
    // Frame 2 is halfway between the key at 0 with image 0 and the key at 4 with image 2.
    EXPECT_FLOAT_EQ(SpriteFramesTrack_ImageIndexAt(frames, 2), 1.0f);
    // The last key has no next image to aim for, so it advances by one image over its length: 2 +
    // (6 - 4) / 4 = 2.5.
    EXPECT_FLOAT_EQ(SpriteFramesTrack_ImageIndexAt(frames, 6), 2.5f);
    // The last key ends at 8, and a head outside the keys gives -1.
    EXPECT_FLOAT_EQ(SpriteFramesTrack_ImageIndexAt(frames, 9), -1.0f);
}

TEST_F(TrackEvalTest, PlaybackModesAtTheEnds) {
    struct Row {
        const char* what;
        int32_t mode;
        float length, head, direction;
        float headAfter, directionAfter;
        bool finished, wrapped;
    };
    // Loops carry the overshoot over, 10.3 - 10 = 0.3, while ping-pong reflects it, 10 - 0.3 =
    // 9.7, and flips the direction. A one-shot clamps the head, but finishes only at the end it is
    // moving towards.
    const Row rows[] = {
        {"one-shot stops on its end", 0, 60, 60.5f, 1, 60, 1, true, true},
        {"one-shot backwards stops at 0", 0, 60, -0.5f, -1, 0, -1, true, true},
        {"one-shot at 0 going forward is not finished", 0, 60, -0.5f, 1, 0, 1, false, false},
        {"loop forward", 1, 10, 10.3f, 1, 0.3f, 1, false, true},
        {"loop backward", 1, 10, -0.3f, -1, 9.7f, -1, false, true},
        {"loop of length 0 leaves the head", 1, 0, 3, 1, 3, 1, false, true},
        {"ping-pong off the end", 2, 10, 10.3f, 1, 9.7f, -1, false, true},
        {"ping-pong off the start", 2, 10, -0.3f, -1, 0.3f, 1, false, true},
        {"ping-pong of length 0 behaves as the loop", 2, 0, 3, 1, 3, 1, false, true},
        {"ping-pong inside", 2, 10, 5, -1, 5, -1, false, false},
    };
    for (const Row& r : rows) {
        auto* sequence = new CSequence();
        scope.Root(sequence);
        sequence->loopmode = r.mode;
        sequence->length = r.length;
        float head = r.head, direction = r.direction;
        bool finished = false, wrapped = false;
        // Head and direction are both input and output, so each row works on its own copies.
        Sequence_WrapHeadPosition(sequence, &head, &direction, &finished, &wrapped);
        EXPECT_NEAR(head, r.headAfter, 1e-5) << r.what;
        EXPECT_EQ(direction, r.directionAfter) << r.what;
        EXPECT_EQ(finished, r.finished) << r.what;
        EXPECT_EQ(wrapped, r.wrapped) << r.what;
    }
}

TEST_F(TrackEvalTest, ObjectPathsHashByPositionAndCompareWhole) {
    CSequenceBaseTrack* a = Rooted(SequenceTrack_Create(kTrackGraphic));
    CSequenceBaseTrack* b = Rooted(SequenceTrack_Create(kTrackGraphic));
    const ObjectPath ab{{a, b}}, ba{{b, a}}, abCopy{{a, b}};
    EXPECT_EQ(ObjectPath_Hash(ab), ObjectPath_Hash(abCopy));
    // Both paths hold the same two tracks, so a hash that ignored order would make them equal.
    EXPECT_NE(ObjectPath_Hash(ab), ObjectPath_Hash(ba));
    EXPECT_FALSE(ab == ba);
    // The pushes go from the outermost track inwards, matching the order of the path. The stack is
    // not owned by the test, so each push is paired with a pop below.
    SequenceStack_Push(a);
    SequenceStack_Push(b);
    EXPECT_TRUE(ObjectPath_FromStack() == ab);
    SequenceStack_Pop();
    SequenceStack_Pop();
}

} // namespace
