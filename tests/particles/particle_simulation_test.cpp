// Particles made, aged, moved and changed: seeded tables of the random values in their order, the
// distributions, emitter regions, bursts and streams, death and step particles, motion with gravity
// and wiggles, and colour and alpha over life.
#include "engine/particles/particle_simulation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <tuple>
#include <vector>
#include <string>

#include "engine/base/random.h"
#include "engine/core/runtime_error.h"
#include "engine/gpu/colour.h"
#include "engine/particles/particle_limits.h"
#include "tests/particles/particle_fixture.h"
#include "tests/support/recording_console.h"

namespace {

using ParticleSimulationTest = ParticleFixture;

// The test seeds the generator, makes one particle, then seeds it again with the same value and
// repeats the draws by hand. One draw added, dropped or moved in the set-up shifts the values
// after it, so a change of order shows up as several wrong fields at once.
TEST_F(ParticleSimulationTest, SetUpDrawsItsRandomValuesInOrder) {
    int32_t type = -1;
    Random_Seed(77);
    const int32_t system = OneParticle(
        [](int32_t t) {
            ParticleType_SetSpeed(t, 1, 3, 0, 0);
            ParticleType_SetDirection(t, 10, 20, 0, 0);
            ParticleType_SetOrientation(t, 0, 90, 0, 0, false);
            ParticleType_SetLife(t, 10, 20);
            ParticleType_SetColourRGB(t, 0, 255, 10, 20, 100, 100);
            ParticleType_SetAlpha3(t, 0.25f, 1, 1);
            ParticleType_SetSize(t, 0.5f, 1.5f, 0, 0);
            ParticleType_SetSprite(t, -1, true, false, true);
        },
        &type, 5, 6);
    const Particle p = First(system);

    Random_Seed(77);
    // The sum is done in double and then narrowed to float. The checks below compare exactly, so
    // the set-up has to round in the same way.
    const float speed = static_cast<float>(1 + Random_Real(1) * 2);
    const float direction = static_cast<float>(10 + Random_Real(1) * 10);
    const float orientation = static_cast<float>(Random_Real(1) * 90);
    const auto life = static_cast<int32_t>(10 + Random_Real(1) * 10);
    // Each channel is cut to a whole number before packing, with red in the lowest byte. Red 10,
    // green 12 and blue 100 would give 10 + 3072 + 6553600 = 6556682.
    const auto red = static_cast<uint32_t>(Random_Real(1) * 255);
    const auto green = static_cast<uint32_t>(10 + Random_Real(1) * 10);
    const uint32_t blue = 100; // an empty range draws nothing
    const float size = static_cast<float>(0.5 + Random_Real(1));
    // The start image and the seed are whole-number draws and come last, after the size. Alpha
    // takes no draw at all: it is simply the first of the three values given.
    const auto image = static_cast<int32_t>(Random_Int(10000));
    const auto seed = static_cast<int32_t>(Random_Int(100000));

    EXPECT_TRUE(p.alive);
    EXPECT_EQ(p.type, type);
    EXPECT_EQ(p.x, 5);
    // The previous position starts at the place of creation, not at zero.
    EXPECT_EQ(p.yPrevious, 6);
    EXPECT_EQ(p.speed, speed);
    EXPECT_EQ(p.direction, direction);
    EXPECT_EQ(p.orientation, orientation);
    EXPECT_EQ(p.age, 0);
    EXPECT_EQ(p.life, life);
    EXPECT_EQ(p.colour, red + 256 * green + 65536 * blue);
    EXPECT_EQ(p.alpha, 0.25f);
    EXPECT_EQ(p.size, size);
    EXPECT_EQ(p.startImage, image);
    EXPECT_EQ(p.seed, seed);
}

// The share of 100,000 values from 0 to 1 that fall in the middle third, and their mean.
struct DistributionRow {
    int32_t distribution;
    // The middle third reaches a sixth of the range to either side of the centre. With a standard
    // deviation of a sixth, a gaussian puts about 68% of its values there, where an even spread
    // puts a third.
    double middleShare;
    double mean;
};

TEST_F(ParticleSimulationTest, DistributionsGatherWhereTheyShould) {
    const DistributionRow rows[] = {
        {kParticleDistrLinear, 1.0 / 3, 0.5},
        {kParticleDistrGaussian, 0.6827, 0.5}, // within one standard deviation
        {kParticleDistrInvGaussian, 0.0455, 0.5}, // beyond two, at both ends
        {7, 1.0 / 3, 0.5},                        // any other value is linear
    };
    for (const DistributionRow& row : rows) {
        Random_Seed(99);
        int32_t middle = 0;
        double sum = 0;
        // A share measured over 100,000 draws has a standard error of at most 0.0016, so the
        // tolerance of 0.01 leaves more than six of them and the checks do not hang on the seed.
        constexpr int32_t kDraws = 100000;
        for (int32_t i = 0; i < kDraws; ++i) {
            const float v = Particle_RandomInRange(0, 1, row.distribution);
            ASSERT_GE(v, 0.0f);
            ASSERT_LE(v, 1.0f);
            middle += (v >= 1.0f / 3 && v <= 2.0f / 3) ? 1 : 0;
            sum += v;
        }
        EXPECT_NEAR(middle / double{kDraws}, row.middleShare, 0.01) << row.distribution;
        EXPECT_NEAR(sum / kDraws, row.mean, 0.01) << row.distribution;
    }
    // Equal bounds give that bound back even for the gaussian. Bounds the wrong way round, 5 and
    // 2, give the first one and not something between them.
    EXPECT_EQ(Particle_RandomInRange(4, 4, kParticleDistrGaussian), 4);
    EXPECT_EQ(Particle_RandomInRange(5, 2, kParticleDistrLinear), 5);
}

// Ageing adds one and then compares with the life, so a life of 1 is reached in the first update.
// A particle of life n is therefore seen at ages 0 to n - 1.
TEST_F(ParticleSimulationTest, ALifeOfOneIsGoneAfterTheFirstUpdate) {
    const int32_t system = OneParticle([](int32_t t) { ParticleType_SetLife(t, 1, 1); });
    ASSERT_EQ(ParticleSystem_ParticleCount(system), 1);
    ParticleSystem_Update(system);
    EXPECT_EQ(ParticleSystem_ParticleCount(system), 0);
}

struct DeathRow {
    // A positive number is a count. A negative one is a chance: -3 makes one particle for about a
    // third of the deaths, and -1 makes one for each death. Zero makes none.
    int32_t number;
    double madeShare; // death particles per dying particle
    // Zero where the number leaves nothing to chance, which includes -1, a chance of one in one.
    double tolerance;
};

TEST_F(ParticleSimulationTest, DeathNumbersMakeTheirShareOfParticles) {
    const DeathRow rows[] = {{0, 0, 0}, {2, 2, 0}, {-3, 1.0 / 3, 0.01}, {-1, 1, 0}};
    for (const DeathRow& row : rows) {
        ParticleSystem_DestroyAll();
        ParticleType_DestroyAll();
        const int32_t dying = ParticleType_Create(), made = ParticleType_Create();
        ParticleType_SetLife(dying, 1, 1);
        // The long life keeps the new particles from dying in the same update, so what is left can
        // be counted as what was made.
        ParticleType_SetLife(made, 100, 100);
        ParticleType_SetDeath(dying, row.number, made);
        const int32_t system = ParticleSystem_Create(-1, true);
        // For a chance of one in three the standard error over 30,000 deaths is about 0.0027,
        // which the tolerance of 0.01 covers more than three times.
        constexpr int32_t kDying = 30000;
        ParticleSystem_CreateParticles(system, 0, 0, dying, kDying);
        // Every particle of the dying type has a life of 1, so this one update removes the whole
        // first batch and leaves nothing but death particles.
        ParticleSystem_Update(system);
        const ParticleSystem* s = ParticleSystem_Get(system);
        for (const Particle& p : s->particles) {
            ASSERT_EQ(p.type, made);
            ASSERT_EQ(p.age, 1); // made in the ageing pass, and aged in it
        }
        EXPECT_NEAR(ParticleSystem_ParticleCount(system) / double{kDying}, row.madeShare, row.tolerance) << row.number;
    }
}

TEST_F(ParticleSimulationTest, AParticleMakingItsOwnTypeEveryStepRaisesOnceAndMakesNothing) {
    int32_t type = -1;
    const int32_t system = OneParticle([&](int32_t t) { ParticleType_SetLife(t, 5, 5); }, &type);
    // The type names itself here, but with a number of 0. The error depends on something actually
    // being asked for, not on the type alone.
    ParticleType_SetStep(type, 0, type);
    ParticleSystem_Update(system); // number 0: nothing made, no error
    EXPECT_EQ(ParticleSystem_ParticleCount(system), 1);
    ParticleSystem_CreateParticles(system, 0, 0, type, 3);
    ParticleType_SetStep(type, 1, type);
    const int32_t before = ParticleSystem_ParticleCount(system);
    // The text stands in for a message if nothing is thrown, so the search below fails with a
    // readable value.
    std::string error = "<no error>";
    try {
        ParticleSystem_Update(system);
    } catch (const ScriptRuntimeError& e) {
        error = e.what();
    }
    EXPECT_NE(error.find("Error: a particle cannot spawn another of the same type"), std::string::npos);
    // Nothing was made.
    EXPECT_LE(ParticleSystem_ParticleCount(system), before);
    // The exception leaves the update part way through, and the list must still be usable
    // afterwards, without dead entries in it.
    for (const Particle& p : ParticleSystem_Get(system)->particles) EXPECT_TRUE(p.alive);
}

// Death particles may be of the dying particle's own type, directly or through another type. Only a
// chain that cannot end inside the update (every particle in it dies in the pass that makes it and
// makes at least one more) is stopped: none of its death particles are made, with one console line.
TEST_F(ParticleSimulationTest, DeathParticlesOfTheirOwnTypeAreMadeUnlessTheyNeverEnd) {
    struct Row {
        const char* what;
        int32_t number;            // death particles of each dying particle
        int32_t lifeMin, lifeMax;  // the life of the particles made (four of life 1 die first)
        int32_t backNumber;        // with a second type between: its death particles of the first type
        int32_t left;              // particles after the update
        // Whether the console line is expected, and with it that the dying particles leave nothing
        // behind.
        bool stopped;
    };
    constexpr int32_t kDirect = 0; // no second type
    const Row rows[] = {
        {"two each of its own kind that live on", 2, 10, 10, kDirect, 8, false},
        {"its own kind, which may live on: each chain ends in one", 1, 1, 3, kDirect, 4, false},
        {"its own kind, one in three", -3, 1, 1, kDirect, 0, false},
        {"its own kind, dying at once", 1, 1, 1, kDirect, 0, true},
        {"its own kind, one in one, dying at once", -1, 0, 0, kDirect, 0, true},
        {"a second kind that makes it back", 1, 1, 1, 1, 0, true},
        {"a second kind that makes it back one in two", 1, 1, 1, -2, 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ParticleSystem_DestroyAll();
        ParticleType_DestroyAll();
        const int32_t first = ParticleType_Create();
        ParticleType_SetLife(first, 1, 1);
        const int32_t system = ParticleSystem_Create(-1, true);
        // The four particles take their life of 1 here, at creation. The type's life may be
        // changed further down, and that reaches only particles made later.
        ParticleSystem_CreateParticles(system, 0, 0, first, 4);
        int32_t made = first;
        // With a second type the chain runs first, made, first again. Without one, made stays the
        // same as first, and the settings below make the type its own death particle.
        if (row.backNumber != kDirect) {
            made = ParticleType_Create();
            ParticleType_SetDeath(made, row.backNumber, first);
        }
        // In the direct rows this overwrites the life of 1 set above. For lives from 1 to 3, a new
        // particle that draws 1 dies at once and makes another, while one that draws more stays,
        // so four chains leave four particles.
        ParticleType_SetLife(made, row.lifeMin, row.lifeMax);
        ParticleType_SetDeath(first, row.number, made);
        CapturingConsole console;
        ParticleSystem_Update(system);
        const int32_t left = ParticleSystem_ParticleCount(system);
        EXPECT_EQ(left, row.left);
        // The system is the only one after the clearing above, so the running total must match its
        // list. A death or a refused particle counted wrongly would show here.
        EXPECT_EQ(Particle_LiveTotal(), left);
        for (const Particle& p : ParticleSystem_Get(system)->particles) {
            EXPECT_EQ(p.type, made);
            EXPECT_EQ(p.age, 1);
        }
        const std::string line = "particle system " + std::to_string(system) + ": death particles of type " +
                                 std::to_string(made) +
                                 " make more of their kind without end within one step; none made\n";
        // The whole list is compared, so four particles dying in the same endless chain must still
        // give a single line. The line names the type that would have been made, not the dying
        // one.
        EXPECT_EQ(console.pieces, row.stopped ? std::vector<std::string>{line} : std::vector<std::string>{});
    }
}

// An update runs ageing, then motion, then change over all particles; it may do them in one pass only
// where nothing can tell. A type that makes its own type (unused here) makes it take the stages one
// after the other: both give the same particles, bit for bit.
TEST_F(ParticleSimulationTest, OnePassUpdateMatchesTheStagesOneAfterAnother) {
    // The particles are returned by value. The second run destroys all systems, so a reference
    // into the first one's list would not outlive it.
    auto run = [](bool stagesApart) {
        ParticleSystem_DestroyAll();
        ParticleType_DestroyAll();
        // Both runs start from the same seed. The chances for death and step particles, the
        // emitter's points and the new particles' values all use draws, so taking them in a
        // different order would part the two runs quickly.
        Random_Seed(31);
        const int32_t spark = ParticleType_Create(), ember = ParticleType_Create(), falling = ParticleType_Create();
        ParticleType_SetLife(spark, 3, 9);
        ParticleType_SetSpeed(spark, 1, 4, -0.1f, 0.5f);
        ParticleType_SetDirection(spark, 0, 360, 2, 10);
        ParticleType_SetDeath(spark, -2, ember);
        ParticleType_SetStep(spark, -3, falling);
        ParticleType_SetColour3(spark, 0xFF, 0xFF00, 0xFF0000);
        ParticleType_SetAlpha3(spark, 1, 0.3f, 0);
        ParticleType_SetLife(ember, 2, 6);
        ParticleType_SetSize(ember, 0.1f, 0.5f, 0.05f, 0.1f);
        ParticleType_SetDeath(ember, 2, falling);
        ParticleType_SetLife(falling, 4, 4);
        ParticleType_SetGravity(falling, 0.3f, 250);
        ParticleType_SetColourMix(falling, 0, 0xFFFFFF);
        if (stagesApart) {
            // Created after the other three, so their numbers are the same in both runs and the
            // types can be compared directly. No particle of this type is ever made.
            const int32_t selfMaking = ParticleType_Create();
            ParticleType_SetStep(selfMaking, 1, selfMaking);
        }
        const int32_t system = ParticleSystem_Create(-1, true);
        const int32_t emitter = ParticleEmitter_Create(system);
        ParticleEmitter_SetRegion(system, emitter, 0, 100, 0, 100, kParticleRegionDiamond, kParticleDistrGaussian);
        ParticleEmitter_SetStream(system, emitter, spark, 20);
        for (int32_t i = 0; i < 30; ++i) ParticleSystem_Update(system);
        return ParticleSystem_Get(system)->particles;
    };
    const std::vector<Particle> together = run(false), apart = run(true);
    ASSERT_EQ(together.size(), apart.size());
    // A guard against an empty comparison: two empty lists would match as well.
    ASSERT_GT(together.size(), 100u);
    for (size_t i = 0; i < together.size(); ++i) {
        const Particle &a = together[i], &b = apart[i];
        // The floats are compared with plain equality, without a tolerance, because the two ways
        // of updating must give the same result and not merely a close one.
        const auto fields = [](const Particle& p) {
            return std::make_tuple(p.alive, p.type, p.age, p.life, p.x, p.y, p.xPrevious, p.yPrevious, p.speed,
                                   p.direction, p.orientation, p.colour, p.alpha, p.size, p.startImage, p.seed);
        };
        ASSERT_TRUE(fields(a) == fields(b)) << "particle " << i << " type " << a.type << "/" << b.type << " x " << a.x
                                            << "/" << b.x << " age " << a.age << "/" << b.age;
    }
}

// Neither type makes its own kind, so no error is raised. New particles join the list being walked
// and take their own step in the same update, and one particle grows until the limit on live
// particles ends it.
TEST_F(ParticleSimulationTest, TypesMakingEachOtherEveryStepStopAtTheLimit) {
    const int32_t a = ParticleType_Create(), b = ParticleType_Create();
    ParticleType_SetStep(a, 1, b);
    ParticleType_SetStep(b, 1, a);
    const int32_t system = ParticleSystem_Create(-1, true);
    ParticleSystem_CreateParticles(system, 0, 0, a, 1);
    ParticleSystem_Update(system);
    EXPECT_EQ(ParticleSystem_ParticleCount(system), kParticleMaxLive);
    // The limit holds for all systems together; clearing makes room again.
    const int32_t other = ParticleSystem_Create(-1, true);
    // With the total at its limit both requests make nothing, in the full system and in the empty
    // one alike, and neither raises an error.
    ParticleSystem_CreateParticles(system, 0, 0, a, 5);
    ParticleSystem_CreateParticles(other, 0, 0, a, 5);
    EXPECT_EQ(ParticleSystem_ParticleCount(system) + ParticleSystem_ParticleCount(other), kParticleMaxLive);
    ParticleSystem_ClearParticles(system);
    ParticleSystem_CreateParticles(other, 0, 0, a, 5);
    EXPECT_EQ(ParticleSystem_ParticleCount(other), 5);
    ParticleSystem_Destroy(other);
    // The first system was cleared and the second destroyed with five particles in it, so both
    // ways of removing particles must count them down.
    EXPECT_EQ(Particle_LiveTotal(), 0);
}

// The particle starts at rest. Gravity is added to its motion before it moves, so the first update
// already carries it by 0.5. Direction 270 points down the screen, where y grows: 20 becomes 20.5.
TEST_F(ParticleSimulationTest, GravityTurnsAndSpeedsAParticleInTheSameUpdate) {
    const int32_t system = OneParticle([](int32_t t) { ParticleType_SetGravity(t, 0.5f, 270); }, nullptr, 10, 20);
    ParticleSystem_Update(system);
    const Particle& p = First(system);
    EXPECT_NEAR(p.direction, 270, 1e-3);
    EXPECT_NEAR(p.speed, 0.5, 1e-6);
    EXPECT_NEAR(p.x, 10, 1e-5);
    EXPECT_NEAR(p.y, 20.5, 1e-5);
    // The previous position is the one from before this update's move.
    EXPECT_EQ(p.xPrevious, 10);
    EXPECT_EQ(p.yPrevious, 20);
}

// Angles run anticlockwise from the right while y grows downwards, so a vy of -2 gives 90. Results
// lie from 0 up to 360: the vector (1, 1) gives 315 and not -45.
TEST_F(ParticleSimulationTest, VectorsTurnIntoDirectionAndSpeed) {
    struct Row {
        float vx, vy, direction, speed;
    };
    const Row rows[] = {{1, 0, 0, 1}, {0, -2, 90, 2}, {-3, 0, 180, 3}, {0, 4, 270, 4}, {1, -1, 45, std::sqrt(2.0f)},
                        {1, 1, 315, std::sqrt(2.0f)}};
    for (const Row& row : rows) {
        // Both start at values no row expects, so a result that is not written is noticed.
        float direction = 123, speed = 9;
        Particle_VectorToMotion(row.vx, row.vy, direction, speed);
        EXPECT_NEAR(direction, row.direction, 1e-4) << row.vx << "," << row.vy;
        EXPECT_NEAR(speed, row.speed, 1e-6) << row.vx << "," << row.vy;
    }
    // A zero vector has no direction of its own. The one passed in is kept, and a particle brought
    // to a stop does not snap to 0.
    float direction = 33, speed = 9;
    Particle_VectorToMotion(0, 0, direction, speed);
    EXPECT_EQ(direction, 33);
    EXPECT_EQ(speed, 0);
}

// Wiggles by the particle's seed and age: the direction swings by wiggle x tri(((age + 3 seed) mod 24)
// / 6), the speed by wiggle x tri(((age + 4 seed) mod 20) / 5), neither stored.
TEST_F(ParticleSimulationTest, WigglesSwingTheMotionByAgeAndSeed) {
    struct Row {
        // The seed shifts the phase, so particles of one age do not swing together.
        int32_t seed;
        float directionWiggle, speedWiggle;
        float dx, dy; // the first update's move
    };
    // Age 1 after ageing. Seed 0: tri(1/6) = -5/6 and tri(1/5) = -0.8. Seed 5: (1 + 15) mod 24 = 16,
    // tri(16/6) = 4 - 8/3 - 1 = 1/3; (1 + 20) mod 20 = 1, tri(0.2) = -0.8.
    const Row rows[] = {
        {0, 90, 0, std::cos(-75 * 3.14159265f / 180) * 2, -std::sin(-75 * 3.14159265f / 180) * 2},
        {0, 0, 1, 1.2f, 0},
        {5, 90, 0, std::cos(30 * 3.14159265f / 180) * 2, -std::sin(30 * 3.14159265f / 180) * 2},
        {5, 0, 2, 0.4f, 0},
    };
    for (const Row& row : rows) {
        const int32_t system = OneParticle([&](int32_t t) {
            // Both increments are 0, which leaves the wiggle as the sole cause of any difference
            // from a plain move of 2 to the right.
            ParticleType_SetSpeed(t, 2, 2, 0, row.speedWiggle);
            ParticleType_SetDirection(t, 0, 0, 0, row.directionWiggle);
        });
        // Creation draws a random seed; it is replaced through the reference so that the swing can
        // be worked out by hand.
        First(system).seed = row.seed;
        ParticleSystem_Update(system);
        const Particle& p = First(system);
        // For seed 0 with a direction wiggle of 90 the swing is 90 x -5/6 = -75 degrees. With a
        // speed wiggle of 1 the speed used is 2 - 0.8 = 1.2.
        EXPECT_NEAR(p.x, row.dx, 1e-4) << row.seed;
        EXPECT_NEAR(p.y, row.dy, 1e-4) << row.seed;
        // The swing goes into the move alone. If it were stored, each update would add to the last
        // and the particle would drift off its course.
        EXPECT_EQ(p.direction, 0);
        EXPECT_EQ(p.speed, 2);
        ParticleSystem_Destroy(system);
    }
}

TEST_F(ParticleSimulationTest, AlphaFollowsStartMiddleAndEndOverLife) {
    const int32_t system = OneParticle([](int32_t t) { ParticleType_SetAlpha3(t, 1, 0.5f, 0); });
    struct Row {
        // Updates since the row before, not since creation: the rows look at ages 0, 25, 50 and
        // 99.
        int32_t updates;
        float alpha;
    };
    const Row rows[] = {{0, 1}, {25, 0.75f}, {25, 0.5f}, {49, 0.01f}};
    for (const Row& row : rows) {
        Update(system, row.updates);
        // The middle value belongs to half the life of 100. At age 99 the second half is 49/50
        // done, so alpha is 0.5 x 0.02 = 0.01.
        EXPECT_NEAR(First(system).alpha, row.alpha, 1e-5) << First(system).age;
    }
    // The hundredth update removes the particle, so the end value of 0 is approached but not
    // reached.
    ParticleSystem_Update(system);
    EXPECT_EQ(ParticleSystem_ParticleCount(system), 0);
}

TEST_F(ParticleSimulationTest, ColoursChangeOverLifeByMode) {
    // These have to stay compile-time constants. The lambdas below use them without capturing, and
    // a lambda that captures cannot become the plain function pointer in the row.
    constexpr uint32_t kRed = 0x0000FF, kBlue = 0xFF0000, kGreen = 0x00FF00, kWhite = 0xFFFFFF;
    struct Row {
        const char* what;
        void (*set)(int32_t type);
        bool madeGreen; // made with part_particles_create_colour
        int32_t updates;
        uint32_t colour;
    };
    const Row rows[] = {
        {"two colours, new", [](int32_t t) { ParticleType_SetColour2(t, kRed, kBlue); }, false, 0, kRed},
        {"two colours, half way", [](int32_t t) { ParticleType_SetColour2(t, kRed, kBlue); }, false, 50,
         Colour_Merge(kRed, kBlue, 0.5)},
        {"two colours, green until updated", [](int32_t t) { ParticleType_SetColour2(t, kRed, kBlue); }, true, 0, kGreen},
        {"two colours, green once updated", [](int32_t t) { ParticleType_SetColour2(t, kRed, kBlue); }, true, 1,
         Colour_Merge(kRed, kBlue, 0.01)},
        {"one colour keeps green", [](int32_t t) { ParticleType_SetColour1(t, kRed); }, true, 60, kGreen},
        {"three colours, first half", [](int32_t t) { ParticleType_SetColour3(t, kRed, kWhite, kBlue); }, false, 25,
         Colour_Merge(kRed, kWhite, 0.5)},
        {"three colours, second half", [](int32_t t) { ParticleType_SetColour3(t, kRed, kWhite, kBlue); }, false, 75,
         Colour_Merge(kWhite, kBlue, 0.5)},
    };
    for (const Row& row : rows) {
        const int32_t type = ParticleType_Create();
        row.set(type);
        const int32_t system = ParticleSystem_Create(-1, true);
        if (row.madeGreen)
            ParticleSystem_CreateParticlesColour(system, 0, 0, type, kGreen, 1);
        else
            ParticleSystem_CreateParticles(system, 0, 0, type, 1);
        // The default life is 100, so the number of updates is also the percentage of life. In the
        // three-colour rows, ages 25 and 75 are both half way through their own half.
        Update(system, row.updates);
        // A colour given at creation holds until a mode that changes over life writes a new one in
        // the first update. The one-colour mode writes nothing, so green is still there after 60.
        EXPECT_EQ(First(system).colour, row.colour) << row.what;
        ParticleSystem_Destroy(system);
        ParticleType_Destroy(type);
    }
}

TEST_F(ParticleSimulationTest, MixAndHsvColoursAreDrawnPerParticle) {
    const int32_t mix = ParticleType_Create(), hsv = ParticleType_Create();
    ParticleType_SetColourMix(mix, 0x000000, 0xFFFFFF);
    ParticleType_SetColourHSV(hsv, 0, 0, 255, 255, 255, 255); // pure red
    const int32_t system = ParticleSystem_Create(-1, true);
    Random_Seed(5);
    ParticleSystem_CreateParticles(system, 0, 0, mix, 1);
    Random_Seed(5);
    const double t = Random_Real(1); // empty ranges draw nothing: the mixture is the first draw
    EXPECT_EQ(First(system).colour, Colour_Merge(0x000000, 0xFFFFFF, t));
    // The first particle must go, or the lookup below would return the mixed colour again.
    ParticleSystem_ClearParticles(system);
    ParticleSystem_CreateParticles(system, 0, 0, hsv, 1);
    EXPECT_EQ(First(system).colour, 0x0000FFu);
}

// Points of 100,000 draws per region shape and distribution: inside the shape the region holds.
TEST_F(ParticleSimulationTest, EmitterRegionsHoldEveryParticle) {
    // The region is away from zero and twice as wide as it is high, so a lost offset or a swapped
    // axis puts points outside.
    constexpr float kXMin = 100, kXMax = 300, kYMin = 50, kYMax = 150;
    struct Row {
        int32_t shape;
        bool (*inside)(float u, float v); // u, v: 0..1 across the region
    };
    const Row rows[] = {
        {kParticleRegionRectangle, [](float u, float v) { return u >= 0 && u <= 1 && v >= 0 && v <= 1; }},
        {kParticleRegionEllipse, [](float u, float v) { return (u - 0.5f) * (u - 0.5f) + (v - 0.5f) * (v - 0.5f) <= 0.2501f; }},
        {kParticleRegionDiamond, [](float u, float v) { return std::fabs(u - 0.5f) + std::fabs(v - 0.5f) <= 0.5001f; }},
        {kParticleRegionLine, [](float u, float v) { return std::fabs(u - v) < 1e-4f; }},
    };
    const int32_t type = ParticleType_Create();
    for (const Row& row : rows) {
        for (int32_t distribution : {kParticleDistrLinear, kParticleDistrGaussian, kParticleDistrInvGaussian}) {
            const int32_t system = ParticleSystem_Create(-1, true);
            const int32_t emitter = ParticleEmitter_Create(system);
            ParticleEmitter_SetRegion(system, emitter, kXMin, kXMax, kYMin, kYMax, row.shape, distribution);
            ParticleEmitter_Burst(system, emitter, type, 100000);
            ASSERT_EQ(ParticleSystem_ParticleCount(system), 100000);
            // Misses are counted and checked once, so a wrong shape gives one failure and not
            // thousands.
            int32_t outside = 0;
            // Points are scaled to the region before the test: x 150 and y 75 both become 0.25.
            // The ellipse is then a circle of radius 0.5, and the line is u = v.
            for (const Particle& p : ParticleSystem_Get(system)->particles)
                outside += row.inside((p.x - kXMin) / (kXMax - kXMin), (p.y - kYMin) / (kYMax - kYMin)) ? 0 : 1;
            EXPECT_EQ(outside, 0) << "shape " << row.shape << " distribution " << distribution;
            // The limit on live particles is shared between systems, so each batch is released
            // before the next 100,000 are made.
            ParticleSystem_Destroy(system);
        }
    }
}

TEST_F(ParticleSimulationTest, InverseGaussianPointsLieAlongTheBorder) {
    const int32_t type = ParticleType_Create();
    const int32_t system = ParticleSystem_Create(-1, true);
    const int32_t emitter = ParticleEmitter_Create(system);
    ParticleEmitter_SetRegion(system, emitter, 0, 1, 0, 1, kParticleRegionRectangle, kParticleDistrInvGaussian);
    ParticleEmitter_Burst(system, emitter, type, 20000);
    int32_t nearBorder = 0, corners = 0;
    for (const Particle& p : ParticleSystem_Get(system)->particles) {
        // The distance to the nearer of the two edges on each axis: an x of 0.9 gives 0.1. The
        // smaller of both distances tells whether a point is near the border, and both being small
        // puts it in a corner.
        const float ex = std::min(p.x, 1 - p.x), ey = std::min(p.y, 1 - p.y);
        nearBorder += std::min(ex, ey) < 1.0f / 6 ? 1 : 0;
        corners += (ex < 1.0f / 6 && ey < 1.0f / 6) ? 1 : 0;
    }
    // The kept coordinate lies within a sixth of an edge for 68% of the points (the gaussian's middle
    // turned outward), the redrawn one for a third: 1 - 0.32 x 2/3 are near the border, 0.68 / 3 in
    // a corner.
    EXPECT_NEAR(nearBorder / 20000.0, 0.787, 0.02);
    EXPECT_NEAR(corners / 20000.0, 0.227, 0.02);
}

TEST_F(ParticleSimulationTest, BurstsAndStreamsMakeTheirCounts) {
    const int32_t type = ParticleType_Create();
    // Long enough that nothing dies in the 4,000 updates below, so the counts are of particles
    // made.
    ParticleType_SetLife(type, 100000, 100000);
    const int32_t system = ParticleSystem_Create(-1, true);
    const int32_t emitter = ParticleEmitter_Create(system);
    ParticleEmitter_Burst(system, emitter, type, 7);
    EXPECT_EQ(ParticleSystem_ParticleCount(system), 7);
    ParticleEmitter_Burst(system, emitter, type, 0);
    ParticleEmitter_Burst(system, emitter + 1, type, 5); // no such emitter
    ParticleEmitter_Burst(system + 1, emitter, type, 5); // no such system
    EXPECT_EQ(ParticleSystem_ParticleCount(system), 7);

    ParticleSystem_ClearParticles(system);
    ParticleEmitter_SetStream(system, emitter, type, 3);
    // Three particles in each of four updates. The first three have been aged by the later three
    // updates, the last three not yet.
    Update(system, 4);
    EXPECT_EQ(ParticleSystem_ParticleCount(system), 12);
    // Stream particles wait for the next update to age.
    EXPECT_EQ(ParticleSystem_Get(system)->particles.back().age, 0);
    EXPECT_EQ(ParticleSystem_Get(system)->particles.front().age, 3);

    // Clearing the particles leaves the emitter in place, so its stream can be set again without
    // making a new one.
    ParticleSystem_ClearParticles(system);
    ParticleEmitter_SetStream(system, emitter, type, -4); // one particle with a chance of 1 in 4
    // The expected count is 4000 / 4 = 1000 with a standard deviation of about 27, so 80 is close
    // to three of them.
    Update(system, 4000);
    EXPECT_NEAR(ParticleSystem_ParticleCount(system), 1000, 80);
}

} // namespace
