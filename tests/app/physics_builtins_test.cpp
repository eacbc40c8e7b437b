// The physics built-ins: their registration (names and counts in order), their checks and errors in
// order, unit conversions at the edge, and the particle export and group built-ins.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/app/physics_builtins.h"
#include "engine/gpu/gpu_device.h"
#include "engine/gpu/texture_pages.h"
#include "engine/gpu/textured_quads.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/render/draw_state.h"
#include "engine/render/sprite.h"
#include "engine/render/sprite_table.h"
#include "engine/core/code/builtin_table.h"
#include "engine/library/ds_list.h"
#include "engine/library/ds_tables.h"
#include "engine/physics/physics_object.h"
#include "engine/storage/buffer_table.h"
#include "engine/storage/byte_buffer.h"
#include "engine/world/room.h"
#include "tests/gpu/recording_backend.h"
#include "tests/support/error_of.h"
#include "tests/support/physics_room.h"

namespace {

// Calls the physics built-ins by name in a test room and checks their registration, error texts,
// unit conversions, particle export and drawing. The function here is a do-nothing built-in that
// returns its result untouched; it fills the template argument of the room fixture, which supplies
// the world, the instances and Call. Most tests build a fixture or particles through the built-ins
// and then read the outcome through other built-ins or straight from the world. The drawing tests
// put a recording graphics backend under the same room and look at the vertices that reach it.
// World, function table and draw state are shared, so the order of set-up and tear-down matters.
RValue& Nothing(PLObjectBase*, PLObjectBase*, RValue& result, int, RValue**) { return result; }

class PhysicsBuiltinsTest : public testsupport::PhysicsRoomTest<Nothing> {};

TEST(PhysicsBuiltinsRegistration, TheNinetyEightRegisterInTheirOrderWithTheirCounts) {
    // Position matters as well as name and count: entry k of the function table is compared with
    // row k, so a new built-in has to be added here at the place where it registers.
    const std::vector<std::pair<std::string, int32_t>> expected = {
        {"physics_world_create", 1}, {"physics_world_gravity", 2}, {"physics_world_update_speed", 1},
        {"physics_world_update_iterations", 1}, {"physics_world_draw_debug", 1}, {"physics_pause_enable", 1},
        {"physics_fixture_create", 0}, {"physics_fixture_set_kinematic", 1}, {"physics_fixture_set_awake", 2},
        {"physics_fixture_set_density", 2}, {"physics_fixture_set_restitution", 2},
        {"physics_fixture_set_friction", 2}, {"physics_fixture_set_collision_group", 2},
        {"physics_fixture_set_sensor", 2}, {"physics_fixture_set_linear_damping", 2},
        {"physics_fixture_set_angular_damping", 2}, {"physics_fixture_set_circle_shape", 2},
        {"physics_fixture_set_box_shape", 3}, {"physics_fixture_set_edge_shape", 5},
        {"physics_fixture_set_polygon_shape", 1}, {"physics_fixture_set_chain_shape", 2},
        {"physics_fixture_add_point", 3}, {"physics_fixture_bind", 2}, {"physics_fixture_bind_ext", 4},
        {"physics_fixture_delete", 1}, {"physics_apply_force", 4}, {"physics_apply_impulse", 4},
        {"physics_apply_angular_impulse", 1}, {"physics_apply_local_force", 4}, {"physics_apply_local_impulse", 4},
        {"physics_apply_torque", 1}, {"physics_mass_properties", 4}, {"physics_draw_debug", 0},
        {"physics_test_overlap", 4}, {"physics_remove_fixture", 2}, {"physics_get_friction", 1},
        {"physics_get_density", 1}, {"physics_get_restitution", 1}, {"physics_set_friction", 2},
        {"physics_set_density", 2}, {"physics_set_restitution", 2}, {"physics_joint_distance_create", 7},
        {"physics_joint_rope_create", 8}, {"physics_joint_revolute_create", 11},
        {"physics_joint_prismatic_create", 13}, {"physics_joint_pulley_create", 12},
        {"physics_joint_wheel_create", 12}, {"physics_joint_gear_create", 5}, {"physics_joint_weld_create", 8},
        {"physics_joint_friction_create", 7}, {"physics_joint_enable_motor", 2}, {"physics_joint_get_value", 2},
        {"physics_joint_set_value", 3}, {"physics_joint_delete", 1}, {"physics_particle_create", 8},
        {"physics_particle_delete", 1}, {"physics_particle_delete_region_circle", 3},
        {"physics_particle_delete_region_box", 4}, {"physics_particle_delete_region_poly", 1},
        {"physics_particle_set_flags", 2}, {"physics_particle_set_category_flags", 2}, {"physics_particle_draw", 4},
        {"physics_particle_draw_ext", 9}, {"physics_particle_count", 0}, {"physics_particle_get_data", 2},
        {"physics_particle_get_data_particle", 2}, {"physics_particle_group_begin", 12},
        {"physics_particle_group_circle", 2}, {"physics_particle_group_box", 3},
        {"physics_particle_group_polygon", 1}, {"physics_particle_group_add_point", 3},
        {"physics_particle_group_end", 0}, {"physics_particle_group_join", 2}, {"physics_particle_group_delete", 1},
        {"physics_particle_group_count", 1}, {"physics_particle_group_get_data", 3},
        {"physics_particle_group_get_mass", 1}, {"physics_particle_group_get_inertia", 1},
        {"physics_particle_group_get_centre_x", 1}, {"physics_particle_group_get_centre_y", 1},
        {"physics_particle_group_get_vel_x", 1}, {"physics_particle_group_get_vel_y", 1},
        {"physics_particle_group_get_ang_vel", 1}, {"physics_particle_group_get_x", 1},
        {"physics_particle_group_get_y", 1}, {"physics_particle_group_get_angle", 1},
        {"physics_particle_set_group_flags", 2}, {"physics_particle_get_group_flags", 1},
        {"physics_particle_get_max_count", 0}, {"physics_particle_get_radius", 0},
        {"physics_particle_get_density", 0}, {"physics_particle_get_damping", 0},
        {"physics_particle_get_gravity_scale", 0}, {"physics_particle_set_max_count", 1},
        {"physics_particle_set_radius", 1}, {"physics_particle_set_density", 1}, {"physics_particle_set_damping", 1},
        {"physics_particle_set_gravity_scale", 1}};
    // Emptied first, so that the count below covers the physics built-ins alone, and again at the
    // end for the tests that follow.
    Code_Function_FreeAll();
    InitPhysicsFunctions();
    // Stops the test on a mismatch, because the loop below uses the table's index to read expected
    // and would run past its end.
    ASSERT_EQ(Code_Function_GetCount(), static_cast<int32_t>(expected.size()));
    for (int32_t k = 0; k < Code_Function_GetCount(); ++k) {
        const BuiltinFunction* e = Code_Function_GetEntry(k);
        EXPECT_EQ(std::string(e->name), expected[static_cast<size_t>(k)].first) << k;
        EXPECT_EQ(e->argumentCount, expected[static_cast<size_t>(k)].second) << e->name;
    }
    Code_Function_FreeAll();
}

// With a world and a physics instance calling, no built-in is a stand-in.
TEST_F(PhysicsBuiltinsTest, NoneIsAStandIn) {
    CInstance* self = Make(testsupport::kPhysicsA, 100, 100, BoxFixture(8, 8, 1));
    for (const PhysicsBuiltin& b : PhysicsBuiltins_All()) {
        const std::string error = ErrorOf([&] { Call(b.name, self, std::vector<double>(13, 0.0)); });
        EXPECT_EQ(error.find("not available yet"), std::string::npos) << b.name << ": " << error;
    }
}

TEST_F(PhysicsBuiltinsTest, ChecksRaiseTheirErrorsInOrder) {
    // An instance without a physics body, used to reach the errors about a missing physics
    // representation.
    CInstance* plain = Command_InstanceCreateDepth(testsupport::kPhysicsPlain, 10, 10, 0);
    const double fixture = BoxFixture(4, 4, 1);
    struct Case {
        const char* name;
        PLObjectBase* self;
        std::vector<double> args;
        std::string error;
        double result; // NaN: none
    };
    // Several rows break two rules at once to pin the order. With {-1, 123456} the caller has no
    // body and the other instance does not exist, and the missing instance is reported first. An
    // instance argument of -1 means the caller. The texts are compared whole, including the rope
    // row, whose message begins with physics_rope_distance_create.
    const Case cases[] = {
        {"physics_fixture_set_density", nullptr, {999, 1}, "The physics fixture does not exist", NAN},
        {"physics_fixture_add_point", nullptr, {fixture, 1, 1},
         "The fixture must be a polygon shape, convex, ordered clockwise and have no more than 8 points", NAN},
        {"physics_fixture_bind", plain, {999, -1}, "The physics fixture does not exist", -1},
        {"physics_fixture_bind", plain, {fixture, 123456}, "<no error>", -1},
        {"physics_joint_distance_create", plain, {-1, 123456, 0, 0, 0, 0, 0}, "Unable to find instance: 123456", -1},
        {"physics_joint_distance_create", plain, {-1, -1, 0, 0, 0, 0, 0},
         "physics_joint_distance_create: An instance does not have an associated physics representation", -1},
        {"physics_joint_rope_create", plain, {-1, -1, 0, 0, 0, 0, 0, 0},
         "physics_rope_distance_create: An instance does not have an associated physics representation", -1},
        {"physics_joint_get_value", nullptr, {77, 0}, "A joint does not exist", NAN},
        {"physics_joint_delete", nullptr, {77}, "<no error>", NAN},
        {"physics_test_overlap", plain, {0, 0, 0, -3}, "The instance does not have an associated physics representation",
         0},
        {"physics_get_friction", plain, {0}, "The instance does not have an associated physics representation", -1},
        {"physics_remove_fixture", plain, {-1, 0}, "<no error>", -1},
        {"physics_particle_get_data", nullptr, {999, 2}, "Illegal Buffer Index", -1},
        {"physics_particle_delete_region_poly", nullptr, {999}, "Data structure with index does not exist.", NAN},
    };
    for (const Case& c : cases) {
        // Holds NaN until Call returns, so a call that raises leaves no number behind.
        double result = NAN;
        EXPECT_EQ(ErrorOf([&] { result = Call(c.name, c.self, c.args); }), c.error) << c.name;
        // A check that raised ends the built-in; the result is what was set before it.
        if (c.error == "<no error>" || !std::isnan(c.result)) {
            // NaN is not equal to itself, so a row without a result needs its own test in place of
            // EXPECT_EQ.
            if (std::isnan(c.result)) {
                EXPECT_TRUE(std::isnan(result)) << c.name;
            } else if (c.error == "<no error>") {
                EXPECT_EQ(result, c.result) << c.name;
            }
        }
    }
}

TEST_F(PhysicsBuiltinsTest, WithoutAWorldTheWorldBuiltinsRaise) {
    // The room fixture has already made a world, which has to go before these errors can appear.
    Physics_DestroyRoomWorld(Room_GetCurrent());
    // Making a fixture needs no world; several rows below use this one, so that the missing world
    // is the only thing wrong.
    const double fixture = Call("physics_fixture_create", nullptr, {});
    struct Case {
        const char* name;
        std::vector<double> args;
        std::string error;
    };
    // Giving a fixture a polygon shape works without a world, while a circle shape does not. The
    // message for physics_particle_get_max_count starts with physics_particle_max_count(), and the
    // comparison is exact.
    const Case cases[] = {
        {"physics_fixture_set_circle_shape", {fixture, 4}, "The current room does not have a physics world representation"},
        {"physics_fixture_set_polygon_shape", {fixture}, "<no error>"},
        {"physics_world_gravity", {0, 1}, "The current room does not have a physics world representation"},
        {"physics_fixture_bind", {fixture, -1}, "Cannot bind a fixture if no physics world exists for the current room"},
        {"physics_pause_enable", {1}, "physics_pause_enable() The current room does not have a physics world representation"},
        {"physics_particle_count", {}, "physics_particle_count() The current room does not have a physics world representation"},
        {"physics_particle_get_max_count", {},
         "physics_particle_max_count() The current room does not have a physics world representation"},
    };
    for (const Case& c : cases) EXPECT_EQ(ErrorOf([&] { Call(c.name, nullptr, c.args); }), c.error) << c.name;
    // physics_world_create makes one; a zero gravity holds.
    Call("physics_world_create", nullptr, {0.05});
    Call("physics_world_gravity", nullptr, {0, 0});
    // Both start at 1, so the zeros read below must have been written by GetGravity.
    float gx = 1, gy = 1;
    World().GetGravity(&gx, &gy);
    EXPECT_EQ(gx, 0);
    EXPECT_EQ(gy, 0);
    // The argument of physics_world_create becomes the world's scale, the factor from room units
    // to world units, kept as a float.
    EXPECT_FLOAT_EQ(World().scale, 0.05f);
}

TEST_F(PhysicsBuiltinsTest, ConversionsAtTheEdge) {
    CInstance* a = Make(testsupport::kPhysicsA, 100, 100, BoxFixture(8, 8, 1));
    CInstance* b = Make(testsupport::kPhysicsA, 200, 100, BoxFixture(8, 8, 1));
    // Friction below 0 is stored as 0; the result is 0.
    EXPECT_EQ(Call("physics_set_friction", a, {0, -1}), 0);
    EXPECT_EQ(Call("physics_get_friction", a, {0}), 0);
    // Revolute limits in degrees are kept in radians.
    const double j = Call("physics_joint_revolute_create", a, {-1, static_cast<double>(b->id), 150, 100, -30, 30, 1, 0, 0, 0, 0});
    // The joint's index is used by the calls that follow, so the test cannot go on without a valid
    // one.
    ASSERT_GT(j, 0);
    // The limit comes back in degrees. It has been through radians and floats on the way, hence
    // the tolerance.
    EXPECT_NEAR(Call("physics_joint_get_value", nullptr, {j, 19}), -30, 1e-4);
    auto* revolute = PhysicsJoint_Find(static_cast<int32_t>(j));
    // GetValue also answers in degrees: -30 times pi / 180 is about -0.5236, which is -pi / 6.
    EXPECT_NEAR(revolute->GetValue(kJointLowerAngle) * kPhysicsPi / 180, -kPhysicsPi / 6, 1e-5);
    // The overlap test places the caller's shapes in room units.
    EXPECT_EQ(Call("physics_test_overlap", a, {200, 100, 0, static_cast<double>(b->id)}), 1);
    // At its own place the caller is 100 room units from b, far more than the boxes reach; placed
    // at (200, 100) it lies right on b.
    EXPECT_EQ(Call("physics_test_overlap", a, {100, 100, 0, static_cast<double>(b->id)}), 0);
    // A particle alpha beyond every integer gives the alpha byte of INT32_MIN (0), and NaN the same.
    for (double alpha : {-INFINITY, INFINITY, NAN}) {
        const double index = Call("physics_particle_create", nullptr, {0, 0, 0, 0, 0, 0xFFFFFF, alpha, 0});
        // Alpha sits in the top byte of the particle's colour, so the shift leaves only that byte.
        EXPECT_EQ(World().Particles().At(static_cast<int32_t>(index)).colour >> 24, 0u) << alpha;
    }
    // Removing a fixture: 1, then 0 for the same index.
    EXPECT_EQ(Call("physics_remove_fixture", nullptr, {static_cast<double>(a->id), 0}), 1);
    // The fixture is gone by now, and asking for it again is answered with 0 and no error.
    EXPECT_EQ(Call("physics_remove_fixture", nullptr, {static_cast<double>(a->id), 0}), 0);
}

TEST_F(PhysicsBuiltinsTest, ParticleExportWritesAfterThePositionAndRestoresIt) {
    World().SetGravity(0, 0);
    // The arguments are flags, x, y, x speed, y speed, colour, alpha and category. The two
    // particles differ in each value checked below, so a mixed-up order would show.
    Call("physics_particle_create", nullptr, {0, 10, 20, 0, 0, 0x332211, 1, 7});
    Call("physics_particle_create", nullptr, {5, 30, 40, 0, 0, 0x665544, 0.5, 8});
    const int32_t buffer = Buffer_Create(64, 1, 1); // a grow buffer
    IBuffer* buf = Buffer_Get(buffer);
    // A start other than 0 shows that the export begins at the current position and not at the
    // front of the buffer.
    buf->Seek(eBuffer_SeekStart, 4);
    // 2 asks for the position and 8 for the colour, which makes 12 bytes per particle: the first
    // record lies at 4 and the second at 16.
    EXPECT_EQ(Call("physics_particle_get_data", nullptr, {static_cast<double>(buffer), 2 + 8}), -1);
    EXPECT_EQ(buf->position, 4);
    const auto f32 = [&](int32_t at) {
        float v;
        // Copied out byte by byte, so the read does not depend on the alignment of the buffer's
        // data.
        std::memcpy(&v, buf->data + at, 4);
        return v;
    };
    const auto u32 = [&](int32_t at) {
        uint32_t v;
        std::memcpy(&v, buf->data + at, 4);
        return v;
    };
    EXPECT_FLOAT_EQ(f32(4), 10);
    EXPECT_FLOAT_EQ(f32(8), 20);
    // The script colour 0x332211 has red in its lowest byte: red 0x11, green 0x22, blue 0x33. With
    // alpha 1 the exported word is FF 11 22 33.
    EXPECT_EQ(u32(12), 0xFF112233u); // alpha, red, green, blue
    EXPECT_FLOAT_EQ(f32(16), 30);
    EXPECT_FLOAT_EQ(f32(20), 40);
    // Alpha 0.5 times 255 is 127.5, and the fraction is cut off, which leaves 0x7F.
    EXPECT_EQ(u32(24), 0x7F445566u);
    // One particle, every value: flags, x, y, vx, vy, colour, category.
    buf->Seek(eBuffer_SeekStart, 0);
    // The mask of 31 asks for everything, 28 bytes in a fixed order: flags at 0, position at 4 and
    // 8, velocity at 12 and 16, colour at 20, category at 24.
    Call("physics_particle_get_data_particle", nullptr, {1, static_cast<double>(buffer), 1 + 2 + 4 + 8 + 16});
    EXPECT_EQ(u32(0), 5u);
    EXPECT_FLOAT_EQ(f32(4), 30);
    EXPECT_EQ(u32(24), 8u);
    // An index outside the particles writes nothing (the largest one too: one past it is no index).
    std::memset(buf->data, 0xAB, 64);
    // Two particles exist, so 2 is the first index out of range. The fill pattern at the front of
    // the buffer has to survive each call, though the mask asks for a position.
    for (double index : {-1.0, 2.0, 2147483647.0}) {
        Call("physics_particle_get_data_particle", nullptr, {index, static_cast<double>(buffer), 2});
        EXPECT_EQ(u32(0), 0xABABABABu) << index;
    }
    Buffer_Free(buffer);
}

TEST_F(PhysicsBuiltinsTest, GroupsKeepTheirSettingsInRoomUnits) {
    // begin: flags, group flags, x, y, angle, vx, vy, angular velocity, colour, alpha, strength, category
    Call("physics_particle_group_begin", nullptr, {0, 3, 100, 50, 30, 0, 0, 0, 0xFFFFFF, 1, 1, 2});
    // The two numbers are half sizes. The width of 0 is given on purpose, for the check of the
    // smallest box below.
    Call("physics_particle_group_box", nullptr, {0, 20});
    const double id = Call("physics_particle_group_end", nullptr, {});
    // The first group of a fresh world takes slot 0, so 0 is a valid group and not a sign of
    // failure.
    ASSERT_EQ(id, 0);
    // The angle comes back with its sign turned: 30 went in and -30 comes out.
    EXPECT_NEAR(Call("physics_particle_group_get_angle", nullptr, {id}), -30, 1e-4);
    // The position was scaled to world units and back, so it is compared with a tolerance.
    EXPECT_NEAR(Call("physics_particle_group_get_x", nullptr, {id}), 100, 1e-4);
    EXPECT_EQ(Call("physics_particle_get_group_flags", nullptr, {id}), 3);
    // A half width of 0 is 1 room unit.
    const PhysicsParticleGroupDef& d = World().Particles().groupDef;
    // The group definition keeps its points after the group has ended, so the corner can still be
    // read. The second point's x is the half width, 1 room unit times the scale.
    EXPECT_FLOAT_EQ(d.points[1].first, 1 * World().scale);
    // Queries of a slot that holds no group give 0.
    EXPECT_EQ(Call("physics_particle_group_count", nullptr, {5}), 0);
    // Slots past the groups and negative ones are both answered with 0 and raise nothing.
    EXPECT_EQ(Call("physics_particle_group_get_mass", nullptr, {-1}), 0);
}

} // namespace

// ---- Particle drawing -------------------------------------------------------------------------------

class PhysicsParticleDrawTest : public testsupport::PhysicsRoomTest<Nothing> {
protected:
    void SetUp() override {
        // The graphics device comes up before the room, and a failure here stops the set-up, as
        // the steps below rely on it.
        ASSERT_TRUE(GR_Init(&backend, 64, 48, 0));
        TexturePageTable_Clear();
        Draw_ResetState();
        PhysicsRoomTest::SetUp();
        // Without gravity the particles have no pull that could move them from the places given to
        // them.
        World().SetGravity(0, 0);
    }
    void TearDown() override {
        // Goes down in the reverse order: the room first, then the quads still waiting, then the
        // texture pages, with the device last because the earlier steps may still use it.
        PhysicsRoomTest::TearDown();
        VertexBatch_Flush();
        Draw_ResetState();
        TexturePages_FreeAll();
        GR_Shutdown();
    }
    // The drawn quads' vertices.
    std::vector<QuadVertex> Drawn() {
        // Quads wait in the batch until it is flushed; without this the backend would not have
        // seen the latest ones. Taking the vertices leaves the record empty for the next drawing.
        VertexBatch_Flush();
        return backend.TakeVertices<QuadVertex>();
    }
    RecordingBackend backend;
};

TEST_F(PhysicsParticleDrawTest, EachChosenParticleIsAQuadOfTheFrame) {
    const double sprite = 0; // spr_box: 8 x 8, origin at its top left
    ASSERT_NE(Sprite_Data(0), nullptr);
    // This particle has flags 0 and category 1, the next one flags 4 and category 2. The mask and
    // category in the cases below choose between them.
    Call("physics_particle_create", nullptr, {0, 10, 20, 0, 0, 0x0000FF, 1, 1});
    Call("physics_particle_create", nullptr, {4, 30, 40, 0, 0, 0x00FF00, 1, 2});
    struct Case {
        uint32_t mask;
        int32_t category;
        size_t quads;
    };
    // A particle without flags passes every mask used here, and category 0 lets every category
    // through. Mask 4 thus draws both particles, or only the second with category 2; mask 8 with
    // category 2 draws nothing, because the second particle has flag 4.
    const Case cases[] = {{0, 0, 1}, {4, 0, 2}, {4, 2, 1}, {8, 1, 1}, {8, 2, 0}};
    for (const Case& c : cases) {
        Call("physics_particle_draw", nullptr, {static_cast<double>(c.mask), static_cast<double>(c.category), sprite, 0});
        const std::vector<QuadVertex> v = Drawn();
        // Each quad arrives as two triangles, so it counts six vertices.
        ASSERT_EQ(v.size(), 6 * c.quads) << c.mask << " " << c.category;
    }
    // The first particle's quad: its corners from (10, 20) across the frame, in its own colour.
    Call("physics_particle_draw", nullptr, {0, 1, sprite, 0});
    const std::vector<QuadVertex> v = Drawn();
    ASSERT_EQ(v.size(), 6u);
    EXPECT_FLOAT_EQ(v[0].x, 10);
    EXPECT_FLOAT_EQ(v[0].y, 20);
    // Vertex 2 is the corner opposite vertex 0: 10 + 8 is 18 across, and 20 + 8 is 28 down.
    EXPECT_FLOAT_EQ(v[2].x, 18);
    EXPECT_FLOAT_EQ(v[2].y, 28);
    // Colour 0x0000FF is red in the low byte, and alpha 1 adds 0xFF at the top.
    EXPECT_EQ(v[0].colour, 0xFF0000FFu);
}

TEST_F(PhysicsParticleDrawTest, TheCropFixUpLeavesTheSharedEntryAlone) {
    // The entry belongs to the sprite and serves every drawing of that frame, so a change made
    // while drawing particles would show elsewhere.
    TexturePageEntry* entry = Sprite_Data(0)->Entry(0);
    ASSERT_NE(entry, nullptr);
    const int16_t width = entry->targetWidth;
    // An empty crop width is the case to provoke; the drawing has to use 1 for its own quad and
    // must not write that back.
    entry->targetWidth = 0;
    Call("physics_particle_create", nullptr, {0, 10, 20, 0, 0, 0xFFFFFF, 1, 0});
    Call("physics_particle_draw", nullptr, {0, 0, 0, 0});
    // Taken before the entry is looked at again, so that the flush has happened by then.
    const std::vector<QuadVertex> v = Drawn();
    ASSERT_EQ(v.size(), 6u);
    EXPECT_FLOAT_EQ(v[2].x - v[0].x, 1) << "drawn one pixel wide";
    const int16_t after = entry->targetWidth; // a packed field: read by value
    EXPECT_EQ(after, 0) << "the sprite's own entry is unchanged";
    // Puts the shared entry back to the width it had before the test.
    entry->targetWidth = width;
}

TEST_F(PhysicsParticleDrawTest, TheExtendedDrawingTurnsOnlyAboveAThousandthOfARadian) {
    Call("physics_particle_create", nullptr, {0, 10, 20, 0, 0, 0xFFFFFF, 1, 0});
    // mask, category, sprite, image, x scale, y scale, angle (degrees), colour, alpha
    Call("physics_particle_draw_ext", nullptr, {0, 0, 0, 0, 2, 2, 0.05, 0x00FF00, 0.5});
    // The angle was 0.05 degrees, about 0.00087 radians and so under the limit of 0.001: the quad
    // should come out scaled but not turned.
    std::vector<QuadVertex> v = Drawn();
    ASSERT_EQ(v.size(), 6u);
    // The frame is 8 wide and the x scale is 2, which makes 16.
    EXPECT_FLOAT_EQ(v[1].x - v[0].x, 16);
    // Had the small angle been applied, the top edge of 16 would slope by about 0.014 and the two
    // corners would differ in y.
    EXPECT_FLOAT_EQ(v[1].y, v[0].y);
    // Green at alpha 0.5: the top byte is 127.5 cut down to 0x7F.
    EXPECT_EQ(v[0].colour, 0x7F00FF00u);
    Call("physics_particle_draw_ext", nullptr, {0, 0, 0, 0, 1, 1, 90, 0xFFFFFF, 1});
    v = Drawn();
    ASSERT_EQ(v.size(), 6u);
    // Turned a quarter counter-clockwise on screen: the top edge runs upwards.
    EXPECT_NEAR(v[1].x, v[0].x, 1e-4);
    // Room y grows downwards, so the far end of the 8 pixel top edge has a y smaller by 8. The
    // sine and cosine of 90 degrees are not exact in floats, hence the tolerance.
    EXPECT_NEAR(v[1].y, v[0].y - 8, 1e-4);
}
