// The path built-ins and instances following paths through whole frames: each end action, the
// end-of-path event, the path positions; the queries and edits on paths that do not exist, and their
// errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/instance.h"
#include "engine/world/path_table.h"
#include "tests/app/game_family_world.h"
#include "tests/support/error_of.h"

namespace {

using game_family::GameFamilyWorld;
using game_family::kOther;

// Calls the path built-ins by name and steps whole frames, then compares the follower's position,
// path state and event log with worked-out values. The tests that move an instance share one
// order: Start the game, make a path with NewPath, start the first kOther instance on it, step the
// driver, then read the instance and the log. The tests of queries and edits need no running game
// and work on the path table alone. That table is global, so TearDown empties it, and the expected
// indices and names count on each test beginning with no paths.
class PathBuiltins : public GameFamilyWorld {
protected:
    void TearDown() override {
        Path_FreeAll();
        GameFamilyWorld::TearDown();
    }
    // A new path made through the built-ins: open, straight, through the points (speed 100).
    static int32_t NewPath(std::vector<std::pair<float, float>> points) {
        const int32_t path = static_cast<int32_t>(Call("path_add", {}).Real());
        // Set outright so that the lengths do not hang on the default of a new path: a closed line
        // of 32 would also count the way back.
        Call("path_set_closed", {path, 0});
        // At point speed 100 a follower moves by its full path speed, so speed 4 is 4 pixels per
        // step.
        for (auto [x, y] : points) Call("path_add_point", {path, x, y, 100});
        return path;
    }
    int EndEvents() {
        int n = 0;
        // Taking the log also empties it, so each call counts the end events since the call
        // before.
        for (const std::string& line : TakeLog()) n += line == "obj_other@other";
        return n;
    }
};

// A line of length 32 from (0, 0) to the right, followed at speed 4: 1/8 of the path per step.
TEST_F(PathBuiltins, AnInstanceFollowsItsPathWithEachEndAction) {
    struct Case {
        const char* name;
        int endAction;
        bool absolute;
        // x after 7 frames, after 8 (the end), after 9; the path index after 9; end events by then.
        float x7, x8, x9;
        int32_t indexAfter;
        int events;
    };
    // The instance stands at (100, 100). A relative path of 32 therefore ends at x 132; restart
    // jumps back to 100 and makes 104 on the ninth step, continue lays the path on from 132 and
    // reaches 136, reverse turns round to 128.
    const Case cases[] = {
        {"stop", 0, false, 128, 132, 132, -1, 1},
        {"restart", 1, false, 128, 100, 104, 0, 1},
        {"continue from the end point", 2, false, 128, 132, 136, 0, 1},
        {"reverse", 3, false, 128, 132, 128, 0, 1},
        {"absolute: on the path where it lies", 0, true, 28, 32, 32, -1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first case uses the world the framework has just set up. Later cases pair TearDown
        // and SetUp by hand, which leaves one world standing for the framework's own TearDown.
        if (&c != cases) { // each case in a fresh game
            TearDown();
            SetUp();
        }
        Start();
        const int32_t path = NewPath({{0, 0}, {32, 0}});
        CInstance* i = First(kOther);
        ASSERT_NE(i, nullptr);
        Call("path_start", i, {path, 4, c.endAction, c.absolute ? 1 : 0});
        ASSERT_NE(i->pathState, nullptr);
        EXPECT_EQ(i->pathState->pathIndex, path);
        // Starting already places the instance, before any step: an absolute path pulls it to its
        // own first point (0, 0), a relative one is laid where the instance stands.
        const float start = c.absolute ? 0 : 100;
        EXPECT_EQ(i->x, start);
        // Seven steps of 4 give 28 of 32, which is 0.875. These eighths are exact in a float, so
        // plain equality holds.
        driver.Step(7);
        EXPECT_EQ(i->x, c.x7);
        EXPECT_EQ(i->y, c.absolute ? 0 : 100);
        // The step's start keeps the position it left: previous 6/8, now 7/8.
        EXPECT_EQ(i->pathState->pathPositionPrevious, 0.75f);
        EXPECT_EQ(i->pathState->pathPosition, 0.875f);
        EXPECT_EQ(EndEvents(), 0);
        // Following leaves no motion of its own behind.
        EXPECT_EQ(i->hspeed, 0);
        EXPECT_EQ(i->speed, 0);
        // The eighth step reaches the end and carries out the end action. The event is counted
        // after the ninth, which is too early in a second run for another one.
        driver.Step();
        EXPECT_EQ(i->x, c.x8);
        driver.Step();
        EXPECT_EQ(i->x, c.x9);
        // The table's 0 stands for "still on the path" and is compared with the real index; -1
        // means that following has ended.
        EXPECT_EQ(i->pathState->pathIndex, c.indexAfter == 0 ? path : -1);
        EXPECT_EQ(EndEvents(), c.events);
    }
}

TEST_F(PathBuiltins, ReversingRunsBackAndEndsAgainAtTheStart) {
    Start();
    const int32_t path = NewPath({{0, 0}, {32, 0}});
    CInstance* i = First(kOther);
    Call("path_start", i, {path, 4, 3, 0});
    driver.Step(8);
    // End action 3 turns the sign of the speed. Eight steps lead from 100 to 132, eight more back
    // to 100, where the sign turns again.
    EXPECT_EQ(i->pathState->pathSpeed, -4);
    EXPECT_EQ(EndEvents(), 1);
    driver.Step(8);
    EXPECT_EQ(i->x, 100);
    EXPECT_EQ(i->pathState->pathSpeed, 4);
    EXPECT_EQ(EndEvents(), 1);
}

TEST_F(PathBuiltins, PathEndStopsFollowing) {
    Start();
    const int32_t path = NewPath({{0, 0}, {32, 0}});
    CInstance* i = First(kOther);
    Call("path_start", i, {path, 4, 0, 0});
    driver.Step(2);
    Call("path_end", i, {});
    // The path state object stays after path_end; its index of -1 is what marks it as not
    // following.
    EXPECT_EQ(i->pathState->pathIndex, -1);
    driver.Step(2);
    EXPECT_EQ(i->x, 108);
    EXPECT_EQ(EndEvents(), 0);
}

TEST_F(PathBuiltins, ADeletedPathIsNoLongerFollowed) {
    Start();
    const int32_t path = NewPath({{0, 0}, {32, 0}});
    CInstance* i = First(kOther);
    // End action 1 would keep the instance moving for as long as the path exists, so standing
    // still at 108 can come only from the deletion.
    Call("path_start", i, {path, 4, 1, 0});
    driver.Step(2);
    EXPECT_TRUE(Call("path_delete", {path}).Real());
    driver.Step(2);
    EXPECT_EQ(i->x, 108);
}

TEST_F(PathBuiltins, QueriesOfAPath) {
    // The step of 30 and 40 makes a line of length 50 with its middle at (15, 20), which gives
    // whole numbers to compare.
    const int32_t path = NewPath({{0, 0}, {30, 40}});
    struct Case {
        const char* name;
        std::vector<ScriptValue> args;
        double existing, missing;
    };
    const Case cases[] = {
        {"path_exists", {path}, 1, 0},
        {"path_get_length", {path}, 50, -1},
        {"path_get_kind", {path}, 0, -1},
        {"path_get_closed", {path}, 0, 0},
        {"path_get_precision", {path}, 4, -1},
        {"path_get_number", {path}, 2, -1},
        {"path_get_point_x", {path, 1}, 30, -1},
        {"path_get_point_y", {path, 1}, 40, -1},
        {"path_get_point_speed", {path, 1}, 100, -1},
        {"path_get_point_speed", {path, 5}, 1, -1},
        {"path_get_x", {path, 0.5}, 15, -1},
        {"path_get_y", {path, 0.5}, 20, -1},
        {"path_get_speed", {path, 0.5}, 100, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Calls by table index, since the argument count is known only at run time. The pointers
        // in raw point into args, so args must not grow once they are taken.
        const auto call = [&c](int32_t index) {
            std::vector<ScriptValue> args = c.args;
            args[0] = ScriptValue(index);
            int32_t id = -1;
            EXPECT_TRUE(Code_Function_Find(c.name, &id));
            std::vector<RValue*> raw;
            for (ScriptValue& v : args) raw.push_back(&v.Raw());
            ScriptValue out;
            Builtin_CallByIndex(nullptr, nullptr, out.Raw(), static_cast<int>(raw.size()), id, raw.data());
            return out.Real();
        };
        EXPECT_EQ(call(path), c.existing);
        // Both sides of the valid range are asked: the first index past the table and a negative
        // one.
        EXPECT_EQ(call(path + 1), c.missing);
        EXPECT_EQ(call(-1), c.missing);
    }
    EXPECT_STREQ(Call("path_get_name", {path}).Text(), "__newpath0");
    EXPECT_STREQ(Call("path_name", {path + 1}).Text(), "<undefined>");
}

TEST_F(PathBuiltins, EditsAndTheirErrors) {
    const int32_t a = NewPath({{0, 0}, {10, 0}});
    const int32_t b = NewPath({{0, 0}});
    // A missing source appends nothing and raises nothing.
    EXPECT_EQ(ErrorOf([&] { Call("path_append", {a, 99}); }), "<no error>");
    EXPECT_EQ(Call("path_get_number", {a}).Real(), 2);
    Call("path_append", {a, b});
    EXPECT_EQ(Call("path_get_number", {a}).Real(), 3);
    // Edits of a missing path do nothing and raise nothing.
    for (const char* edit : {"path_set_kind", "path_set_closed", "path_set_precision", "path_add_point",
                             "path_insert_point", "path_change_point", "path_delete_point", "path_clear_points",
                             "path_reverse", "path_mirror", "path_flip", "path_rotate", "path_rescale", "path_shift"}) {
        SCOPED_TRACE(edit);
        // Each edit gets the same five numbers, whatever it takes; only the missing index 99
        // matters.
        EXPECT_EQ(ErrorOf([&] { Call(edit, {99, 1, 1, 1, 1}); }), "<no error>");
    }
    EXPECT_EQ(Path_Number(), 2);

    struct Error {
        const char* name;
        std::vector<int> args;
        const char* text;
    };
    const Error errors[] = {
        {"path_duplicate", {99}, "Trying to duplicate non-existing path."},
        {"path_assign", {a, 99}, "Error assigning a path."},
        {"path_assign", {a, a}, "ERROR: Can not assign a path to itself!"},
        {"path_append", {99, a}, "Appending to non-existing path."},
        {"path_delete", {99}, "Trying to delete non-existing path."},
    };
    for (const Error& e : errors) {
        SCOPED_TRACE(e.name);
        EXPECT_EQ(ErrorOf([&] {
                      // The arguments go in as a braced list, so each count has to be written out.
                      if (e.args.size() == 1) Call(e.name, {e.args[0]});
                      else Call(e.name, {e.args[0], e.args[1]});
                  }),
                  e.text);
    }
    // Two paths exist, so the copy takes the next index, 2.
    EXPECT_EQ(Call("path_duplicate", {a}).Real(), 2);
    Call("path_assign", {b, a});
    EXPECT_EQ(Call("path_get_number", {b}).Real(), 3);
    Call("path_set_kind", {b, 2});
    // A kind of 2 set through the built-in reads back as 0.
    EXPECT_EQ(Call("path_get_kind", {b}).Real(), 0);
    EXPECT_TRUE(Call("path_delete", {b}).Real());
    EXPECT_FALSE(Call("path_exists", {b}).Real());
}

} // namespace
