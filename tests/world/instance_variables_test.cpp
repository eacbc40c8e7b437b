// The per-instance built-in variables read and written through the built-in variable table.
#include "engine/world/instance_variables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/app/builtin_variable_families.h"
#include "engine/core/code/builtin_variables.h"
#include "engine/core/instance.h"
#include "engine/core/instance_selection.h"
#include "engine/core/rvalue.h"
#include "engine/core/script_array.h"
#include "engine/world/instance_state.h"
#include "engine/world/pending_changes.h"
#include "tests/world/instance_test_world.h"

namespace {

// Drives the built-in variable table by name on hand-made instances and checks both what the
// getters answer and what the setters leave in the instance's fields. The suite setup fills the
// table once, and the base fixture gives each test a fresh world and the sprite table. The helpers
// turn a name into an id and then read or write through the table, while tests touch fields
// directly to prepare a state without running a setter or to see what one stored. Many cases pin
// down how a fraction is converted, because that differs from variable to variable.
class InstanceVariablesTest : public instance_test::InstanceWorld {
protected:
    // Runs once, before the first test of the suite and ahead of any SetUp. The families are
    // installed first and the table is initialised after them; the name lookups in the tests rely
    // on both.
    static void SetUpTestSuite() {
        BuiltinVariables_InstallFamilies();
        Variable_BuiltIn_Init();
    }

    // An unknown name only records a failure: the test goes on with the negative id, so later
    // failures in the same test may just follow from this one.
    static int32_t Id(const char* name) {
        const int32_t id = Variable_BuiltIn_Find(name);
        EXPECT_GE(id, 0) << name;
        return id;
    }
    // The variable's value as a real (NaN when the getter gave no real).
    static double Get(PLObjectBase* self, const char* name, int32_t index = kNoIndex) {
        // Starts undefined, so a getter that writes nothing ends up as NaN. NaN equals nothing,
        // itself included, so an EXPECT_EQ on the result then fails instead of passing on a
        // leftover number.
        RValue out = RValue_MakeUndefined();
        // The success flag is dropped here; tests that care about it, or about a result that is
        // not a real, call the table directly.
        Variable_BuiltIn_Get(self, Id(name), index, &out);
        const double value = out.Kind() == VALUE_REAL ? out.real : NAN;
        out.Free();
        return value;
    }
    // Passes on the setter's own verdict, so callers can tell a refused write from an accepted
    // one. The value is a plain real and needs no Free.
    static bool Set(PLObjectBase* self, const char* name, double value, int32_t index = kNoIndex) {
        const RValue v = RValue_MakeReal(value);
        return Variable_BuiltIn_Set(self, Id(name), index, &v);
    }
};

// Pins each name to its id: the position in this list is the expected id, so inserting, removing
// or moving a variable shifts the ones behind it and fails here.
TEST_F(InstanceVariablesTest, TheFamilyComesFirstInItsOrder) {
    const char* names[] = {
        "x", "y", "xprevious", "yprevious", "xstart", "ystart", "hspeed", "vspeed", "direction", "speed",
        "friction", "gravity", "gravity_direction", "in_collision_tree", "object_index", "id", "alarm", "solid",
        "visible", "persistent", "depth", "bbox_left", "bbox_right", "bbox_top", "bbox_bottom", "sprite_index",
        "image_index", "image_single", "image_number", "sprite_width", "sprite_height", "sprite_xoffset",
        "sprite_yoffset", "image_xscale", "image_yscale", "image_angle", "image_alpha", "image_blend",
        "image_speed", "mask_index", "path_index", "path_position", "path_positionprevious", "path_speed",
        "path_scale", "path_orientation", "path_endaction", "timeline_index", "timeline_position",
        "timeline_speed", "timeline_running", "timeline_loop", "async_load", "event_data", "iap_data",
        // The physics variables, in the slot left for them.
        "phy_rotation", "phy_position_x", "phy_position_y", "phy_angular_velocity", "phy_linear_velocity_x",
        "phy_linear_velocity_y", "phy_speed_x", "phy_speed_y", "phy_angular_damping", "phy_linear_damping",
        "phy_bullet", "phy_fixed_rotation", "phy_active", "phy_mass", "phy_inertia", "phy_com_x", "phy_com_y",
        "phy_speed", "phy_dynamic", "phy_kinematic", "phy_sleeping", "phy_position_xprevious",
        "phy_position_yprevious", "phy_collision_points", "phy_collision_x", "phy_collision_y",
        "phy_col_normal_x", "phy_col_normal_y",
        "display_aa", "delta_time", "webgl_enabled", "layer", "in_sequence", "sequence_instance"};
    for (int32_t k = 0; k < static_cast<int32_t>(std::size(names)); ++k)
        EXPECT_EQ(Variable_BuiltIn_Find(names[k]), k) << names[k];
    // The global variables must start directly after the last name of the list, with no gap.
    EXPECT_EQ(BuiltinVariable_FirstGlobal(), static_cast<int32_t>(std::size(names)));
}

TEST_F(InstanceVariablesTest, AlarmIndicesAreClampedAndValuesTruncated) {
    CInstance* i = NewInstance();
    struct Case {
        int32_t index;
        double value;
        int32_t slot;
        int32_t stored;
    };
    // An index outside 0 to 11 lands in slot 0, not at the nearest end: 12 and -1 both write alarm
    // 0, as does giving no index. Values lose their fraction towards zero, so 2.9 stores 2 and
    // -2.9 stores -2.
    const Case cases[] = {
        {3, 2.9, 3, 2}, {3, -2.9, 3, -2}, {12, 7, 0, 7}, {-1, 8, 0, 8}, {kNoIndex, 9, 0, 9}, {11, 1.5, 11, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "alarm[" << c.index << "] = " << c.value);
        EXPECT_TRUE(Set(i, "alarm", c.value, c.index));
        EXPECT_EQ(i->alarm[c.slot], c.stored);
        // Reads with the same raw index as the write, so the getter has to map 12 or -1 to slot 0
        // as the setter did.
        EXPECT_EQ(Get(i, "alarm", c.index), c.stored);
    }
}

TEST_F(InstanceVariablesTest, SpriteMeasuresScaleAndAreZeroWithoutSprite) {
    CInstance* i = NewInstance();
    i->imageXScale = -2;
    i->imageYScale = 0.5f;
    struct Case {
        const char* name;
        double withSprite;
    };
    // Sprite 0 times the scales -2 and 0.5: width 32 * -2 = -64, height 16 * 0.5 = 8, offsets 4 *
    // -2 = -8 and 2 * 0.5 = 1. The sign of a mirrored scale is kept.
    const Case cases[] = {{"sprite_width", -64}, {"sprite_height", 8}, {"sprite_xoffset", -8}, {"sprite_yoffset", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        i->spriteIndex = -1;
        EXPECT_EQ(Get(i, c.name), 0);
        i->spriteIndex = 7; // no such sprite
        EXPECT_EQ(Get(i, c.name), 0);
        i->spriteIndex = 0; // 32 x 16, origin (4, 2)
        EXPECT_EQ(Get(i, c.name), c.withSprite);
    }
}

TEST_F(InstanceVariablesTest, SpriteIndexResetsTheImageIndexPastTheFrames) {
    CInstance* i = NewInstance();
    // Written straight to the fields, so no setter runs yet. Frame 2.5 is valid for sprite 1 with
    // its 8 frames but lies past the 2 frames of sprite 0, which is why the switch below sends it
    // back to 0.
    i->spriteIndex = 1;
    i->imageIndex = 2.5f;
    EXPECT_TRUE(Set(i, "sprite_index", 0));
    EXPECT_EQ(i->spriteIndex, 0);
    EXPECT_EQ(Get(i, "image_index"), 0);
    EXPECT_EQ(Get(i, "image_number"), 2);
}

TEST_F(InstanceVariablesTest, PathAndTimelineVariablesWithoutAndWithTheirRecord) {
    CInstance* i = NewInstance();
    struct Case {
        const char* name;
        double before, after;
    };
    // The values before and after the record exists. A timeline position and speed read -1 without
    // a record but 0 and 1 from a new one, so creating it is visible even in variables nobody set.
    const Case cases[] = {
        {"path_index", -1, -1},  {"path_position", 0, 0},   {"path_speed", 0, 3},    {"path_scale", 0, 0},
        {"path_endaction", 0, 0}, {"timeline_index", -1, -1}, {"timeline_position", -1, 0}, {"timeline_speed", -1, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(Get(i, c.name), c.before) << c.name;
    EXPECT_EQ(i->pathState, nullptr); // reading makes no record
    // This one write creates the record that the path and timeline variables share, which is why
    // the timeline values change too.
    EXPECT_TRUE(Set(i, "path_speed", 3));
    for (const Case& c : cases) EXPECT_EQ(Get(i, c.name), c.after) << c.name;

    Set(i, "path_position", 1.25);
    EXPECT_EQ(Get(i, "path_position"), 1);
    // The two conversions differ from simple guesses: 2.5 giving 2 rules out rounding halves up
    // for the end action, and 3.5 giving 4 rules out truncation for the timeline index.
    Set(i, "path_endaction", 2.5);
    EXPECT_EQ(Get(i, "path_endaction"), 2);
    Set(i, "timeline_index", 3.5);
    EXPECT_EQ(Get(i, "timeline_index"), 4);
}

TEST_F(InstanceVariablesTest, ImageSingleSwitchesTheAnimation) {
    CInstance* i = NewInstance();
    i->imageIndex = 1.5f;
    EXPECT_EQ(Get(i, "image_single"), -1); // animating
    // A value of 0 or more, here 2, freezes the animation on that frame by setting the speed to 0;
    // the getter then answers the frame instead of -1.
    Set(i, "image_single", 2);
    EXPECT_EQ(i->imageSpeed, 0);
    EXPECT_EQ(i->imageIndex, 2);
    EXPECT_EQ(Get(i, "image_single"), 2);
    // Setting -1 starts the animation again at speed 1 and leaves the frame where it was.
    Set(i, "image_single", -1);
    EXPECT_EQ(i->imageSpeed, 1);
    EXPECT_EQ(i->imageIndex, 2);
}

TEST_F(InstanceVariablesTest, AlphaAndBlendKeepThePlainDrawingFlag) {
    CInstance* i = NewInstance();
    struct Case {
        const char* name;
        double value;
        bool plain;
    };
    // The cases run in order on one instance and build on each other. Alpha 1 restores the flag in
    // the second case, but not in the last, because the x scale is still 2 by then: the flag needs
    // all of these values at their defaults together.
    const Case cases[] = {
        {"image_alpha", 0.5, false}, {"image_alpha", 1, true},        {"image_blend", 0xFF00FF, false},
        {"image_blend", 0xFFFFFF, true}, {"image_xscale", 2, false}, {"image_alpha", 1, false},
    };
    for (const Case& c : cases) {
        Set(i, c.name, c.value);
        EXPECT_EQ((i->flags & kInstanceFlagSimpleDraw) != 0, c.plain) << c.name << " = " << c.value;
    }
    EXPECT_EQ(Get(i, "image_blend"), 0xFFFFFF);
}

TEST_F(InstanceVariablesTest, FlagVariablesUseTheirTruthTests) {
    struct Case {
        const char* name;
        double value;
        uint32_t flag;
        bool set;
    };
    // The truth tests are not alike: -0.7 makes an instance visible, while -3 turns timeline
    // looping off. For visible and timeline_running exactly 0.5 still counts as false.
    const Case cases[] = {
        {"solid", 0.4, kInstanceFlagSolid, false},        {"solid", 0.6, kInstanceFlagSolid, true},
        {"visible", 0.5, kInstanceFlagVisible, false},    {"visible", -0.7, kInstanceFlagVisible, true},
        {"persistent", 1.5, kInstanceFlagPersistent, true}, {"timeline_running", 0.7, kInstanceFlagTimelineRunning, true},
        {"timeline_running", 0.5, kInstanceFlagTimelineRunning, false}, {"timeline_loop", 1.4, kInstanceFlagTimelineLoops, true},
        {"timeline_loop", -3, kInstanceFlagTimelineLoops, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " = " << c.value);
        CInstance* i = NewInstance();
        // Overwrites the whole flag word, so a setter that did nothing would leave the wrong state
        // and be caught.
        i->flags = c.set ? 0 : c.flag; // start from the other state
        EXPECT_TRUE(Set(i, c.name, c.value));
        EXPECT_EQ((i->flags & c.flag) != 0, c.set);
        EXPECT_EQ(Get(i, c.name), c.set ? 1 : 0);
    }
}

TEST_F(InstanceVariablesTest, SolidMakesTheBoxStale) {
    CInstance* i = NewInstance();
    Instance_ComputeBoundingBox(i, true);
    Set(i, "solid", 1);
    EXPECT_TRUE(i->flags & kInstanceFlagBoundsStale);
}

TEST_F(InstanceVariablesTest, DepthSetToItsOwnValueQueuesNothing) {
    CInstance* a = NewInstance(0, true);
    CInstance* b = NewInstance(0, true);
    // Creation already linked both into the active list. Taking them out and inserting them again
    // at depth 0 gives a known order, a before b.
    World_UnlinkActive(a);
    World_UnlinkActive(b);
    World_InsertActive(a, 0);
    World_InsertActive(b, 0);
    // a's depth is changed behind the lists' back; only a queued change would re-sort it.
    a->depth = 10;
    Set(a, "depth", 10);
    PendingChanges_Apply();
    // a is still first although its depth is now 10 and b's place was made at 0, which shows that
    // the equal write queued no move.
    EXPECT_EQ(InstanceList_At(InstanceListKind::RoomActive, 0), a);
    // A real change writes the field at once, but the list is only reordered when the pending
    // changes are applied; then b, at the smaller depth, comes first.
    Set(a, "depth", 20);
    EXPECT_EQ(a->depth, 20);
    PendingChanges_Apply();
    EXPECT_EQ(InstanceList_At(InstanceListKind::RoomActive, 0), b);
    EXPECT_EQ(Get(a, "depth"), 20);
}

TEST_F(InstanceVariablesTest, BoxFollowsThePositionWithoutSprite) {
    CInstance* i = NewInstance();
    struct Case {
        double x, y;
        double left, top;
    };
    // Coordinates are cut towards zero, not floored: -3.7 gives -3 and -0.5 gives 0. Without a
    // sprite the box shrinks to a single point, so right equals left and bottom equals top.
    const Case cases[] = {{10.7, 3.2, 10, 3}, {-3.7, -0.5, -3, 0}, {0, 100, 0, 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        Set(i, "x", c.x);
        Set(i, "y", c.y);
        EXPECT_EQ(Get(i, "bbox_left"), c.left);
        EXPECT_EQ(Get(i, "bbox_right"), c.left);
        EXPECT_EQ(Get(i, "bbox_top"), c.top);
        EXPECT_EQ(Get(i, "bbox_bottom"), c.top);
    }
}

TEST_F(InstanceVariablesTest, MotionVariablesGoThroughTheRecomputations) {
    CInstance* i = NewInstance();
    // Speed follows from the components: 3 and -4 give 5.
    Set(i, "hspeed", 3);
    Set(i, "vspeed", -4);
    EXPECT_EQ(Get(i, "speed"), 5);
    // -90 is wrapped to 270, which points down the screen, so the speed of 5 moves wholly into a
    // positive vspeed. The comparisons are exact: a tiny leftover from the cosine in hspeed would
    // fail.
    Set(i, "direction", -90);
    EXPECT_EQ(Get(i, "direction"), 270);
    EXPECT_EQ(Get(i, "hspeed"), 0);
    EXPECT_EQ(Get(i, "vspeed"), 5);
    Set(i, "mask_index", 2.5);
    EXPECT_EQ(Get(i, "mask_index"), 2);
}

TEST_F(InstanceVariablesTest, LayerRecordsTheIdButNoLayerExistsYet) {
    CInstance* i = NewInstance();
    EXPECT_EQ(Get(i, "layer"), -1);
    Set(i, "layer", 7.9);
    EXPECT_EQ(i->layerId, 7);
    // Even with the flag set by hand and id 7 stored, the getter answers -1, so it does not simply
    // hand back the recorded id.
    i->flags |= kInstanceFlagOnLayer;
    EXPECT_EQ(Get(i, "layer"), -1);
}

TEST_F(InstanceVariablesTest, SequenceVariables) {
    CInstance* i = NewInstance();
    RValue out = RValue_MakeUndefined();
    // The table is called directly because undefined is a successful answer here, and the Get
    // helper would turn both that and an object into NaN.
    EXPECT_TRUE(Variable_BuiltIn_Get(i, Id("sequence_instance"), kNoIndex, &out));
    EXPECT_EQ(out.Kind(), VALUE_UNDEFINED);
    RValue holder;
    PLObjectBase* sequence = RValue_NewStruct(&holder);
    i->sequenceInstance = sequence;
    i->flags |= kInstanceFlagInSequence;
    EXPECT_TRUE(Variable_BuiltIn_Get(i, Id("sequence_instance"), kNoIndex, &out));
    EXPECT_EQ(out.Kind(), VALUE_OBJECT);
    EXPECT_EQ(out.obj, sequence);
    EXPECT_EQ(Get(i, "in_sequence"), 1);
    // The instance outlives the test in the collector's registry, so its pointer is cleared before
    // the holder gives up the struct.
    i->sequenceInstance = nullptr;
    holder.Free();
}

// Self that is no instance: id gives -1 on a plain struct, the field variables give undefined and
// their setters change nothing; values that do not read self still answer.
TEST_F(InstanceVariablesTest, ASelfThatIsNoInstance) {
    RValue holder;
    PLObjectBase* plain = RValue_NewStruct(&holder);
    plain->className = "Object";
    EXPECT_EQ(Get(plain, "id"), -1);
    for (const char* name : {"x", "alarm", "solid", "bbox_left", "sprite_width", "path_index", "layer"}) {
        // A fresh undefined value for each name, so the check below cannot see what an earlier
        // getter left behind.
        RValue out = RValue_MakeUndefined();
        EXPECT_FALSE(Variable_BuiltIn_Get(plain, Id(name), 0, &out)) << name;
        EXPECT_EQ(out.Kind(), VALUE_UNDEFINED) << name;
    }
    for (const char* name : {"x", "alarm", "solid", "depth", "path_speed", "layer"})
        EXPECT_FALSE(Set(plain, name, 3, 0)) << name;
    // A refused write must not fall back to creating an ordinary property on the struct. The
    // property table may not exist at all, which counts as 0.
    EXPECT_EQ(plain->properties ? plain->properties->count : 0, 0);
    EXPECT_EQ(Get(plain, "image_index"), 0);
    EXPECT_EQ(Get(plain, "webgl_enabled"), 1);
    EXPECT_EQ(Get(plain, "async_load"), -1);

    // The same struct under another class name: the id getter now fails instead of answering -1,
    // so its result depends on the class name.
    plain->className = "vector";
    RValue out = RValue_MakeUndefined();
    EXPECT_FALSE(Variable_BuiltIn_Get(plain, Id("id"), kNoIndex, &out));
    holder.Free();
}

} // namespace
