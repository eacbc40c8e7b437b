// Collision events, queries and motion over a small game written by the game-data builder, driven
// frame by frame: instances are made in the running room, the frames run headless, and the handlers
// log what runs. The built-ins are called through their bodies.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/app/collision_builtins.h"
#include "engine/app/game_builtins.h"
#include "engine/app/game_data_file.h"
#include "engine/app/motion_builtins.h"
#include "engine/base/random.h"
#include "engine/core/code/builtin_table.h"
#include "engine/core/code/game_code_link.h"
#include "engine/core/code/scripts.h"
#include "engine/core/instance.h"
#include "engine/core/instance_selection.h"
#include "engine/core/rvalue.h"
#include "engine/library/ds_list.h"
#include "engine/library/ds_tables.h"
#include "engine/world/collision_queries.h"
#include "engine/world/event_context.h"
#include "engine/world/instance_commands.h"
#include "engine/world/instance_state.h"
#include "engine/world/object_names.h"
#include "engine/world/room.h"
#include "tests/support/builder_sprites.h"
#include "tests/support/error_of.h"
#include "tests/support/frame_driver.h"
#include "tests/support/handler_link.h"
#include "tools/game_data_builder/game_data_image.h"

namespace {

// Handlers append here in the order their events run, so a test reads the log after stepping the
// frames. It holds collision events only, and it has to be emptied before counting a single later
// frame.
std::vector<std::string> g_log;
// Left empty, the step event does nothing. A test's callable may hold references to that test's
// locals, so it must be reset before a frame could run it after they are gone.
std::function<void(CInstance* self)> g_step; // what obj_caller's step event does

// One function serves every event of the game and tells them apart by the current event type. A
// collision gives a line such as "obj_a@4/1 with obj_b": self's object name, type 4, subtype 1
// (kB), then the name of the other instance's object.
RValue& Handler(PLObjectBase* self, PLObjectBase* other, RValue& result, int, RValue**) {
    // Type 3 is what CollisionGame gives obj_caller's step event. Returning here keeps step events
    // out of the log, so tests can expect it to be empty when nothing collides.
    if (g_CurrentEventType == 3) {
        if (g_step) g_step(static_cast<CInstance*>(self));
        return result;
    }
    // The name after "with" comes from the instance actually met, so a handler declared for a
    // parent still shows which child it ran for.
    g_log.push_back(std::string(Object_GetName(Instance_GetObjectIndex(self))) + "@" + std::to_string(g_CurrentEventType) +
                    "/" + std::to_string(g_CurrentEventSubtype) + " with " +
                    Object_GetName(Instance_GetObjectIndex(other)));
    return result;
}

// These are positions in the g.objects list below, so both must change together. The tests also
// spell some of them out inside expected log lines, such as "4/2" for kWall.
constexpr int32_t kA = 0, kB = 1, kWall = 2, kMover = 3, kParent = 4, kChild = 5, kHunter = 6, kPlain = 7,
                  kCaller = 8;

// Every object but obj_parent and obj_caller shows an 8 x 8 box sprite with its origin at the top
// left. obj_a and obj_b handle each other; obj_mover handles the solid obj_wall; obj_hunter handles
// obj_parent, whose child obj_child it meets; obj_caller runs g_step in its step event.
gamedata::GameDataContents CollisionGame() {
    using namespace gamedata;
    GameDataContents g;
    // Room order holds indexes into g.rooms, so the only room is also the first one started.
    g.header.roomOrder = {0};
    g.codeNames = {"handler"};
    // With the origin at the top left, an instance at x covers the pixel columns x to x + 7. At 10
    // that is 10 to 17, and the expected numbers in the tests below rest on this.
    const int32_t box = buildersprites::AddSprite(g, "spr_box", 8, 8, 0, 0);
    // A sprite of -1 gives the object no picture and so no box to collide with. The events default
    // to none, which makes an object that can be met but handles nothing itself.
    const auto object = [](const char* name, int32_t sprite, std::vector<ObjectEvent> events = {}) {
        ObjectDef o;
        o.name = name;
        o.sprite = sprite;
        o.events = std::move(events);
        return o;
    };
    // The subtype of a collision event is the index of the object to meet. This declares one side
    // only: a pair that should log from both sides needs an event on each object, as obj_a and
    // obj_b have.
    const auto collideWith = [](int32_t other) { return ObjectEvent{4, static_cast<uint32_t>(other), 0}; };
    g.objects = {object("obj_a", box, {collideWith(kB)}),
                 object("obj_b", box, {collideWith(kA)}),
                 object("obj_wall", box),
                 object("obj_mover", box, {collideWith(kWall)}),
                 object("obj_parent", -1),
                 object("obj_child", box),
                 object("obj_hunter", box, {collideWith(kParent)}),
                 object("obj_plain", box),
                 object("obj_caller", -1, {{3, 0, 0}})};
    // obj_wall is the only solid object. The commands that look for solids alone, and the putting
    // back of a colliding pair, are tested through it.
    g.objects[kWall].solid = true;
    // obj_child has no events of its own and is never named by a handler, so whatever obj_hunter
    // logs about it must come through this parent link.
    g.objects[kChild].parent = kParent;
    RoomDef room;
    room.name = "rm_collisions";
    // The size matters to the tests: wrapping adds or takes away 640, and random placement has to
    // keep an 8 pixel box within 0 to 632.
    room.width = 640;
    room.height = 480;
    room.speed = 60;
    // The room starts with just the caller, which the tests fetch by object index. Each test adds
    // its other instances itself, so their order of creation is under its control.
    room.instances = {{600, 460, kCaller}};
    g.rooms = {room};
    return g;
}

// Calls a collision or motion built-in by its body.
double Call(const char* name, PLObjectBase* self, std::vector<double> args) {
    // Both tables are searched by the text of the name, and the first match is called directly,
    // with no compiled script involved.
    for (std::span<const BuiltinBody> bodies : {CollisionBuiltins_Bodies(), MotionBuiltins_Bodies()}) {
        for (const BuiltinBody& body : bodies) {
            if (std::string(body.name) != name) continue;
            std::vector<RValue> values;
            // Every argument travels as a real, so object indexes, instance ids, flags and list
            // indexes all have to be passed as doubles.
            for (double a : args) values.push_back(RValue_MakeReal(a));
            RValue result = RValue_MakeUndefined();
            // The caller stands in as "other" too, since no second instance takes part in a direct
            // call.
            body.function(result, self, self, static_cast<int>(values.size()), values.data());
            // An undefined result becomes NAN, which lets a test tell "no value was set" from a
            // real 0. The number is read before the result is freed.
            const double real = result.Kind() == VALUE_UNDEFINED ? NAN : result.real;
            result.Free();
            return real;
        }
    }
    // The failure is recorded but does not stop the test, so the NAN below goes back to the caller
    // as an ordinary result.
    ADD_FAILURE() << name << " has no body";
    return NAN;
}

// Starts a fresh game for each test and ends it afterwards, so instances, lists of events and the
// step callable do not carry over from one test to the next.
class CollisionFrameTest : public ::testing::Test {
protected:
    // The log and the callable are reset before the game starts, because starting it may already
    // run handlers. The game is written to an image and loaded from it, so the loader is part of
    // what is exercised.
    void SetUp() override {
        g_log.clear();
        g_step = nullptr;
        std::string error;
        ASSERT_TRUE(testsupport::StartHandlerGame<Handler>(gamedata::WriteGameData(CollisionGame()), &error)) << error;
    }
    void TearDown() override {
        // The test body's locals are already gone here. Dropping the callable first means that no
        // event run while the game ends can reach them.
        g_step = nullptr;
        testsupport::EndHandlerGame();
    }
    static CInstance* Make(int32_t object, float x, float y) { return Command_InstanceCreateDepth(object, x, y, 0); }
    // Only whole lines count, so an event with the right objects but another subtype is not
    // included.
    static int Count(const std::string& line) { return static_cast<int>(std::count(g_log.begin(), g_log.end(), line)); }

    FrameDriver driver;
};

TEST_F(CollisionFrameTest, ARestingOverlappingPairMeetsEveryStepFromBothSides) {
    // The boxes cover 10 to 17 and 14 to 21 across, and 10 to 17 and 12 to 19 down. Neither object
    // is solid, so nothing moves them apart and each of the four frames logs both sides again.
    Make(kA, 10, 10);
    Make(kB, 14, 12);
    driver.Step(4);
    EXPECT_EQ(Count("obj_a@4/1 with obj_b"), 4);
    EXPECT_EQ(Count("obj_b@4/0 with obj_a"), 4);
}

TEST_F(CollisionFrameTest, APairThatDoesNotOverlapNeverMeets) {
    Make(kA, 10, 10);
    Make(kB, 18, 10); // boxes 10-17 and 18-25 share no pixel
    driver.Step(2);
    EXPECT_TRUE(g_log.empty());
}

TEST_F(CollisionFrameTest, ASolidPairGoesBackToItsPreviousPositions) {
    CInstance* mover = Make(kMover, 0, 50);
    CInstance* wall = Make(kWall, 10, 50);
    Instance_SetHSpeed(mover, 4);
    driver.Step();
    // Moved to 4 it met the wall: put back to 0, moved on to 4 again, still meeting, put back again.
    EXPECT_EQ(mover->x, 0);
    EXPECT_EQ(wall->x, 10);
    // The pair met twice within the frame, before and after being put back, yet the handler ran
    // once.
    EXPECT_EQ(Count("obj_mover@4/2 with obj_wall"), 1);
    Instance_SetHSpeed(mover, 1); // 1 to 8 stays clear of the wall at 10
    driver.Step(2);
    // At 2 the mover covers 2 to 9, the last place before it would share column 10 with the wall.
    // The count below therefore stays at the one event of the first frame.
    EXPECT_EQ(mover->x, 2);
    EXPECT_EQ(Count("obj_mover@4/2 with obj_wall"), 1);
}

TEST_F(CollisionFrameTest, AHandlerForAParentCatchesItsChild) {
    Make(kHunter, 100, 100);
    Make(kChild, 104, 104);
    driver.Step(2);
    // The event was declared for kParent (4), but the subtype seen by the handler is kChild (5),
    // the object actually met.
    EXPECT_EQ(Count("obj_hunter@4/" + std::to_string(kChild) + " with obj_child"), 2);
}

TEST_F(CollisionFrameTest, DestroyingManyInstancesInOneStepLeavesQueriesAndEventsRight) {
    std::vector<CInstance*> crowd;
    // A grid of 30 columns and 10 rows at a spacing of 20. The integer division gives the row: k =
    // 59 lands in column 29 of row 1, at (580, 20). Boxes of 8 leave gaps of 12, so a point or
    // small rectangle can hit one of them at most.
    for (int k = 0; k < 300; ++k) crowd.push_back(Make(kB, static_cast<float>(k % 30) * 20, static_cast<float>(k / 30) * 20));
    CInstance* a = Make(kA, 584, 184); // meets the last of the crowd at (580, 180)
    CInstance* caller = static_cast<CInstance*>(Object_InstanceAt(kCaller, 0));
    ASSERT_NE(caller, nullptr);
    EXPECT_EQ(Call("collision_rectangle", caller, {0, 0, 639, 479, kB, 0, 0}), crowd[0]->id) << "the tree is used";
    // The instances are destroyed from inside a running event, in the middle of a frame, rather
    // than between frames. The queries and collision events afterwards must not find any of the
    // 260.
    g_step = [&](CInstance*) {
        for (int k = 0; k < 260; ++k) Command_InstanceDestroy(crowd[static_cast<size_t>(k)]);
    };
    driver.Step();
    // The callable destroys by pointer and must run for one frame only; a second run would use
    // pointers to instances already destroyed.
    g_step = nullptr;
    EXPECT_EQ(Instance_Count(kB), 40);
    for (int k = 0; k < 300; ++k) {
        // Pointers below 260 belong to destroyed instances, so only the later ones may be read.
        // For k = 260 the point is (402, 162), inside the first survivor's box at (400, 160).
        const CInstance* expected = k < 260 ? nullptr : crowd[static_cast<size_t>(k)];
        const float x = static_cast<float>(k % 30) * 20 + 2, y = static_cast<float>(k / 30) * 20 + 2;
        EXPECT_EQ(Call("instance_position", caller, {x, y, kB}), expected ? expected->id : -4) << k;
        EXPECT_EQ(Call("collision_rectangle", caller, {x, y, x + 1, y + 1, kB, 0, 0}), expected ? expected->id : -4) << k;
    }
    // The frame with the destruction may have logged events too. Clearing the log makes the count
    // below that of one later frame.
    g_log.clear();
    driver.Step();
    EXPECT_EQ(Count("obj_a@4/1 with obj_b"), 1);
    EXPECT_EQ(a->x, 584);
}

TEST_F(CollisionFrameTest, PlaceFreeSeesOnlySolidsAndPlaceEmptySeesEverything) {
    CInstance* probe = Make(kPlain, 300, 300);
    Make(kPlain, 50, 50);
    Make(kWall, 100, 100);
    struct Row {
        const char* builtin;
        float x, y;
        double expected;
    } rows[] = {
        {"place_free", 48, 48, 1},   {"place_empty", 48, 48, 0},  {"place_free", 96, 96, 0},
        {"place_empty", 96, 96, 0},  {"place_free", 200, 200, 1}, {"place_empty", 200, 200, 1},
        {"place_meeting", 48, 48, 1}, {"place_meeting", 200, 200, 0},
    };
    for (const Row& row : rows) {
        // place_meeting needs an object to look for, and -3 stands for every instance. The other
        // two take just the place. At 48 the probe would cover 48 to 55, over the plain box at 50;
        // at 96 it would reach the wall at 100.
        std::vector<double> args{row.x, row.y};
        if (std::string(row.builtin) == "place_meeting") args.push_back(-3);
        EXPECT_EQ(Call(row.builtin, probe, args), row.expected) << row.builtin << " at " << row.x;
        EXPECT_EQ(probe->x, 300) << "the probe is back in place";
        // The box is checked as well as the position, since a probe put back with its box left
        // behind would spoil later queries.
        EXPECT_EQ(probe->bbox.left, 300);
    }
    EXPECT_EQ(Call("place_empty", probe, {48, 48, kWall}), 1) << "a third argument names the object";
}

TEST_F(CollisionFrameTest, NearestAndFurthestTiesGoToTheFirstInTheList) {
    // The first two instances are both 10 from the origin and the last two both 30, measured to
    // their positions. Creation order alone decides, so making them in another order changes the
    // expected answers.
    CInstance* first = Make(kPlain, 10, 0);
    Make(kPlain, -10, 0);
    CInstance* far = Make(kPlain, 0, 30);
    Make(kPlain, 0, -30);
    EXPECT_EQ(Command_InstanceNearest(0, 0, kPlain), first);
    EXPECT_EQ(Command_InstanceFurthest(0, 0, kPlain), far);
    EXPECT_EQ(Command_InstanceNearest(0, 0, first->id), nullptr) << "an instance id names no candidates";
}

TEST_F(CollisionFrameTest, ListFormsAppendIdsInOrderOfDistance) {
    CInstance* caller = static_cast<CInstance*>(Object_InstanceAt(kCaller, 0));
    CInstance* far = Make(kPlain, 90, 0);  // 40 from the rectangle's middle (50, 5)
    CInstance* near = Make(kPlain, 45, 0); // 5 from it
    const int32_t index = DsList_NewIndex();
    g_DsListTable.Store(index, new CDS_List());
    CDS_List* list = g_DsListTable.Get(index);
    // An item already in the list shows that the built-in appends and does not clear first.
    const RValue earlier = RValue_MakeReal(7);
    list->Add(&earlier);
    // Both passes fill the same list: the unordered one adds far then near, as they were made, and
    // the ordered one adds near then far.
    for (double ordered : {0.0, 1.0}) {
        EXPECT_EQ(Call("collision_rectangle_list", caller, {0, 0, 100, 10, kPlain, 0, 0, static_cast<double>(index), ordered}), 2);
    }
    std::vector<double> ids;
    for (int32_t k = 0; k < list->Size(); ++k) ids.push_back(list->GetItem(k)->real);
    const double f = far->id, n = near->id;
    EXPECT_EQ(ids, (std::vector<double>{7, f, n, n, f})) << "the earlier item, the found order, then by distance";
    // Take removes the list from the table and hands it over, so the test has to delete it.
    delete g_DsListTable.Take(index);
}

// The collision, placement and distance built-ins over a small room, one call per row. Boxes are 8 x 8
// from the position: the obj_plain boxes p1 (0, 0), p3 (10, 0) and p2 (40, 0); an obj_b box b (2, 2)
// over p1's corner; obj_child (100, 100), whose parent is obj_parent; the probe (obj_mover, the only
// one) at (200, 200), a wall (220, 200) 13 to its right and an obj_a box a (207, 207) sharing its
// corner pixel. A list row gets a new list (kList); its ids are checked in order.
TEST_F(CollisionFrameTest, QueryBuiltinsOverASmallRoom) {
    CInstance* p1 = Make(kPlain, 0, 0);
    CInstance* p3 = Make(kPlain, 10, 0);
    CInstance* p2 = Make(kPlain, 40, 0);
    CInstance* b = Make(kB, 2, 2);
    CInstance* child = Make(kChild, 100, 100);
    CInstance* probe = Make(kMover, 200, 200);
    CInstance* wall = Make(kWall, 220, 200);
    CInstance* a = Make(kA, 207, 207);
    const auto id = [](const CInstance* i) { return static_cast<double>(i->id); };
    // -4 is the answer when nothing is found, and kFarAway is the distance when there is nothing
    // to measure to. kList is only a marker, swapped for a real list index before the call.
    constexpr double kNone = -4, kList = -1000, kFarAway = 1000000;
    // NAN marks "not moved" because every ordinary number, 0 included, is a usable position. It
    // must be tested with isnan, as NAN does not equal itself.
    constexpr float kUnmoved = NAN;
    struct Row {
        const char* what;
        const char* builtin;
        CInstance* self;
        std::vector<double> args;
        double result;                    // NAN: left unset
        std::vector<CInstance*> listed = {}; // list rows: the ids appended, in order
        float selfX = kUnmoved, selfY = kUnmoved; // where the caller stands for the call
        std::string error = "<no error>";
    };
    // Some of the numbers: the circle at (12, 4) with radius 4 just reaches p1's open edge at 8,
    // while 4.5 reaches 7.5. From (12, 12) the corner (8, 8) is about 5.66 away, so radius 5
    // misses and 8 hits. The point (195, 196) is 5 and 4 from the probe's box, giving the root of
    // 25 + 16 = 41. The nearest obj_plain is p2, ending at (47, 7): 153 and 193 away, and 153² +
    // 193² = 60658.
    const Row rows[] = {
        // Points: the box holds left <= x < right + 1.
        {"a point in one box", "collision_point", probe, {1, 1, kPlain, 0, 0}, id(p1)},
        {"the right edge is open", "collision_point", probe, {8, 1, kPlain, 0, 0}, kNone},
        {"just inside the right edge", "collision_point", probe, {7.9, 1, kPlain, 0, 0}, id(p1)},
        {"an object's descendants are its instances", "collision_point", probe, {101, 101, kParent, 0, 0}, id(child)},
        {"an instance id", "collision_point", probe, {1, 1, id(p1), 0, 0}, id(p1)},
        {"notme passes over the caller", "collision_point", p1, {1, 1, kPlain, 0, 1}, kNone},
        {"notme with the caller's own id", "collision_point", p1, {1, 1, id(p1), 0, 1}, kNone},
        {"every instance", "collision_point", probe, {1, 1, -3, 0, 0}, id(p1)},
        {"self is not turned into an id here", "collision_point", p1, {1, 1, -1, 0, 0}, kNone},
        {"the point list by distance from the point", "collision_point_list", probe, {3, 3, -3, 0, 0, kList, 1}, 2, {b, p1}},
        // Circles and ellipses: the box first; a centre beside the box in both axes needs a corner inside.
        {"a circle up to p1's open edge", "collision_circle", probe, {12, 4, 4, id(p1), 0, 0}, kNone},
        {"a circle over p1's edge", "collision_circle", probe, {12, 4, 4.5, id(p1), 0, 0}, id(p1)},
        {"a circle past p1's corner", "collision_circle", probe, {12, 12, 5, id(p1), 0, 0}, kNone},
        {"a circle over p1's corner", "collision_circle", probe, {12, 12, 8, id(p1), 0, 0}, id(p1)},
        {"the circle list by distance from the centre", "collision_circle_list", probe, {12, 4, 4.5, kPlain, 0, 0, kList, 1}, 2, {p3, p1}},
        {"no such list", "collision_circle_list", probe, {12, 4, 4.5, kPlain, 0, 0, 9999, 1}, NAN, {}, kUnmoved, kUnmoved,
         "Data structure with index does not exist."},
        {"an ellipse beside p1", "collision_ellipse", probe, {6, 0, 30, 7, id(p1), 0, 0}, id(p1)},
        {"a flat ellipse is its rectangle", "collision_ellipse", probe, {3, -5, 3.2, 20, kPlain, 0, 0}, id(p1)},
        {"the ellipse list by distance from the middle", "collision_ellipse_list", probe, {-4, 0, 60, 7, kPlain, 0, 0, kList, 1}, 3, {p2, p3, p1}},
        // Lines: clipped to the box's columns, then tested against its rows.
        {"a line through p1's corner", "collision_line", probe, {9, -1, -1, 9, id(p1), 0, 0}, id(p1)},
        {"a line past p1's corner", "collision_line", probe, {6, 12, 12, 6, id(p1), 0, 0}, kNone},
        {"a line below the boxes", "collision_line", probe, {-10, 10, 50, 10, kPlain, 0, 0}, kNone},
        {"the line list by distance from its start", "collision_line_list", probe, {-10, 3, 50, 3, kPlain, 0, 0, kList, 1}, 3, {p1, p3, p2}},
        // The probe tried at another place; touching boxes do not meet, one shared column does.
        {"placed over p1", "instance_place", probe, {1, 4, kPlain}, id(p1)},
        {"placed beside p1", "instance_place", probe, {-8, 0, kPlain}, kNone},
        {"placed one column into p2", "instance_place", probe, {33, 0, kPlain}, id(p2)},
        {"the place list by distance from the place", "instance_place_list", probe, {6, 0, kPlain, kList, 1}, 2, {p3, p1}},
        {"the place list over every object", "instance_place_list", probe, {6, 0, -3, kList, 1}, 3, {p3, b, p1}},
        // Snapping: within 0.001 of a multiple; a snap of 0 or less is not tested.
        {"0.0004 off 16", "place_snapped", probe, {16, 0}, 1, {}, 32.0004f, 3},
        {"0.002 off 16", "place_snapped", probe, {16, 0}, 0, {}, 32.002f, 3},
        {"no snap at all", "place_snapped", probe, {0, 0}, 1, {}, 5.5f, 3.3f},
        {"y off the vertical snap", "place_snapped", probe, {16, 16}, 0, {}, 32, 3},
        {"a negative snap", "place_snapped", probe, {-16, 8}, 1, {}, 5, 24},
        {"below 0", "place_snapped", probe, {16, 0}, 1, {}, -32, 7},
        // Distances from the probe's box (200 to 207 both ways).
        {"a point inside", "distance_to_point", probe, {203, 203}, 0},
        {"a point to the right", "distance_to_point", probe, {210, 203}, 3},
        {"a point above and to the left", "distance_to_point", probe, {195, 196}, std::sqrt(41.0)},
        {"half a pixel past the right edge", "distance_to_point", probe, {207.5, 210}, std::sqrt(9.25)},
        {"the wall", "distance_to_object", probe, {kWall}, 13},
        {"the wall by id", "distance_to_object", probe, {id(wall)}, 13},
        {"a box sharing a pixel", "distance_to_object", probe, {kA}, 0},
        {"the nearest of several", "distance_to_object", probe, {kPlain}, static_cast<float>(std::sqrt(60658.0))},
        {"every instance", "distance_to_object", probe, {-3}, 0},
        {"only the caller itself", "distance_to_object", probe, {kMover}, kFarAway},
        {"no instances", "distance_to_object", probe, {kHunter}, kFarAway},
        // position_meeting searches the tree at the point cut to whole pixels; an id scans at the point.
        {"the tree cuts -0.5 to 0", "position_meeting", probe, {-0.5, 3, kPlain}, 1},
        {"the scan tests -0.5", "position_meeting", probe, {-0.5, 3, id(p1)}, 0},
        {"the scan inside", "position_meeting", probe, {0.5, 3, id(p1)}, 1},
        {"-1 is the caller", "position_meeting", p1, {0, 3, -1}, 1},
        {"-1 is the caller, missed", "position_meeting", p1, {-1, 3, -1}, 0},
        {"the tree cuts 8.5 to 8, outside p1", "position_meeting", probe, {8.5, 3, kPlain}, 0},
        {"a descendant through the tree", "position_meeting", probe, {101, 101, kParent}, 1},
        {"an object without instances", "position_meeting", probe, {3, 3, kHunter}, 0},
        {"noone", "position_meeting", probe, {3, 3, -4}, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.builtin) + ": " + row.what);
        // Saved so that a row that moves its caller can be undone; every row relies on the same
        // layout.
        const float x = row.self->x, y = row.self->y;
        if (!std::isnan(row.selfX)) Instance_SetPosition(row.self, row.selfX, row.selfY);
        // The rows are constant, so the list marker is replaced in a copy.
        std::vector<double> args = row.args;
        int32_t list = -1;
        for (double& arg : args) {
            if (arg != kList) continue;
            list = DsList_NewIndex();
            g_DsListTable.Store(list, new CDS_List());
            arg = list;
        }
        // If the call raises an error the assignment never happens and this NAN remains, which is
        // what the row with the missing list expects.
        double result = NAN;
        EXPECT_EQ(ErrorOf([&] { result = Call(row.builtin, row.self, args); }), row.error);
        if (std::isnan(row.result)) EXPECT_TRUE(std::isnan(result)) << result;
        else EXPECT_DOUBLE_EQ(result, row.result);
        // Only rows with the marker made a list. The row passing index 9999 has none to check or
        // delete.
        if (list >= 0) {
            std::vector<double> ids, expected;
            for (int32_t k = 0; k < g_DsListTable.Get(list)->Size(); ++k) ids.push_back(g_DsListTable.Get(list)->GetItem(k)->real);
            for (const CInstance* i : row.listed) expected.push_back(id(i));
            EXPECT_EQ(ids, expected);
            delete g_DsListTable.Take(list);
        }
        Instance_SetPosition(row.self, x, y);
        EXPECT_EQ(probe->bbox.left, 200) << "the probe is back in place";
    }
    (void)a;
}

TEST_F(CollisionFrameTest, MotionCommands) {
    // The wall covers 100 to 107. A box moving right must therefore stop at 92, where it covers 92
    // to 99, and one starting at 96 already overlaps it.
    CInstance* wall = Make(kWall, 100, 0);
    struct Row {
        const char* what;
        float x, y, hspeed, vspeed;
        const char* builtin;
        std::vector<double> args;
        float endX, endY, endHspeed, endVspeed;
    };
    // The bounce from 90 at speed 4 would reach 94 and cover 94 to 101, into the wall, so only
    // hspeed changes sign. A contact distance of 0 means 1000 steps: 50 - 1000 = -950. Since y
    // grows downwards, direction 90 gives a negative vspeed.
    const Row rows[] = {
        {"contact: stops touching the wall", 50, 0, 0, 0, "move_contact_solid", {0, 100}, 92, 0, 0, 0},
        {"contact: a distance of 0 goes up to 1000", 50, 0, 0, 0, "move_contact_solid", {180, 0}, -950, 0, 0, 0},
        {"contact: blocked where it starts, it stays", 96, 0, 0, 0, "move_contact_solid", {0, 10}, 96, 0, 0, 0},
        {"outside: steps out of the wall", 96, 0, 0, 0, "move_outside_solid", {180, 20}, 92, 0, 0, 0},
        {"outside all: a free place does not move", 50, 0, 0, 0, "move_outside_all", {0, 20}, 50, 0, 0, 0},
        {"plain bounce: a wall ahead on the right", 90, 0, 4, 2, "move_bounce_solid", {0}, 90, 0, -4, 2},
        {"advanced bounce in open space changes nothing", 300, 300, 3, -4, "move_bounce_solid", {1}, 300, 300, 3, -4},
        {"towards its own position: direction 0, the speed given", 20, 20, 3, 4, "move_towards_point", {20, 20, 5}, 20, 20, 5, 0},
        {"snap to 16 horizontally only", 23, 9, 0, 0, "move_snap", {16, 0}, 16, 9, 0, 0},
        {"motion_set 90 at 2: straight up", 0, 200, 0, 0, "motion_set", {90, 2}, 0, 200, 0, -2},
        {"motion_add 0 at 3 from rest", 0, 200, 0, 0, "motion_add", {0, 3}, 0, 200, 3, 0},
        {"motion_add 90 at 2 to a motion of 3 right", 0, 200, 3, 0, "motion_add", {90, 2}, 0, 200, 3, -2},
        {"wrap from -1 to 639", -1, 200, 0, 0, "move_wrap", {1, 0, 0}, 639, 200, 0, 0},
        {"wrap from 641 to 1", 641, 200, 0, 0, "move_wrap", {1, 0, 0}, 1, 200, 0, 0},
        {"640 stays", 640, 200, 0, 0, "move_wrap", {1, 0, 0}, 640, 200, 0, 0},
    };
    for (const Row& row : rows) {
        // Each row gets its own instance, destroyed at the end, so that it cannot be an obstacle
        // for the next row; some rows start at the same place.
        CInstance* i = Make(kPlain, row.x, row.y);
        i->hspeed = row.hspeed;
        i->vspeed = row.vspeed;
        // The components were written straight to the fields, so direction and speed have to be
        // brought in line with them before a command reads either form.
        Instance_ComputeDirectionAndSpeed(i);
        // The previous position is set to the start as well, so the instance counts as not having
        // moved yet.
        i->xprevious = row.x;
        i->yprevious = row.y;
        Call(row.builtin, i, row.args);
        // The tolerance covers rounding when an angle is turned into components, as with direction
        // 90, whose horizontal part need not come out as exactly 0.
        EXPECT_NEAR(i->x, row.endX, 1e-3) << row.what;
        EXPECT_NEAR(i->y, row.endY, 1e-3) << row.what;
        EXPECT_NEAR(i->hspeed, row.endHspeed, 1e-3) << row.what;
        EXPECT_NEAR(i->vspeed, row.endVspeed, 1e-3) << row.what;
        Command_InstanceDestroy(i);
    }
    // The commands may move their caller only; the wall they ran into has to stay where it was.
    EXPECT_EQ(wall->x, 100);
}

TEST_F(CollisionFrameTest, MoveRandomSnapsAndGivesUpWhenEveryPlaceIsTaken) {
    // A fixed seed makes the random places the same on every run.
    Random_Seed(1234);
    CInstance* i = Make(kPlain, 5, 5);
    for (int k = 0; k < 20; ++k) {
        Call("move_random", i, {32, 0});
        EXPECT_EQ(std::fmod(i->x, 32.0f), 0) << i->x;
        EXPECT_GE(i->x, 0);
        // 632 is the room's width less the box's 8. With a snap of 32 the furthest place that fits
        // is 608.
        EXPECT_LE(i->x, 632);
    }
    // A wall of solid boxes over the whole room: no place is free.
    for (int x = 0; x < 640; x += 8)
        for (int y = 0; y < 480; y += 8) Make(kWall, static_cast<float>(x), static_cast<float>(y));
    // The instance now overlaps walls itself, and so would any other place in the room. Staying at
    // exactly (3, 3) shows that the failed tries left no trace.
    Instance_SetPosition(i, 3, 3);
    Call("move_random", i, {0, 0});
    EXPECT_EQ(i->x, 3);
    EXPECT_EQ(i->y, 3);
}

} // namespace
