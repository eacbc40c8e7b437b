// Keyframe stores: insertion order and duplicate refusal, the range search over a store's keyframes and
// the per-step search under each playback mode.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "engine/core/gc.h"
#include "engine/sequence/keyframe_store.h"
#include "tests/core/collector_test_scope.h"

namespace {

// Builds small stores of graphic keyframes and compares the answers with hand-worked tables. Store
// roots each store in the collector scope and fills it through AddKeyframe, so the searches run on
// keyframes that went through the ordered insertion. FindKeyframesInRange is given one span of
// frames; FindKeyframes is given a playback step, which a loop or a bounce may split into two
// spans. Both report a span as a pair of keyframe indices in the direction of travel.
class KeyframeStoreTest : public ::testing::Test {
protected:
    // A store rooted for the test with keyframes (frame, length), one graphic key each.
    CKeyframeStore* Store(std::vector<std::pair<float, float>> keyframes) {
        auto* store = new CKeyframeStore(KeyKind::kGraphic);
        scope.Root(store);
        for (auto [frame, length] : keyframes) {
            KeyChannelMap keys;
            keys.Set(0, new CGraphicTrackKey());
            EXPECT_TRUE(store->AddKeyframe(frame, length, false, false, keys));
        }
        return store;
    }
    CollectorTestScope scope;
};

TEST_F(KeyframeStoreTest, KeyframesGoInFrameOrderAndASecondAtTheSameFrameIsRefused) {
    CKeyframeStore* store = Store({{5, 1}, {1, 1}, {3, 1}});
    std::vector<float> frames;
    for (const CKeyframe* k : store->keyframes) frames.push_back(k->frame);
    EXPECT_EQ(frames, (std::vector<float>{1, 3, 5}));

    KeyChannelMap keys;
    auto* key = new CGraphicTrackKey();
    keys.Set(0, key);
    // The stamp is taken before the refused add, so an equal stamp afterwards shows the store was
    // not marked changed. The length of 2 does not make the keyframe a different one; the frame
    // alone decides.
    const SequenceStamp stamp = store->changeStamp;
    EXPECT_FALSE(store->AddKeyframe(3, 2, true, false, keys));
    EXPECT_EQ(store->GetKeyframeCount(), 3);
    EXPECT_EQ(store->changeStamp, stamp);
    EXPECT_EQ(keys.Get(0), key); // the keys stay with the caller
}

TEST_F(KeyframeStoreTest, RangeSearchIncludesAndExcludesTheEndsByDirection) {
    // These keyframes cover frames 0 to 10 and 20 to 25, so the span 10 to 15 touches only the end
    // of the first and 26 lies past both.
    const CKeyframeStore* store = Store({{0, 10}, {20, 5}});
    struct Row {
        const char* what;
        float from, to, direction;
        bool includeEnd;
        float end;
        bool found;
        int32_t first, last;
    };
    const Row rows[] = {
        {"forward, the upper bound excluded", 0, 20, 1, false, 20, true, 0, 0},
        {"forward, the end included", 0, 20, 1, true, 20, true, 0, 1},
        {"backward, larger index first", 20, 0, -1, false, 20, true, 1, 0},
        {"forward from the end of keyframe 0", 10, 15, 1, false, 20, true, 0, 0},
        {"backward, 10 excluded", 10, 15, -1, false, 20, false, -1, -1},
        {"forward past every keyframe", 26, 30, 1, false, 30, false, -1, -1},
        {"forward before every keyframe", -5, 0, 1, false, 30, false, -1, -1},
        {"backward onto 0 with the end", 5, 0, -1, true, 30, true, 0, 0},
    };
    for (const Row& r : rows) {
        int32_t first = -1, last = -1;
        EXPECT_EQ(store->FindKeyframesInRange(r.from, r.to, &first, &last, r.direction, r.includeEnd, r.end), r.found)
            << r.what;
        // The index columns count only for a hit; the -1 entries of the missed rows are not
        // compared.
        if (!r.found) continue;
        EXPECT_EQ(first, r.first) << r.what;
        EXPECT_EQ(last, r.last) << r.what;
    }
}

TEST_F(KeyframeStoreTest, StepSearchFollowsLoopsBouncesAndRefusesUnknownModes) {
    const CKeyframeStore* loop = Store({{5, 0}, {95, 0}});
    const CKeyframeStore* bounce = Store({{0.5f, 0}, {2, 0}});
    struct Row {
        const char* what;
        const CKeyframeStore* store;
        int32_t mode;
        float stepTime, length, from, to, direction;
        bool includeEnds, wrapped, found;
        int32_t start0, end0, start1, end1;
    };
    // Going forward from 90 to 10 in a length of 100 means 90 to 100, which meets the keyframe at
    // 95 (index 1), then 0 to 10, which meets the one at 5 (index 0). The wrapped argument is
    // false even there, so the search must find the wrap from the positions and the direction.
    const Row rows[] = {
        {"one-shot, forward", loop, 0, 1, 100, 0, 10, 1, false, false, true, 0, 0, -1, -1},
        {"loop, forward across the end", loop, 1, 1, 100, 90, 10, 1, false, false, true, 1, 1, 0, 0},
        {"loop, forward without a wrap", loop, 1, 1, 100, 0, 10, 1, false, false, true, 0, 0, -1, -1},
        {"loop, backward across 0", loop, 1, 1, 100, 10, 90, -1, false, false, true, 0, 0, 1, 1},
        // A movement of 2 with a step of 4 frames bounced at 0: 1 -> 0 backward, then 0 -> 3 forward.
        {"ping-pong, bounced at 0", bounce, 2, 0.25f, 100, 1, 3, 1, false, false, true, 0, 0, 0, 1},
        {"ping-pong, a full step", bounce, 2, 0.25f, 100, 0, 4, 1, false, false, true, 0, 1, -1, -1},
        {"mode 3", loop, 3, 1, 100, 0, 10, 1, false, false, false, -1, -1, -1, -1},
    };
    for (const Row& r : rows) {
        // 7 is no expected answer, so a -1 read back was written by the search. All four values
        // are compared even for the refused mode, which must therefore clear them too.
        int32_t start[2] = {7, 7}, end[2] = {7, 7};
        EXPECT_EQ(r.store->FindKeyframes(r.mode, r.stepTime, r.length, r.from, r.to, r.direction, start, end,
                                         r.includeEnds, r.wrapped),
                  r.found)
            << r.what;
        EXPECT_EQ(start[0], r.start0) << r.what;
        EXPECT_EQ(end[0], r.end0) << r.what;
        EXPECT_EQ(start[1], r.start1) << r.what;
        EXPECT_EQ(end[1], r.end1) << r.what;
    }
}

} // namespace
