// The timeline built-ins: timelines made and deleted, moments set by script, cleared one by one and
// all at once, sizes and last moments, and what they give for timelines that do not exist.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/base/debug_console.h"
#include "engine/world/timelines.h"
#include "tests/app/game_family_world.h"
#include "tests/support/error_of.h"
#include "tests/support/recording_console.h"

namespace {

using game_family::GameFamilyWorld;

// Timelines live in a table shared by the whole process, so it is set up before each test and
// emptied after it. That is why the first timeline a test adds can be expected at index 0.
class TimelineBuiltins : public GameFamilyWorld {
protected:
    void SetUp() override {
        GameFamilyWorld::SetUp();
        TimeLine_Init();
    }
    // Undone in the reverse order of SetUp: the timelines go first, while the world below them
    // still exists.
    void TearDown() override {
        TimeLine_FreeAll();
        GameFamilyWorld::TearDown();
    }
    static double Real(const char* name, std::initializer_list<ScriptValue> args) { return Call(name, args).Real(); }
};

TEST_F(TimelineBuiltins, MomentsBySteps) {
    const int32_t t = static_cast<int32_t>(Real("timeline_add", {}));
    EXPECT_EQ(t, 0);
    EXPECT_EQ(Real("timeline_add", {}), 1);
    EXPECT_TRUE(Real("timeline_exists", {t}));
    EXPECT_EQ(Real("timeline_size", {t}), 0);
    EXPECT_EQ(Real("timeline_max_moment", {t}), 0);

    // The steps are given out of order, 30, 10, 30, to show that the list is kept sorted by step
    // with one moment per step. It ends as 10 then 30, with script 5 at 30.
    Call("timeline_moment_add_script", {t, 30, 4});
    Call("timeline_moment_add_script", {t, 10, 2});
    Call("timeline_moment_add_script", {t, 30, 5}); // the same step: its script replaced
    EXPECT_EQ(Real("timeline_size", {t}), 2);
    EXPECT_EQ(Real("timeline_max_moment", {t}), 30);
    const std::vector<TimelineMoment>& moments = *TimeLine_Moments(t);
    EXPECT_EQ(moments[0].time, 10);
    EXPECT_EQ(moments[1].script, 5);

    // Step 99 has no moment, so clearing it must change nothing. With 30 gone, 10 is the last
    // moment.
    Call("timeline_moment_clear", {t, 30});
    Call("timeline_moment_clear", {t, 99});
    EXPECT_EQ(Real("timeline_max_moment", {t}), 10);
    Call("timeline_clear", {t});
    EXPECT_EQ(Real("timeline_size", {t}), 0);

    // Deleting moves the later timelines down a slot: the second one is at 0 now.
    Call("timeline_moment_add_script", {1, 7, 3});
    // From here t is still 0 but names the timeline that was at 1, so its moment at step 7 shows
    // which one survived. The second delete empties the table, and the third has nothing left to
    // delete and raises the error.
    EXPECT_TRUE(Real("timeline_delete", {t}));
    EXPECT_TRUE(Real("timeline_exists", {t}));
    EXPECT_EQ(Real("timeline_max_moment", {t}), 7);
    EXPECT_FALSE(Real("timeline_exists", {1}));
    EXPECT_TRUE(Real("timeline_delete", {t}));
    EXPECT_FALSE(Real("timeline_exists", {t}));
    EXPECT_EQ(ErrorOf([&] { Call("timeline_delete", {t}); }), "Trying to delete non-existing timeline.");
}

TEST_F(TimelineBuiltins, TimelinesThatDoNotExist) {
    for (int32_t t : {-1, 5}) {
        SCOPED_TRACE(t);
        EXPECT_FALSE(Real("timeline_exists", {t}));
        // The size is -1 here, which tells a missing timeline from an existing empty one, whose
        // size is 0.
        EXPECT_EQ(Real("timeline_size", {t}), -1);
        EXPECT_EQ(Real("timeline_max_moment", {t}), -1);
        EXPECT_STREQ(Call("timeline_get_name", {t}).Text(), "<undefined>");
        EXPECT_EQ(ErrorOf([&] {
                      Call("timeline_moment_add_script", {t, 1, 1});
                      Call("timeline_moment_clear", {t, 1});
                      Call("timeline_clear", {t});
                  }),
                  "<no error>");
        // The add above must not have made a timeline as a side effect.
        EXPECT_EQ(TimeLine_Moments(t), nullptr);
    }
}

TEST_F(TimelineBuiltins, EditingATimelineLeavesTheMomentsItWasGiven) {
    const std::vector<TimelineMoment> given = {{5, nullptr, 1}, {8, nullptr, 2}};
    // Nothing was added before this, so giving moments to index 3 has to extend the table. The
    // next timeline_add therefore returns 4.
    TimeLine_SetMoments(3, &given);
    Call("timeline_moment_add_script", {3, 6, 7});
    EXPECT_EQ(Real("timeline_size", {3}), 3);
    // The edit must work on the timeline's own copy: the timeline has three moments while this
    // vector keeps its two.
    EXPECT_EQ(given.size(), 2u);
    EXPECT_EQ(Real("timeline_add", {}), 4);
}

TEST_F(TimelineBuiltins, MomentAddIsDeprecated) {
    // The capture has to be in place before the call, since the message is looked for among the
    // pieces it collects.
    CapturingConsole debug(DebugConsole);
    Call("timeline_moment_add", {0, 1, 2});
    EXPECT_NE(std::find(debug.pieces.begin(), debug.pieces.end(), "timeline_moment_add :: deprecated function\n"),
              debug.pieces.end());
}

} // namespace
