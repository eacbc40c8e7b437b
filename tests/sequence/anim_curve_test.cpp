// Animation curves: evaluation of linear, Bezier and Catmull-Rom channels from their samples, sample
// rebuilding after a change, channels with too few points, and the curve table.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/gc.h"
#include "engine/sequence/anim_curve.h"
#include "engine/sequence/sequence.h"
#include "tests/core/collector_test_scope.h"
#include "tests/support/recording_console.h"

namespace {

struct Point {
    float x, value;
};

class AnimCurveTest : public ::testing::Test {
protected:
    // The curve table is shared by the whole program, so it is emptied after each test. A curve
    // left behind would shift the slot numbers and live counts that a later test reads.
    void TearDown() override { AnimCurve_FreeAll(); }
    // Builds a channel by writing its native fields directly and handing over the points one at a
    // time through AddPoint, in the order given. The default of 16 iterations decides the sample
    // counts expected further down.
    CAnimCurveChannel* Channel(int32_t type, std::vector<Point> points, int32_t iterations = 16) {
        auto* c = new CAnimCurveChannel();
        // Rooted before the points are allocated. The points get no root of their own here, so
        // once added they are held only through the channel.
        scope.Root(c);
        c->curveType = type;
        c->iterations = iterations;
        for (const Point& p : points) {
            auto* point = new CCurvePoint();
            point->posx = p.x;
            point->value = p.value;
            c->AddPoint(point);
        }
        return c;
    }
    CollectorTestScope scope;
};

TEST_F(AnimCurveTest, LinearChannelsInterpolateAndExtrapolateAlongTheirEndSegments) {
    struct Row {
        std::vector<Point> points;
        float x, value;
    };
    // The position is limited to 0..1 before the lookup: on the line from (0, 0) to (1, 10), -3
    // gives 0 rather than -30, and 7 gives 10 rather than 70. Inside that range the end segments
    // are extended. Between (0.2, 1) and (0.6, 3) the slope is 5, so position 0 gives 1 - 0.2 * 5
    // = 0 and position 1 gives 3 + 0.4 * 5 = 5.
    const Row rows[] = {
        {{{0, 0}, {1, 10}}, 0.25f, 2.5f},
        {{{0, 0}, {1, 10}}, -3, 0},
        {{{0, 0}, {1, 10}}, 7, 10},
        {{{0.2f, 1}, {0.6f, 3}}, 0, 0},
        {{{0.2f, 1}, {0.6f, 3}}, 1, 5},
        {{{0, 1}, {0.5f, 2}, {0.5f, 7}}, 0.5f, 2},          // equal x: the left sample
        {{}, 0.5f, 0},                                      // no samples
        {{{0.3f, 4}}, 0.9f, 4},                             // one sample
    };
    for (const Row& r : rows) {
        CAnimCurveChannel* c = Channel(CAnimCurveChannel::kLinear, r.points);
        EXPECT_NEAR(c->Evaluate(r.x), r.value, 1e-6) << r.points.size() << " points at " << r.x;
    }
    // NaN passes through to the result instead of being clamped to an end.
    EXPECT_TRUE(std::isnan(Channel(CAnimCurveChannel::kLinear, {{0, 0}, {1, 10}})->Evaluate(NAN)));
}

TEST_F(AnimCurveTest, SmoothChannelsSampleEachSegmentAndEndOnTheLastPoint) {
    CAnimCurveChannel* bezier = Channel(CAnimCurveChannel::kBezier, {{0, 0}, {1, 1}});
    bezier->UpdateSamples();
    // One Bezier segment yields twice the iterations plus a closing sample: 2 * 16 + 1 = 33.
    // Sample 16 is therefore the middle of the curve and sample 32 the last point.
    ASSERT_EQ(bezier->samples.size(), 33u);
    EXPECT_FLOAT_EQ(bezier->samples[16].x, 0.5f);
    EXPECT_FLOAT_EQ(bezier->samples[16].value, 0.5f);
    EXPECT_FLOAT_EQ(bezier->samples[32].x, 1);

    CAnimCurveChannel* catmull = Channel(CAnimCurveChannel::kCatmullRom, {{0, 0}, {1, 1}});
    catmull->UpdateSamples();
    // Catmull-Rom takes one sample per iteration in each segment, plus the closing one: 16 + 1 =
    // 17.
    EXPECT_EQ(catmull->samples.size(), 17u);
    CAnimCurveChannel* linear = Channel(CAnimCurveChannel::kLinear, {{0, 0}, {1, 1}});
    linear->UpdateSamples();
    // A linear channel ignores the iterations and keeps one sample per point.
    EXPECT_EQ(linear->samples.size(), 2u);

    // Values spanning 0..100 over uneven knots: x never goes back within a segment nor past its right
    // point, and the samples come back to the points' own values.
    CAnimCurveChannel* wide = Channel(CAnimCurveChannel::kCatmullRom, {{0, 0}, {0.1f, 100}, {0.9f, 0}, {1, 50}}, 8);
    wide->UpdateSamples();
    // Three segments of 8 iterations and the closing sample: 3 * 8 + 1 = 25. Segment n starts at
    // sample n * 8.
    ASSERT_EQ(wide->samples.size(), 25u);
    const float rights[] = {0.1f, 0.9f, 1};
    for (size_t segment = 0; segment < 3; ++segment) {
        // Starts at 1 because each sample is compared with the one before it, so the segment's
        // first sample serves as the lower bound for the second.
        for (size_t j = 1; j < 8; ++j) {
            const CurveSample& s = wide->samples[segment * 8 + j];
            EXPECT_GE(s.x, wide->samples[segment * 8 + j - 1].x) << segment << "/" << j;
            EXPECT_LE(s.x, rights[segment]) << segment << "/" << j;
        }
    }
    // Sample 8 opens the second segment, so it must carry the value of the point at 0.1.
    EXPECT_NEAR(wide->samples[8].value, 100, 1e-3);
    EXPECT_FLOAT_EQ(wide->samples[24].value, 50);
}

TEST_F(AnimCurveTest, APointEditRebuildsTheSamplesAtTheNextEvaluation) {
    CAnimCurveChannel* c = Channel(CAnimCurveChannel::kLinear, {{0, 0}, {1, 10}});
    EXPECT_FLOAT_EQ(c->Evaluate(0.5f), 5);
    // A direct write to the field bypasses the change marking; MarkChanged has to follow before
    // the channel takes notice.
    c->points[1]->value = 20;
    EXPECT_FLOAT_EQ(c->Evaluate(0.5f), 5); // not marked: the samples stand
    c->points[1]->MarkChanged();
    EXPECT_FLOAT_EQ(c->Evaluate(0.5f), 10);
    EXPECT_FALSE(c->NeedsRebuild());
    // Marked again with the same value right after the rebuild: rebuilt once more.
    c->points[1]->value = 30;
    // The mark has to count as newer than the rebuild just made, or the evaluation would still
    // return 10 instead of 30 / 2 = 15.
    c->points[1]->MarkChanged();
    EXPECT_FLOAT_EQ(c->Evaluate(0.5f), 15);
}

TEST_F(AnimCurveTest, ASmoothChannelWithOnePointSaysSoAtEveryEvaluation) {
    CapturingConsole console;
    for (int32_t type : {CAnimCurveChannel::kBezier, CAnimCurveChannel::kCatmullRom}) {
        CAnimCurveChannel* c = Channel(type, {{0.5f, 3}});
        // The result is 0 and not the point's own value of 3, unlike a linear channel, which
        // returns the value of its single point.
        EXPECT_FLOAT_EQ(c->Evaluate(0.5f), 0);
        EXPECT_FLOAT_EQ(c->Evaluate(0.5f), 0);
    }
    const std::vector<std::string> lines = console.Pieces();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "Cannot evaluate bezier animation curve, a minimum of 2 points is required\n");
    EXPECT_EQ(lines[3], "Cannot evaluate catmull-rom animation curve, a minimum of 2 points is required\n");
}

TEST_F(AnimCurveTest, TheTableReusesFreedSlotsFromTheLowestAndFindsNamesExactly) {
    AnimCurve_FreeAll();
    CAnimCurve* a = AnimCurve_Create();
    CAnimCurve* b = AnimCurve_Create();
    CAnimCurve* c = AnimCurve_Create();
    // The length counts slots, not curves: three curves occupy a table of four.
    EXPECT_EQ(AnimCurve_TableLength(), 4);
    a->name = SequenceText_Copy("Wave");
    EXPECT_EQ(AnimCurve_Find("Wave"), 0);
    EXPECT_EQ(AnimCurve_Find("wave"), -1);
    auto* outside = new CAnimCurve();
    GCRootScope root(outside);
    // This curve was made with new and never entered the table, so destroying it must leave the
    // three table entries alone.
    AnimCurve_Destroy(outside);
    EXPECT_EQ(AnimCurve_LiveCount(), 3);
    AnimCurve_Destroy(a);
    // The second call on the same curve has no effect; the count falls from 3 to 1 through a and c
    // alone.
    AnimCurve_Destroy(a);
    AnimCurve_Destroy(c);
    EXPECT_EQ(AnimCurve_LiveCount(), 1);
    // Slots 0 and 2 are free at this point. The lowest is handed out first, although slot 2 was
    // freed last.
    EXPECT_EQ(AnimCurve_Create()->index, 0);
    EXPECT_EQ(AnimCurve_Create()->index, 2);
    EXPECT_EQ(AnimCurve_Data(1), b);
    EXPECT_TRUE(AnimCurve_Contains(b));
    // Slot 0 is occupied again, but by another curve, so membership depends on the object itself
    // and not on its old index.
    EXPECT_FALSE(AnimCurve_Contains(a));
    // Out of the table, a curve is the collector's once nothing refers to it.
    GC_StressCollect();
    EXPECT_FALSE(CollectorTestScope::Alive(a));
    EXPECT_TRUE(CollectorTestScope::Alive(b));
}

} // namespace
