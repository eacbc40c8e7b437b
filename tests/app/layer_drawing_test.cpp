// The legacy depth merge of rooms without layers: the order in which instances, tiles and particle
// systems are drawn (deepest first; at equal depth instance, then particles, then tile), the depth
// clamp to 11000, particle depths at or below -100000000 counting as none, and particle depth hooks
// that never go down.
#include "engine/app/layer_drawing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Particle depths of a test: the list, highest first.
std::vector<float> g_particleDepths;

float MaxDepth() { return g_particleDepths.empty() ? -1000000000.0f : g_particleDepths.front(); }
float NextBelow(float depth) {
    for (float d : g_particleDepths)
        if (d < depth) return d;
    return -1000000000.0f;
}

std::string Letter(LegacyDrawKind kind) {
    switch (kind) {
    case LegacyDrawKind::Instance: return "I";
    case LegacyDrawKind::Tile: return "T";
    case LegacyDrawKind::Particles: return "P";
    }
    return "?";
}

// "I0@5" for instance 0 drawn at depth 5; particles without an index.
std::string Order(const std::vector<float>& instances, const std::vector<float>& tiles) {
    std::string out;
    Render_MergeLegacy(instances, tiles, [&](const LegacyDrawStep& step) {
        if (!out.empty()) out += " ";
        out += Letter(step.kind);
        if (step.index >= 0) out += std::to_string(step.index);
        out += "@" + std::to_string(static_cast<long long>(step.depth));
    });
    return out;
}

class LegacyMergeTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_particleDepths.clear();
        Render_SetParticleDrawHooks({MaxDepth, NextBelow, nullptr, nullptr});
    }
    void TearDown() override { Render_SetParticleDrawHooks({}); }
};

TEST_F(LegacyMergeTest, OrderTable) {
    const struct {
        std::vector<float> instances, tiles, particles;
        const char* order;
    } rows[] = {
        {{}, {}, {}, ""},
        {{10, 0, -5}, {}, {}, "I0@10 I1@0 I2@-5"},
        {{0}, {0}, {0}, "I0@0 P@0 T0@0"},            // instance first, then particles, then the tile
        {{0}, {}, {0}, "I0@0 P@0"},                  // an instance before particles at its depth
        {{}, {0}, {0}, "P@0 T0@0"},                  // particles before a tile at their depth
        {{0}, {0}, {}, "I0@0 T0@0"},                 // an instance before a tile at its depth
        {{5, -5}, {10, 0, -10}, {}, "T0@10 I0@5 T1@0 I1@-5 T2@-10"},
        {{1}, {2}, {3, 0, -3}, "P@3 T0@2 I0@1 P@0 P@-3"},
        {{20000, 11000, 10999}, {15000}, {12000}, "I0@11000 T0@11000 P@11000 I1@11000 I2@10999"},
        // Particles at -100000000 and below are none; above it they are drawn.
        {{}, {}, {-99999000.0f, -100000000.0f, -200000000.0f}, "P@-99999000"},
        {{-150000000.0f}, {}, {-100000000.0f}, "I0@-150000000"},
    };
    for (const auto& row : rows) {
        g_particleDepths = row.particles;
        EXPECT_EQ(Order(row.instances, row.tiles), row.order);
    }
}

// The particle depth a step hands on is the unclamped one, for the systems at that depth.
TEST_F(LegacyMergeTest, ParticlesKeepTheirOwnDepth) {
    g_particleDepths = {30000};
    std::vector<LegacyDrawStep> steps;
    Render_MergeLegacy({}, {}, [&](const LegacyDrawStep& s) { steps.push_back(s); });
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0].depth, 11000);
    EXPECT_EQ(steps[0].itemDepth, 30000);
}

// A particle system whose next depth does not go down ends the particles instead of looping.
TEST_F(LegacyMergeTest, StuckParticleDepthEnds) {
    Render_SetParticleDrawHooks({[] { return 5.0f; }, [](float d) { return d; }, nullptr, nullptr});
    EXPECT_EQ(Order({0}, {}), "P@5 I0@0");
}

// Without particle hooks there are no particle systems.
TEST_F(LegacyMergeTest, NoHooksNoParticles) {
    Render_SetParticleDrawHooks({});
    EXPECT_EQ(Order({3}, {3}), "I0@3 T0@3");
}

} // namespace
