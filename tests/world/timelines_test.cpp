// The timeline table and timelines: moment order and look-ups, deleting and replacing moments (their
// event records freed), new timelines' names, and deleting a timeline moving the later slots down.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/world/events.h"
#include "engine/world/timeline_names.h"
#include "engine/world/timelines.h"

namespace {

// The timeline table is global, so each test starts it afresh and frees it at the end. Without
// that the index and count checks would depend on the tests that ran before.
class TimelinesTest : public ::testing::Test {
protected:
    void SetUp() override { TimeLine_Init(); }
    void TearDown() override { TimeLine_FreeAll(); }

    static std::vector<int32_t> Times(const CTimeLine& t) {
        std::vector<int32_t> times;
        for (int32_t i = 0; i < t.GetMomentCount(); ++i) times.push_back(t.GetMomentTime(i));
        return times;
    }
    // Each moment's script is its step divided by 10, so a check can tell moments apart: step 20
    // carries script 2. The table keeps the timeline, and the reference is used without freeing
    // it.
    static CTimeLine& Made(std::vector<int32_t> times) {
        CTimeLine* t = TimeLine_Data(TimeLine_Add());
        for (int32_t time : times) t->AddMoment(time, time / 10);
        return *t;
    }
};

TEST_F(TimelinesTest, MomentsKeepStepOrderWithoutRepeats) {
    CTimeLine& t = Made({30, 10, 20});
    EXPECT_EQ(Times(t), (std::vector<int32_t>{10, 20, 30}));
    // Step 20 already has a moment, so nothing is added and its script stays 2 (20 / 10) instead
    // of becoming 9.
    t.AddMoment(20, 9);
    EXPECT_EQ(Times(t), (std::vector<int32_t>{10, 20, 30}));
    EXPECT_EQ(t.GetMoment(1)->script, 2);
    EXPECT_EQ(t.GetMoment(3), nullptr);
    EXPECT_EQ(t.GetMomentTime(-1), 0);
}

TEST_F(TimelinesTest, MomentIndicesAroundAPosition) {
    const CTimeLine& t = Made({10, 20, 30});
    struct Row {
        double position;
        int32_t atOrAfter, atOrBefore;
    };
    // Position 25 lies between step 20 (index 1) and step 30 (index 2), hence 2 and 1. Past the
    // last step the first look-up gives the count, 3; before the first step the second gives -1.
    const Row rows[] = {{5, 0, -1}, {20, 1, 1}, {25, 2, 1}, {31, 3, 2}};
    for (const Row& r : rows) {
        EXPECT_EQ(t.MomentIndexAtOrAfter(r.position), r.atOrAfter) << r.position;
        EXPECT_EQ(t.MomentIndexAtOrBefore(r.position), r.atOrBefore) << r.position;
    }
    const CTimeLine& empty = Made({});
    EXPECT_EQ(empty.MomentIndexAtOrAfter(3), 0);
    EXPECT_EQ(empty.MomentIndexAtOrBefore(3), -1);
    EXPECT_EQ(t.FindMoment(20), 1);
    EXPECT_EQ(t.FindMoment(25), -1);
}

TEST_F(TimelinesTest, DeletingAndReplacingMomentsFreesTheirEventRecords) {
    CTimeLine& t = Made({});
    for (int32_t time : {10, 20, 30}) t.AppendEventMoment(time, new CEvent(nullptr, -1));
    // Only an exact step deletes: 25 has no moment, so all three stay.
    t.DeleteMoment(25);
    EXPECT_EQ(Times(t), (std::vector<int32_t>{10, 20, 30}));
    t.DeleteMoment(20);
    EXPECT_EQ(Times(t), (std::vector<int32_t>{10, 30}));
    ASSERT_NE(t.GetMoment(1)->event, nullptr);
    // The replaced event record is freed (the leak check of the sanitizer build sees it otherwise).
    t.SetMomentScript(30, 4);
    EXPECT_EQ(t.GetMoment(1)->event, nullptr);
    EXPECT_EQ(t.GetMoment(1)->script, 4);
    t.SetMomentScript(31, 5);
    EXPECT_EQ(t.GetMomentCount(), 2);
    t.Clear();
    EXPECT_EQ(t.GetMomentCount(), 0);
}

TEST_F(TimelinesTest, NewTimelinesAreNamedByTheirIndexAndDeletingOneMovesTheLaterSlotsDown) {
    EXPECT_EQ(TimeLine_Add(), 0);
    EXPECT_EQ(TimeLine_Add(), 1);
    EXPECT_EQ(TimeLine_Add(), 2);
    EXPECT_STREQ(TimeLine_Name(0), "__newtimeline0");
    EXPECT_STREQ(TimeLine_Name(1), "__newtimeline1");
    // The pointers are taken before the delete, to show that the same objects move down a slot and
    // are not rebuilt.
    CTimeLine* b = TimeLine_Data(1);
    CTimeLine* c = TimeLine_Data(2);
    EXPECT_TRUE(TimeLine_Delete(0));
    EXPECT_EQ(TimeLine_Data(0), b);
    EXPECT_EQ(TimeLine_Data(1), c);
    EXPECT_STREQ(TimeLine_Name(0), "__newtimeline1");
    // The emptied slot still counts here, giving 3, while only two slots hold a timeline.
    EXPECT_EQ(TimeLine_Number(), 3);
    EXPECT_EQ(TimeLine_CountUsed(), 2);
    EXPECT_FALSE(TimeLine_Exists(2));
    EXPECT_STREQ(TimeLine_Name(2), "<undefined>");
    EXPECT_EQ(TimeLine_Find("__newtimeline2"), 1);
    EXPECT_EQ(TimeLine_Find("__NEWTIMELINE2"), -1);
    for (int32_t bad : {-1, 2, 3}) EXPECT_FALSE(TimeLine_Delete(bad)) << bad;
    EXPECT_EQ(TimeLine_Add(), 3); // a new slot at the end, the emptied one stays empty
    TimeLine_FreeAll();
    TimeLine_FreeAll();
    EXPECT_EQ(TimeLine_Number(), 0);
}

} // namespace
