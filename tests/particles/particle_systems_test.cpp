// Particle types, systems and emitters in their tables: slot reuse, defaults, the depth queries the
// legacy draw uses, draw order, sprite images over life, and the debug console's messages.
#include "engine/particles/particle_systems.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/particles/particle_draw.h"
#include "engine/particles/particle_host.h"
#include "engine/particles/particle_simulation.h"
#include "tests/particles/particle_fixture.h"
#include "tests/support/recording_console.h"

namespace {

// A sprite hook that records what it is asked to draw: sprite 3 has four images, sprite 4 none.
struct DrawnImage {
    int32_t image;
    float x, y;
};
// The hooks are plain function pointers and can carry no state, so the record is global. It keeps
// the order of the draw calls, and SetUp empties it for each test.
std::vector<DrawnImage> g_drawn;

// Sprite 4 exists but has no images, which is a different answer from the -1 given for an unknown
// sprite.
int32_t FakeImages(int32_t sprite) { return sprite == 3 ? 4 : sprite == 4 ? 0 : -1; }
// Size, angle, colour and alpha are dropped: the tests here look at which image was drawn, where,
// and in what order.
void FakeDraw(int32_t, int32_t image, float x, float y, float, float, float, uint32_t, float) {
    g_drawn.push_back({image, x, y});
}

class ParticleSystemsTest : public ParticleFixture {
protected:
    void SetUp() override {
        ParticleFixture::SetUp();
        // The hooks are passed by address, so they are static and outlive this call.
        static const ParticleSpriteHooks hooks{FakeImages, FakeDraw};
        Particle_SetSpriteHooks(&hooks);
        g_drawn.clear();
    }
    void TearDown() override {
        // The fake hooks are removed before the base class cleans up, the reverse of the order in
        // SetUp.
        Particle_SetSpriteHooks(nullptr);
        ParticleFixture::TearDown();
    }
    // A type drawn with sprite 3.
    static int32_t SpriteType(bool animate = false, bool stretch = false) {
        const int32_t type = ParticleType_Create();
        ParticleType_SetSprite(type, 3, animate, stretch, false);
        return type;
    }
};

TEST_F(ParticleSystemsTest, DestroyedSlotsAreReusedFirst) {
    for (int32_t i = 0; i < 3; ++i) {
        ASSERT_EQ(ParticleType_Create(), i);
        ASSERT_EQ(ParticleSystem_Create(-1, true), i);
    }
    // A mark on type 2, to show later that destroying and reusing slot 0 neither moves nor resets
    // its neighbours.
    ParticleType_SetShape(2, 7);
    ParticleType_Destroy(0);
    ParticleSystem_Destroy(1);
    EXPECT_FALSE(ParticleType_Exists(0));
    EXPECT_EQ(ParticleType_Count(), 2);
    EXPECT_EQ(ParticleType_Create(), 0);
    EXPECT_EQ(ParticleType_Get(2)->shape, 7);
    EXPECT_EQ(ParticleSystem_Create(-1, true), 1);
    // Slot 0 has been taken again and no gap is left, so the table grows to a fourth entry.
    EXPECT_EQ(ParticleType_Create(), 3);

    const int32_t system = 0;
    // The count covers all systems and can already be above zero when a test begins, so the checks
    // are made against this starting value.
    const int32_t live = ParticleEmitter_LiveCount();
    for (int32_t i = 0; i < 3; ++i) ASSERT_EQ(ParticleEmitter_Create(system), i);
    ParticleEmitter_Destroy(system, 1);
    EXPECT_FALSE(ParticleEmitter_Exists(system, 1));
    EXPECT_EQ(ParticleEmitter_Create(system), 1);
    // Three made, one destroyed and its slot filled again: three more than at the start.
    EXPECT_EQ(ParticleEmitter_LiveCount(), live + 3);
    ParticleEmitter_DestroyAll(system);
    EXPECT_EQ(ParticleEmitter_LiveCount(), live);
    ParticleSystem_Destroy(system);
    // Creating in a destroyed system gives -1 and no emitter, and asking about one there is
    // answered with false.
    EXPECT_EQ(ParticleEmitter_Create(system), -1);
    EXPECT_FALSE(ParticleEmitter_Exists(system, 0));
}

TEST_F(ParticleSystemsTest, ClearingATypeKeepsItsBlendAndLastColours) {
    const int32_t type = ParticleType_Create();
    // The six values go into six colour entries. Clearing turns the first three white and leaves
    // the last three, which is why entries 3 and 5 still hold 4 and 6 below.
    ParticleType_SetColourRGB(type, 1, 2, 3, 4, 5, 6);
    ParticleType_SetBlend(type, true);
    ParticleType_SetLife(type, 5, 9);
    ParticleType_SetSprite(type, 2, false, true, true);
    ParticleType_Clear(type);
    const ParticleType& t = *ParticleType_Get(type);
    EXPECT_EQ(t.lifeMin, 100);
    EXPECT_EQ(t.sprite, -1);
    EXPECT_TRUE(t.animate);
    EXPECT_EQ(t.colourMode, kParticleColourOne);
    EXPECT_EQ(t.colour[0], 0xFFFFFFu);
    EXPECT_EQ(t.colour[2], 0xFFFFFFu);
    EXPECT_EQ(t.colour[3], 4u);
    EXPECT_EQ(t.colour[5], 6u);
    EXPECT_TRUE(t.additive);
    EXPECT_EQ(t.gravityDirection, 270);
    // A newly made type starts with additive off and a zero in entry 3, so a cleared type is not
    // quite the same as a new one.
    const ParticleType& fresh = *ParticleType_Get(ParticleType_Create());
    EXPECT_FALSE(fresh.additive);
    EXPECT_EQ(fresh.colour[3], 0u);
}

TEST_F(ParticleSystemsTest, ClearingASystemPutsBackItsDefaults) {
    const int32_t live = ParticleEmitter_LiveCount();
    const int32_t system = ParticleSystem_Create(-1, true);
    // Each setting is moved away from its default first, so that the checks after clearing cannot
    // pass by accident.
    ParticleSystem_SetDrawOrder(system, false);
    ParticleSystem_SetDepth(system, 12);
    ParticleSystem_SetPosition(system, 3, 4);
    ParticleSystem_SetAutomaticDraw(system, false);
    ParticleSystem_SetAutomaticUpdate(system, false);
    ParticleEmitter_Create(system);
    ParticleSystem_CreateParticles(system, 0, 0, ParticleType_Create(), 4);
    ParticleSystem_Clear(system, true);
    const ParticleSystem& s = *ParticleSystem_Get(system);
    EXPECT_TRUE(s.particles.empty());
    EXPECT_TRUE(s.emitters.empty());
    EXPECT_TRUE(s.oldToNew);
    EXPECT_EQ(s.depth, 0);
    EXPECT_EQ(s.x, 0);
    EXPECT_TRUE(s.automaticDraw);
    EXPECT_TRUE(s.automaticUpdate);
    EXPECT_EQ(ParticleEmitter_LiveCount(), live + 1); // clearing does not count emitters down
}

TEST_F(ParticleSystemsTest, DepthQueriesSeeOnlySystemsDrawnAutomatically) {
    // The value -1e9 means that no system qualifies. The search for the next depth below gives the
    // same value when it runs out.
    EXPECT_EQ(ParticleSystem_MaxDepth(), -1e9f);
    const int32_t a = ParticleSystem_Create(-1, true), b = ParticleSystem_Create(-1, true),
                  c = ParticleSystem_Create(-1, true), d = ParticleSystem_Create(-1, true);
    // The depths 10.004 and 10 count as one and are drawn together, while 10.02 stands apart. The
    // fourth system is far above them, at 50.
    const float depths[] = {10.004f, 10.0f, 10.02f, 50};
    const int32_t systems[] = {a, b, c, d};
    const int32_t type = SpriteType();
    for (int32_t i = 0; i < 4; ++i) {
        ParticleSystem_SetDepth(systems[i], depths[i]);
        // Each system sits at an x equal to its index, so the recorded x tells which one was
        // drawn.
        ParticleSystem_SetPosition(systems[i], static_cast<float>(i), 0);
        ParticleSystem_CreateParticles(systems[i], 0, 0, type, 1);
    }
    EXPECT_EQ(ParticleSystem_MaxDepth(), 50);
    EXPECT_EQ(ParticleSystem_NextDepthBelow(50), 10.02f);
    // Nothing lies below 10. The system at 10.004 belongs to the same depth and is drawn with it,
    // not in a pass of its own.
    EXPECT_EQ(ParticleSystem_NextDepthBelow(10.0f), -1e9f);
    ParticleSystem_DrawAtDepth(10.0f);
    ASSERT_EQ(g_drawn.size(), 2u);
    EXPECT_EQ(g_drawn[0].x, 0); // a, then b, in index order
    EXPECT_EQ(g_drawn[1].x, 1);

    ParticleSystem_SetAutomaticDraw(d, false);
    EXPECT_EQ(ParticleSystem_MaxDepth(), 10.02f);
    g_drawn.clear();
    ParticleSystem_DrawIfAutomatic(d);
    EXPECT_TRUE(g_drawn.empty());
    ParticleSystem_Draw(d); // drawn whatever its switch
    EXPECT_EQ(g_drawn.size(), 1u);
    for (int32_t s : systems) ParticleSystem_SetAutomaticDraw(s, false);
    EXPECT_EQ(ParticleSystem_MaxDepth(), -1e9f);
}

TEST_F(ParticleSystemsTest, DrawOrderNewToOldDrawsTheNewestFirst) {
    const int32_t type = SpriteType();
    const int32_t system = ParticleSystem_Create(-1, true);
    for (int32_t i = 0; i < 3; ++i) ParticleSystem_CreateParticles(system, static_cast<float>(i), 0, type, 1);
    // The system is moved after its particles were made, and they still appear at 100 to 102: the
    // position is added when drawing and is not stored in them.
    ParticleSystem_SetPosition(system, 100, 7);
    ParticleSystem_Draw(system);
    ParticleSystem_SetDrawOrder(system, false);
    ParticleSystem_Draw(system);
    std::vector<float> xs;
    for (const DrawnImage& d : g_drawn) xs.push_back(d.x);
    // Old to new is the default and gives the first three; the second draw goes through the same
    // particles backwards.
    EXPECT_EQ(xs, (std::vector<float>{100, 101, 102, 102, 101, 100}));
    EXPECT_EQ(g_drawn[0].y, 7);
}

TEST_F(ParticleSystemsTest, SpriteImagesFollowAgeAndLife) {
    struct Row {
        bool animate, stretch;
        std::vector<int32_t> images; // at ages 0, 9, 10, 25, 39
    };
    const Row rows[] = {
        {true, true, {0, 0, 1, 2, 3}},    // over the life of 40: one image every 10 steps
        {true, false, {0, 1, 2, 1, 3}}, // one image a step, wrapped by the four images
        {false, false, {0, 0, 0, 0, 0}},
    };
    for (const Row& row : rows) {
        const int32_t type = SpriteType(row.animate, row.stretch);
        ParticleType_SetLife(type, 40, 40);
        const int32_t system = ParticleSystem_Create(-1, true);
        ParticleSystem_CreateParticles(system, 0, 0, type, 1);
        g_drawn.clear();
        int32_t age = 0;
        for (int32_t target : {0, 9, 10, 25, 39}) {
            // The particle is carried on from age to age, so only the difference is run. The last
            // age, 39, is the final one before a life of 40 ends.
            Update(system, target - age);
            age = target;
            ParticleSystem_Draw(system);
        }
        std::vector<int32_t> images;
        for (const DrawnImage& d : g_drawn) images.push_back(d.image);
        // Stretched, the image is 4 x age / 40 cut to a whole number, so age 25 gives 2.
        // Unstretched it is age modulo 4, so 25 gives 1 and 39 gives 3.
        EXPECT_EQ(images, row.images) << row.animate << row.stretch;
        ParticleSystem_Destroy(system);
    }
}

TEST_F(ParticleSystemsTest, DrawingStopsAtASpriteWithoutImagesOrAShapeOutOfRange) {
    const int32_t drawn = SpriteType();
    const int32_t empty = ParticleType_Create(), badShape = ParticleType_Create();
    ParticleType_SetSprite(empty, 4, false, false, false);
    ParticleType_SetShape(badShape, 14);
    for (int32_t stopper : {empty, badShape}) {
        const int32_t system = ParticleSystem_Create(-1, true);
        ParticleSystem_CreateParticles(system, 0, 0, drawn, 1);
        // The particle that cannot be drawn sits between two good ones, so stopping can be told
        // from skipping.
        ParticleSystem_CreateParticles(system, 0, 0, stopper, 1);
        ParticleSystem_CreateParticles(system, 0, 0, drawn, 1);
        g_drawn.clear();
        ParticleSystem_Draw(system);
        // One image and not two: drawing ends at the bad particle, and the good one after it is
        // left out as well.
        EXPECT_EQ(g_drawn.size(), 1u) << stopper;
        ParticleSystem_Destroy(system);
    }
}

TEST_F(ParticleSystemsTest, MissingSystemsAndTypesAreReportedOnTheDebugConsole) {
    CapturingConsole console;
    const int32_t system = ParticleSystem_Create(-1, true);
    const int32_t type = ParticleType_Create();
    struct Row {
        void (*call)(int32_t system, int32_t type);
        const char* message;
    };
    const Row rows[] = {
        {[](int32_t s, int32_t t) { ParticleSystem_CreateParticles(s + 1, 0, 0, t, 1); },
         "part_particles_create :: particle system does not exist!\n"},
        {[](int32_t s, int32_t t) { ParticleSystem_CreateParticlesColour(s, 0, 0, t + 1, 0, 1); },
         "part_particles_create :: particle type does not exist!\n"},
        {[](int32_t s, int32_t t) { ParticleEmitter_SetStream(s + 1, 0, t, 1); },
         "part_emitter_stream :: particle system does not exist!\n"},
        {[](int32_t s, int32_t t) { ParticleEmitter_SetStream(s, 0, t, 1); },
         "part_emitter_stream :: specified emitter does not exist\n"},
    };
    for (const Row& row : rows) {
        // The same console serves all rows, so the last row's message is removed before the next
        // call.
        console.pieces.clear();
        row.call(system, type);
        // The full text is compared, as a single piece. A call that named both a missing system
        // and something else missing would have to settle for one message.
        EXPECT_EQ(console.pieces, std::vector<std::string>{row.message});
    }
    EXPECT_EQ(ParticleSystem_ParticleCount(system), 0);
    // A slot that is not in use is written all the same; its stream does not run until it is made.
    const int32_t emitter = ParticleEmitter_Create(system);
    // The slot stays in the table after this, so its number is still in range and the call below
    // reports nothing, unlike the row where the system had no emitters yet.
    ParticleEmitter_Destroy(system, emitter);
    console.pieces.clear();
    ParticleEmitter_SetStream(system, emitter, type, 2);
    EXPECT_TRUE(console.pieces.empty());
    ParticleSystem_Update(system);
    EXPECT_EQ(ParticleSystem_ParticleCount(system), 0);
}

} // namespace
