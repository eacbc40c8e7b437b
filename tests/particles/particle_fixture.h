// The set-up the particle tests share: no particle types or systems, the random generator seeded,
// legacy mode (no layers); afterwards everything is freed and the mode put back.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "engine/base/random.h"
#include "engine/core/code/game_header.h"
#include "engine/particles/particle_simulation.h"
#include "engine/particles/particle_systems.h"
#include "engine/particles/particle_types.h"

class ParticleFixture : public ::testing::Test {
protected:
    void SetUp() override {
        m_versionTwo = GameHeader_IsVersionTwoMode();
        GameHeader_SetVersionTwoMode(false);
        ParticleSystem_DestroyAll();
        ParticleType_DestroyAll();
        Random_Seed(1234);
    }
    void TearDown() override {
        // Emitters count down only when destroyed as emitters.
        for (int32_t i = 0; i < ParticleSystem_SlotCount(); ++i) ParticleEmitter_DestroyAll(i);
        ParticleSystem_DestroyAll();
        ParticleType_DestroyAll();
        GameHeader_SetVersionTwoMode(m_versionTwo);
    }

    // A system with one particle of a new type that the setter prepared; the type's index in `type`.
    template <typename Prepare>
    int32_t OneParticle(Prepare prepare, int32_t* typeOut = nullptr, float x = 0, float y = 0) {
        const int32_t type = ParticleType_Create();
        prepare(type);
        const int32_t system = ParticleSystem_Create(-1, true);
        ParticleSystem_CreateParticles(system, x, y, type, 1);
        if (typeOut) *typeOut = type;
        return system;
    }

    static Particle& First(int32_t system) { return ParticleSystem_Get(system)->particles.front(); }

    static void Update(int32_t system, int32_t times) {
        for (int32_t i = 0; i < times; ++i) ParticleSystem_Update(system);
    }

private:
    bool m_versionTwo = false;
};
