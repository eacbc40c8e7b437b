/*
 * Walks particle arrays and hands their contents to the sprite hook, a texture page picture or the
 * vertex batch. ParticleSystem_Draw only picks the direction of the walk, while
 * ParticleSystem_DrawRange works out each particle's picture, angle, size and blending. The depth
 * functions share one filter, ForEachDrawn, so a caller can start at ParticleSystem_MaxDepth, draw
 * that depth, and step down with ParticleSystem_NextDepthBelow until it gets the "none" value. No
 * state is kept between calls except the GPU blend mode, which is put back to 0 after each range.
 */
#include "engine/particles/particle_draw.h"

#include <algorithm>
#include <cmath>

#include "engine/gpu/gpu_state.h"
#include "engine/gpu/quad_draw_state.h"
#include "engine/gpu/textured_quads.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/gpu/vertex_formats.h"
#include "engine/particles/particle_host.h"
#include "engine/particles/particle_shapes.h"
#include "engine/particles/particle_simulation.h"
#include "engine/particles/particle_systems.h"
#include "engine/particles/particle_types.h"

namespace {

constexpr float kNoDepth = -1000000000.0f;
constexpr int kTriangleList = 4;
constexpr float kDegreesToRadians = 0.017453292f;

// Replaces the colour's top byte with the alpha: 0.5 gives 127.5, cut to 127 (0x7F). The limits
// are tested before the cast because converting an out-of-range float is undefined; NaN fails both
// tests and gives 0.
uint32_t VertexColour(uint32_t colour, float alpha) {
    const float a = alpha * 255.0f;
    const uint32_t byte = a >= 255.0f ? 255u : a > 0.0f ? static_cast<uint32_t>(a) : 0u;
    return (colour & 0xFFFFFFu) | (byte << 24);
}

// Six vertices of a built-in shape: the 64 x 64 square centred on the particle.
void DrawShapeQuad(GRTexture* texture, float x, float y, float xScale, float yScale, float angle, uint32_t colour) {
    auto* v = static_cast<QuadVertex*>(VertexBatch_Alloc(kTriangleList, texture, kVertexFormatTextured, 6));
    if (!v) return;
    // Only the centre is cut to whole pixels (10.7 becomes 10); the corners may still fall between
    // pixels.
    const float X = std::trunc(x), Y = std::trunc(y);
    const float lx0 = -32.0f * xScale, ly0 = -32.0f * yScale;
    const float lx1 = 64.0f * xScale + lx0, ly1 = 64.0f * yScale + ly0;
    const float z = Draw_GetDepth();
    float cx[4], cy[4]; // corners (lx0, ly0), (lx1, ly0), (lx1, ly1), (lx0, ly1)
    const float lx[4] = {lx0, lx1, lx1, lx0}, ly[4] = {ly0, ly0, ly1, ly1};
    if (std::fabs(angle) < 0.0001f) {
        for (int i = 0; i < 4; ++i) cx[i] = X + lx[i], cy[i] = Y + ly[i];
    } else {
        const float r = angle * kDegreesToRadians, c = std::cos(r), s = std::sin(r);
        // With y growing downwards, the signs make positive angles turn counter-clockwise: at 90
        // degrees the offset (32, 0) lands at (0, -32), above the centre.
        for (int i = 0; i < 4; ++i) cx[i] = X + c * lx[i] + s * ly[i], cy[i] = Y - s * lx[i] + c * ly[i];
    }
    static constexpr int kCorner[6] = {0, 1, 2, 2, 3, 0};
    static constexpr float kU[4] = {0, 1, 1, 0}, kV[4] = {0, 0, 1, 1};
    for (int i = 0; i < 6; ++i) {
        const int k = kCorner[i];
        v[i] = {kU[k], kV[k], colour, cx[k], cy[k], z};
    }
}

template <typename Each>
void ForEachDrawn(Each each) {
    for (int32_t i = 0; i < ParticleSystem_SlotCount(); ++i) {
        const ParticleSystem* s = ParticleSystem_Get(i);
        if (s && s->automaticDraw) each(i, *s);
    }
}

} // namespace

void ParticleSystem_Draw(int32_t system) {
    const ParticleSystem* s = ParticleSystem_Get(system);
    if (!s) return;
    const auto count = static_cast<int32_t>(s->particles.size());
    // Both walks end at once for an empty system. With three particles the second visits 2, 1, 0
    // and stops at -1.
    if (s->oldToNew)
        ParticleSystem_DrawRange(system, 0, count, 1);
    else
        ParticleSystem_DrawRange(system, count - 1, -1, -1);
}

void ParticleSystem_DrawRange(int32_t system, int32_t from, int32_t to, int32_t step) {
    const ParticleSystem* s = ParticleSystem_Get(system);
    if (!s) return;
    const ParticleSpriteHooks& sprites = Particle_SpriteHooks();
    const auto count = static_cast<int32_t>(s->particles.size());
    // Mirrors the GPU blend mode so that it is set only on a change. This relies on mode 0 being
    // active on entry.
    bool additive = false;
    for (int32_t i = from; i != to && i >= 0 && i < count; i += step) {
        const Particle& p = s->particles[static_cast<size_t>(i)];
        // Ends the whole range, not just this particle, and keeps the division by life below from
        // meeting zero.
        if (p.life <= 0) break;
        const ParticleType* type = ParticleType_Get(p.type);
        if (!type) continue;
        int32_t images = 0;
        GRTexture* texture = nullptr;
        TexturePageEntry* entry = nullptr;
        // A negative image count falls through to the built-in shape. Zero images ends the range,
        // which also protects the modulo below.
        if (type->sprite >= 0 && (images = sprites.imageCount(type->sprite)) >= 0) {
            if (images == 0) break;
        } else {
            images = -1;
            if (type->shape < 0 || type->shape >= kParticleShapeKinds) break;
            entry = ParticleShapes_Embedded(type->shape);
            texture = ParticleShapes_Texture(type->shape);
        }
        float angle = p.orientation;
        // The phase repeats every 16 units of age: age 5 with seed 3 gives 11 * 0.25 = 2.75. The
        // seed puts particles of equal age out of step, and counts twice here but once for size,
        // so the two wiggles differ in phase.
        if (type->orientationWiggle != 0)
            angle += type->orientationWiggle * Particle_Triangle(static_cast<float>((int64_t{p.age} + 2 * p.seed) % 16) * 0.25f);
        if (type->orientationRelative) angle += p.direction;
        float size = p.size;
        if (type->sizeWiggle != 0)
            size += type->sizeWiggle * Particle_Triangle(static_cast<float>((int64_t{p.age} + p.seed) % 16) * 0.25f);
        if (type->additive != additive) {
            additive = type->additive;
            GPU_SetBlendModeSimple(additive ? 1 : 0);
        }
        const float xScale = type->xScale * size, yScale = type->yScale * size;
        const float x = p.x + s->x, y = p.y + s->y;
        if (images >= 0) {
            int64_t image = p.startImage;
            // Stretching spreads the images over the life: age 10 of 40 with 8 images adds 2.
            // Otherwise the image advances by one per unit of age. The 64-bit product can't
            // overflow.
            if (type->animate) image += type->stretch ? int64_t{p.age} * images / p.life : p.age;
            // The sprite wraps the index by its image count: wrapped here already, it stays in range.
            sprites.draw(type->sprite, static_cast<int32_t>(image % images), x, y, xScale, yScale, angle, p.colour, p.alpha);
        } else if (entry) {
            // This call gets radians, unlike the other two drawing paths, which get degrees.
            TPE_DrawExt(entry, 32, 32, x, y, xScale, yScale, angle * kDegreesToRadians, p.colour, p.alpha);
        } else if (texture) {
            DrawShapeQuad(texture, x, y, xScale, yScale, angle, VertexColour(p.colour, p.alpha));
        }
    }
    GPU_SetBlendModeSimple(0);
}

float ParticleSystem_MaxDepth() {
    float best = kNoDepth;
    ForEachDrawn([&](int32_t, const ParticleSystem& s) { best = std::max(best, s.depth); });
    return best;
}

float ParticleSystem_NextDepthBelow(float depth) {
    float best = kNoDepth;
    ForEachDrawn([&](int32_t, const ParticleSystem& s) {
        // Strictly below, so a caller feeding each result back in moves down every time and comes
        // to an end.
        if (s.depth < depth) best = std::max(best, s.depth);
    });
    return best;
}

void ParticleSystem_DrawAtDepth(float depth) {
    ForEachDrawn([&](int32_t i, const ParticleSystem& s) {
        if (std::fabs(s.depth - depth) < 0.01f) ParticleSystem_Draw(i);
    });
}

void ParticleSystem_DrawIfAutomatic(int32_t system) {
    const ParticleSystem* s = ParticleSystem_Get(system);
    if (s && s->automaticDraw) ParticleSystem_Draw(system);
}
