// Effects: the speed factor from the speeds and the measured rate, and the type settings each effect
// makes at that factor.
#include "engine/particles/particle_effects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/base/random.h"
#include "engine/core/game_speed.h"
#include "engine/particles/particle_host.h"
#include "tests/particles/particle_fixture.h"

namespace {

int32_t g_roomSpeed = 30, g_fps = 30;
bool g_haveRoom = true;

bool FakeRoomSize(int32_t* width, int32_t* height) {
    *width = 640, *height = 480;
    return g_haveRoom;
}
int32_t FakeRoomSpeed() { return g_roomSpeed; }
int32_t FakeFps() { return g_fps; }

class ParticleEffectsTest : public ParticleFixture {
protected:
    void SetUp() override {
        ParticleFixture::SetUp();
        ParticleRoomHooks hooks{};
        hooks.roomSize = FakeRoomSize;
        hooks.roomSpeed = FakeRoomSpeed;
        hooks.measuredFps = FakeFps;
        Particle_SetRoomHooks(&hooks);
        m_speed = GameSpeed_GetSpeed();
        g_roomSpeed = g_fps = 30;
        g_haveRoom = true;
    }
    void TearDown() override {
        Particle_SetRoomHooks(nullptr);
        GameSpeed_Set(m_speed, 0);
        ParticleFixture::TearDown();
    }
    static const ParticleType& EffectType(int32_t k) { return *ParticleType_Get(Effect_FirstType() + k); }

private:
    double m_speed = 0;
};

TEST_F(ParticleEffectsTest, SpeedFactorFollowsTheSpeedAndTheMeasuredRate) {
    struct Row {
        bool versionTwo;
        int32_t speed, fps;
        float factor;
    };
    const Row rows[] = {
        {false, 60, 60, 0.5f}, {false, 60, 40, 0.75f}, // 60 / 40 = 1.5: judged by the measured rate
        {false, 60, 55, 0.5f}, {false, 30, 200, 1},    {false, 25, 60, 1},
        {false, 60, 30, 1},    {false, 120, 110, 0.25f}, {true, 60, 60, 0.5f},
    };
    for (const Row& row : rows) {
        GameHeader_SetVersionTwoMode(row.versionTwo);
        // In version-2 mode the game speed counts, else the room's.
        GameSpeed_Set(row.versionTwo ? row.speed : 30, 0);
        g_roomSpeed = row.versionTwo ? 30 : row.speed;
        g_fps = row.fps;
        EXPECT_FLOAT_EQ(Effect_SpeedFactor(), row.factor) << row.speed << " " << row.fps << " " << row.versionTwo;
    }
}

// Types by effect and size at d = 1 and d = 0.5 (speed 60, measured 60): lives in whole steps, speeds
// and growth scaled.
TEST_F(ParticleEffectsTest, SettingsScaleWithTheFactor) {
    struct Row {
        int32_t kind, size;
        int32_t typeOffset;
        float d;
        int32_t shape, lifeMin, lifeMax, particles;
        float sizeMin, sizeIncrement, speedMin, gravity;
    };
    const Row rows[] = {
        {kEffectExplosion, 0, 0, 1, 10, 10, 15, 21, 0.1f, 0.05f, 2, 0},
        {kEffectExplosion, 0, 0, 0.5f, 10, 20, 30, 21, 0.1f, 0.025f, 1, 0},
        {kEffectExplosion, 2, 5, 0.5f, 10, 40, 40, 21, 0.4f, 0.2f, 0, 0}, // the flash of size 2
        {kEffectRing, 0, 6, 1, 6, 10, 12, 1, 0, 0.15f, 0, 0},
        {kEffectEllipse, 1, 10, 0.5f, 6, 26, 30, 1, 0, 0.175f, 0, 0},
        {kEffectFirework, 2, 13, 1, 8, 30, 40, 250, 0.1f, 0, 0.5f, 0.17f},
        {kEffectSmoke, 1, 16, 1, 10, 30, 30, 11, 0.4f, -0.01f, 0, 0},
        {kEffectSmokeUp, 0, 18, 0.5f, 10, 50, 50, 6, 0.2f, -0.005f, 1.5f, 0},
        {kEffectStar, 2, 23, 1, 4, 30, 30, 1, 1.2f, -0.04f, 0, 0},
        {kEffectSpark, 0, 24, 1, 9, 20, 20, 1, 0.4f, -0.02f, 0, 0},
        {kEffectFlare, 1, 28, 1, 8, 25, 25, 1, 0.75f, -0.03f, 0, 0},
        {kEffectCloud, 0, 30, 0.5f, 11, 200, 200, 1, 2, 0, 0, 0},
        {kEffectRain, 2, 33, 1, 3, 96, 96, 9, 0.2f, 0, 7, 0},
        {kEffectSnow, 1, 34, 0.5f, 13, 480, 480, 3, 0.1f, 0, 1.25f, 0},
    };
    for (const Row& row : rows) {
        GameSpeed_Set(30, 0);
        g_roomSpeed = g_fps = row.d == 1 ? 30 : 60;
        Effect_Create(false, row.kind, 100, 100, row.size, 0x00FF00);
        const ParticleType& t = EffectType(row.typeOffset);
        const std::string what = std::to_string(row.kind) + "/" + std::to_string(row.size) + " d " + std::to_string(row.d);
        EXPECT_EQ(t.shape, row.shape) << what;
        EXPECT_EQ(t.lifeMin, row.lifeMin) << what;
        EXPECT_EQ(t.lifeMax, row.lifeMax) << what;
        EXPECT_FLOAT_EQ(t.sizeMin, row.sizeMin) << what;
        EXPECT_FLOAT_EQ(t.sizeIncrement, row.sizeIncrement) << what;
        EXPECT_FLOAT_EQ(t.speedMin, row.speedMin) << what;
        EXPECT_FLOAT_EQ(t.gravityAmount, row.gravity) << what;
        EXPECT_EQ(ParticleSystem_ParticleCount(Effect_AboveSystem()), row.particles) << what;
        Effect_ClearAll();
    }
}

TEST_F(ParticleEffectsTest, ParticlesTakeTheColourAndTheFlashIsBlack) {
    Effect_Create(true, kEffectExplosion, 5, 6, 0, 0x123456);
    const auto& particles = ParticleSystem_Get(Effect_BelowSystem())->particles;
    ASSERT_EQ(particles.size(), 21u);
    for (size_t i = 0; i < 20; ++i) EXPECT_EQ(particles[i].colour, 0x123456u);
    EXPECT_EQ(particles[20].colour, 0u);
    EXPECT_EQ(particles[20].x, 5);
}

// Smoke puffs lie at x - h + Random_Int(2h), y - h + Random_Int(2h), worked out in double precision and
// only then stored as float: far from the origin, where a float holds every eighth integer, the puffs
// of a point that no float holds land where the exact sums round to. The offsets are those of the same
// random draws at the origin.
TEST_F(ParticleEffectsTest, SmokeLiesWhereTheExactSumsRoundTo) {
    const double far = 100000001; // between the floats 1e8 - 8 and 1e8
    Random_Seed(11);
    Effect_Create(false, kEffectSmoke, 0, 0, 0, 0);
    const std::vector<Particle> atOrigin = ParticleSystem_Get(Effect_AboveSystem())->particles;
    Effect_ClearAll();
    Random_Seed(11);
    Effect_Create(false, kEffectSmoke, far, far, 0, 0);
    const std::vector<Particle>& farAway = ParticleSystem_Get(Effect_AboveSystem())->particles;
    ASSERT_EQ(atOrigin.size(), 6u);
    ASSERT_EQ(farAway.size(), atOrigin.size());
    for (size_t i = 0; i < atOrigin.size(); ++i) {
        // At the origin the offsets (-5 .. 5) are exact.
        EXPECT_EQ(farAway[i].x, static_cast<float>(far + atOrigin[i].x)) << i;
        EXPECT_EQ(farAway[i].y, static_cast<float>(far + atOrigin[i].y)) << i;
    }
}

TEST_F(ParticleEffectsTest, RainAndSnowFallFromAboveTheRoomAndNeedOne) {
    Effect_Create(false, kEffectSnow, 0, 0, 2, 0);
    for (const Particle& p : ParticleSystem_Get(Effect_AboveSystem())->particles) {
        EXPECT_GE(p.y, -30);
        EXPECT_LT(p.y, -10);
        EXPECT_GE(p.x, -60);
        EXPECT_LT(p.x, 640 * 1.2 - 60);
    }
    EXPECT_EQ(ParticleSystem_ParticleCount(Effect_AboveSystem()), 7);
    Effect_ClearAll();
    g_haveRoom = false;
    Effect_Create(false, kEffectRain, 0, 0, 1, 0);
    EXPECT_EQ(ParticleSystem_ParticleCount(Effect_AboveSystem()), 0);
}

TEST_F(ParticleEffectsTest, EffectTypesAreMadeAgainOnceAllTypesAreGone) {
    Effect_Create(false, kEffectRing, 0, 0, 0, 0);
    EXPECT_EQ(ParticleType_Count(), kEffectTypeCount);
    ParticleType_DestroyAll();
    ParticleSystem_Destroy(Effect_AboveSystem());
    Effect_Create(false, kEffectRing, 0, 0, 0, 0);
    EXPECT_EQ(ParticleType_Count(), kEffectTypeCount);
    EXPECT_EQ(ParticleSystem_ParticleCount(Effect_AboveSystem()), 1);
}

} // namespace
