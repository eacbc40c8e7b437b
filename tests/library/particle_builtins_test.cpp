// The particle and effect built-ins: their registration in order in each mode, a table of calls and
// their results and errors, and the layer built-ins of version-2 mode with systems carried across a
// room change.
#include "engine/library/particle_builtins.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/core/code/builtin_table.h"
#include "engine/core/code/game_header.h"
#include "engine/particles/particle_effects.h"
#include "engine/particles/particle_simulation.h"
#include "engine/particles/particle_systems.h"
#include "engine/particles/particle_types.h"
#include "engine/world/layer.h"
#include "engine/world/pending_changes.h"
#include "engine/world/room.h"
#include "tests/library/builtin_call_support.h"
#include "tests/library/layer_room_fixture.h"

namespace {

using builtincall::Arg;
using builtincall::CallArgs;
using builtincall::ErrorOfArgs;
using builtincall::Real;

// The 42 names registered first in both modes. Order counts, as the lists are joined and compared
// entry by entry with the table.
const std::vector<std::pair<std::string, int32_t>> kBeforeLayers = {
    {"part_type_create", 0}, {"part_type_destroy", 1}, {"part_type_exists", 1}, {"part_type_clear", 1},
    {"part_type_shape", 2}, {"part_type_sprite", 5}, {"part_type_size", 5}, {"part_type_scale", 3},
    {"part_type_life", 3}, {"part_type_step", 3}, {"part_type_death", 3}, {"part_type_speed", 5},
    {"part_type_direction", 5}, {"part_type_orientation", 6}, {"part_type_gravity", 3},
    {"part_type_color_mix", 3}, {"part_type_color_rgb", 7}, {"part_type_color_hsv", 7}, {"part_type_color1", 2},
    {"part_type_color2", 3}, {"part_type_color3", 4}, {"part_type_colour_mix", 3}, {"part_type_colour_rgb", 7},
    {"part_type_colour_hsv", 7}, {"part_type_colour1", 2}, {"part_type_colour2", 3}, {"part_type_colour3", 4},
    {"part_type_alpha1", 2}, {"part_type_alpha2", 3}, {"part_type_alpha3", 4}, {"part_type_blend", 2},
    {"part_system_create", 0}, {"part_system_destroy", 1}, {"part_system_exists", 1}, {"part_system_clear", 1},
    {"part_system_draw_order", 2}, {"part_system_depth", 2}, {"part_system_position", 3},
    {"part_system_automatic_update", 2}, {"part_system_automatic_draw", 2}, {"part_system_update", 1},
    {"part_system_drawit", 1},
};
// Registered in version-2 mode only, between the other two lists, so the ids that follow differ by
// 3 between the modes: after one earlier entry, part_particles_create is 46 with these forms and
// 43 without.
const std::vector<std::pair<std::string, int32_t>> kLayerForms = {
    {"part_system_create_layer", 2}, {"part_system_get_layer", 1}, {"part_system_layer", 2}};
const std::vector<std::pair<std::string, int32_t>> kAfterLayers = {
    {"part_particles_create", 5}, {"part_particles_create_color", 6}, {"part_particles_create_colour", 6},
    {"part_particles_clear", 1}, {"part_particles_count", 1}, {"part_emitter_create", 1},
    {"part_emitter_destroy", 2}, {"part_emitter_destroy_all", 1}, {"part_emitter_exists", 2},
    {"part_emitter_clear", 2}, {"part_emitter_region", 8}, {"part_emitter_burst", 4}, {"part_emitter_stream", 4},
    {"effect_create_below", 5}, {"effect_create_above", 5}, {"effect_clear", 0},
};

class ParticleRegistrationTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The mode is a process-wide setting that the test flips, so the value found here is put
        // back in TearDown for the tests that run later.
        m_versionTwo = GameHeader_IsVersionTwoMode();
        Code_Function_FreeAll();
    }
    void TearDown() override {
        Code_Function_FreeAll();
        GameHeader_SetVersionTwoMode(m_versionTwo);
    }

private:
    bool m_versionTwo = false;
};

TEST_F(ParticleRegistrationTest, NamesInOrderInEachMode) {
    for (bool versionTwo : {true, false}) {
        // The table is emptied and the mode set before each registration, because
        // InitParticleFunctions reads the mode while it registers; changing it afterwards would
        // not add or remove the layer forms.
        Code_Function_FreeAll();
        GameHeader_SetVersionTwoMode(versionTwo);
        // Takes id 0 to show that the family appends to a table already in use. The comparison
        // below therefore starts at id 1.
        Code_Function_Add("earlier_family", nullptr, 0);
        InitParticleFunctions();
        std::vector<std::pair<std::string, int32_t>> expected = kBeforeLayers;
        if (versionTwo) expected.insert(expected.end(), kLayerForms.begin(), kLayerForms.end());
        expected.insert(expected.end(), kAfterLayers.begin(), kAfterLayers.end());
        // 42 + 3 + 16 names with the layer forms, 42 + 16 without; this guards the expected lists
        // themselves before they are compared with the table.
        ASSERT_EQ(expected.size(), versionTwo ? 61u : 58u);
        EXPECT_EQ(builtincall::EntriesFrom(1), expected) << versionTwo;
        int32_t id = -1;
        EXPECT_EQ(Code_Function_Find("part_system_layer", &id), versionTwo);
    }
}

class ParticleBuiltinsTest : public LayerRoomFixture {
protected:
    // The base set-up runs first and its tear-down last, so the room is there while systems are
    // made and destroyed. Systems and types are emptied so that the first of each gets index 0,
    // which the rows of the call table rely on.
    void SetUp() override {
        LayerRoomFixture::SetUp();
        ParticleSystem_DestroyAll();
        ParticleType_DestroyAll();
        InitParticleFunctions();
    }
    void TearDown() override {
        // Emitters count down only when destroyed as emitters (debug_event reports the count).
        for (int32_t i = 0; i < ParticleSystem_SlotCount(); ++i) ParticleEmitter_DestroyAll(i);
        ParticleSystem_DestroyAll();
        ParticleType_DestroyAll();
        LayerRoomFixture::TearDown();
    }
    static CRoom* Room() { return Room_GetCurrent(); }
};

// Calls in order on one type and one system; each gives its result (a real, or "" for a built-in
// that leaves its result alone) and raises no error.
TEST_F(ParticleBuiltinsTest, CallsActOnTheirTypesSystemsAndEmitters) {
    struct Row {
        const char* name;
        std::vector<double> args;
        double result; // -999: not checked
    };
    constexpr double kAny = -999;
    // The rows share state, so their order matters. Creating 3 and then 2 particles gives 5, the
    // burst adds 4 for 9, and the stream adds 2 during the one update for 11; a life of 1000 steps
    // keeps any of them from dying in that update. Once the system is destroyed, calls on its
    // index don't raise: creating an emitter gives -1, and the exists and count calls give 0.
    const Row rows[] = {
        {"part_type_create", {}, 0},
        {"part_type_exists", {0}, 1},
        {"part_type_exists", {1}, 0},
        {"part_type_shape", {0, 5}, kAny},
        {"part_type_color2", {0, 0xFF, 0xFF00}, kAny},
        {"part_type_life", {0, 1000, 1000}, kAny},
        {"part_system_create", {}, 0},
        {"part_system_exists", {0}, 1},
        {"part_particles_create", {0, 10, 20, 0, 3}, kAny},
        {"part_particles_create_colour", {0, 10, 20, 0, 0xFF, 2}, kAny},
        {"part_particles_count", {0}, 5},
        {"part_emitter_create", {0}, 0},
        {"part_emitter_exists", {0, 0}, 1},
        {"part_emitter_region", {0, 0, 0, 10, 0, 10, 1, 0}, kAny},
        {"part_emitter_burst", {0, 0, 0, 4}, kAny},
        {"part_particles_count", {0}, 9},
        {"part_emitter_stream", {0, 0, 0, 2}, kAny},
        {"part_system_update", {0}, kAny},
        {"part_particles_count", {0}, 11},
        {"part_system_automatic_update", {0, 0}, kAny},
        {"part_particles_clear", {0}, kAny},
        {"part_particles_count", {0}, 0},
        {"part_emitter_destroy", {0, 0}, kAny},
        {"part_emitter_exists", {0, 0}, 0},
        {"part_system_destroy", {0}, kAny},
        {"part_emitter_create", {0}, -1},
        {"part_emitter_exists", {0, 0}, 0},
        {"part_particles_count", {0}, 0},
        {"part_type_destroy", {0}, kAny},
        {"part_type_exists", {0}, 0},
    };
    for (const Row& row : rows) {
        // Errors are caught row by row, so a failure names its built-in and the remaining rows
        // still run.
        try {
            builtincall::Owned result = builtincall::CallReals(row.name, row.args);
            if (row.result == kAny) continue;
            EXPECT_EQ(result.v.Kind(), VALUE_REAL) << row.name;
            EXPECT_EQ(result.v.real, row.result) << row.name;
        } catch (const ScriptRuntimeError& e) {
            ADD_FAILURE() << row.name << ": " << e.what();
        }
    }
}

TEST_F(ParticleBuiltinsTest, ColourAndColorFormsActAlike) {
    const std::pair<const char*, const char*> pairs[] = {
        {"part_type_color2", "part_type_colour2"}, {"part_type_color3", "part_type_colour3"},
        {"part_type_color_mix", "part_type_colour_mix"}, {"part_type_color1", "part_type_colour1"}};
    // Two types, one for each spelling, so that their stored state can be compared. They are not
    // cleared between pairs and must stay equal as the settings pile up.
    const int32_t a = ParticleType_Create(), b = ParticleType_Create();
    for (const auto& [color, colour] : pairs) {
        const int32_t count = Code_Function_GetEntry(builtincall::IdOf(color))->argumentCount;
        std::vector<double> argsA{static_cast<double>(a)}, argsB{static_cast<double>(b)};
        // The number of arguments comes from the table, and each value depends on its position, so
        // swapped arguments would show: part_type_color3 gets the type, then 1000, 2000 and 3000.
        for (int32_t i = 1; i < count; ++i) argsA.push_back(i * 1000), argsB.push_back(i * 1000);
        builtincall::CallReals(color, argsA);
        builtincall::CallReals(colour, argsB);
        EXPECT_EQ(ParticleType_Get(a)->colourMode, ParticleType_Get(b)->colourMode) << colour;
        // Each of the six slots is compared, including those a form doesn't set, so a stray write
        // by one spelling is caught as well.
        for (int32_t k = 0; k < 6; ++k) EXPECT_EQ(ParticleType_Get(a)->colour[k], ParticleType_Get(b)->colour[k]) << colour;
    }
}

TEST_F(ParticleBuiltinsTest, ArgumentsOfTheWrongKindRaiseTheReadersErrors) {
    const std::pair<const char*, std::string> rows[] = {
        {"part_type_shape", "expecting a Number (PLGI32)"},
        {"part_system_depth", "expecting a Number (PLGI32)"},
        {"part_emitter_burst", "expecting a Number (PLGI32)"},
        {"effect_create_above", "expecting a Number (PLGI32)"},
    };
    for (const auto& [name, expected] : rows) {
        // The text stands first, where these built-ins read an integer. Five arguments are as many
        // as any of the four takes, so one list serves them all.
        const std::string error = ErrorOfArgs(name, {Arg("text"), Arg(1), Arg(1), Arg(1), Arg(1)});
        // Only part of the message is matched, which leaves the rest of its wording free to
        // change.
        EXPECT_NE(error.find(expected), std::string::npos) << name << ": " << error;
    }
    // part_type_size reads an integer and then reals, so a bad second argument is reported as PLGF
    // and not as PLGI32.
    const std::string real = ErrorOfArgs("part_type_size", {Arg(0), Arg("big"), Arg(1), Arg(0), Arg(0)});
    EXPECT_NE(real.find("expecting a Number (PLGF)"), std::string::npos) << real;
}

TEST_F(ParticleBuiltinsTest, LayerFormsFindLayersByNameAndId) {
    CLayer* named = Layer_Create(Room(), 300, "Sparks");
    // Layer names match without regard to case: "sparks" finds the layer "Sparks", and the new
    // system takes that layer's depth, 300.
    const double byName = CallArgs("part_system_create_layer", {Arg("sparks")}).v.real;
    ASSERT_GE(byName, 0);
    EXPECT_EQ(ParticleSystem_Get(static_cast<int32_t>(byName))->depth, 300);
    EXPECT_EQ(Real("part_system_get_layer", {byName}), named->id);
    EXPECT_EQ(CallArgs("part_system_create_layer", {Arg("nothing here")}).v.real, -1);
    // The system count is compared around the failed call to show that a missing layer leaves no
    // half-made system behind.
    const int32_t systems = ParticleSystem_Count();
    EXPECT_EQ(Real("part_system_create_layer", {static_cast<double>(named->id + 100)}), -1);
    EXPECT_EQ(ParticleSystem_Count(), systems);

    CLayer* other = Layer_Create(Room(), -20, "Top");
    // The return value is -1 on success and on failure alike, so whether the system moved can only
    // be read from its layer and depth.
    EXPECT_EQ(Real("part_system_layer", {byName, static_cast<double>(other->id)}), -1); // even when it works
    EXPECT_EQ(Real("part_system_get_layer", {byName}), other->id);
    EXPECT_EQ(ParticleSystem_Get(static_cast<int32_t>(byName))->depth, -20);
    EXPECT_EQ(CallArgs("part_system_layer", {Arg(byName), Arg("SPARKS")}).v.real, -1);
    EXPECT_EQ(Real("part_system_get_layer", {byName}), named->id);
    // A missing layer, by name or by id, leaves the system where it is.
    const int32_t element = ParticleSystem_Get(static_cast<int32_t>(byName))->elementId;
    ASSERT_NE(element, -1);
    EXPECT_EQ(CallArgs("part_system_layer", {Arg(byName), Arg("missing")}).v.real, -1);
    EXPECT_EQ(Real("part_system_layer", {byName, static_cast<double>(other->id + 100)}), -1);
    EXPECT_EQ(Real("part_system_get_layer", {byName}), named->id);
    EXPECT_EQ(ParticleSystem_Get(static_cast<int32_t>(byName))->elementId, element);
    EXPECT_EQ(ParticleSystem_Get(static_cast<int32_t>(byName))->depth, 300);
}

TEST_F(ParticleBuiltinsTest, DepthChangesMoveTheElementOnceToTheTruncatedDepth) {
    const int32_t system = static_cast<int32_t>(Real("part_system_create", {}));
    const int32_t firstElement = ParticleSystem_Get(system)->elementId;
    ASSERT_NE(firstElement, -1);
    struct Row {
        float first, last;
        int32_t layerDepth;
    };
    // Truncation goes towards zero: 2.9 gives 2 and -2.9 gives -2, where rounding down would give
    // -3. Each row sets two depths before the pending changes are applied, and only the last may
    // count.
    for (const Row& row : {Row{7, 2.9f, 2}, Row{1, -2.9f, -2}}) {
        // The id the next element will get. A move takes one id, so an advance of one after two
        // depth calls shows that the first depth, 7 or 1, never caused a move of its own.
        const int32_t before = Layer_PeekElementId();
        builtincall::Call("part_system_depth", {static_cast<double>(system), row.first});
        builtincall::Call("part_system_depth", {static_cast<double>(system), row.last});
        PendingChanges_Apply();
        EXPECT_EQ(Layer_PeekElementId(), before + 1); // one move
        // The layer is looked up again through the system in each round, because every depth
        // change lands on a different layer.
        const CLayer* layer = Layer_FindById(Room(), static_cast<int32_t>(Real("part_system_get_layer", {static_cast<double>(system)})));
        ASSERT_NE(layer, nullptr);
        EXPECT_EQ(layer->depth, row.layerDepth);
        EXPECT_TRUE(layer->automatic);
    }
    // Clearing sets the depth to 0, and the system moves to a layer at depth 0.
    builtincall::Call("part_system_clear", {static_cast<double>(system)});
    // Nothing applies pending changes between the clear and this lookup: the move to depth 0 is
    // already visible.
    const CLayer* layer = Layer_FindById(Room(), static_cast<int32_t>(Real("part_system_get_layer", {static_cast<double>(system)})));
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->depth, 0);
    EXPECT_EQ(Layer_FindAtDepth(Room(), -2, true), nullptr); // the emptied dynamic layer went
}

TEST_F(ParticleBuiltinsTest, SystemsCrossRoomChangesByPersistence) {
    Layer_Create(Room(), 40, "Fx");
    // Three systems to compare: one placed by depth alone, one made on a named layer with 1 as the
    // second argument, and one made on the same layer without it. The first two must survive the
    // room change and the third must not.
    const int32_t dynamic = static_cast<int32_t>(Real("part_system_create", {}));
    builtincall::Call("part_system_depth", {static_cast<double>(dynamic), 12});
    PendingChanges_Apply();
    const int32_t kept = static_cast<int32_t>(CallArgs("part_system_create_layer", {Arg("Fx"), Arg(1)}).v.real);
    const int32_t dropped = static_cast<int32_t>(CallArgs("part_system_create_layer", {Arg("Fx")}).v.real);
    ASSERT_TRUE(ParticleSystem_Exists(dropped));
    const int32_t type = ParticleType_Create();
    // The particles show that the system itself is carried over; one made anew in the next room
    // would hold none.
    ParticleSystem_CreateParticles(kept, 0, 0, type, 3);

    // Room 1 starts as a bare CRoom with no "Fx" layer, so a layer of that name found there
    // afterwards must have been made by the room change.
    Room_SetData(1, new CRoom);
    Room_SetOrder({0, 1});
    Room_End(false);
    Room_Start(1, false);
    CRoom* next = Room_GetCurrent();
    ASSERT_NE(next, nullptr);
    EXPECT_FALSE(ParticleSystem_Exists(dropped));
    EXPECT_EQ(ParticleSystem_ParticleCount(kept), 3);
    // Each layer id is asked of the system again after the change and looked up in the new room,
    // since the layers seen before belonged to the old one.
    const CLayer* keptLayer = Layer_FindById(next, ParticleSystem_GetLayer(kept));
    ASSERT_NE(keptLayer, nullptr);
    EXPECT_STREQ(keptLayer->name, "Fx"); // made again by name at the system's depth
    EXPECT_EQ(keptLayer->depth, 40);
    const CLayer* dynamicLayer = Layer_FindById(next, ParticleSystem_GetLayer(dynamic));
    ASSERT_NE(dynamicLayer, nullptr);
    EXPECT_TRUE(dynamicLayer->automatic);
    EXPECT_EQ(dynamicLayer->depth, 12);
}

TEST_F(ParticleBuiltinsTest, EffectsMakeTheirSystemsAndTypesAndClearAtRoomStart) {
    builtincall::Call("effect_create_above", {12, 0, 0, 0, 0}); // no such kind: only the set-up
    // One call sets up both systems, although only the upper one was asked for, and all the effect
    // types with them. The indices are kept to check that the same systems are still there after
    // the room change.
    const int32_t above = Effect_AboveSystem(), below = Effect_BelowSystem();
    ASSERT_TRUE(ParticleSystem_Exists(above));
    ASSERT_TRUE(ParticleSystem_Exists(below));
    EXPECT_EQ(ParticleSystem_ParticleCount(above), 0);
    EXPECT_EQ(ParticleType_Count(), kEffectTypeCount);
    // The systems' depths reach their layers when the pending changes are applied, so the layer
    // checks have to come after this.
    PendingChanges_Apply();
    EXPECT_EQ(Layer_FindById(Room(), ParticleSystem_GetLayer(above))->depth, -15000);
    EXPECT_EQ(Layer_FindById(Room(), ParticleSystem_GetLayer(below))->depth, 50);

    builtincall::Call("effect_create_above", {kEffectExplosion, 50, 60, 7, 0xFF}); // size 7 is medium
    // The system was empty just before, so the 21 particles belong to this one effect.
    EXPECT_EQ(ParticleSystem_ParticleCount(above), 21);
    EXPECT_EQ(ParticleType_Get(Effect_FirstType() + 2)->sizeMin, 0.3f);
    // The ring goes to the lower system, whose count of 1 shows that the explosion added nothing
    // there.
    builtincall::Call("effect_create_below", {kEffectRing, 0, 0, 0, 0});
    EXPECT_EQ(ParticleSystem_ParticleCount(below), 1);

    Room_SetData(1, new CRoom);
    Room_SetOrder({0, 1});
    Room_End(false);
    Room_Start(1, false);
    // The effect systems survive the room change but lose their particles, unlike the persistent
    // system in the test above, which keeps its three.
    EXPECT_TRUE(ParticleSystem_Exists(above));
    EXPECT_EQ(ParticleSystem_ParticleCount(above), 0);
    EXPECT_EQ(ParticleSystem_ParticleCount(below), 0);

    builtincall::Call("effect_create_above", {kEffectStar, 0, 0, 0, 0});
    builtincall::Call("effect_clear", {});
    EXPECT_EQ(ParticleSystem_ParticleCount(above), 0);
}

} // namespace
